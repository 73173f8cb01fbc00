// todayhost: a stand-in for the handheld's Today screen that shows the one
// item libglimbar.so from its own folder.
//
//   todayhost [--dpi N] [--quit-after S [--screenshot FILE]]
//
// --dpi fixes the screen resolution the item reads; --quit-after ends the
// host after S seconds and --screenshot then saves a picture of the item.
// Exit status 0, or 1 when the item could not be shown.
#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/event.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "platform/text.h"
#include "platform/ui/Screen.h"
#include "today/host/CTodayHostWnd.h"

int main(int argc, char** argv)
{
    int dpi = 0;
    int quitAfter = -1;
    std::string screenshot;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (!std::strcmp(argv[i], "--dpi") && hasValue)
            dpi = tessary::ParseInt(argv[++i]);
        else if (!std::strcmp(argv[i], "--quit-after") && hasValue)
            quitAfter = tessary::ParseInt(argv[++i]);
        else if (!std::strcmp(argv[i], "--screenshot") && hasValue)
            screenshot = argv[++i];
        else {
            std::fprintf(stderr, "usage: todayhost [--dpi N] [--quit-after S [--screenshot FILE]]\n");
            return 2;
        }
    }

    QApplication app(argc, argv);
    if (dpi > 0)
        tessary::ui::SetScreenDpi(dpi);

    // The shell is ready for its items.
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, today::kShellReadyEvent);
    SetEvent(ready);

    CTodayHostWnd host;
    if (!host.LoadItem(tessary::ProgramFolder() + "/libglimbar.so")) {
        std::fprintf(stderr, "todayhost: the item libglimbar.so beside the program could not be shown\n");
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
