// The receiver's property dialog: serial port, baud rate and the four masks
// of the GPS status monitor. It edits its own copies; the receiver object
// reads them back through its property setters when the dialog ends with OK.
#pragma once

#include "platform/ui/Dialog.h"
#include "platform/wintypes.h"

class CReceiverPropertyDlg : public tessary::ui::Dialog {
public:
    enum ControlId {
        IDC_PORT = 1076,  // drop-down list "COM1" ... "COM10"
        IDC_BAUD = 1077,  // drop-down list of rates, each with its number as item data
        IDC_HDOP_MASK = 1078,
        IDC_VDOP_MASK = 1079,
        IDC_H_MASK = 1080,
        IDC_V_MASK = 1081,
    };

    explicit CReceiverPropertyDlg(const tessary::ui::DialogTemplate& layout, QWidget* parent = nullptr);

    ULONG m_port = 1;
    ULONG m_baud = 9600;
    double m_hdopMask = 100.0;
    double m_vdopMask = 100.0;
    double m_hMask = 100.0;
    double m_vMask = 100.0;

protected:
    bool OnInitDialog() override;
    void OnCommand(int id, tessary::ui::Notify code) override;

private:
    void ShowMask(int id, double mask);
    double ReadMask(int id) const;
    void TakeValues();
};
