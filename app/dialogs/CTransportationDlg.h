// The data forwarding screen (dialog 184, "数据转发"): starts and stops the
// forwarding of the receiver's frames (CDataForwarding) to a serial port or
// to the Bluetooth clients, and keeps its settings in TransDataConfig.
//
//   control  kind         rows / text                      enabled
//   1079     list         "串口", "蓝牙" (forwarding type)  never: shows TransType
//   1005     list         "COM1" ... "COM12"               stopped, serial type only
//   1080     list         "NMEA_数据", "二进制数据"          stopped
//   1066     check box    "自动" (IsAutoTrans)              stopped
//   1061     text         forwarded bytes (hidden)
//   1068     "后退"                                         always
//   1071     "设置"       store the settings                stopped
//   1036     "开始"       start                             stopped
//   1081     "结束"       stop                              always
//
// The screen is a member of the main window; forwarding goes on after it
// closes, and it shows the running state when opened again. "设置" and
// "开始" store the settings; when Appconfig.xml could not be written, a box
// says so ("设置保存失败!") in place of "设置成功!" (after a start, which goes on).
#pragma once

#include <string>

#include "platform/ui/Dialog.h"
#include "platform/wintypes.h"

class CAppConfig;
class CReceiverCalls;

class CTransportationDlg : public tessary::ui::Dialog {
public:
    static constexpr int kTemplateId = 184;
    static constexpr int kListTransType = 1079;
    static constexpr int kListPort = 1005;
    static constexpr int kListDataType = 1080;
    static constexpr int kCheckAuto = 1066;
    static constexpr int kCountText = 1061;
    static constexpr int kBtnBack = 1068;
    static constexpr int kBtnSet = 1071;
    static constexpr int kBtnStart = 1036;
    static constexpr int kBtnStop = 1081;
    static constexpr int kPortRows = 12;

    explicit CTransportationDlg(QWidget* parent = nullptr);

    // The configuration (null: the detached one) and the receiver calls
    // (null: the process's client).
    void SetConfig(CAppConfig* config) { m_config = config; }
    void SetReceiver(CReceiverCalls* receiver) { m_receiver = receiver; }

    // Stops forwarding without touching the screen: started flag cleared, the
    // forwarding port closed, the counter 0 (the connection screen's
    // disconnect, the main window's end).
    static void StopForwarding();

    // Opens the forwarding port ("COM3") at the receiver link's speed, 8N1,
    // and sets the started flag; false when it cannot be opened or is open.
    BOOL OpenSerialPort(const std::u16string& port);
    // Marks forwarding as running without a port (Bluetooth).
    void SetStarted(BOOL started);
    BOOL IsStarted() const;
    BOOL WriteSerial(const BYTE* data, UINT length);

    // Handlers.
    void OnStart();
    void OnStop();
    void OnSet();
    void OnSelChangeTransType();
    void OnSelChangeDataType();
    // The counter into text 1061; answers 1.
    int OnUpdateCount();

    void EnableControls(BOOL enable);
    void FillLists();
    // The screen's settings into TransDataConfig and Appconfig.xml; false
    // when the file could not be written.
    bool StoreSettings();

protected:
    bool OnInitDialog() override;
    void OnCommand(int id, tessary::ui::Notify code) override;
    bool OnEraseBkgnd(QPainter& painter) override;

private:
    CAppConfig& Config() const;
    CReceiverCalls& Receiver() const;
    void ControlsToData();
    void DataToControls();
    // TransType and TransFormat handed to the forwarding callback.
    void PublishSettings();

    CAppConfig* m_config = nullptr;
    CReceiverCalls* m_receiver = nullptr;

    BOOL m_autoTrans = FALSE;  // check box 1066
    int m_transType = 0;       // row of 1079
    int m_portRow = 0;         // row of 1005
    int m_dataTypeRow = 0;     // row of 1080
};
