// The Windows key shows and hides the program while it has the focus.
#include "app/dialogs/CKeyboardHook.h"
#include "app/dialogs/ShellWindows.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include "platform/ui/Shell.h"
#include "ui_test_util.h"

namespace {

// Each test runs against a recording shell, so its calls can be compared as strings, and a shown
// plain widget registered as the hook's main window; TearDown undoes SetUp in reverse order, so no
// hook, window or shell carries over into the next test.
class KeyboardHook : public ::testing::Test {
protected:
    void SetUp() override
    {
        tessary::ui::SetShell(&shell);
        // The flag is reset before the window is registered, so every test starts from flag value
        // 1, which the assertions below rely on.
        CKeyboardHook::ResetToggleFlag();
        window.show();
        CKeyboardHook::SetMainWindow(&window);
    }
    void TearDown() override
    {
        CKeyboardHook::Uninstall();
        CKeyboardHook::SetMainWindow(nullptr);
        CKeyboardHook::ResetToggleFlag();
        tessary::ui::SetShell(nullptr);
    }
    tessary::ui::RecordingShell shell;
    QWidget window;
};

TEST_F(KeyboardHook, WindowsKeyReleaseHidesThenShows)
{
    // First release: hidden, shell shown, key passed on.
    EXPECT_EQ(CKeyboardHook::HookProc(0, 0x101, 0x5B), 0);
    // The flag goes 1 to 0 on the first release and back to 1 on the second; the hook returns 0 to
    // pass the key on and 1 to swallow it.
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(CKeyboardHook::ToggleFlag(), 0);
    // The recording shell accumulates calls, so the second comparison below holds all four
    // entries, not just the two new ones.
    EXPECT_EQ(shell.Calls(), (std::vector<std::string>{"taskbar show", "sipbutton show"}));
    // Second: shell hidden, program shown, key swallowed.
    EXPECT_EQ(CKeyboardHook::HookProc(0, 0x202, 0x5B), 1);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(CKeyboardHook::ToggleFlag(), 1);
    EXPECT_EQ(shell.Calls(),
              (std::vector<std::string>{"taskbar show", "sipbutton show", "taskbar hide", "sipbutton hide"}));
}

TEST_F(KeyboardHook, OtherEventsPassUntouched)
{
    // Each row changes exactly one input of the toggling release (the message, the key or the
    // code), and each must leave the window and shell alone.
    const struct {
        const char* legend;
        int code;
        int message;
        int key;
    } cases[] = {
        {"key down", 0, 0x100, 0x5B},
        {"other key", 0, 0x101, 0x41},
        {"not an action", 3, 0x101, 0x5B},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        EXPECT_EQ(CKeyboardHook::HookProc(c.code, c.message, c.key), 0);
    }
    // With no main window registered, even the toggling release is passed on and changes neither
    // the flag nor the shell.
    CKeyboardHook::SetMainWindow(nullptr);
    EXPECT_EQ(CKeyboardHook::HookProc(0, 0x101, 0x5B), 0);  // no main window yet
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(CKeyboardHook::ToggleFlag(), 1);
    EXPECT_TRUE(shell.Calls().empty());
}

TEST_F(KeyboardHook, InstalledOnceAndFedByTheProgramsKeys)
{
    ASSERT_EQ(CKeyboardHook::Install(), TRUE);
    // A second Install while the hook is already in place reports FALSE, and the hook stays
    // installed.
    EXPECT_EQ(CKeyboardHook::Install(), FALSE);
    EXPECT_EQ(CKeyboardHook::IsInstalled(), TRUE);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Super_L, Qt::NoModifier);
    // A Qt key release sent to the widget reaches the installed hook and hides the window, just as
    // a direct HookProc call does.
    QApplication::sendEvent(&window, &release);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(CKeyboardHook::Uninstall(), TRUE);
    EXPECT_EQ(CKeyboardHook::IsInstalled(), FALSE);
}

TEST_F(KeyboardHook, InputPanelButtonStaysHidden)
{
    // Whether the input panel is switched on or off, a "sipbutton hide" follows it, so the panel
    // button never comes back.
    ShowInputPanel(TRUE);
    ShowInputPanel(FALSE);
    EXPECT_EQ(shell.Calls(), (std::vector<std::string>{"sip on", "sipbutton hide", "sip off", "sipbutton hide"}));
}

}  // namespace
