// The modeless wait box "正在连接中，请耐心等待。。。" shown while the caster
// screen brings up the data connection and asks the caster for its source
// table: created, shown and updated, destroyed when the request is over.
#pragma once

#include "platform/ui/Dialog.h"

class CWaitForLoadDlg : public tessary::ui::Dialog {
public:
    static constexpr int kTemplateId = 138;
    static constexpr int kText = 1045;
    // Placement relative to the parent window (screen pixels).
    static constexpr int kOffsetX = 60;
    static constexpr int kOffsetY = 200;
    static constexpr int kWidth = 360;
    static constexpr int kHeight = 100;

    explicit CWaitForLoadDlg(QWidget* parent = nullptr);

protected:
    bool OnInitDialog() override;
};
