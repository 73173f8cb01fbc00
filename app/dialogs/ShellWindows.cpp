#include "app/dialogs/ShellWindows.h"

#include "platform/ui/Shell.h"

void HideShellWindows()
{
    tessary::ui::Shell& shell = tessary::ui::CurrentShell();
    shell.ShowTaskbar(false);
    shell.ShowInputPanelButton(false);
}

void ShowShellWindows()
{
    tessary::ui::Shell& shell = tessary::ui::CurrentShell();
    shell.ShowTaskbar(true);
    shell.ShowInputPanelButton(true);
}

void ShowInputPanel(BOOL show)
{
    tessary::ui::Shell& shell = tessary::ui::CurrentShell();
    shell.SetInputPanelOn(show != FALSE);
    shell.ShowInputPanelButton(false);
}

void GiveScreenToShell(const QRect& sipRect)
{
    ShowShellWindows();
    tessary::ui::Shell& shell = tessary::ui::CurrentShell();
    shell.SetInputPanelRect(sipRect);
    shell.SelectInputMethod(shell.CurrentInputMethod());
    ShowInputPanel(FALSE);
}
