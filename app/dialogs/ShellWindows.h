// The handheld's shell windows around the program: the taskbar and the
// button of the input panel (on-screen keyboard), hidden while the program
// covers the screen and shown again when it steps aside.
#pragma once

#include <QRect>

#include "platform/wintypes.h"

// Hides the taskbar and the input-panel button.
void HideShellWindows();
// Shows the taskbar and the input-panel button.
void ShowShellWindows();
// Switches the input panel on or off; its button stays hidden in both cases.
void ShowInputPanel(BOOL show);
// Gives the screen back to the shell when the program steps aside or ends:
// taskbar and input-panel button shown, the input panel's rectangle set back
// to `sipRect` (the one captured at start), the current input method
// selected again, the input panel switched off.
void GiveScreenToShell(const QRect& sipRect);
