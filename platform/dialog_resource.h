// Dialog templates of a resource library. Shared libraries have no resource
// section, so a library exports its templates as one plain-name function:
//
//   extern "C" const DialogResource* GetDialogResource(UINT id);
//
// returning template `id`, or nullptr when the library has none. Rectangles
// are in dialog units (x, y, width, height); texts are UTF-16 and live as
// long as the library stays loaded.
#pragma once

#include "platform/wintypes.h"

#define TESSARY_DIALOG_TABLE_EXPORT "GetDialogResource"

// What a control is.
enum DialogItemKind : UINT {
    DIALOG_STATIC = 0,  // text
    DIALOG_PUSHBUTTON = 1,
    DIALOG_DEFPUSHBUTTON = 2,  // the button that Enter presses
    DIALOG_EDIT = 3,
    DIALOG_PASSWORD = 4,      // edit that shows masked characters
    DIALOG_DROPDOWNLIST = 5,  // combo box without an edit field
    DIALOG_COMBOEDIT = 6,     // combo box with an edit field
    DIALOG_CHECKBOX = 7,
    DIALOG_GROUPBOX = 8,
};

// Control states.
enum DialogItemFlags : UINT {
    DIALOG_ITEM_DISABLED = 1u << 0,
    DIALOG_ITEM_READONLY = 1u << 1,
};

struct DialogItemResource {
    INT id;  // -1 for controls nobody looks up
    UINT kind;
    SHORT x, y, cx, cy;
    const char16_t* text;
    UINT flags;
};

struct DialogResource {
    UINT id;
    const char16_t* caption;
    SHORT cx, cy;
    const DialogItemResource* items;
    UINT count;
};

using DialogTableFunction = const DialogResource* (*)(UINT id);
