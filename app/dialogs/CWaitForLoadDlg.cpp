#include "app/dialogs/CWaitForLoadDlg.h"

namespace {

using tessary::ui::ControlKind;

// Dialog 138, 128 x 39 dialog units, no caption.
const tessary::ui::ControlSpec kWaitControls[] = {
    {CWaitForLoadDlg::kText, ControlKind::StaticText, QRect(8, 12, 112, 16), "正在连接中，请耐心等待。。。", 0, 0},
};

const tessary::ui::DialogTemplate kWaitTemplate = {
    CWaitForLoadDlg::kTemplateId,
    "",
    tessary::ui::Units::DialogUnits,
    QSize(128, 39),
    kWaitControls,
    sizeof(kWaitControls) / sizeof(kWaitControls[0]),
};

}  // namespace

CWaitForLoadDlg::CWaitForLoadDlg(QWidget* parent) : Dialog(kWaitTemplate, parent)
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
}

bool CWaitForLoadDlg::OnInitDialog()
{
    Dialog::OnInitDialog();
    QPoint origin(0, 0);
    if (QWidget* parent = parentWidget())
        origin = parent->window()->frameGeometry().topLeft();
    setGeometry(QRect(origin + QPoint(kOffsetX, kOffsetY), QSize(kWidth, kHeight)));
    // The text belongs to the box (its controls are children of the dialog).
    if (QWidget* text = Item(kText); text && text->parentWidget() != this)
        text->setParent(this);
    update();
    return true;
}
