// Connected stream sockets handed over as descriptors (a client of the
// Bluetooth forwarding server, a local socket pair in tests), and the
// wake-up event a sending thread sleeps on.
//
// Nothing here reads what a peer sends: the calls only write, wait and
// close. Writes never raise SIGPIPE; waits use poll, so descriptors above
// 1023 are fine.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessary {

enum class SocketPairKind {
    Stream,     // a byte stream, as an RFCOMM link
    SeqPacket,  // every send arrives as one record (tests see each send)
};

// A connected pair of local sockets; false when the system has none left.
bool CreateSocketPair(SocketPairKind kind, int& first, int& second);

// Outcome of SendSome.
enum class SendResult {
    Sent,        // `sent` bytes went out (at least one)
    WouldBlock,  // the socket takes nothing now
    Failed,      // the peer went away or the socket broke
};
// One non-blocking send without SIGPIPE.
SendResult SendSome(int socket, const void* data, size_t length, size_t& sent);

// What WaitSocket saw.
enum class SocketWait {
    Writable,  // the socket takes bytes
    Woken,     // the wake-up event was set (the socket may be either way)
    Gone,      // the peer hung up or the socket is in error
    Failed,    // the wait itself failed
};
// Waits without a time-out until the socket is writable (when `forWrite`),
// its peer hangs up or errs, or the wake-up descriptor is set. Bytes the peer
// sends do not end the wait.
SocketWait WaitSocket(int socket, bool forWrite, int wakeDescriptor);

// Shuts both directions down: every thread waiting on or sending to the
// socket wakes and fails. The descriptor stays open.
void ShutdownSocket(int socket);
void CloseDescriptor(int descriptor);

// Reads what is queued at a socket now (tests: the far end of a pair).
// -1 when the socket failed or its peer closed with nothing queued.
long ReceiveSome(int socket, void* buffer, size_t size, int timeoutMs);

// A counting wake-up event (eventfd): Set never blocks and a set that comes
// before the sleeper's wait is not lost; Clear takes every set back.
class WakeEvent {
public:
    WakeEvent();
    ~WakeEvent();
    WakeEvent(const WakeEvent&) = delete;
    WakeEvent& operator=(const WakeEvent&) = delete;

    bool IsValid() const { return m_fd >= 0; }
    int Descriptor() const { return m_fd; }
    void Set();
    void Clear();

private:
    int m_fd = -1;
};

}  // namespace tessary
