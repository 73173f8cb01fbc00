// The command terminal fed by a source faster than a serial line: a replay
// of bytes at a steady rate (default 2 MB/s) in 1024-byte blocks on a reader
// thread, with the hex display on, while the interface thread runs its event
// loop on Qt's offscreen platform. Reports what the interface thread spends
// (CPU share), how late a call posted to it from another thread runs (the
// "停止" tap waits as long), the largest text waiting for it, how long it
// stays busy once the source stops, and the process's peak memory.
//
// Usage: bench_terminal [bytes-per-second [seconds]]   (default 2000000 10)
#include <sys/resource.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/dialogs/CIOCommandDlg.h"
#include "platform/ui/UiThread.h"

using Clock = std::chrono::steady_clock;

namespace {

constexpr size_t kBlock = 1024;
constexpr auto kProbeEvery = std::chrono::milliseconds(20);

double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The run, from its arguments to the end of its application object.
int RunBench(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const double rate = argc > 1 ? std::atof(argv[1]) : 2e6;
    const double seconds = argc > 2 ? std::atof(argv[2]) : 10.0;
    if (rate <= 0 || seconds <= 0) {
        std::fprintf(stderr, "usage: bench_terminal [bytes-per-second [seconds]]\n");
        return 2;
    }

    CIOCommandDlg::Context context;
    context.commands.boardType = 2;
    CIOCommandDlg page(context);
    page.CreateModeless();
    page.SetChecked(CIOCommandDlg::kCheckHexShow, true);
    page.OnHexReceive();

    std::atomic<bool> feeding{true};
    std::atomic<size_t> maxPending{0};
    std::vector<BYTE> last(kBlock);
    std::thread reader([&] {
        std::vector<BYTE> block(kBlock);
        const auto start = Clock::now();
        size_t sent = 0;
        while (Clock::now() - start < std::chrono::duration<double>(seconds)) {
            for (size_t i = 0; i < kBlock; ++i)
                block[i] = static_cast<BYTE>((sent + i) * 31 + 7);
            page.OnRawData(block.data(), static_cast<UINT>(block.size()));
            sent += kBlock;
            maxPending = std::max(maxPending.load(), page.PendingTextSize());
            // Paced: the next block leaves when the rate allows.
            std::this_thread::sleep_until(
                start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(sent / rate)));
        }
        last = block;
        feeding = false;
    });

    // Calls posted from another thread, as a tap waits behind the blocks.
    std::mutex lock;
    std::vector<double> delays;
    std::thread prober([&] {
        while (feeding) {
            const auto posted = Clock::now();
            tessary::ui::PostToUi([&, posted] {
                std::lock_guard<std::mutex> guard(lock);
                delays.push_back(Ms(Clock::now() - posted));
            });
            std::this_thread::sleep_for(kProbeEvery);
        }
    });

    const double cpuStart = ThreadCpuSeconds();
    const auto wallStart = Clock::now();
    while (feeding)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    const double cpuFed = ThreadCpuSeconds() - cpuStart;
    const auto wallFed = Clock::now() - wallStart;
    prober.join();
    reader.join();

    // Busy after the source stopped: until a call posted now has run and
    // nothing waits for the display.
    const auto stopped = Clock::now();
    bool marker = false;
    tessary::ui::PostToUi([&] { marker = true; });
    while (!marker || page.PendingTextSize() > 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const double settleMs = Ms(Clock::now() - stopped);

    std::sort(delays.begin(), delays.end());
    const auto at = [&](double share) {
        return delays.empty() ? 0.0 : delays[std::min(delays.size() - 1, static_cast<size_t>(share * delays.size()))];
    };
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);

    std::printf("source %.0f bytes/s for %.1f s in %zu-byte blocks, hex display\n", rate, seconds, kBlock);
    std::printf("interface thread CPU [%% of one core]      %.1f\n",
                100.0 * cpuFed / std::chrono::duration<double>(wallFed).count());
    std::printf("posted call delay [ms]  median %.1f  p99 %.1f  max %.1f  (%zu calls)\n",
                at(0.5),
                at(0.99),
                delays.empty() ? 0.0 : delays.back(),
                delays.size());
    std::printf("text waiting for the interface, max [chars] %zu\n", maxPending.load());
    std::printf("busy after the source stopped [ms]         %.1f\n", settleMs);
    std::printf("peak resident memory [MB]                  %.1f\n", usage.ru_maxrss / 1024.0);
    // The area ends with the last block, as the user should see it.
    std::string hex;
    char pair[4];
    for (BYTE b : last) {
        std::snprintf(pair, sizeof pair, "%02X ", b);
        hex += pair;
    }
    const QString area = page.ItemAs<QPlainTextEdit>(CIOCommandDlg::kEditTerminal)->toPlainText();
    std::printf("area ends with the last block              %s\n",
                area.endsWith(QString::fromLatin1(hex.c_str())) ? "yes" : "NO");
    page.DestroyModeless();
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const int status = RunBench(argc, argv);
    // Qt's painting threads end after the application object, each freeing
    // its own records as it goes: the program ends after them.
    tessary::ui::WaitForQtWorkersToEnd(5000);
    return status;
}
