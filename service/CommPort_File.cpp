/*
 * Replays a recorded receiver stream from a file through one process-wide replay record: the open
 * FILE and a byte position, guarded by one mutex. Open stores the path and swaps in a freshly
 * opened file. Close drops the file but keeps the position. Read reopens the file from the stored
 * path when needed, seeks to the shared position, reads and advances it. RewindReplay sets the
 * position back to 0.
 */
#include "service/CommPort_File.h"

#include <cstdio>
#include <cstring>
#include <mutex>

namespace Tessary2011 {
namespace VnComm {

namespace {
// The replay state shared by every file port of the process.
struct Replay {
    std::mutex lock;
    FILE* file = nullptr;
    uint64_t position = 0;
};
Replay& TheReplay()
{
    // A function-local static is built on first use, so every CommPort_File sees the same record.
    static Replay replay;
    return replay;
}
}  // namespace

DWORD CommPort_File::Open(const void* parameter)
{
    if (!parameter)
        return PortResult_FileNotOpened;
    const char* path = static_cast<const char*>(parameter);
    // The scan stops at kMaxPath + 1 bytes, so an overlong or unterminated path is never read past
    // that bound and is refused as a whole.
    size_t length = strnlen(path, kMaxPath + 1);
    if (length > kMaxPath)
        return PortResult_FileNotOpened;
    m_path.assign(path, length);
    Replay& replay = TheReplay();
    std::lock_guard<std::mutex> guard(replay.lock);
    // Only one replay file is held; opening another path closes the previous one but leaves the
    // position where it was.
    if (replay.file)
        std::fclose(replay.file);
    replay.file = std::fopen(m_path.c_str(), "rb");
    return replay.file ? PortResult_Ok : PortResult_FileNotOpened;
}

void CommPort_File::Close()
{
    Replay& replay = TheReplay();
    std::lock_guard<std::mutex> guard(replay.lock);
    if (replay.file)
        std::fclose(replay.file);
    replay.file = nullptr;
}

DWORD CommPort_File::Read(BYTE* buffer, DWORD n)
{
    if (!buffer || n == 0)
        return 0;
    Replay& replay = TheReplay();
    std::lock_guard<std::mutex> guard(replay.lock);
    if (!replay.file) {
        // A port that was never opened has no path and reads nothing.
        if (m_path.empty())
            return 0;
        replay.file = std::fopen(m_path.c_str(), "r");
        if (!replay.file)
            return 0;
    }
    // Once a read has hit the end of the file, every later read returns 0 until RewindReplay
    // clears the flag.
    if (std::feof(replay.file))
        return 0;
    // The file is positioned from the shared counter on every read, not from the stream's own
    // offset, so a reopened file goes on where the last read stopped.
    if (fseeko(replay.file, static_cast<off_t>(replay.position), SEEK_SET) != 0)
        return 0;
    size_t got = std::fread(buffer, 1, n, replay.file);
    replay.position += got;
    return static_cast<DWORD>(got);
}

uint64_t CommPort_File::ReplayPosition()
{
    Replay& replay = TheReplay();
    std::lock_guard<std::mutex> guard(replay.lock);
    return replay.position;
}

void CommPort_File::RewindReplay()
{
    Replay& replay = TheReplay();
    std::lock_guard<std::mutex> guard(replay.lock);
    replay.position = 0;
    if (replay.file)
        std::clearerr(replay.file);
}

}  // namespace VnComm
}  // namespace Tessary2011
