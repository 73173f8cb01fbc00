#include "app/dialogs/CIOConfigDlg.h"

#include "app/dialogs/CPlaceholderDlg.h"
#include "platform/ui/StringTable.h"

namespace {

using tessary::ui::ControlKind;

// Dialog 188, 157 x 201 dialog units: the tabs, the page area, "后退".
const tessary::ui::ControlSpec kIoControls[] = {
    // id, kind, rectangle (dialog units), text, string id, flags
    {CIOConfigDlg::kTab, ControlKind::Tab, QRect(0, 0, 157, 14), "", 0, 0},
    {CIOConfigDlg::kNotice, ControlKind::StaticText, QRect(6, 60, 145, 20), "", CPlaceholderDlg::kTextNotReady,
     tessary::ui::kAlignCenter},
    {CIOConfigDlg::kBtnBack, ControlKind::PushButton, QRect(2, 184, 37, 15), "", 202, 0},
};

const tessary::ui::DialogTemplate kIoTemplate = {
    CIOConfigDlg::kTemplateId, "I/O Config", tessary::ui::Units::DialogUnits, QSize(157, 201),
    kIoControls, sizeof(kIoControls) / sizeof(kIoControls[0]),
};

constexpr int kTabTexts[] = {244, 245};  // "NMEA", "命令"

}  // namespace

CIOConfigDlg::CIOConfigDlg(CIOCommandDlg::Context context, QWidget* parent)
    : Dialog(kIoTemplate, parent), m_ctx(std::move(context)) {}

CIOConfigDlg::~CIOConfigDlg() = default;

bool CIOConfigDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  CoverScreen();
  PlaceAtScreenBottom({kBtnBack});
  for (int id : kTabTexts) TabAdd(kTab, tessary::ui::LoadUiString(id));
  const QRect tab = ItemRect(kTab);
  const QRect back = ItemRect(kBtnBack);
  const QRect page(0, tab.bottom() + 1, width(), std::max(0, back.top() - tab.bottom() - 3));
  m_command = std::make_unique<CIOCommandDlg>(m_ctx);
  m_command->CreateAsChild(this, page);
  TabSelect(kTab, kTabNmea);
  ShowPage(kTabNmea);
  return true;
}

void CIOConfigDlg::OnDestroy() {
  if (m_command) {
    m_command->DestroyModeless();
    m_command.reset();
  }
  Dialog::OnDestroy();
}

void CIOConfigDlg::ShowPage(int tab) {
  ShowItem(kNotice, tab == kTabNmea);
  if (m_command) m_command->setVisible(tab == kTabCommand);
}

void CIOConfigDlg::OnCommand(int id, tessary::ui::Notify code) {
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
