#include "app/dialogs/CReceiverOptions.h"

namespace {

using tessary::ui::ControlKind;

// 140 x 160 dialog units: the list, "确定" below it.
const tessary::ui::ControlSpec kOptionControls[] = {
    // id, kind, rectangle (dialog units), text, string id, flags
    {CReceiverOptions::kText, ControlKind::MultiLineEdit, QRect(4, 4, 132, 132), "", 0, tessary::ui::kReadOnly},
    {tessary::ui::IDOK, ControlKind::PushButton, QRect(45, 140, 50, 16), "确定", 0, tessary::ui::kDefaultButton},
};

const tessary::ui::DialogTemplate kOptionTemplate = {
    CReceiverOptions::kTemplateId,
    "接收机属性",
    tessary::ui::Units::DialogUnits,
    QSize(140, 160),
    kOptionControls,
    sizeof(kOptionControls) / sizeof(kOptionControls[0]),
};

}  // namespace

CReceiverOptions::CReceiverOptions(QWidget* parent, const CReceiverOptionList& list)
    : Dialog(kOptionTemplate, parent), m_list(list)
{
}

bool CReceiverOptions::OnInitDialog()
{
    Dialog::OnInitDialog();
    SetItemText(kText, m_list.FormatText());
    return true;
}
