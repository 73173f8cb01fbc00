// What a screen button opens while its screen is not part of the program
// yet: a small box with the screen's name, the text "此界面尚未完成" (string
// 900) and the button "后退" (string 202), which ends it with IDCANCEL.
#pragma once

#include <string>
#include <string_view>

#include "platform/ui/Dialog.h"

class CPlaceholderDlg : public tessary::ui::Dialog {
public:
    static constexpr int kTemplateId = 900;
    static constexpr int kTextNotReady = 900;  // string id of the notice
    static constexpr int kName = 1001;         // the screen's name
    static constexpr int kNotice = 1002;       // the notice
    static constexpr int kButtonBack = 1068;   // "后退"

    // `name`: the screen's name as its button shows it ("连接", "Ntrip", ...).
    explicit CPlaceholderDlg(std::u16string_view name, QWidget* parent = nullptr);

    const std::u16string& Name() const { return m_name; }

    // Opens the box for `name` modally over `parent`; gives its end code.
    static int Show(std::u16string_view name, QWidget* parent);

protected:
    bool OnInitDialog() override;
    void OnCommand(int id, tessary::ui::Notify code) override;

private:
    std::u16string m_name;
};
