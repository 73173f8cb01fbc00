/*
 * Describes a 140 by 70 dialog-unit box in a static template and runs it modally. Show builds one
 * on the stack, and OnInitDialog puts the given name into the top label and the window title. A
 * click on "后退" ends it with IDCANCEL, and Show hands that code back.
 */
#include "app/dialogs/CPlaceholderDlg.h"

#include "platform/ui/UiText.h"

namespace {

using tessary::ui::ControlKind;

// 140 x 70 dialog units: the name in large, the notice, "后退" at the bottom.
const tessary::ui::ControlSpec kPlaceholderControls[] = {
    // id, kind, rectangle (dialog units), text, string id, flags
    {CPlaceholderDlg::kName, ControlKind::StaticText, QRect(6, 6, 128, 14), "", 0, tessary::ui::kAlignCenter},
    {CPlaceholderDlg::kNotice,
     ControlKind::StaticText,
     QRect(6, 24, 128, 20),
     "",
     CPlaceholderDlg::kTextNotReady,
     tessary::ui::kAlignCenter},
    {CPlaceholderDlg::kButtonBack,
     ControlKind::PushButton,
     QRect(45, 50, 50, 16),
     "",
     202,
     tessary::ui::kDefaultButton},
};

const tessary::ui::DialogTemplate kPlaceholderTemplate = {
    CPlaceholderDlg::kTemplateId,
    "",
    tessary::ui::Units::DialogUnits,
    QSize(140, 70),
    kPlaceholderControls,
    sizeof(kPlaceholderControls) / sizeof(kPlaceholderControls[0]),
};

}  // namespace

CPlaceholderDlg::CPlaceholderDlg(std::u16string_view name, QWidget* parent)
    : Dialog(kPlaceholderTemplate, parent), m_name(name)
{
}

int CPlaceholderDlg::Show(std::u16string_view name, QWidget* parent)
{
    // The box lives only for this call; its end code is all that survives it.
    CPlaceholderDlg box(name, parent);
    return box.RunModal(parent);
}

bool CPlaceholderDlg::OnInitDialog()
{
    // The base runs first, so the template's controls exist before the name text is set.
    Dialog::OnInitDialog();
    SetItemText(kName, m_name);
    setWindowTitle(tessary::ui::ToQString(m_name));
    return true;
}

void CPlaceholderDlg::OnCommand(int id, tessary::ui::Notify code)
{
    // Only a click on the back button is handled here; every other command goes to the base
    // dialog.
    if (code == tessary::ui::Notify::Clicked && id == kButtonBack) {
        End(tessary::ui::IDCANCEL);
        return;
    }
    Dialog::OnCommand(id, code);
}
