/*
 * Builds the NTRIP property dialog from a control table and routes its commands to an
 * NtripDialogSource. OnInitDialog copies the source's address, port, mountpoints, selection and
 * credentials into the controls. Each button handler first writes the edited fields back into the
 * source, then calls the source and shows any error code in a stop-icon message box. The source
 * keeps every change, so the dialog's result only tells OK apart from any other end.
 */
#include "corrections/dialogs/CNtripPropertyDlg.h"

#include <QComboBox>

#include "platform/text.h"
#include "platform/ui/MessageBox.h"
#include "service/dialogs/DialogHost.h"

namespace {

using tessary::ui::ControlKind;

// Template 110, 160 x 150 dialog units.
const tessary::ui::ControlSpec kNtripControls[] = {
    // id, kind, rectangle (dialog units), text, string id, flags
    {tessary::ui::kNoId, ControlKind::StaticText, QRect(6, 8, 44, 12), "服务器:", 0, 0},
    {CNtripPropertyDlg::kAddress, ControlKind::Edit, QRect(52, 7, 102, 14), "", 0, 0},
    {tessary::ui::kNoId, ControlKind::StaticText, QRect(6, 26, 44, 12), "端口:", 0, 0},
    {CNtripPropertyDlg::kPort, ControlKind::DigitsEdit, QRect(52, 25, 102, 14), "", 0, 0},
    {tessary::ui::kNoId, ControlKind::StaticText, QRect(6, 44, 44, 12), "源列表:", 0, 0},
    {CNtripPropertyDlg::kMountpoints, ControlKind::ComboList, QRect(52, 43, 68, 14), "", 0, 0},
    {CNtripPropertyDlg::kBtnLoad, ControlKind::PushButton, QRect(122, 43, 32, 14), "获取", 0, 0},
    {tessary::ui::kNoId, ControlKind::StaticText, QRect(6, 62, 44, 12), "用户名:", 0, 0},
    {CNtripPropertyDlg::kUser, ControlKind::Edit, QRect(52, 61, 102, 14), "", 0, 0},
    {tessary::ui::kNoId, ControlKind::StaticText, QRect(6, 80, 44, 12), "密码:", 0, 0},
    {CNtripPropertyDlg::kPassword, ControlKind::PasswordEdit, QRect(52, 79, 102, 14), "", 0, 0},
    {CNtripPropertyDlg::kBtnConnect, ControlKind::PushButton, QRect(6, 102, 72, 16), "连接", 0, 0},
    {CNtripPropertyDlg::kBtnDisconnect, ControlKind::PushButton, QRect(82, 102, 72, 16), "断开", 0, 0},
    {tessary::ui::IDOK, ControlKind::PushButton, QRect(6, 128, 72, 16), "确定", 0, tessary::ui::kDefaultButton},
    {tessary::ui::IDCANCEL, ControlKind::PushButton, QRect(82, 128, 72, 16), "取消", 0, 0},
};

// The control count comes from the array size, so adding a row needs no other change here.
const tessary::ui::DialogTemplate kNtripTemplate = {
    CNtripPropertyDlg::kTemplateId,
    "NTRIP",
    tessary::ui::Units::DialogUnits,
    QSize(160, 150),
    kNtripControls,
    sizeof(kNtripControls) / sizeof(kNtripControls[0]),
};

}  // namespace

CNtripPropertyDlg::CNtripPropertyDlg(NtripDialogSource& source, QWidget* parent)
    : Dialog(kNtripTemplate, parent), m_source(source)
{
}

bool CNtripPropertyDlg::OnInitDialog()
{
    SetItemText(kAddress, m_source.ServerName());
    SetItemText(kPort, tessary::FormatWide("%d", static_cast<int>(m_source.ServerPort())));
    FillMountpoints();
    // The list's own search: the first row that starts with the selected
    // mountpoint, letter case aside.
    const std::u16string selected = m_source.SelectedMountpoint();
    // No row is selected when the source has no selection or the list control is missing. A
    // findText miss gives -1, which is passed on to ComboSelect.
    if (auto* list = ItemAs<QComboBox>(kMountpoints); list && !selected.empty())
        ComboSelect(kMountpoints, list->findText(QString::fromStdU16String(selected), Qt::MatchStartsWith));
    // The login fields are enabled to match whether the current mountpoint needs authentication,
    // but their stored values are filled in either way.
    EnableLogin(m_source.NeedsAuthentication());
    SetItemText(kUser, m_source.UserID());
    SetItemText(kPassword, m_source.Password());
    return true;
}

