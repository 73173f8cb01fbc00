// The NTRIP property dialog (template 110): caster address and port, the
// mountpoint list loaded from the caster, user and password, and the
// correction stream started and stopped directly on the NTRIP source. OK and
// Cancel only close it: whatever was put into the source stays, nothing is
// saved to a file.
//
//   control  kind         role
//   1279     edit         caster address
//   1280     digits edit  caster port
//   1085     drop-down    mountpoints
//   1084     button       load the mountpoints
//   1082     edit         user (enabled when the mountpoint needs a login)
//   1083     masked edit  password (likewise)
//   1386     button       connect
//   1087     button       disconnect
//   IDOK, IDCANCEL        close
//
// Failures show the code's text with the component's string 135 as caption
// and the stop icon.
#pragma once

#include "corrections/NtripDialogSource.h"
#include "platform/ui/Dialog.h"

class CNtripPropertyDlg : public tessary::ui::Dialog {
public:
    static constexpr int kTemplateId = 110;
    static constexpr int kAddress = 1279;
    static constexpr int kPort = 1280;
    static constexpr int kMountpoints = 1085;
    static constexpr int kBtnLoad = 1084;
    static constexpr int kUser = 1082;
    static constexpr int kPassword = 1083;
    static constexpr int kBtnConnect = 1386;
    static constexpr int kBtnDisconnect = 1087;
    static constexpr UINT kErrorCaption = 135;
    // Longest mountpoint text taken from the list.
    static constexpr int kMountpointChars = 255;

    explicit CNtripPropertyDlg(NtripDialogSource& source, QWidget* parent = nullptr);

protected:
    bool OnInitDialog() override;
    void OnCommand(int id, tessary::ui::Notify code) override;

private:
    void OnLoadMountpoints();
    void OnSelectMountpoint();
    void OnConnect();
    void EnableLogin(bool enable);
    void ShowError(ReceiverErrorCode code);
    void FillMountpoints();
    LONG PortValue() const;

    NtripDialogSource& m_source;
};
