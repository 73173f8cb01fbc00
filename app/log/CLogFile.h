// The program log log.txt in the program folder: one time-stamped line per
// message, emptied at every start.
//
//   [2024-01-02 03:04:05]abc<CR><LF>
//
// The 21-character prefix holds the local time; the message follows
// directly. Narrow text in the system code page, no byte-order mark. A
// line is at most 1023 bytes: a longer message is cut before the CR LF, at
// a character boundary of the system code page (never inside a UTF-8 or
// double-byte character). Every line is written and flushed at once. Only
// a regular file is taken, opened without waiting: a FIFO or a device at the
// name is a log that cannot be created.
//
// A line the log refuses goes to the standard error stream instead, so that
// it is not lost: a write that fails or is short (a full disk, a file-size
// limit; the process must ignore SIGXFSZ for the write to fail rather than
// end it), and every line while the log asked for by Open or CreateLogFile
// could not be created (a FIFO or a folder at the name, a folder that cannot
// be written). There the line is the same time-stamped text in UTF-8, as a
// terminal or a journal shows it, ended by a plain LF:
//
//   [2024-01-02 03:04:05]abc<LF>
//
// Lines written before a log was asked for, or after Close, are dropped.
//
// Open, Close and the writers may be called from any thread; one line is
// built and written under one lock, so lines of different threads never
// interleave.
#pragma once

#include <mutex>
#include <string>

#include "platform/oledate.h"
#include "platform/wintypes.h"

class CLogFile {
public:
    static constexpr size_t kLineBufferSize = 1024;  // line with CR LF and terminator
    static constexpr size_t kMaxPath = 260;          // path with terminator

    CLogFile();
    ~CLogFile();
    CLogFile(const CLogFile&) = delete;
    CLogFile& operator=(const CLogFile&) = delete;

    // Closes an open log, remembers the path (at most 259 characters) and
    // creates the file. FALSE for a null path or a file that cannot be made.
    BOOL Open(LPCWSTR path);
    // Creates or empties the file at `path`; TRUE at once when a log is
    // already open. Result: whether a log is open.
    BOOL CreateLogFile(LPCWSTR path);
    void Close();
    BOOL IsOpen() const;

    // One line with a printf-style message built from `format`. Only a
    // fixed text of the program may be the format: outside texts (component
    // texts, mountpoints, server names) go in as "%s" arguments or through
    // WriteText / WriteW. Returns the bytes written to the log (0 with no
    // open log, for a line the log refused, or a null format).
    int Write(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // One line with `text` as it stands (percent signs included), already
    // in the system code page.
    int WriteText(const char* text);
    // One line with a wide text, converted to the system code page; 0 when
    // it cannot be converted.
    int WriteW(LPCWSTR text);

    // The clock of the time stamps (local time by default).
    using Clock = void (*)(SYSTEMTIME*);
    void SetClock(Clock clock);

private:
    int WriteMessage(const char* message, size_t length);
    // Builds the line in m_line and writes it to the log: the bytes written,
    // or 0 when there is no log or it refused the line.
    int WriteLineLocked(const char* message, size_t length);
    // The line in m_line (`length` bytes, CR LF included) as the standard
    // error stream gets it.
    std::string ErrorStreamLine(size_t length) const;
    BOOL CreateLocked(const std::u16string& path);
    void CloseLocked();

    mutable std::mutex m_lock;
    int m_fd = -1;
    bool m_asked = false;  // an Open or CreateLogFile asked for a log since the last Close
    std::u16string m_path;
    char m_line[kLineBufferSize] = {};
    size_t m_lineLength = 0;  // of the line in m_line, CR LF included
    Clock m_clock;
};
