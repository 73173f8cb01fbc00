#include "app/log/CLogFile.h"

#include <cstdarg>
#include <cstdio>
#include <string_view>
#include <vector>

#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/text.h"

namespace {

constexpr size_t kPrefixLength = 21;  // "[2024-01-02 03:04:05]"

// Lead bytes of the double-byte code pages: a lead byte and the byte after
// it form one character.
bool IsLeadByte(UINT codePage, unsigned char byte)
{
    switch (codePage) {
    case 932:  // Japanese Shift-JIS
        return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    case 936:  // simplified Chinese GBK
    case 949:  // Korean
    case 950:  // traditional Chinese Big5
        return byte >= 0x81 && byte <= 0xFE;
    default: return false;
    }
}

// The length of at most `limit` bytes of `text` that ends on a character
// boundary of `codePage`.
size_t CutAtCharacter(const char* text, size_t length, size_t limit, UINT codePage)
{
    if (length <= limit)
        return length;
    if (codePage == CP_UTF8) {
        size_t cut = limit;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            --cut;
        return cut;
    }
    size_t cut = 0;
    while (cut < limit) {
        size_t width = IsLeadByte(codePage, static_cast<unsigned char>(text[cut])) ? 2 : 1;
        if (cut + width > limit)
            break;
        cut += width;
    }
    return cut;
}

}  // namespace

CLogFile::CLogFile() : m_clock(&GetLocalTime) {}

CLogFile::~CLogFile()
{
    std::lock_guard<std::mutex> lock(m_lock);
    CloseLocked();
}

BOOL CLogFile::Open(LPCWSTR path)
{
    if (!path)
        return FALSE;
    std::lock_guard<std::mutex> lock(m_lock);
    CloseLocked();
    m_asked = true;
    m_path.assign(path, std::min(tessary::WideLength(path), kMaxPath - 1));
    return CreateLocked(m_path);
}

BOOL CLogFile::CreateLogFile(LPCWSTR path)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_fd >= 0)
        return TRUE;
    if (!path)
        return FALSE;
    m_asked = true;
    return CreateLocked(path);
}

BOOL CLogFile::CreateLocked(const std::u16string& path)
{
    if (m_fd >= 0)
        return TRUE;
    if (path.empty())
        return FALSE;
    // Created when missing, emptied when present; only a regular file, never
    // waited for (a FIFO in its place is a log that cannot be created).
    tessary::OpenRegularFile(
        tessary::NativePath(path), tessary::FileAccess::WriteEmptied, m_fd, tessary::kFollowLinks, 0666);
    return m_fd >= 0 ? TRUE : FALSE;
}

void CLogFile::Close()
{
    std::lock_guard<std::mutex> lock(m_lock);
    CloseLocked();
    m_asked = false;
}

void CLogFile::CloseLocked()
{
    if (m_fd >= 0)
        tessary::CloseFile(m_fd);
    m_fd = -1;
}

BOOL CLogFile::IsOpen() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_fd >= 0 ? TRUE : FALSE;
}

void CLogFile::SetClock(Clock clock)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_clock = clock ? clock : &GetLocalTime;
}

int CLogFile::Write(const char* format, ...)
{
    if (!format)
        return 0;
    va_list args;
    va_start(args, format);
    std::string message = tessary::FormatNarrowV(format, args);
    va_end(args);
    return WriteMessage(message.data(), message.size());
}

int CLogFile::WriteText(const char* text)
{
    if (!text)
        return 0;
    return WriteMessage(text, std::char_traits<char>::length(text));
}

int CLogFile::WriteW(LPCWSTR text)
{
    if (!text)
        return 0;
    std::string narrow;
    if (!tessary::WideToCodePage(text, narrow))
        return 0;
    return WriteMessage(narrow.data(), narrow.size());
}

int CLogFile::WriteMessage(const char* message, size_t length)
{
    std::string refused;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        const int written = WriteLineLocked(message, length);
        if (written > 0 || !m_asked)
            return written;
        refused = ErrorStreamLine(m_lineLength);
    }
    // Outside the lock: a standard error stream that takes its time holds up
    // no line the log takes. One call, so lines of threads stay whole.
    std::fwrite(refused.data(), 1, refused.size(), stderr);
    std::fflush(stderr);
    return 0;
}

std::string CLogFile::ErrorStreamLine(size_t length) const
{
    // Without the CR LF, in UTF-8, with a plain LF.
    const std::string_view line(m_line, length >= 2 ? length - 2 : length);
    std::u16string wide;
    std::string text =
        GetACP() != CP_UTF8 && tessary::CodePageToWide(line, wide) ? tessary::Utf16ToUtf8(wide) : std::string(line);
    text += '\n';
    return text;
}

int CLogFile::WriteLineLocked(const char* message, size_t length)
{
    SYSTEMTIME now{};
    m_clock(&now);
    int prefix = std::snprintf(m_line,
                               sizeof m_line,
                               "[%04d-%02d-%02d %02d:%02d:%02d]",
                               now.wYear,
                               now.wMonth,
                               now.wDay,
                               now.wHour,
                               now.wMinute,
                               now.wSecond);
    size_t used = prefix > 0 ? std::min(static_cast<size_t>(prefix), kPrefixLength) : 0;
    // Room for the message: the buffer less the prefix, CR LF and terminator.
    const size_t room = sizeof m_line - used - 3;
    const size_t take = CutAtCharacter(message, length, room, GetACP());
    std::copy(message, message + take, m_line + used);
    used += take;
    m_line[used++] = '\r';
    m_line[used++] = '\n';
    m_line[used] = '\0';
    m_lineLength = used;
    if (m_fd < 0)
        return 0;
    // One write a line: it reaches the file at once.
    if (tessary::WriteToFile(m_fd, std::string_view(m_line, used)) != 0)
        return 0;
    return static_cast<int>(used);
}
