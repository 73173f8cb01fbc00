/*
 * Decides whether a widget dialog may be shown now: the application must be a QApplication and the
 * caller must run on its thread.
 */
#include "service/dialogs/DialogHost.h"

#include <QApplication>
#include <QThread>

#include "platform/wintypes.h"

bool DialogHost::CanShow()
{
    // qobject_cast gives null for a console-only QCoreApplication.
    const auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    return app && QThread::currentThread() == app->thread();
}

QWidget* DialogHost::Owner() { return CanShow() ? QApplication::activeWindow() : nullptr; }

extern "C" TESSARY_EXPORT int CanShowComponentDialog() { return DialogHost::CanShow() ? 1 : 0; }
