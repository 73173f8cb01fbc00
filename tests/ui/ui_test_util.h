// Helpers of the user-interface tests.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QString>
#include <QWidget>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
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

// Sets the three language variables (LC_ALL, LC_MESSAGES, LANG; null: unset)
// for one test and restores them after.
class LanguageEnv {
public:
    LanguageEnv(const char* lc_all, const char* lc_messages, const char* lang)
    {
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            m_saved[name] = value ? std::optional<std::string>(value) : std::nullopt;
        }
        Set("LC_ALL", lc_all);
        Set("LC_MESSAGES", lc_messages);
        Set("LANG", lang);
    }
    ~LanguageEnv()
    {
        for (const auto& [name, value] : m_saved)
            Set(name.c_str(), value ? value->c_str() : nullptr);
    }
    LanguageEnv(const LanguageEnv&) = delete;
    LanguageEnv& operator=(const LanguageEnv&) = delete;

private:
    static void Set(const char* name, const char* value)
    {
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    static constexpr const char* kNames[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::map<std::string, std::optional<std::string>> m_saved;
};

// The texts of the OK and Cancel buttons of a real OK/Cancel box of the
// layer (no interceptor), read while it is shown; Cancel closes it.
struct OkCancelTexts {
    QString ok, cancel;
    bool answeredOk = true;  // what the box gave
};
OkCancelTexts ShowOkCancelBox();

// Saves a picture of `widget` into the build tree's screenshot folder.
bool SaveScreenshot(QWidget* widget, const std::string& name);
// Where SaveScreenshot puts the picture `name`.
std::string ScreenshotPath(const std::string& name);

}  // namespace uitest
