/*
 * Asks whether to exit, with two buttons. The dialog's result is the id of the button clicked,
 * kButtonOk or kButtonHide, so the caller can tell exiting from hiding apart. A message set before
 * opening replaces the template's question text.
 */
#include "app/dialogs/CExitDlg.h"

#include <QLabel>

#include "platform/ui/Images.h"
#include "platform/ui/UiText.h"

namespace {

using tessary::ui::ControlKind;
using tessary::ui::kNoId;

// Dialog 178, 118 x 68 dialog units.
const tessary::ui::ControlSpec kExitControls[] = {
    // id, kind, rectangle (dialog units), text, string id / image id, flags
    {kNoId, ControlKind::Icon, QRect(8, 10, 14, 14), "", tessary::ui::kProgramIconId, 0},
    {kNoId, ControlKind::StaticText, QRect(30, 10, 80, 16), "是否退出？", 0, 0},  // the question
    {CExitDlg::kButtonOk, ControlKind::PushButton, QRect(8, 44, 48, 16), "确定", 0, tessary::ui::kDefaultButton},
    {CExitDlg::kButtonHide, ControlKind::PushButton, QRect(62, 44, 48, 16), "隐藏", 0, 0},
};

const tessary::ui::DialogTemplate kExitTemplate = {
    CExitDlg::kTemplateId,
    "Kestrun 3.0",
    tessary::ui::Units::DialogUnits,
    QSize(118, 68),
    kExitControls,
    sizeof(kExitControls) / sizeof(kExitControls[0]),
};

}  // namespace

CExitDlg::CExitDlg(QWidget* parent) : Dialog(kExitTemplate, parent) {}

bool CExitDlg::OnInitDialog()
{
    Dialog::OnInitDialog();
    // With an empty message, the template's "是否退出？" stays as it is.
    if (!m_message.empty()) {
        // The question is the first static text without an id.
        if (auto* question = qobject_cast<QLabel*>(ItemOfKind(tessary::ui::kNoId, ControlKind::StaticText)))
            question->setText(tessary::ui::ToQString(m_message));
    }
    return true;
}

void CExitDlg::OnCommand(int id, tessary::ui::Notify code)
{
    // Ending with the control id itself makes the dialog's result equal kButtonOk or kButtonHide.
    // Every other command goes to the base handling.
    if (code == tessary::ui::Notify::Clicked && (id == kButtonOk || id == kButtonHide)) {
        End(id);
        return;
    }
    Dialog::OnCommand(id, code);
}
