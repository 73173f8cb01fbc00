#include "platform/ui/UiThread.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <memory>
#include <poll.h>
#include <string>
#include <thread>
#include <vector>

#include "platform/thread_names.h"
#include "platform/timed_mutex.h"

namespace tessary::ui {

namespace {

// The interface thread as seen from the thread itself. Asking Qt which thread
// is running gives every component thread that asks a thread record of Qt's
// own, kept until that thread ends: component threads ask often (a label set
// from a receiver callback), and one still ending when the program ends
// leaves its record behind. So the answer is worked out once, on the
// interface thread, and other threads only compare their own id with it.
std::atomic<QCoreApplication*> g_recordedApp{nullptr};
std::atomic<std::thread::id> g_recordedThread{};

// Records the calling thread when it is the one of `app`.
bool RecordIfUiThread(QCoreApplication* app)
{
    if (QThread::currentThread() != app->thread())
        return false;
    g_recordedThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
    g_recordedApp.store(app, std::memory_order_release);
    return true;
}

// Runs in each application object's constructor, on its thread.
void RecordAtStart()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        RecordIfUiThread(app);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(RecordAtStart)

bool IsUiThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return false;
    if (g_recordedApp.load(std::memory_order_acquire) == app)
        return std::this_thread::get_id() == g_recordedThread.load(std::memory_order_relaxed);
    // An application object made before this library was loaded.
    return RecordIfUiThread(app);
}

bool PostToUi(std::function<void()> call) { return PostToUi(QCoreApplication::instance(), std::move(call)); }

bool PostToUi(QObject* context, std::function<void()> call)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || !context || !call)
        return false;
    // Queued even on the UI thread itself: the caller may hold locks that the
    // call would take again.
    return QMetaObject::invokeMethod(context, std::move(call), Qt::QueuedConnection);
}

void PumpUiEvents()
{
    if (!IsUiThread())
        return;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool WaitWithUiPump(const std::function<bool()>& done, uint32_t timeout_ms, uint32_t slice_ms)
{
    const auto start = std::chrono::steady_clock::now();
    const auto limit = std::chrono::milliseconds(timeout_ms);
    const bool ui = IsUiThread();
    for (;;) {
        if (done())
            return true;
        const auto elapsed = std::chrono::steady_clock::now() - start;
        if (elapsed >= limit)
            return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limit - elapsed);
        const auto slice = std::min<std::chrono::milliseconds>(left, std::chrono::milliseconds(slice_ms));
        if (ui) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, static_cast<int>(slice.count()));
            std::this_thread::sleep_for(std::min(slice, std::chrono::milliseconds(1)));
        } else {
            std::this_thread::sleep_for(slice);
        }
    }
}

bool WaitInEventLoop(const std::function<bool()>& done, uint32_t timeout_ms, uint32_t check_ms, int fd)
{
    if (done())
        return true;
    check_ms = std::max<uint32_t>(check_ms, 1);
    if (!IsUiThread()) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            const int slice = static_cast<int>(std::min<int64_t>(left.count(), check_ms));
            if (fd >= 0) {
                pollfd ready{fd, POLLIN, 0};
                poll(&ready, 1, slice);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(slice));
            }
            if (done())
                return true;
        }
    }
    if (timeout_ms == 0)
        return false;
    QEventLoop loop;
    bool result = false;
    const auto ask = [&] {
        if (done()) {
            result = true;
            loop.quit();
        }
    };
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, ask);
    check.start(static_cast<int>(std::min<uint32_t>(check_ms, timeout_ms)));
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    QObject::connect(&deadline, &QTimer::timeout, [&] {
        result = result || done();
        loop.quit();
    });
    deadline.start(static_cast<int>(std::min<uint32_t>(timeout_ms, std::numeric_limits<int>::max())));
    std::unique_ptr<QSocketNotifier> readable;
    if (fd >= 0) {
        readable = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(readable.get(), &QSocketNotifier::activated, ask);
    }
    loop.exec();
    return result;
}

bool InstallUiPump()
{
    if (!IsUiThread())
        return false;
    tessary::SetMessagePump(&PumpUiEvents);
    return true;
}

void RemoveUiPump()
{
    if (IsUiThread())
        tessary::SetMessagePump(nullptr);
}

bool WaitForQtWorkersToEnd(uint32_t timeout_ms)
{
    // What Qt names its pool threads; a thread's name is cut at 15 characters.
    static const std::string kPooled = "Thread (pooled)";
    auto none = [] {
        const std::vector<std::string> names = tessary::ProcessThreadNames();
        return std::find(names.begin(), names.end(), kPooled) == names.end();
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (none())
            return true;
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace tessary::ui
