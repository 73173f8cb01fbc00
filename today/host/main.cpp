// todayhost: a stand-in for the handheld's Today screen that shows the one
// item libglimbar.so from its own folder.
//
//   todayhost [--dpi N] [--quit-after S [--screenshot FILE]]
//
// --dpi fixes the screen resolution the item reads (a whole number of dots
// per inch); --quit-after ends the host after S seconds and --screenshot
// then saves a picture of the item. Exit status 0; 1 when the item could
// not be shown (the message says why: missing, not a library, no export);
// 2 for arguments it does not take.
#include <QApplication>
#include <QTimer>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>

#include "platform/event.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "platform/ui/Screen.h"
#include "platform/ui/UiThread.h"
#include "today/host/CTodayHostWnd.h"

namespace {

constexpr int kMaxDpi = 2400;

// A whole decimal number from `least` to `most`, nothing else in the text.
bool ReadWholeNumber(const char* text, int least, int most, int& value)
{
    const char* end = text + std::strlen(text);
    int number = 0;
    const auto [stop, error] = std::from_chars(text, end, number);
    if (error != std::errc() || stop != end || text == end || number < least || number > most)
        return false;
    value = number;
    return true;
}

int Usage()
{
    std::fprintf(stderr, "usage: todayhost [--dpi N] [--quit-after S [--screenshot FILE]]\n");
    return 2;
}

// The host's run, from its arguments to the end of its application object.
int RunHost(int argc, char** argv)
{
    int dpi = 0;
    int quitAfter = -1;
    std::string screenshot;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (!std::strcmp(argv[i], "--dpi") && hasValue) {
            if (!ReadWholeNumber(argv[++i], 1, kMaxDpi, dpi)) {
                std::fprintf(stderr,
                             "todayhost: --dpi takes a whole number of dots per inch from 1 to %d, not \"%s\"\n",
                             kMaxDpi,
                             argv[i]);
                return Usage();
            }
        } else if (!std::strcmp(argv[i], "--quit-after") && hasValue) {
            if (!ReadWholeNumber(argv[++i], 0, INT_MAX / 1000, quitAfter)) {
                std::fprintf(stderr, "todayhost: --quit-after takes a whole number of seconds, not \"%s\"\n", argv[i]);
                return Usage();
            }
        } else if (!std::strcmp(argv[i], "--screenshot") && hasValue) {
            screenshot = argv[++i];
        } else {
            return Usage();
        }
    }

    QApplication app(argc, argv);
    if (dpi > 0)
        tessary::ui::SetScreenDpi(dpi);

    // The shell is ready for its items.
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, today::kShellReadyEvent);
    SetEvent(ready);

    CTodayHostWnd host;
    const std::string item = tessary::ProgramFolder() + "/libglimbar.so";
    const CTodayHostWnd::LoadResult loaded = host.LoadItem(item);
    if (loaded != CTodayHostWnd::LoadResult::Loaded) {
        std::fprintf(stderr, "todayhost: %s\n", CTodayHostWnd::Describe(loaded, item).c_str());
        CloseHandle(ready);
        return 1;
    }
    host.show();

    // The programs the item starts are not waited for; their ends are collected here.
    QTimer reaper;
    QObject::connect(&reaper, &QTimer::timeout, [] { tessary::ReapExitedChildren(); });
    reaper.start(1000);

    if (quitAfter >= 0) {
        QTimer::singleShot(quitAfter * 1000, &app, [&] {
            if (!screenshot.empty() && !host.Item()->grab().save(QString::fromStdString(screenshot), "PNG"))
                std::fprintf(stderr, "todayhost: cannot write %s\n", screenshot.c_str());
            app.quit();
        });
    }
    const int status = app.exec();
    CloseHandle(ready);
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    const int status = RunHost(argc, argv);
    // Qt's painting threads end after the application object, each freeing
    // its own records as it goes: the program ends after them.
    tessary::ui::WaitForQtWorkersToEnd(5000);
    return status;
}
