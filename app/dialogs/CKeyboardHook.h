// The Windows key of the handheld shows and hides the program: the first
// release hides the main window and gives the screen back to the shell (the
// key goes on to others), the next one hides the shell's windows and brings
// the main window back (the key is swallowed).
//
// The keys are seen while the program has the keyboard focus; nothing is
// captured from other programs.
#pragma once

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <memory>

#include "platform/wintypes.h"

namespace tessary::ui {
class KeyFilter;
}

class CKeyboardHook {
public:
    // Hook code of an action, and the messages that count as a release.
    static constexpr int kAction = 0;
    static constexpr int kMessageKeyUp = 0x101;
    static constexpr int kMessageButtonUp = 0x202;
    static constexpr int kLeftWindowsKey = 0x5B;

    // `module` 0: the program's own. FALSE without a running interface (no
    // application object), or when installed already.
    static BOOL Install(void* module = nullptr);
    // Removes the hook; TRUE.
    static BOOL Uninstall();
    static BOOL IsInstalled();

    // The main window the key shows and hides (null: none yet).
    static void SetMainWindow(QWidget* window);
    // 1: the main window is shown (start); only the hook changes it.
    static int ToggleFlag();
    static void ResetToggleFlag();

    // One key event: gives 1 when the key is swallowed, otherwise what the
    // next receiver answers (0 here: passed on).
    static intptr_t HookProc(int code, int message, int virtual_key);
};
