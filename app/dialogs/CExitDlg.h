// The exit question of the main window: "是否退出？" with the buttons "确定"
// (ends with 1: exit) and "隐藏" (ends with 8: hide the program, keep running).
#pragma once

#include <string>
#include <string_view>

#include "platform/ui/Dialog.h"

class CExitDlg : public tessary::ui::Dialog {
public:
    static constexpr int kTemplateId = 178;
    static constexpr int kButtonOk = 1;
    static constexpr int kButtonHide = 8;
    // What a box whose work the board needs whole says when the exit asks it
    // to go (Dialog::CloseForExit): "程序将在此步骤完成后退出".
    static constexpr int kTextExitAfterStep = 312;

    explicit CExitDlg(QWidget* parent = nullptr);

    // The question shown instead of the template's text; empty keeps it.
    void SetMessage(std::u16string_view text) { m_message = text; }

protected:
    bool OnInitDialog() override;
    void OnCommand(int id, tessary::ui::Notify code) override;

private:
    std::u16string m_message;
};
