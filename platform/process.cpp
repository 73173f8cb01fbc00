/*
 * Runs a program with posix_spawnp and gathers its standard output and standard error, or starts
 * one without waiting. RunProcess builds argv and the environment as null-terminated pointer
 * arrays into string copies, and connects two close-on-exec pipes to the child's descriptors 1 and
 * 2. It then polls both read ends until they close, the deadline passes or the caller's stop flag
 * reads true. After the pipes close it waits for the child in short slices; a child still running
 * at the deadline or on stop is killed with SIGKILL and reaped before the result is returned. The
 * remaining helpers reap ended children and inspect a signal's disposition.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

extern char** environ;

namespace tessary {

namespace {

using Clock = std::chrono::steady_clock;

// The environment of this process with `overrides` set.
std::vector<std::string> BuildEnvironment(const std::vector<std::pair<std::string, std::string>>& overrides)
{
    std::vector<std::string> env;
    // Entries whose name matches an override are dropped here, and the override is appended after
    // the loop, so the name carries the caller's value. The comparison includes the '=', so "PATH"
    // does not match "PATHEXT=...".
    for (char** e = environ; e && *e; ++e) {
        std::string entry(*e);
        bool replaced = false;
        for (const auto& o : overrides) {
            if (entry.compare(0, o.first.size() + 1, o.first + "=") == 0) {
                replaced = true;
                break;
            }
        }
        if (!replaced)
            env.push_back(std::move(entry));
    }
    for (const auto& o : overrides)
        env.push_back(o.first + "=" + o.second);
    return env;
}

// The pointers point into `texts`, which must stay alive and keep its size while they are used.
// The trailing nullptr ends the array, as the spawn call requires.
std::vector<char*> Pointers(std::vector<std::string>& texts)
{
    std::vector<char*> ptrs;
    ptrs.reserve(texts.size() + 1);
    for (auto& t : texts)
        ptrs.push_back(t.data());
    ptrs.push_back(nullptr);
    return ptrs;
}

int RemainingMs(Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // A deadline that has already passed gives 0, which poll takes as "do not wait".
    return left < 0 ? 0 : static_cast<int>(left);
}

// How long to wait before looking again: what is left of the time, at most
// a short slice while a stop flag is to be watched.
int SliceMs(Clock::time_point deadline, const std::atomic<bool>* stop)
{
    constexpr int kStopSliceMs = 20;
    const int left = RemainingMs(deadline);
    // Example: 300 ms left with a stop flag gives 20, and without one gives 300. With 7 ms left
    // either way, it gives 7.
    return stop && left > kStopSliceMs ? kStopSliceMs : left;
}

class Pipe {
public:
    // Close-on-exec keeps these descriptors out of the spawned child. The dup2 actions give the
    // child its own copies on 1 and 2, which do not carry the flag.
    Pipe() { m_ok = ::pipe2(m_fd, O_CLOEXEC) == 0; }
    ~Pipe()
    {
        CloseRead();
        CloseWrite();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    bool ok() const { return m_ok; }
    int read() const { return m_fd[0]; }
    int write() const { return m_fd[1]; }
    void CloseRead() { Close(m_fd[0]); }
    void CloseWrite() { Close(m_fd[1]); }

private:
    // Setting fd to -1 makes a later close of the same end, such as the destructor's after
    // CloseWrite, do nothing.
    static void Close(int& fd)
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    int m_fd[2] = {-1, -1};
    bool m_ok = false;
};

void Record(ProcessResult& result, int status)
{
    // Any status other than a normal exit is reported as Signalled, and exitCode stays -1.
    if (WIFEXITED(status)) {
        result.outcome = ProcessOutcome::Exited;
        result.exitCode = WEXITSTATUS(status);
    } else {
        result.outcome = ProcessOutcome::Signalled;
    }
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options)
{
    ProcessResult result;
    if (argv.empty() || argv[0].empty())
        return result;
    // A timeoutMs of 0 makes the deadline already reached, so the first poll returns at once and
    // an idle child is killed as timed out.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(options.timeoutMs);

    Pipe out, err;
    if (!out.ok() || !err.ok())
        return result;

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return result;
    // Standard input comes from /dev/null, so the child never reads from this process's terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out.write(), 1);
    posix_spawn_file_actions_adddup2(&actions, err.write(), 2);

    // The strings are copied because the pointer arrays need non-const char*. args and env must
    // outlive the spawn call.
    std::vector<std::string> args(argv);
    std::vector<char*> argPtrs = Pointers(args);
    std::vector<std::string> env = BuildEnvironment(options.environment);
    std::vector<char*> envPtrs = Pointers(env);

    pid_t pid = -1;
    int rc = posix_spawnp(&pid, argPtrs[0], &actions, nullptr, argPtrs.data(), envPtrs.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return result;
    // The parent's write ends must be closed here; otherwise a read would never see end of file,
    // since a pipe stays open while any writer holds it.
    out.CloseWrite();
    err.CloseWrite();

    // Read both streams until both are closed or the time is up.
    struct Stream {
        Pipe* pipe;
        std::string* text;
        bool open;
    } streams[2] = {{&out, &result.output, true}, {&err, &result.errors, true}};
    bool timedOut = false;
    const auto stopped = [&options] { return options.stop && options.stop->load(); };
    // POLLHUP and POLLERR count as readable below, so a closed pipe is read once more, returns 0
    // and is marked closed.
    while ((streams[0].open || streams[1].open) && !stopped()) {
        pollfd fds[2];
        nfds_t count = 0;
        Stream* which[2];
        for (auto& s : streams) {
            if (!s.open)
                continue;
            fds[count] = {s.pipe->read(), POLLIN, 0};
            which[count++] = &s;
        }
        // With a stop flag the poll wakes at least every 20 ms, so the flag is seen even while the
        // child is silent.
        int ready = ::poll(fds, count, SliceMs(deadline, options.stop));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0 && RemainingMs(deadline) > 0)
            continue;  // a slice passed: look at the stop flag again
        // Reached on a real time-out (ready is 0 and no time is left) or on a poll error. Only the
        // time-out skips the wait below.
        if (ready <= 0) {
            timedOut = ready == 0;
            break;
        }
        for (nfds_t i = 0; i < count; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[4096];
            ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                which[i]->open = false;
                continue;
            }
            std::string& text = *which[i]->text;
            // Bytes past outputLimit are still read, so the child never blocks on a full pipe.
            // Example: with a limit of 10, 8 bytes kept and 5 just read, room is 2 and 2 bytes are
            // appended.
            size_t room = text.size() < options.outputLimit ? options.outputLimit - text.size() : 0;
            text.append(buffer, static_cast<size_t>(n) < room ? static_cast<size_t>(n) : room);
        }
    }

    // Both streams closed: the program normally ends at once, but it may
    // have closed them and gone on running.
    int status = 0;
    // A poll error leaves timedOut false, so this loop still waits for the child up to the
    // deadline.
    while (!timedOut && !stopped()) {
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            Record(result, status);
            return result;
        }
        if (done < 0 && errno != EINTR)
            return result;  // reaped elsewhere: outcome unknown, reported as not started
        int left = RemainingMs(deadline);
        if (left == 0)
            break;
        ::poll(nullptr, 0, left < 5 ? left : 5);
    }
    ::kill(pid, SIGKILL);
    // After SIGKILL a blocking wait, retried on EINTR, collects the child so no zombie is left.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // The stop flag is read again to choose the outcome, so a stop set by the time of the time-out
    // counts as Stopped.
    result.outcome = stopped() ? ProcessOutcome::Stopped : ProcessOutcome::TimedOut;
    return result;
}

bool StartProcess(const std::vector<std::string>& argv)
{
    if (argv.empty() || argv[0].empty())
        return false;
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return false;
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::vector<std::string> args(argv);
    std::vector<char*> argPtrs = Pointers(args);
    pid_t pid = -1;
    // glibc reports a failed exec (missing or not executable program) here.
    const int rc = posix_spawnp(&pid, argPtrs[0], &actions, nullptr, argPtrs.data(), environ);
    // The file actions can be destroyed once posix_spawnp has returned.
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0;
}

int ReapExitedChildren()
{
    int reaped = 0;
    int status = 0;
    // Ends at 0 while the remaining children are still running, and at -1 once none are left.
    while (waitpid(-1, &status, WNOHANG) > 0)
        ++reaped;
    return reaped;
}

bool SignalIgnored(int signal)
{
    struct sigaction action {};
    // With SA_SIGINFO the handler lives in sa_sigaction, so sa_handler is compared only when that
    // flag is clear.
    return sigaction(signal, nullptr, &action) == 0 && (action.sa_flags & SA_SIGINFO) == 0 &&
           action.sa_handler == SIG_IGN;
}

}  // namespace tessary
