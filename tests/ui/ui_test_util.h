// Helpers of the user-interface tests.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <functional>
#include <string>

#include "platform/text.h"

namespace uitest {

// Processes events until `done` holds or `timeout_ms` passes.
inline bool WaitUntil(const std::function<bool()>& done, int timeout_ms = 5000) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > timeout_ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

inline std::u16string U(const char* utf8) { return tessary::Utf8ToUtf16(utf8); }

// Saves a picture of `widget` into the build tree's screenshot folder.
bool SaveScreenshot(QWidget* widget, const std::string& name);

}  // namespace uitest
