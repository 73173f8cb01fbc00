// The values the receiver property dialog edits, as the component hands
// them to the dialog library and takes them back, and that library's entry.
#pragma once

#include "platform/wintypes.h"

struct ReceiverPropertyValues {
    ULONG port;
    ULONG baud;
    double hdopMask;
    double vdopMask;
    double hMask;
    double vMask;
};

// Template of the dialog in the component's resource library.
constexpr UINT kReceiverPropertyTemplate = 109;

// Shows the dialog over template 109 of `resources` with `values`; on OK the
// values are replaced by the user's. Gives 1 (OK), 2 (Cancel), or 0 when no
// dialog could be shown (no Qt application, not on its thread, no template).
#define RECEIVER_PROPERTY_DIALOG_ENTRY "ShowReceiverPropertyDialog"
using ShowReceiverPropertyDialogFunction = int (*)(HINSTANCE resources, ReceiverPropertyValues* values);
