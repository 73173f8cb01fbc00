// Raw and PPK data recording, shared by every engine object of the process.
//
// Raw recording: every block of bytes read from the port, unchanged, into
//   "<year><month><day><hour+8, width 2><minute><second>.bin" (no zero padding,
//   UTC clock; e.g. 2013-05-04 01:02:03 -> "201354 923.bin") or a name the
//   caller gives. The file is opened for appending, so a recording never
//   overwrites an earlier one of the same name.
//
// PPK recording: "<yyyy>-<mm>-<dd>.kvr" (UTC date) or the caller's name. A new
//   file starts with a 160-byte text header; an existing file keeps its header
//   and receives the new data at its end, so one file collects a whole day.
//   The board parsers append their raw observation and ephemeris messages
//   (AppendPpk) while PPK recording is on; stop-and-go survey events go in as
//   binary event records:
//
//   offset size field
//     0     3   01 0B F4
//     3     1   L = bytes from offset 4 to the end of the body
//     4     1   type: 6 go, 7 stop, 12 go extension
//     5     4   n       int32  (little-endian, as every field below)
//     9     8   t       double
//    17     8   p1      double
//    25     8   p2      double
//    33     8   p3      double
//    41     .   body:  type 6:  N (0..32), N name bytes, 00
//                      type 7:  k uint32, N1, first text (UTF-8 with its
//                               terminator, N1 bytes), second text (UTF-8 with
//                               its terminator), 00
//                      type 12: 00, h float32, twelve 00
//   4+L     2   16-bit sum of bytes 0 .. 3+L
//
// One process-wide lock guards the files, their open markers and the PPK flag:
// it is held around every open, close, flag change and every write with its
// flush, because the reader thread, the parser thread and client threads all
// reach the files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/wintypes.h"

namespace Tessary2011 {
namespace VnParse {

// A calendar reading of the UTC clock.
struct Em_RecordClock {
    int32_t year;    // four digits
    int32_t month;   // 1-12
    int32_t day;     // 1-31
    int32_t hour;    // 0-23
    int32_t minute;  // 0-59
    int32_t second;  // 0-59
};
using Em_RecordClockFn = Em_RecordClock (*)();

// The seven texts of the PPK header, in the order SetRcrdPPKHeadData takes them.
struct Em_PpkHead {
    std::string oemType;
    std::string receiverId;
    std::string fileTime;
    std::string model;
    std::string antHigh;
    std::string antType;
    std::string measureTo;
};

// The values every event record carries; the survey workflow passes them
// through unchanged.
struct Em_EventHead {
    int32_t n;
    double t;
    double p1;
    double p2;
    double p3;
};

enum Em_EventType : uint8_t {
    EM_EVENT_GO = 6,
    EM_EVENT_STOP = 7,
    EM_EVENT_GO_EXTENSION = 12,
};

class TESSARY_EXPORT Em_Record {
public:
    static constexpr size_t kPpkHeadSize = 160;
    static constexpr size_t kMaxEventRecord = 113;  // type 7 with two 32-byte texts
    static constexpr size_t kMaxEventText = 32;     // bytes, terminator included
    static constexpr const char* kDefaultPointName = "Skyloom";

    // ---- Raw recording -------------------------------------------------
    // The facade's SetRcrdData: sets *objectFlag (the engine object's
    // raw-record flag) to `on`; on opens the raw file unless one is open
    // already, off closes it. The flag takes the value also when the file
    // cannot be opened (IsRawFileOpen then tells).
    static void SetRawRecording(bool* objectFlag, bool on, const char* path);
    // Writes one block read from the port and flushes, when *objectFlag is on
    // and the raw file is open. True when the block was written.
    static bool WriteRaw(const bool* objectFlag, const void* data, size_t length);
    static bool IsRawFileOpen();
    static std::string RawFilePath();  // empty when none is open

    // ---- PPK recording -------------------------------------------------
    // The facade's SetRcrdPPKData: on opens a new PPK file (closing the one
    // open) and sets the PPK flag when that succeeds; off clears the flag and
    // closes the file. False only when the file cannot be opened.
    static bool SetPpkRecording(bool on, const char* path);
    static bool IsPpkRecording();
    static bool IsPpkFileOpen();
    static std::string PpkFilePath();  // empty when none is open
    // The board parsers' append: writes the message whole and flushes, when
    // PPK recording is on and its file is open. True when written.
    static bool AppendPpk(const void* data, size_t length);
    // The facade's SetRcrdPPKHeadData: used by the next PPK file created.
    static void SetPpkHead(const char* oemType, const char* receiverId, const char* fileTime, const char* model,
                           const char* antHigh, const char* antType, const char* measureTo);

    // The facade's SetGoInfo: a go record with the point name ("Skyloom" when
    // empty, at most 32 bytes as given), then a go-extension record with the
    // height; each only while the PPK file is open.
    static void WriteGo(double p1, double p2, double p3, int32_t n, double t, const char* pointName, double h);
    // The facade's SetStop: both texts converted from the system code page to
    // UTF-8, then a stop record while the PPK file is open.
    static void WriteStop(double p1, double p2, double p3, int32_t n, double t, const char* first, const char* second,
                          uint32_t k);

    // The facade's destructor: closes the raw file when this object's flag is
    // on, and the PPK file when it is open.
    static void CloseForObject(const bool* objectFlag);
    // Closes both files and clears the PPK flag (also run at process exit for
    // the PPK file).
    static void CloseAll();

    // ---- Conversions and encoders (no I/O) ---------------------------------
    // The facade's GB2312ToUTF_8: a NUL-terminated text in the system code
    // page to UTF-8 with its terminator; *outLength = bytes written including
    // the terminator. False (nothing usable written) for a null text or output,
    // a failed conversion or an output too small.
    static bool Gb2312ToUtf8(const char* text, char* output, int32_t outputSize, int32_t* outLength);

    static std::string MakeRawFileName(const Em_RecordClock& utc);
    static std::string MakePpkFileName(const Em_RecordClock& utc);
    // Exactly 160 bytes: the eight header lines, each ending CR LF, then zero
    // bytes. Texts are cut (earlier lines first served) so that the lines fit
    // and at least one zero byte ends the block.
    static std::string BuildPpkHead(const Em_PpkHead& head);

    // Each returns the record length (checksum included) written to `out`,
    // which holds at least kMaxEventRecord bytes.
    static size_t EncodeGo(uint8_t* out, const Em_EventHead& head, const char* pointName);
    static size_t EncodeGoExtension(uint8_t* out, const Em_EventHead& head, double h);
    // The texts are UTF-8 forms with their terminators, `firstLength` and
    // `secondLength` bytes (0 for a text that is left out); each is cut to 31
    // bytes at a character boundary and terminated when longer than 32.
    static size_t EncodeStop(uint8_t* out, const Em_EventHead& head, uint32_t k, const char* first, size_t firstLength,
                             const char* second, size_t secondLength);

    // ---- Seams for tests and hosts -----------------------------------------
    // The clock that dates default file names; nullptr restores the system
    // clock (UTC).
    static void SetClock(Em_RecordClockFn clock);
    // The folder that default file names are made in; empty (the default)
    // means the current folder.
    static void SetDefaultFolder(const std::string& folder);
};

}  // namespace VnParse
}  // namespace Tessary2011
