// What every dialog of the component's dialog library checks before it
// shows: a Qt application must exist and the call must come on the thread
// that runs it (widgets live there only). A dialog asked for elsewhere (a
// console client, a component thread) is not shown and its entry answers
// that nothing was done.
#pragma once

class QWidget;

class DialogHost {
public:
    // True when a Qt Widgets application exists and this is its thread.
    static bool CanShow();
    // The owner of a modal dialog: the application's active window, or none.
    static QWidget* Owner();
};

// Entry of the dialog library: whether a dialog could be shown now (TRUE/FALSE).
extern "C" int CanShowComponentDialog();
