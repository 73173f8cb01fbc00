// Helpers of the user-interface tests.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>
#include <chrono>
#include <functional>
#include <string>

#include "platform/text.h"
#include "tests/support/Wait.h"

namespace uitest {

// Processes events until `done` holds or `timeout_ms` passes.
inline bool WaitUntil(const std::function<bool()>& done, int timeout_ms = tessary::test::kDefaultWaitMs)
{
    return tessary::test::WaitFor(done, std::chrono::milliseconds(timeout_ms), [] {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    });
}

// A language change as installing a translator announces it: to the
// application, which hands it to every window.
inline void AnnounceLanguageChange() { QCoreApplication::postEvent(qApp, new QEvent(QEvent::LanguageChange)); }

// A change of the primary display's geometry, as its platform reports one
// (its own geometry when `geometry` is empty).
inline void AnnounceScreenChange(const QRect& geometry = QRect())
{
    QScreen* screen = QGuiApplication::primaryScreen();
    Q_EMIT screen->geometryChanged(geometry.isEmpty() ? screen->geometry() : geometry);
}

inline std::u16string U(const char* utf8) { return tessary::Utf8ToUtf16(utf8); }

// Saves a picture of `widget` into the build tree's screenshot folder.
bool SaveScreenshot(QWidget* widget, const std::string& name);

}  // namespace uitest
