// The component's debug log: one text file that the client switches on with
// a path and off again. While it is off, lines are dropped.
//
// Every line is 8-bit text in the system code page:
//
//   [2026-12-14 19:20:31]Open Port:1 Baud:9600 Manufacturer:1 OEM:5 OK\r\n
//   |------ 21 ---------|<- message, at most 1000 bytes ->|
//
// The prefix is the local time. The message is written as given (a percent
// sign stays a percent sign). Each line is written and flushed at once, so
// the log survives a crash of the process.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/critical_section.h"
#include "platform/oledate.h"
#include "platform/wintypes.h"

class TESSARY_EXPORT DebugLogFile {
public:
    static constexpr size_t kMaxPathUnits = 259;      // a longer path is refused
    static constexpr size_t kLineBufferBytes = 1024;  // prefix + message + CR LF + terminator
    static constexpr size_t kPrefixLength = 21;       // "[yyyy-mm-dd hh:mm:ss]"
    static constexpr size_t kMaxMessageBytes = 1000;  // longer messages are cut
    static constexpr size_t kPieceUnits = 500;        // UTF-16 units per line of a long text

    DebugLogFile();
    ~DebugLogFile();
    DebugLogFile(const DebugLogFile&) = delete;
    DebugLogFile& operator=(const DebugLogFile&) = delete;

    // Null path or a path of 260 units or more: false. Otherwise closes an
    // open log, keeps the path and opens it (emptied) with Open.
    bool Enable(const WCHAR* path);
    // True at once when a file is open. Else creates or opens the file and
    // empties it. Returns whether the log is open.
    bool Open(const WCHAR* path);
    // Closes the file when open; closing a closed log does nothing.
    void Close();
    bool IsOpen() const;
    // The path last given to Enable.
    std::u16string Path() const;

    // The text in the system code page as one line. A text that cannot be
    // converted writes nothing; an empty text writes the prefix alone.
    // Returns the bytes written (0 while closed).
    DWORD WriteText(std::u16string_view text);
    // One line of 8-bit text. Returns the bytes written (0 while closed).
    DWORD WriteLine(std::string_view text);
    // A wide text of any length as lines of 500 units: length / 500 + 1
    // pieces, the last one shorter (empty when the length is a multiple of
    // 500). A surrogate pair is never cut: its first half moves to the
    // next piece. Returns the bytes written in all.
    DWORD WriteTextInPieces(std::u16string_view text);

    // The line that WriteLine writes for `message` at `time` (prefix,
    // message cut to 1000 bytes, CR LF).
    static std::string FormatLine(const SYSTEMTIME& time, std::string_view message);

private:
    mutable CRITICAL_SECTION m_lock;
    bool m_lockReady = false;
    std::FILE* m_file = nullptr;
    std::u16string m_path;
};
