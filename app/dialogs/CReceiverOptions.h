// The option list of the binary-packet board (dialog 107, "接收机属性"):
// the list text in the read-only edit 1018, "确定" (1) closes it. The dialog
// keeps its own copy of the decoded list.
#pragma once

#include "app/dialogs/CReceiverOptionList.h"
#include "platform/ui/Dialog.h"

class CReceiverOptions : public tessary::ui::Dialog {
public:
    static constexpr int kTemplateId = 107;
    static constexpr int kText = 1018;

    CReceiverOptions(QWidget* parent, const CReceiverOptionList& list);

    const CReceiverOptionList& List() const { return m_list; }

protected:
    bool OnInitDialog() override;

private:
    CReceiverOptionList m_list;
};