void CNtripPropertyDlg::FillMountpoints()
{
    ComboClear(kMountpoints);
    for (const std::u16string& name : m_source.Mountpoints())
        ComboAdd(kMountpoints, name);
}

void CNtripPropertyDlg::EnableLogin(bool enable)
{
    EnableItem(kUser, enable);
    EnableItem(kPassword, enable);
}

LONG CNtripPropertyDlg::PortValue() const
{
    // Decimal; text that is no number gives 0.
    return static_cast<LONG>(tessary::ParseInt(tessary::Utf16ToUtf8(ItemText(kPort))));
}

void CNtripPropertyDlg::ShowError(ReceiverErrorCode code)
{
    tessary::ui::MessageBoxShow(this,
                                m_source.ErrorCodeText(code),
                                m_source.ResourceString(kErrorCaption),
                                tessary::ui::MessageButtons::Ok,
                                tessary::ui::MessageIcon::Stop);
}

void CNtripPropertyDlg::OnCommand(int id, tessary::ui::Notify code)
{
    using tessary::ui::Notify;
    // Returning the void handler's call ends the dispatch, so a matched id never reaches
    // Dialog::OnCommand.
    if (id == kBtnLoad && code == Notify::Clicked)
        return OnLoadMountpoints();
    if (id == kMountpoints && code == Notify::SelChange)
        return OnSelectMountpoint();
    // Connect and disconnect answer every notification of their buttons.
    if (id == kBtnConnect)
        return OnConnect();
    if (id == kBtnDisconnect)
        return m_source.StopWork();
    Dialog::OnCommand(id, code);
}

void CNtripPropertyDlg::OnLoadMountpoints()
{
    // The edited address and port are stored in the source before the load, and they stay there
    // even when the load fails.
    m_source.SetServerName(ItemText(kAddress));
    m_source.SetServerPort(PortValue());
    const ReceiverErrorCode code = m_source.LoadMountpoints();
    if (code != ErrorCodeSuccess)
        return ShowError(code);  // the list stays as it was
    // A successful load clears the stored selection before refilling, so an earlier mountpoint is
    // not kept against a new list.
    m_source.SetSelectedMountpoint(std::u16string());
    FillMountpoints();
}

void CNtripPropertyDlg::OnSelectMountpoint()
{
    const int row = ComboSelected(kMountpoints);
    if (row < 0)
        return;
    // The row text is cut to kMountpointChars (255) units before it is stored; a shorter text is
    // taken whole.
    m_source.SetSelectedMountpoint(ComboText(kMountpoints, row).substr(0, kMountpointChars));
    const bool login = m_source.NeedsAuthentication();
    EnableLogin(login);
    // Without a login the user and password controls are emptied, not only disabled.
    if (!login) {
        SetItemText(kUser, std::u16string());
        SetItemText(kPassword, std::u16string());
    }
}

void CNtripPropertyDlg::OnConnect()
{
    // All four fields are stored before StartWork, so a failed start still leaves them in the
    // source.
    m_source.SetServerName(ItemText(kAddress));
    m_source.SetServerPort(PortValue());
    m_source.SetUserID(ItemText(kUser));
    m_source.SetPassword(ItemText(kPassword));
    const ReceiverErrorCode code = m_source.StartWork();
    if (code != ErrorCodeSuccess)
        ShowError(code);
}

extern "C" TESSARY_EXPORT int ShowNtripPropertyDialog(NtripDialogSource* source)
{
    // Gives 0 without showing anything for a null source or when the host cannot show dialogs.
    if (!source || !DialogHost::CanShow())
        return 0;
    CNtripPropertyDlg dialog(*source);
    const int end = dialog.RunModal(DialogHost::Owner());
    // A negative end from RunModal gives 0; any end other than IDOK is reported as IDCANCEL.
    if (end < 0)
        return 0;
    return end == tessary::ui::IDOK ? tessary::ui::IDOK : tessary::ui::IDCANCEL;
}
