// Stop-gap pseudo-terminal pair for the simulator, until the platform layer's
// own pseudo-terminal service is in place. The simulator keeps the master end
// and also holds the slave end open, so that the master never sees a hang-up
// while no client has the device open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tessary {
namespace sim {

class SimPty {
public:
    SimPty() = default;
    ~SimPty();
    SimPty(const SimPty&) = delete;
    SimPty& operator=(const SimPty&) = delete;

    // Creates the pair: raw mode on the slave, non-blocking master.
    bool Open(std::string* error);
    void Close();
    bool IsOpen() const { return m_master >= 0; }
    const std::string& SlavePath() const { return m_path; }

    // Waits up to timeoutMs for bytes at the master end; true when readable.
    bool WaitReadable(int timeoutMs);
    // Bytes available now at the master end (0 when none or on error).
    size_t Read(uint8_t* buffer, size_t size);
    // Writes as much as the terminal accepts now; the count written.
    size_t Write(const uint8_t* data, size_t size);

private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_path;
};

}  // namespace sim
}  // namespace tessary
