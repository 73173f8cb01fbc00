#include "platform/ui/UiThread.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <chrono>
#include <thread>

#include "platform/timed_mutex.h"

namespace tessary::ui {

bool IsUiThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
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

}  // namespace tessary::ui
