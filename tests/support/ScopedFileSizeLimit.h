// A write that fails as on a full disk, for the tests of writers that must
// notice it: while the object lives, the kernel refuses to grow any regular
// file of the process beyond `bytes` (the write fails with EFBIG, the signal
// that would end the process is ignored), as a full disk refuses with
// ENOSPC. Nothing else of the test may write files meanwhile.
#pragma once

#include <signal.h>
#include <sys/resource.h>

#include <cstddef>

namespace tessary::test {

class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(size_t bytes)
    {
        m_handler = ::signal(SIGXFSZ, SIG_IGN);
        m_set = ::getrlimit(RLIMIT_FSIZE, &m_saved) == 0;
        rlimit small = m_saved;
        small.rlim_cur = static_cast<rlim_t>(bytes);
        m_set = m_set && ::setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~ScopedFileSizeLimit() { Lift(); }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

    // Whether the limit took hold.
    bool Set() const { return m_set; }
    // Ends the limit before the object goes.
    void Lift()
    {
        if (m_set)
            ::setrlimit(RLIMIT_FSIZE, &m_saved);
        m_set = false;
        if (m_handler != SIG_ERR)
            ::signal(SIGXFSZ, m_handler);
        m_handler = SIG_ERR;
    }

private:
    rlimit m_saved{};
    bool m_set = false;
    sighandler_t m_handler = SIG_ERR;
};

}  // namespace tessary::test
