// A start of kestrun while another copy is ending: the start waits for the
// single-instance lock, asleep in its event loop. This program plays the
// ending copy (it holds the lock in a runtime folder of its own and answers
// every request "ending"), starts the program, lets it settle for 2 s and
// then reports, over the next `seconds`, the start's CPU share and how often
// it woke (voluntary context switches a second). The start is then ended by
// SIGTERM, as a user's Ctrl+C would.
//
// Usage: bench_waiting_start [seconds [program]]   (default 10, the kestrun
// of this build; the start gives up after 30 s, so at most 25)
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "platform/ui/SingleInstance.h"
#include "platform/ui/UiThread.h"

namespace {

struct Usage {
    double cpuSeconds = 0;  // user and system time
    long wakeUps = 0;       // voluntary context switches
};

// The process's times from /proc (clock ticks) and its voluntary switches.
Usage Read(qint64 pid)
{
    Usage usage;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close != std::string::npos) {
        std::istringstream fields(text.substr(close + 2));
        std::string field;
        unsigned long long utime = 0, stime = 0;
        // Fields 3 to 13 come before utime (14) and stime (15).
        for (int i = 3; i <= 13 && fields >> field; ++i) {
        }
        fields >> utime >> stime;
        usage.cpuSeconds = static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
            usage.wakeUps = std::atol(line.c_str() + line.find(':') + 1);
    return usage;
}

// Serves the ending copy's answers for `seconds`, asleep in between.
void Serve(double seconds)
{
    tessary::ui::WaitInEventLoop([] { return false; }, static_cast<uint32_t>(seconds * 1000), 1000);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    const QString program = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral(BENCH_KESTRUN_PROGRAM);
    if (seconds <= 0 || seconds > 25) {
        std::fprintf(stderr, "usage: bench_waiting_start [seconds (at most 25) [program]]\n");
        return 2;
    }
    QTemporaryDir runtime;
    if (!runtime.isValid() ||
        !QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        std::fprintf(stderr, "bench_waiting_start: no runtime folder\n");
        return 1;
    }
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    tessary::ui::SingleInstance ending(QStringLiteral("KestrunSingleInstance"));
    if (!ending.CreateInstanceLock()) {
        std::fprintf(stderr, "bench_waiting_start: the lock is taken\n");
        return 1;
    }
    ending.SetEnding();

    QProcess start;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    start.setProcessEnvironment(environment);
    start.setProcessChannelMode(QProcess::ForwardedChannels);
    start.start(program, {});
    if (!start.waitForStarted(10000)) {
        std::fprintf(stderr, "bench_waiting_start: %s did not start\n", qPrintable(program));
        return 1;
    }
    Serve(2.0);
    const Usage before = Read(start.processId());
    const auto from = std::chrono::steady_clock::now();
    Serve(seconds);
    const Usage after = Read(start.processId());
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
    const bool waited = start.state() == QProcess::Running && ending.EndingAnswers() > 0;
    start.terminate();
    start.waitForFinished(30000);

    std::printf("program          %s\n", qPrintable(program));
    std::printf("waited           %s (answered \"ending\" %d times)\n", waited ? "yes" : "no", ending.EndingAnswers());
    std::printf("measured         %.1f s\n", took);
    std::printf("CPU share        %.2f %% of a core\n", 100.0 * (after.cpuSeconds - before.cpuSeconds) / took);
    std::printf("wake-ups         %.0f a second\n", static_cast<double>(after.wakeUps - before.wakeUps) / took);
    std::printf("ended with       %d after SIGTERM\n", start.exitCode());
    return waited ? 0 : 1;
}
