// Shows a message box from a library that the test loads by its path, as the
// component's dialog library shows its boxes inside a client program.
#include "platform/ui/MessageBox.h"
#include "platform/wintypes.h"

extern "C" TESSARY_EXPORT int ProbeMessageBox(const char16_t* text, const char16_t* caption)
{
    return tessary::ui::MessageBoxShow(nullptr, text, caption, tessary::ui::MessageButtons::OkCancel);
}
