// A pseudo-terminal pair: the "port" end (a device path that the serial
// port opens like a cable's) and the "line" end that plays the device on
// the other side of the cable. Both ends are raw.
#pragma once

#include <string>

#include "platform/wintypes.h"

namespace tessary {

class PseudoTerminal {
public:
    PseudoTerminal() = default;
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // Creates the pair. The port end is opened once and kept open here, so
    // that the line end never sees a hang-up between two openers of the
    // port; false when the system has no pseudo-terminal left.
    bool Open();
    void Close();
    bool IsOpen() const { return m_line >= 0; }

    // Path of the port end (/dev/pts/N).
    const std::string& PortPath() const { return m_path; }
    // The line end's descriptor, non-blocking.
    int LineDescriptor() const { return m_line; }

    // Writes all bytes to the line end (they arrive at the port end).
    bool Send(const void* data, size_t length);
    bool Send(const std::string& bytes) { return Send(bytes.data(), bytes.size()); }
    // Collects bytes that arrived at the line end until `length` bytes are
    // there or `timeoutMs` passed; returns what came.
    std::string Receive(size_t length, DWORD timeoutMs);
    // Bytes queued at the line end now, without waiting.
    std::string ReceiveQueued();

    // Non-blocking forms for a device that must never stall on a full line:
    // write what the terminal accepts now, read what is there now (both
    // return the byte count, 0 when nothing moved), and wait until bytes
    // arrive at the line end (true) or `timeoutMs` passed (false).
    size_t WriteSome(const void* data, size_t length);
    size_t ReadSome(void* buffer, size_t size);
    bool WaitReadable(DWORD timeoutMs);

    // The port end's current line settings as the kernel holds them.
    bool PortSpeed(unsigned& baud) const;

private:
    int m_line = -1;
    int m_keep = -1;  // the port end, held open
    std::string m_path;
};

}  // namespace tessary
