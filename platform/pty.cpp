/*
 * Wraps a pseudo-terminal pair made by openpty. The line end is driven by this object, and the
 * port end stays open for the pair's lifetime. Open sets both ends raw, makes the line end
 * non-blocking and close-on-exec, and records the port path; Close releases both descriptors. Send
 * and Receive loop with poll over the non-blocking line end, while WriteSome, ReadSome and
 * WaitReadable make a single call each. ReceiveQueued relies on the non-blocking flag to stop.
 */
#include "platform/pty.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace tessary {

PseudoTerminal::~PseudoTerminal() { Close(); }

bool PseudoTerminal::Open()
{
    // Closing first lets Open be called again without leaking the previous pair.
    Close();
    int line = -1, port = -1;
    char name[256] = {};
    termios raw{};
    ::cfmakeraw(&raw);
    // On top of the raw settings, CLOCAL makes the port ignore modem control lines and CREAD
    // enables its receiver.
    raw.c_cflag |= CLOCAL | CREAD;
    if (::openpty(&line, &port, name, &raw, nullptr) != 0)
        return false;
    ::fcntl(line, F_SETFL, ::fcntl(line, F_GETFL) | O_NONBLOCK);
    ::fcntl(line, F_SETFD, FD_CLOEXEC);
    ::fcntl(port, F_SETFD, FD_CLOEXEC);
    m_line = line;
    m_keep = port;
    m_path = name;
    return true;
}

void PseudoTerminal::Close()
{
    if (m_keep >= 0)
        ::close(m_keep);
    if (m_line >= 0)
        ::close(m_line);
    m_keep = m_line = -1;
    m_path.clear();
}

bool PseudoTerminal::Send(const void* data, size_t length)
{
    const auto* bytes = static_cast<const char*>(data);
    size_t done = 0;
    while (done < length) {
        // A partial write advances done and loops. EAGAIN from the full non-blocking line waits up
        // to 5 s for room; if that wait times out, the call returns false with part of the data
        // already sent.
        ssize_t n = ::write(m_line, bytes + done, length - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd p{m_line, POLLOUT, 0};
            if (::poll(&p, 1, 5000) <= 0)
                return false;
        } else {
            return false;
        }
    }
    return true;
}

std::string PseudoTerminal::Receive(size_t length, DWORD timeoutMs)
{
    std::string out;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (out.size() < length) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd p{m_line, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            break;
        char buffer[4096];
        // Never asks for more than is still missing, so nothing past `length` is consumed.
        // Example: with a length of 10 and 6 bytes received, it reads at most 4.
        ssize_t n = ::read(m_line, buffer, std::min(sizeof buffer, length - out.size()));
        if (n > 0)
            out.append(buffer, static_cast<size_t>(n));
        else if (n == 0 || (errno != EAGAIN && errno != EINTR))
            break;
    }
    return out;
}

std::string PseudoTerminal::ReceiveQueued()
{
    std::string out;
    char buffer[4096];
    for (;;) {
        // Ends on -1 with EAGAIN once the queue is empty, which depends on the O_NONBLOCK set in
        // Open; without it the read would block.
        ssize_t n = ::read(m_line, buffer, sizeof buffer);
        if (n <= 0)
            break;
        out.append(buffer, static_cast<size_t>(n));
    }
    return out;
}

size_t PseudoTerminal::WriteSome(const void* data, size_t length)
{
    if (m_line < 0 || data == nullptr || length == 0)
        return 0;
    ssize_t n = ::write(m_line, data, length);
    // Errors, EAGAIN and a zero-byte write are all reported as 0.
    return n > 0 ? static_cast<size_t>(n) : 0;
}

size_t PseudoTerminal::ReadSome(void* buffer, size_t size)
{
    if (m_line < 0 || buffer == nullptr || size == 0)
        return 0;
    ssize_t n = ::read(m_line, buffer, size);
    return n > 0 ? static_cast<size_t>(n) : 0;
}

bool PseudoTerminal::WaitReadable(DWORD timeoutMs)
{
    if (m_line < 0)
        return false;
    pollfd p{m_line, POLLIN, 0};
    // poll takes an int, and a DWORD above INT_MAX would turn negative, which poll treats as
    // waiting forever. 0xFFFFFFFF is clamped to 0x7FFFFFFF.
    int ms = timeoutMs > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(timeoutMs);
    return ::poll(&p, 1, ms) > 0 && (p.revents & POLLIN);
}

bool PseudoTerminal::PortSpeed(unsigned& baud) const
{
    termios tio{};
    // The speed is read from the held port end, which is where the other side sets it.
    if (m_keep < 0 || ::tcgetattr(m_keep, &tio) != 0)
        return false;
    struct Row {
        speed_t code;
        unsigned baud;
    } rows[] = {{B1200, 1200},
                {B2400, 2400},
                {B4800, 4800},
                {B9600, 9600},
                {B19200, 19200},
                {B38400, 38400},
                {B57600, 57600},
                {B115200, 115200},
                {B230400, 230400}};
    // Only the output speed is looked up. A speed missing from the table gives false and leaves
    // baud unchanged.
    speed_t speed = ::cfgetospeed(&tio);
    for (const auto& row : rows) {
        if (row.code == speed) {
            baud = row.baud;
            return true;
        }
    }
    return false;
}

}  // namespace tessary
