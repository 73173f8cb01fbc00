// Replay of a recorded receiver stream from a file.
//
// The open replay file and the read position are process-wide: one replay
// at a time, and the position is never reset, so a second replay port of
// the same file continues where the first one stopped. Closing forgets the
// open file only; the next Read opens it again and goes on at the
// position.
#pragma once

#include <string>

#include "platform/wintypes.h"
#include "service/CommPort.h"

namespace Tessary2011 {
namespace VnComm {

class TESSARY_EXPORT CommPort_File : public CommPort {
public:
    // Longest path accepted, in bytes (the record that carries it holds 256
    // bytes with the terminating NUL).
    static constexpr size_t kMaxPath = 255;

    CommPort_File() = default;
    ~CommPort_File() override = default;

    // `parameter` is a NUL-terminated 8-bit path. 0 when the file opens,
    // 1 when it does not, when the path is null, or when it is longer than
    // kMaxPath (a longer path is refused, never cut to another file's name).
    DWORD Open(const void* parameter) override;
    void Close() override;
    bool IsOpen() override { return true; }
    // Up to n bytes from the running position; 0 at the end of the file or
    // when the file cannot be opened.
    DWORD Read(BYTE* buffer, DWORD n) override;
    DWORD Write(const BYTE*, DWORD) override { return 0; }
    DWORD GetKind() override { return PortKind_File; }
    bool SetBreak() override { return false; }
    bool ClearBreak() override { return false; }

    const std::string& Path() const { return m_path; }

    // The process-wide replay position [bytes]. Rewinding is for tools and
    // tests that replay a file again from its start.
    static uint64_t ReplayPosition();
    static void RewindReplay();

private:
    std::string m_path;
};

}  // namespace VnComm
}  // namespace Tessary2011
