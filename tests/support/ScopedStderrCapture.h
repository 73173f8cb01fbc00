// What the process writes on its standard error stream, for the tests of
// writers that fall back on it: while the object lives, descriptor 2 is the
// write end of a pipe (no file, so the capture works under a file-size
// limit or on a full disk too). Text() ends the capture, restores
// descriptor 2 and gives everything written meanwhile. Both ends are
// non-blocking: a writer never waits on the capture (text beyond the pipe's
// room, at least 64 KiB, is lost and shows as missing), and a process
// started meanwhile that keeps the write end cannot hold the reading up.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace tessary::test {

class ScopedStderrCapture {
public:
    ScopedStderrCapture()
    {
        std::fflush(stderr);
        int ends[2] = {-1, -1};
        if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        ::fcntl(ends[1], F_SETPIPE_SZ, 1 << 20);  // more room where the system allows it
        m_saved = ::dup(STDERR_FILENO);
        if (m_saved < 0 || ::dup2(ends[1], STDERR_FILENO) < 0) {
            ::close(ends[0]);
            if (m_saved >= 0)
                ::close(m_saved);
            m_saved = -1;
        } else {
            m_read = ends[0];
        }
        ::close(ends[1]);
    }
    ~ScopedStderrCapture() { Stop(); }
    ScopedStderrCapture(const ScopedStderrCapture&) = delete;
    ScopedStderrCapture& operator=(const ScopedStderrCapture&) = delete;

    // Whether descriptor 2 was taken over.
    bool Set() const { return m_saved >= 0; }
    // Ends the capture and gives what was written.
    const std::string& Text()
    {
        Stop();
        return m_text;
    }

private:
    void Stop()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
        // Every write of this process has finished by now: what it wrote is
        // in the pipe.
        char block[4096];
        for (;;) {
            const ssize_t got = ::read(m_read, block, sizeof block);
            if (got > 0)
                m_text.append(block, static_cast<size_t>(got));
            else if (got == 0 || errno != EINTR)
                break;
        }
        ::close(m_read);
        m_read = -1;
    }

    int m_saved = -1;
    int m_read = -1;
    std::string m_text;
};

}  // namespace tessary::test
