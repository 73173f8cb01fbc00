/*
 * Appends timestamped lines to a debug log file under one Win32 critical section. Enable stores a
 * path and opens the file, which is emptied. WriteText converts UTF-16 text to a narrow code page
 * and hands it to WriteLine. WriteLine prefixes the local time, writes the line and flushes it.
 * WriteTextInPieces splits long text into several lines without splitting a surrogate pair. The
 * ready flag guards every lock, so a method called after the section is deleted runs unlocked
 * rather than touching a deleted section.
 */
#include "service/DebugLogFile.h"

#include <cstring>

#include "platform/codepage.h"
#include "platform/folders.h"
#include "platform/text.h"

namespace {

class SectionLock {
public:
    SectionLock(CRITICAL_SECTION& cs, bool ready) : m_cs(ready ? &cs : nullptr)
    {
        if (m_cs)
            EnterCriticalSection(m_cs);
    }
    ~SectionLock()
    {
        if (m_cs)
            LeaveCriticalSection(m_cs);
    }
    SectionLock(const SectionLock&) = delete;
    SectionLock& operator=(const SectionLock&) = delete;

private:
    CRITICAL_SECTION* m_cs;
};

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

// The flag is set only once the section exists; SectionLock checks it before entering.
DebugLogFile::DebugLogFile()
{
    InitializeCriticalSection(&m_lock);
    m_lockReady = true;
}

DebugLogFile::~DebugLogFile()
{
    // Close takes the lock, so it must run before the section is deleted.
    Close();
    if (m_lockReady) {
        m_lockReady = false;
        DeleteCriticalSection(&m_lock);
    }
}

bool DebugLogFile::Enable(const WCHAR* path)
{
    if (!path)
        return false;
    std::u16string_view text(path);
    // The length is checked before locking; a path that is too long leaves the current log open
    // and unchanged.
    if (text.size() > kMaxPathUnits)
        return false;
    // Critical sections are recursive, so Close and Open below can take the same lock again.
    SectionLock lock(m_lock, m_lockReady);
    // Open returns at once while a file is open, so the old file must be closed first for the new
    // path to take effect.
    Close();
    m_path.assign(text);
    return Open(m_path.c_str());
}

bool DebugLogFile::Open(const WCHAR* path)
{
    SectionLock lock(m_lock, m_lockReady);
    if (m_file)
        return true;
    if (!path || !*path)
        return false;
    // "w" creates the file when absent and empties it: the log starts empty
    // at every enable. Other processes may read it while it is written.
    m_file = std::fopen(tessary::NativePath(path).c_str(), "wb");
    return m_file != nullptr;
}

void DebugLogFile::Close()
{
    SectionLock lock(m_lock, m_lockReady);
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
}

bool DebugLogFile::IsOpen() const
{
    SectionLock lock(m_lock, m_lockReady);
    return m_file != nullptr;
}

std::u16string DebugLogFile::Path() const
{
    SectionLock lock(m_lock, m_lockReady);
    return m_path;
}

DWORD DebugLogFile::WriteText(std::u16string_view text)
{
    // An empty text still writes a line holding only the timestamp prefix.
    if (text.empty())
        return WriteLine(std::string_view());
    std::string narrow;
    // If the conversion fails, nothing is written and 0 is returned.
    if (!tessary::WideToCodePage(text.substr(0, INT32_MAX), narrow))
        return 0;
    return WriteLine(narrow);
}

DWORD DebugLogFile::WriteLine(std::string_view text)
{
    SectionLock lock(m_lock, m_lockReady);
    SYSTEMTIME now{};
    GetLocalTime(&now);
    const std::string line = FormatLine(now, text);
    // When no file is open, the formatted line is discarded and 0 is returned.
    if (!m_file)
        return 0;
    const size_t written = std::fwrite(line.data(), 1, line.size(), m_file);
    // Each line is flushed at once, so a reader of the file sees it without waiting for a close.
    std::fflush(m_file);
    // The count includes the prefix and the "\r\n", not just the message.
    return static_cast<DWORD>(written);
}

DWORD DebugLogFile::WriteTextInPieces(std::u16string_view text)
{
    DWORD total = 0;
    size_t pos = 0;
    bool full = false;
    do {
        size_t take = text.size() - pos;
        // A remaining length of at least one piece loops again, so a text shorter than kPieceUnits
        // is written as a single line.
        full = take >= kPieceUnits;
        if (full) {
            take = kPieceUnits;
            // When a piece would end between a high and a low surrogate, it is shortened by one
            // unit, so the pair starts the next piece.
            if (IsHighSurrogate(text[pos + take - 1]) && pos + take < text.size() && IsLowSurrogate(text[pos + take]))
                --take;
        }
        total += WriteText(text.substr(pos, take));
        pos += take;
    } while (full);
    return total;
}

std::string DebugLogFile::FormatLine(const SYSTEMTIME& time, std::string_view message)
{
    std::string line = tessary::FormatNarrow(
        "[%04d-%02d-%02d %02d:%02d:%02d]", time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond);
    // A year beyond 9999 would widen the prefix; keep the line within the
    // buffer whatever the clock says.
    if (line.size() > kPrefixLength)
        line.resize(kPrefixLength);
    // The message is capped at kMaxMessageBytes, so the line is at most kPrefixLength +
    // kMaxMessageBytes + 2 bytes long.
    line.append(message.substr(0, kMaxMessageBytes));
    line.append("\r\n");
    return line;
}
