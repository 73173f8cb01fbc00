// The connection screen (dialog 180, "连接"): handheld model, port and baud
// of the receiver link, automatic connection at start, connect and
// disconnect.
//
//   control  kind        rows / text                                  enabled
//   1002     list        "Dovelix", "Dovel", "Dovelan" (device type)  not connected
//   1007     list        "COM1", "COM4(Virtual)", "COM5(Virtual)",    not connected
//                        "COM6"
//   1008     list        "600" ... "115200"                          not connected
//   1066     check box   "自动" (IsAutoConnect)                        not connected
//   1001     text        "未连接" / "已连接"
//   1068     "后退"                                                   not stopping
//   1034     "连接"                                                   not connected
//   1035     "断开"                                                   not stopping
//
// A good connection stores the choice in Appconfig.xml (with the port's
// output record), makes the main window's board type and command set follow
// the model, and programs the port's stored outputs into the board; when
// the file could not be written, a box says so at the end ("设置保存失败!"),
// the connection stays. A
// disconnect while tracking empties the sky plot, ends the automatic login,
// the corrections and the forwarding (the main window's), then stops the
// receiver. While that stop runs (the component writes what is queued for
// the board before it lets the port go, pumping the interface meanwhile)
// every control is disabled and the screen takes no command, its close
// included; "连接" comes back once the port is let go.
#pragma once

#include <functional>
#include <string>

#include "platform/ui/Dialog.h"
#include "platform/wintypes.h"

class CAppConfig;
class CReceiverCalls;
class CScreenHost;

class CConnectionDlg : public tessary::ui::Dialog {
public:
    static constexpr int kTemplateId = 180;
    static constexpr int kListDeviceType = 1002;
    static constexpr int kListPort = 1007;
    static constexpr int kListBaud = 1008;
    static constexpr int kCheckAuto = 1066;
    static constexpr int kStatusText = 1001;
    static constexpr int kBtnBack = 1068;
    static constexpr int kBtnConnect = 1034;
    static constexpr int kBtnDisconnect = 1035;

    explicit CConnectionDlg(QWidget* parent = nullptr);

    // The main window as the screen's host (board type, command set,
    // configuration, corrections, forwarding), the receiver calls (null: the
    // process's client) and the pause before the output programming.
    void SetMainWindow(CScreenHost* host) { m_host = host; }
    void SetReceiver(CReceiverCalls* receiver) { m_receiver = receiver; }
    void SetSettleWait(DWORD ms) { m_settleMs = ms; }
    // Empties the sky plot's satellite tables on a disconnect.
    void SetClearSatellites(std::function<void()> clear) { m_clearSatellites = std::move(clear); }

    // The port number of a port row's text ("COM4(Virtual)" gives 4); 0 when
    // there is none.
    static int PortNumber(const std::u16string& text);
    // Board type of a device-type row (2, 4, 1; other rows 4).
    static int BoardTypeOfRow(int row);

    void FillLists();
    void OnConnect();
    void OnDisconnect();
    void OnAutoConnect();
    void OnBack();
    void OnSelChangeDeviceType();
    void OnSelChangePort();
    // True when the receiver tracks afterwards.
    bool OpenReceiver(ULONG port, ULONG baud);
    void EnableSettings(BOOL enable);
    // The chosen values into the configuration and Appconfig.xml; false
    // when the file could not be written.
    bool SaveSettings();
    void ApplyDeviceType();

protected:
    bool OnInitDialog() override;
    void OnCommand(int id, tessary::ui::Notify code) override;
    bool OnEraseBkgnd(QPainter& painter) override;

private:
    CAppConfig& Config() const;
    CReceiverCalls& Receiver() const;
    int BoardType() const;
    // The default baud of the main window's board type.
    std::u16string DefaultBaudText() const;
    void ControlsToData();
    void DataToControls();
    void SelectBaud(const std::u16string& text);
    // Stops tracking with the screen's controls disabled.
    void StopReceiver(CReceiverCalls& receiver);

    CScreenHost* m_host = nullptr;
    CReceiverCalls* m_receiver = nullptr;
    DWORD m_settleMs = 100;
    std::function<void()> m_clearSatellites;

    bool m_stopping = false;     // a disconnect's stop of tracking runs
    BOOL m_autoConnect = FALSE;  // check box 1066
    std::u16string m_status;     // text 1001
};
