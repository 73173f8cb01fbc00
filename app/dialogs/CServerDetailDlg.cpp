#include "app/dialogs/CServerDetailDlg.h"

#include "app/config/CAppConfig.h"
#include "app/dialogs/ShellWindows.h"
#include "platform/ui/MessageBox.h"

namespace {

using tessary::ui::ControlKind;

// Dialog 186, 157 x 201 dialog units.
const tessary::ui::ControlSpec kDetailControls[] = {
    // id, kind, rectangle (dialog units), text, string id, flags
    {tessary::ui::kNoId, ControlKind::StaticText, QRect(4, 8, 40, 12), "名称:", 0, 0},
    {CServerDetailDlg::kName, ControlKind::Edit, QRect(46, 7, 106, 14), "", 0, 0},
    {tessary::ui::kNoId, ControlKind::StaticText, QRect(4, 26, 40, 12), "协议:", 0, 0},
    {CServerDetailDlg::kProtocol, ControlKind::ComboList, QRect(46, 25, 106, 14), "", 0, 0},
    {tessary::ui::kNoId, ControlKind::StaticText, QRect(4, 44, 40, 12), "IP地址:", 0, 0},
    {CServerDetailDlg::kAddress, ControlKind::Edit, QRect(46, 43, 106, 14), "", 0, 0},
    {tessary::ui::kNoId, ControlKind::StaticText, QRect(4, 62, 40, 12), "端口号:", 0, 0},
    {CServerDetailDlg::kPort, ControlKind::DigitsEdit, QRect(46, 61, 106, 14), "", 0, 0},
    {CServerDetailDlg::kBtnBack, ControlKind::PushButton, QRect(4, 186, 40, 14), "后退", 0, 0},
    {CServerDetailDlg::kBtnSave, ControlKind::PushButton, QRect(112, 186, 40, 14), "保存", 0, 0},
};

const tessary::ui::DialogTemplate kDetailTemplate = {
    CServerDetailDlg::kTemplateId,
    "服务器信息",
    tessary::ui::Units::DialogUnits,
    QSize(157, 201),
    kDetailControls,
    sizeof(kDetailControls) / sizeof(kDetailControls[0]),
};

// Rows of the protocol list, in this order.
constexpr const char16_t* kProtocols[] = {u"CORS", u"Ntrip"};

}  // namespace

CServerDetailDlg::CServerDetailDlg(CAppConfig& config, QWidget* parent)
    : Dialog(kDetailTemplate, parent), m_config(config)
{
}

bool CServerDetailDlg::OnInitDialog()
{
    Dialog::OnInitDialog();
    CoverScreen();
    PlaceAtScreenBottom({kBtnBack, kBtnSave});
    FillProtocolList();
    SetItemText(kName, name);
    SetItemText(kAddress, address);
    SetItemText(kPort, port);
    ShowInputPanel(FALSE);
    return true;
}

void CServerDetailDlg::FillProtocolList()
{
    ComboClear(kProtocol);
    for (const char16_t* row : kProtocols)
        ComboAdd(kProtocol, row);
    ComboSelectText(kProtocol, protocol);
    m_openingName = name;
}

void CServerDetailDlg::OnCommand(int id, tessary::ui::Notify code)
{
    using tessary::ui::Notify;
    const bool edit = id == kName || id == kAddress || id == kPort;
    if (code == Notify::Clicked && id == kBtnSave)
        return OnSave();
    if (code == Notify::Clicked && id == kBtnBack)
        return End(tessary::ui::IDCANCEL);
    if (code == Notify::SetFocus && edit)
        return ShowInputPanel(TRUE);
    if (code == Notify::KillFocus && edit)
        return ShowInputPanel(FALSE);
    Dialog::OnCommand(id, code);
}

void CServerDetailDlg::OnLButtonDown(const QPoint& point)
{
    setFocus();
    Dialog::OnLButtonDown(point);
}

void CServerDetailDlg::OnSave()
{
    name = ItemText(kName);
    address = ItemText(kAddress);
    port = ItemText(kPort);
    m_protocolRow = ComboSelected(kProtocol);
    protocol = ComboText(kProtocol, m_protocolRow);
    const bool changed = name != m_openingName;
    bool exists = false;
    {
        auto lock = m_config.Lock();
        for (const CServerInfo& server : m_config.ServerList)
            exists = exists || server.Name == name;
    }
    if (name.empty() || (exists && (addMode || changed))) {
        tessary::ui::MessageBoxOkById(this, kTextNameTaken);
        return;
    }
    End(tessary::ui::IDOK);
}
