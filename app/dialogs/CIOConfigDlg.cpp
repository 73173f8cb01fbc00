#include "app/dialogs/CIOConfigDlg.h"

#include <algorithm>

#include "platform/ui/Screen.h"
#include "platform/ui/StringTable.h"

namespace {

using tessary::ui::ControlKind;

// Dialog 188, 157 x 201 dialog units: the tabs, the pages' area, "后退".
const tessary::ui::ControlSpec kIoControls[] = {
    // id, kind, rectangle (dialog units), text, string id, flags
    {CIOConfigDlg::kTab, ControlKind::Tab, QRect(0, 0, 157, 14), "", 0, 0},
    {CIOConfigDlg::kBtnBack, ControlKind::PushButton, QRect(2, 184, 37, 15), "", 202, 0},
};

const tessary::ui::DialogTemplate kIoTemplate = {
    CIOConfigDlg::kTemplateId,
    "I/O Config",
    tessary::ui::Units::DialogUnits,
    QSize(157, 201),
    kIoControls,
    sizeof(kIoControls) / sizeof(kIoControls[0]),
};

constexpr int kTabTexts[] = {244, 245};  // "NMEA", "命令"

}  // namespace

CIOConfigDlg::CIOConfigDlg(CIOCommandDlg::Context context, QWidget* parent)
    : Dialog(kIoTemplate, parent), m_ctx(std::move(context))
{
}

CIOConfigDlg::~CIOConfigDlg() { CloseNmeaPage(); }

bool CIOConfigDlg::OnInitDialog()
{
    Dialog::OnInitDialog();
    CoverScreen();
    PlaceAtScreenBottom({kBtnBack});
    for (int id : kTabTexts)
        TabAdd(kTab, tessary::ui::LoadUiString(id));
    const QRect tab = ItemRect(kTab);
    const QRect back = ItemRect(kBtnBack);
    const QRect page(0, tab.bottom() + 1, width(), std::max(0, back.top() - tab.bottom() - 3));
    m_command = std::make_unique<CIOCommandDlg>(m_ctx);
    m_command->CreateAsChild(this, page);
    if (m_nmeaPage) {
        m_nmea = m_nmeaPage;
    } else {
        if (!m_ownNmea)
            m_ownNmea = std::make_unique<CIONmeaConfigDlg>();
        m_ownNmea->SetReceiver(m_ctx.receiver);
        m_nmea = m_ownNmea.get();
    }
    const int screenWidth = tessary::ui::ScreenWidth();
    const int screenHeight = tessary::ui::ScreenHeight();
    m_nmea->CreateAsChild(
        this, QRect(0, kPageTopInset, screenWidth, std::max(0, screenHeight - kPageTopInset - kPageBottomInset)));
    TabSelect(kTab, kTabNmea);
    ShowPage(kTabNmea);
    return true;
}

void CIOConfigDlg::OnDestroy()
{
    if (m_command) {
        m_command->DestroyModeless();
        m_command.reset();
    }
    CloseNmeaPage();
    Dialog::OnDestroy();
}

void CIOConfigDlg::CloseNmeaPage()
{
    if (!m_nmea)
        return;
    m_nmea->DestroyModeless();
    if (m_nmea->parentWidget() == this)
        m_nmea->setParent(nullptr);
    m_nmea = nullptr;
}

void CIOConfigDlg::ShowPage(int tab)
{
    if (m_nmea) {
        m_nmea->setVisible(tab == kTabNmea);
        if (tab == kTabNmea)
            m_nmea->setFocus();
    }
    if (m_command)
        m_command->setVisible(tab == kTabCommand);
}

void CIOConfigDlg::OnCommand(int id, tessary::ui::Notify code)
{
    if (id == kTab && code == tessary::ui::Notify::SelChange) {
        ShowPage(TabSelected(kTab));
        return;
    }
    if (id == kBtnBack && code == tessary::ui::Notify::Clicked) {
        End(tessary::ui::IDCANCEL);
        return;
    }
    Dialog::OnCommand(id, code);
}
