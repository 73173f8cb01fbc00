#include "platform/ui/TerminationSignals.h"

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include "platform/termination_hold.h"

namespace tessary::ui {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

constexpr size_t kSignalCount = sizeof(kSignals) / sizeof(kSignals[0]);

// The pipe's write end of the object that has the signals; -1 while none.
std::atomic<int> g_writeEnd{-1};
static_assert(std::atomic<int>::is_always_lock_free, "read inside a signal handler");
// Whether a signal of each kind of kSignals has arrived since the object
// was made.
std::atomic<bool> g_arrived[kSignalCount];
static_assert(std::atomic<bool>::is_always_lock_free, "changed inside a signal handler");

int IndexOf(int signal)
{
    for (size_t i = 0; i < kSignalCount; ++i)
        if (kSignals[i] == signal)
            return static_cast<int>(i);
    return -1;
}

// Runs inside the signal: only what is safe there (atomics, sigaction(),
// raise(), write()).
void OnTerminationSignal(int signal)
{
    const int savedErrno = errno;
    const int index = IndexOf(signal);
    const bool again = index >= 0 && g_arrived[index].exchange(true);
    if (again && !TerminationHold::Held()) {
        // The second of its kind: the default action, which ends the
        // program once this handler has returned (the signal is blocked
        // until then).
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        ::sigaction(signal, &fallback, nullptr);
        ::raise(signal);
        errno = savedErrno;
        return;
    }
    const int fd = g_writeEnd.load();
    if (fd >= 0) {
        const unsigned char number = static_cast<unsigned char>(signal);
        // A full pipe holds enough numbers already.
        const ssize_t written = ::write(fd, &number, 1);
        (void)written;
    }
    errno = savedErrno;
}

bool Ignored(const struct sigaction& action)
{
    return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_IGN;
}

}  // namespace

struct TerminationSignals::Saved {
    int signal;
    struct sigaction previous;
};

std::vector<int> TerminationSignals::TerminationSignalNumbers()
{
    return std::vector<int>(std::begin(kSignals), std::end(kSignals));
}

TerminationSignals::TerminationSignals(Handler handler, QObject* parent)
    : QObject(parent), m_handler(std::move(handler))
{
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    int none = -1;
    if (!g_writeEnd.compare_exchange_strong(none, ends[1])) {
        // Another object has the signals.
        ::close(ends[0]);
        ::close(ends[1]);
        return;
    }
    m_readEnd = ends[0];
    m_writeEnd = ends[1];
    for (std::atomic<bool>& arrived : g_arrived)
        arrived.store(false);
    m_notifier = new QSocketNotifier(static_cast<qintptr>(m_readEnd), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { OnReadable(); });

    for (int signal : kSignals) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) != 0 || Ignored(current))
            continue;
        struct sigaction action {};
        action.sa_handler = &OnTerminationSignal;
        sigemptyset(&action.sa_mask);
        // Interrupted system calls go on; the handler itself gives the
        // second signal of a kind its default action.
        action.sa_flags = SA_RESTART;
        auto saved = std::make_unique<Saved>();
        saved->signal = signal;
        if (::sigaction(signal, &action, &saved->previous) == 0)
            m_saved.push_back(std::move(saved));
    }
}

TerminationSignals::~TerminationSignals()
{
    for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it)
        ::sigaction((*it)->signal, &(*it)->previous, nullptr);
    m_saved.clear();
    if (m_writeEnd < 0)
        return;
    delete m_notifier;
    m_notifier = nullptr;
    g_writeEnd.store(-1);
    ::close(m_readEnd);
    ::close(m_writeEnd);
}

std::vector<int> TerminationSignals::Watched() const
{
    std::vector<int> watched;
    for (const auto& saved : m_saved)
        watched.push_back(saved->signal);
    return watched;
}

void TerminationSignals::OnReadable()
{
    // Everything that arrived is read before any call runs: a call may let
    // events run again, this notifier's among them.
    std::vector<int> arrived;
    unsigned char numbers[16];
    for (;;) {
        const ssize_t n = ::read(m_readEnd, numbers, sizeof(numbers));
        if (n <= 0)
            break;
        for (ssize_t i = 0; i < n; ++i)
            arrived.push_back(numbers[i]);
    }
    for (int signal : arrived) {
        if (m_handler)
            m_handler(signal);
    }
}

}  // namespace tessary::ui
