#include "app/dialogs/CIOConfigDlg.h"

#include <algorithm>

#include "platform/ui/Screen.h"
#include "platform/ui/StringTable.h"
#include "platform/ui/TabControl.h"

namespace {

using tessary::ui::ControlKind;

// Dialog 188, 157 x 201 dialog units: the tab control (sized to the screen
// when the screen opens) and "后退".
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
    const int screenWidth = tessary::ui::ScreenWidth();
    const int screenHeight = tessary::ui::ScreenHeight();
    MoveItem(kTab, QRect(ItemRect(kTab).topLeft(), QSize(screenWidth, screenHeight - kTabBottomInset)));
    auto* tabs = ItemAs<tessary::ui::TabControl>(kTab);
    for (int id : kTabTexts)
        TabAdd(kTab, tessary::ui::LoadUiString(id));
    TabSetMinWidth(kTab, kTabSize.width());
    TabSetItemSize(kTab, kTabSize);

    // Both pages are children of the tab control, below the tabs.
    m_command = std::make_unique<CIOCommandDlg>(m_ctx);
    m_command->CreateAsChild(tabs, CommandPageRect());
    if (m_nmeaPage) {
        m_nmea = m_nmeaPage;
    } else {
        if (!m_ownNmea)
            m_ownNmea = std::make_unique<CIONmeaConfigDlg>();
        m_ownNmea->SetReceiver(m_ctx.receiver);
        m_nmea = m_ownNmea.get();
    }
    m_nmea->CreateAsChild(
        tabs, QRect(0, kPageTopInset, screenWidth, std::max(0, screenHeight - kPageTopInset - kPageBottomInset)));
    TabSelect(kTab, kTabNmea);
    ShowPage(kTabNmea);
    return true;
}

QRect CIOConfigDlg::CommandPageRect() const
{
    // From the output page's top down to 3 pixels above "后退", within the
    // tab control: the terminal's controls need more than the output page's
    // height.
    const QRect tab = ItemRect(kTab);
    const int bottom = std::min(ItemRect(kBtnBack).top() - 3, tab.bottom() + 1) - tab.top();
    return QRect(0, kPageTopInset, tab.width(), std::max(0, bottom - kPageTopInset));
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
    if (isAncestorOf(m_nmea))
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
