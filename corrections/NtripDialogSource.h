// What the NTRIP property dialog of the component's dialog library works
// on: the NTRIP source's settings and actions, as an interface of plain
// virtual calls, so that the dialog library (Qt) and the component (no Qt)
// meet without linking each other. The component hands its adapter to the
// library's entry `ShowNtripPropertyDialog`, which answers 1 (IDOK),
// 2 (IDCANCEL) or 0 (nothing shown: no Qt application, not its thread).
#pragma once

#include <string>
#include <vector>

#include "platform/wintypes.h"
#include "service/ReceiverTypes.h"

class NtripDialogSource {
public:
    virtual std::u16string ServerName() = 0;
    virtual void SetServerName(const std::u16string& name) = 0;
    virtual LONG ServerPort() = 0;
    virtual void SetServerPort(LONG port) = 0;
    virtual std::u16string UserID() = 0;
    virtual void SetUserID(const std::u16string& user) = 0;
    virtual std::u16string Password() = 0;
    virtual void SetPassword(const std::u16string& password) = 0;
    virtual std::u16string SelectedMountpoint() = 0;
    virtual void SetSelectedMountpoint(const std::u16string& mountpoint) = 0;
    // The names of the mountpoint list, in order.
    virtual std::vector<std::u16string> Mountpoints() = 0;
    virtual bool NeedsAuthentication() = 0;
    // The source table into the mountpoint list.
    virtual ReceiverErrorCode LoadMountpoints() = 0;
    // The correction stream, with every start check of the source.
    virtual ReceiverErrorCode StartWork() = 0;
    virtual void StopWork() = 0;
    // The text of a code, and a string of the component's resource library.
    virtual std::u16string ErrorCodeText(ReceiverErrorCode code) = 0;
    virtual std::u16string ResourceString(UINT id) = 0;

protected:
    ~NtripDialogSource() = default;
};

#define NTRIP_PROPERTY_DIALOG_ENTRY "ShowNtripPropertyDialog"
using ShowNtripPropertyDialogFunction = int (*)(NtripDialogSource* source);
