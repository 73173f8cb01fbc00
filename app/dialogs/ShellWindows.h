// The handheld's shell windows around the program: the taskbar and the
// button of the input panel (on-screen keyboard), hidden while the program
// covers the screen and shown again when it steps aside.
#pragma once

#include "platform/wintypes.h"

// Hides the taskbar and the input-panel button.
void HideShellWindows();
// Shows the taskbar and the input-panel button.
void ShowShellWindows();
// Switches the input panel on or off; its button stays hidden in both cases.
void ShowInputPanel(BOOL show);
