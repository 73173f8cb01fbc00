/*
 * Turns releases of the left Windows key into a toggle of the main window: Install wraps HookProc
 * in a KeyFilter, and HookProc flips the shared g_toggle on each release, hiding the window and
 * showing the shell's windows, then the reverse. Until SetMainWindow gives a window, every key
 * passes on.
 */
#include "app/dialogs/CKeyboardHook.h"

#include <QCoreApplication>
#include <mutex>

#include "app/dialogs/ShellWindows.h"
#include "platform/ui/KeyFilter.h"

namespace {

// One hook per process, used on the user-interface thread.
std::unique_ptr<tessary::ui::KeyFilter> g_filter;
QPointer<QWidget> g_main_window;
int g_toggle = 1;

// The next receiver of the key: the program's windows, which answer 0.
constexpr intptr_t kPassedOn = 0;

}  // namespace

BOOL CKeyboardHook::Install(void* /*module*/)
{
    if (g_filter || !QCoreApplication::instance())
        return FALSE;
    // The callback always passes kAction, so only the key and message decide; the filter swallows
    // the key only when HookProc gives 1.
    g_filter = std::make_unique<tessary::ui::KeyFilter>(
        [](int virtual_key, int message) { return HookProc(kAction, message, virtual_key) == 1; });
    return TRUE;
}

BOOL CKeyboardHook::Uninstall()
{
    g_filter.reset();
    return TRUE;
}

BOOL CKeyboardHook::IsInstalled() { return g_filter ? TRUE : FALSE; }

void CKeyboardHook::SetMainWindow(QWidget* window) { g_main_window = window; }

int CKeyboardHook::ToggleFlag() { return g_toggle; }

void CKeyboardHook::ResetToggleFlag() { g_toggle = 1; }

intptr_t CKeyboardHook::HookProc(int code, int message, int virtual_key)
{
    try {
        if (code != kAction || virtual_key != kLeftWindowsKey)
            return kPassedOn;
        if (message != kMessageKeyUp && message != kMessageButtonUp)
            return kPassedOn;
        // QPointer turns null once the window is destroyed, so a deleted window passes the key on.
        QWidget* window = g_main_window.data();
        if (!window)
            return kPassedOn;
        // Starting at 1, the first release sets 0 and hides the window; the second sets 1, shows
        // it and swallows the key.
        if (g_toggle == 1) {
            g_toggle = 0;
            window->hide();
            ShowShellWindows();
            return kPassedOn;
        }
        g_toggle = 1;
        HideShellWindows();
        window->show();
        window->raise();
        window->activateWindow();
        return 1;
    } catch (...) {
        return kPassedOn;
    }
}
