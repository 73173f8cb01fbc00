// kestrun: the settings program of the receiver.
//
//   kestrun [--fullscreen] [--quit-after SECONDS [--screenshot FILE]]
//
// --fullscreen     lay the screens out on the whole display (a handheld);
//                  without it the program is a 480 x 640 window
// --quit-after S   end the program S seconds after the start (after its wait
//                  when it waited for an ending copy), as the exit
//                  question's "确定" would (for automated checks); the exit
//                  status is then 0 when the receiver was tracking at that
//                  moment and 3 when it was not
// --screenshot F   with --quit-after: save a picture of the main window to F
//                  (PNG) just before the end
//
// A start while the program runs shows the running copy and ends with status
// 0 (also, after a line on the standard error stream, when the running copy
// does not answer within a few seconds). A start while it is ending (its
// exit still writes to the board) waits until that copy has ended and then
// comes up; when that copy is still ending after 30 s, the start says so on
// the standard error stream and in a box, and ends with status 4 (a
// termination signal closes the box).
//
// SIGTERM, SIGINT and SIGHUP end the program as "退出" → "确定" does, without
// the question (screens open over the main window are closed first), with
// the exit steps of the main window and of the application object and the
// status 0. A second signal of the same kind ends it at once, except while
// the board gets a sequence it needs whole (a firmware image, a reset with
// its baud restore, the commands queued before the port closes): the exit
// then follows that sequence. A signal ignored at the start (nohup) stays
// ignored.
//
// The program folder (the folder of this file) holds the component
// libraries, Appconfig.xml, the device profile and the program's files.
#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/CKestrunApp.h"
#include "app/client/CReceiverClient.h"
#include "platform/text.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TerminationSignals.h"
#include "platform/ui/UiThread.h"

namespace {

constexpr int kNotTracking = 3;
constexpr int kStillEnding = 4;

struct Options {
    bool fullscreen = false;
    int quitAfterSeconds = 0;
    std::string screenshot;
};

void Usage(FILE* to) { std::fprintf(to, "usage: kestrun [--fullscreen] [--quit-after SECONDS [--screenshot FILE]]\n"); }

// Gives 0 to go on, or the exit status of a bad command line (2) or of
// --help (0, reported through `done`).
int ParseOptions(int argc, char** argv, Options& options, bool& done)
{
    done = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--fullscreen") == 0) {
            options.fullscreen = true;
        } else if (std::strcmp(arg, "--quit-after") == 0 && i + 1 < argc) {
            const std::string text = argv[++i];
            size_t used = 0;
            const int seconds = tessary::ParseInt(text, &used);
            if (used != text.size() || seconds <= 0 || seconds > 86400) {
                std::fprintf(stderr, "kestrun: --quit-after takes a number of seconds (1 to 86400)\n");
                return 2;
            }
            options.quitAfterSeconds = seconds;
        } else if (std::strcmp(arg, "--screenshot") == 0 && i + 1 < argc) {
            options.screenshot = argv[++i];
        } else if (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0) {
            Usage(stdout);
            done = true;
            return 0;
        } else {
            Usage(stderr);
            return 2;
        }
    }
    if (!options.screenshot.empty() && options.quitAfterSeconds == 0) {
        std::fprintf(stderr, "kestrun: --screenshot goes with --quit-after\n");
        return 2;
    }
    return 0;
}

// The program, from its application object to that object's end.
int RunProgram(int argc, char** argv)
{
    QApplication qt(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kestrun"));
    // The main window's exit question ends the program, not its last
    // hidden window.
    QApplication::setQuitOnLastWindowClosed(false);

    Options options;
    bool done = false;
    if (const int status = ParseOptions(argc, argv, options, done); status != 0 || done)
        return status;
    if (options.fullscreen && !tessary::ui::SetScreenSizeFromDisplay())
        std::fprintf(stderr,
                     "kestrun: no display size to fill; using a %d x %d window\n",
                     tessary::ui::kDefaultScreenWidth,
                     tessary::ui::kDefaultScreenHeight);
    tessary::ui::InstallUiPump();

    int status = 0;
    {
        CKestrunApp app;
        // The program's own exit, also for a log-out, Ctrl+C or a closed terminal.
        tessary::ui::TerminationSignals termination([&app](int) { app.MainWindow().RequestExit(); });
        bool quitByTimer = false;
        bool trackingAtQuit = false;
        const auto armQuitTimer = [&] {
            QTimer::singleShot(options.quitAfterSeconds * 1000, &qt, [&] {
                CMainWndDlg& window = app.MainWindow();
                if (!options.screenshot.empty() && window.IsOpen()) {
                    if (!window.grab().save(QString::fromStdString(options.screenshot), "PNG"))
                        std::fprintf(stderr, "kestrun: could not save %s\n", options.screenshot.c_str());
                }
                if (CReceiverClient* client = CReceiverClient::GetInstance())
                    trackingAtQuit = client->IsTracking() != FALSE;
                quitByTimer = !window.IsExitRequested();
                window.RequestExit();
            });
        };
        if (options.quitAfterSeconds > 0) {
            // A start that waits for an ending copy counts from the moment it
            // goes on as the only copy.
            if (app.IsFirstInstance())
                armQuitTimer();
            else
                app.SetTakeOverHandler(armQuitTimer);
        }
        const BOOL started = app.InitInstance();
        if (!started && app.IsFirstInstance())
            std::fprintf(stderr,
                         "kestrun: could not start: the component libraries (librovina.so, libcellhorn.so) "
                         "or the receiver client are missing in %s\n",
                         tessary::Utf16ToUtf8(app.ProgramFolder()).c_str());
        status = app.ExitInstance();
        if (started && quitByTimer && !trackingAtQuit)
            status = kNotTracking;
        if (!started && app.IsFirstInstance())
            status = 1;
        // The start has said why on the standard error stream already.
        if (app.StillEnding())
            status = kStillEnding;
    }
    tessary::ui::RemoveUiPump();
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    const int status = RunProgram(argc, argv);
    // Qt's painting threads end after the application object, each freeing
    // its own records as it goes: the program ends after them.
    tessary::ui::WaitForQtWorkersToEnd(5000);
    return status;
}
