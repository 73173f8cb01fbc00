// The flags of every serial-port purge (PurgeComm) while the object lives,
// on any thread: what a close discards of the port's queues, which a
// pseudo-terminal does not show at its other end. Header only: the programs
// that use it link the platform layer.
#pragma once

#include <mutex>
#include <vector>

#include "platform/serial.h"

namespace tessary::test {

class PurgeLog {
public:
    // The transmit and receive halves of a purge's flags.
    static constexpr DWORD kTransmit = PURGE_TXABORT | PURGE_TXCLEAR;
    static constexpr DWORD kReceive = PURGE_RXABORT | PURGE_RXCLEAR;

    PurgeLog()
    {
        SetPurgeObserver([this](HANDLE, DWORD flags) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_flags.push_back(flags);
        });
    }
    ~PurgeLog() { SetPurgeObserver(nullptr); }
    PurgeLog(const PurgeLog&) = delete;
    PurgeLog& operator=(const PurgeLog&) = delete;

    // Each purge's flags, in order.
    std::vector<DWORD> Flags()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_flags;
    }

private:
    std::mutex m_mutex;
    std::vector<DWORD> m_flags;
};

}  // namespace tessary::test
