/*
 * Wraps socketpair, send, poll, recv and eventfd in the results declared with them, retrying each
 * call cut short by EINTR. A sending thread calls SendSome until WouldBlock, then WaitSocket with
 * a WakeEvent's descriptor, which another thread sets with Set to wake it; ReceiveSome reads the
 * far end of a pair.
 */
#include "platform/stream_socket.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace tessary {

bool CreateSocketPair(SocketPairKind kind, int& first, int& second)
{
    const int type = kind == SocketPairKind::Stream ? SOCK_STREAM : SOCK_SEQPACKET;
    int fds[2] = {-1, -1};
    // SOCK_CLOEXEC keeps the descriptors out of any program the process execs; on failure `first`
    // and `second` keep their values.
    if (::socketpair(AF_UNIX, type | SOCK_CLOEXEC, 0, fds) != 0)
        return false;
    first = fds[0];
    second = fds[1];
    return true;
}

SendResult SendSome(int socket, const void* data, size_t length, size_t& sent)
{
    sent = 0;
    for (;;) {
        // MSG_NOSIGNAL makes a closed peer an EPIPE error (Failed) instead of SIGPIPE; a positive
        // result may be short of `length`.
        const ssize_t n = ::send(socket, data, length, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent = static_cast<size_t>(n);
            return SendResult::Sent;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // ENOBUFS counts as a full socket: the caller waits and retries instead of dropping the
        // link.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS))
            return SendResult::WouldBlock;
        return SendResult::Failed;
    }
}

SocketWait WaitSocket(int socket, bool forWrite, int wakeDescriptor)
{
    pollfd fds[2] = {};
    fds[0].fd = socket;
    // Hang-up and errors are always reported; POLLRDHUP sees a peer that shut
    // its sending side down. POLLIN is not asked for: what the peer sends is
    // never read and must not end the wait.
    fds[0].events = static_cast<short>(POLLRDHUP | (forWrite ? POLLOUT : 0));
    fds[1].fd = wakeDescriptor;
    fds[1].events = POLLIN;
    const nfds_t count = wakeDescriptor >= 0 ? 2 : 1;
    for (;;) {
        const int n = ::poll(fds, count, -1);
        if (n < 0 && errno == EINTR)
            continue;
        // With no time-out poll never returns 0, so a result that is not positive is a failed
        // wait.
        if (n <= 0)
            return SocketWait::Failed;
        break;
    }
    // Tested before the wake-up, so a lost peer wins when both are seen.
    if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL | POLLRDHUP))
        return SocketWait::Gone;
    if (count == 2 && (fds[1].revents & POLLIN))
        return SocketWait::Woken;
    if (fds[0].revents & POLLOUT)
        return SocketWait::Writable;
    return SocketWait::Failed;
}

void ShutdownSocket(int socket)
{
    if (socket >= 0)
        ::shutdown(socket, SHUT_RDWR);
}

void CloseDescriptor(int descriptor)
{
    if (descriptor >= 0)
        ::close(descriptor);
}

long ReceiveSome(int socket, void* buffer, size_t size, int timeoutMs)
{
    pollfd p{socket, POLLIN, 0};
    for (;;) {
        const int n = ::poll(&p, 1, timeoutMs);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            return 0;
        break;
    }
    for (;;) {
        const ssize_t n = ::recv(socket, buffer, size, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return 0;
        // A zero-length read after poll saw the socket readable means the peer closed; a zero-size
        // buffer returns 0 instead.
        if (n == 0 && size > 0)
            return -1;
        return n < 0 ? -1 : static_cast<long>(n);
    }
}

WakeEvent::WakeEvent() : m_fd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

WakeEvent::~WakeEvent() { CloseDescriptor(m_fd); }

void WakeEvent::Set()
{
    const uint64_t one = 1;
    // A full counter (never in practice) is still set: the sleeper wakes.
    while (::write(m_fd, &one, sizeof(one)) < 0 && errno == EINTR) {
    }
}

void WakeEvent::Clear()
{
    uint64_t value = 0;
    // Without EFD_SEMAPHORE one read takes the whole counter back to 0; on an unset event it fails
    // with EAGAIN and changes nothing.
    while (::read(m_fd, &value, sizeof(value)) < 0 && errno == EINTR) {
    }
}

}  // namespace tessary
