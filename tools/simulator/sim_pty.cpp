/*
 * Wraps a pseudo-terminal pair made by openpty. The simulator uses the master end, and the slave's
 * name in m_path is what a client opens as its serial port. Open puts the slave in raw mode so
 * bytes pass unchanged, makes the master non-blocking so Read and Write return at once, and marks
 * both descriptors close-on-exec. Read and Write report 0 on error or when nothing moved;
 * WaitReadable waits for input with a timeout.
 */
#include "tools/simulator/sim_pty.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace tessary {
namespace sim {

SimPty::~SimPty() { Close(); }

bool SimPty::Open(std::string* error) {
    // Reopening first releases any earlier pair.
    Close();
    int master = -1;
    int slave = -1;
    char name[256] = {};
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        if (error) *error = std::string("openpty: ") + std::strerror(errno);
        return false;
    }
    termios tio{};
    if (tcgetattr(slave, &tio) == 0) {
        // Raw mode turns off line editing, echo and character translation on the slave.
        cfmakeraw(&tio);
        tcsetattr(slave, TCSANOW, &tio);
    }
    int flags = fcntl(master, F_GETFL);
    fcntl(master, F_SETFL, flags | O_NONBLOCK);
    // Close-on-exec keeps a started child process from holding either end open.
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    m_master = master;
    m_slave = slave;
    m_path = name;
    return true;
}

void SimPty::Close() {
    if (m_master >= 0) ::close(m_master);
    if (m_slave >= 0) ::close(m_slave);
    // -1 marks the object as closed, so a second Close does nothing.
    m_master = m_slave = -1;
    m_path.clear();
}

bool SimPty::WaitReadable(int timeoutMs) {
    if (m_master < 0) return false;
    pollfd p{m_master, POLLIN, 0};
    int r = ::poll(&p, 1, timeoutMs);
    return r > 0 && (p.revents & POLLIN) != 0;
}

size_t SimPty::Read(uint8_t* buffer, size_t size) {
    if (m_master < 0 || size == 0) return 0;
    ssize_t n = ::read(m_master, buffer, size);
    // A failed read, including one with no data on the non-blocking master, reports 0.
    return n > 0 ? static_cast<size_t>(n) : 0;
}

size_t SimPty::Write(const uint8_t* data, size_t size) {
    if (m_master < 0 || size == 0) return 0;
    ssize_t n = ::write(m_master, data, size);
    return n > 0 ? static_cast<size_t>(n) : 0;
}

}  // namespace sim
}  // namespace tessary
