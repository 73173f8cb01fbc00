// The wait cursor for the time of a long operation on the UI thread
// (connecting, resetting the board): shown by the constructor, restored by
// the destructor, nestable.
#pragma once

#include <QApplication>

namespace tessary::ui {

class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace tessary::ui
