/*
 * Keeps one process-wide recording state (raw capture file, PPK file, PPK header texts, clock hook
 * and default folder) behind a single recursive mutex, and each public entry takes that lock
 * before touching it. Raw recording opens a file for appending and lets WriteRaw write and flush
 * each block while the caller's per-object flag is on. PPK recording opens a dated file, writes
 * the 160-byte header only when the file is new, and then accepts board messages through AppendPpk
 * and survey events through WriteGo and WriteStop. Event records are built in stack buffers and
 * converted outside the lock, and only the write happens under it. CloseForObject, CloseAll and an
 * exit handler close the files.
 */
#include "engine/Em_Record.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <vector>

#include "platform/codepage.h"
#include "platform/text.h"

namespace Tessary2011 {
namespace VnParse {

namespace {

// Process-wide recording state. Allocated once and never destroyed, so that
// engine objects destroyed late in process exit still find it; the PPK file
// is closed by an exit handler instead.
struct RecordState {
    // Recursive, so a thread already holding it may lock it again.
    std::recursive_mutex lock;
    FILE* raw = nullptr;
    // Set only after a successful fopen and cleared together with raw and rawPath.
    bool rawOpen = false;
    std::string rawPath;
    FILE* ppk = nullptr;
    bool ppkOpen = false;
    std::string ppkPath;
    // The PPK flag that AppendPpk checks. WriteGo and WriteStop look only at ppkOpen.
    bool ppkRecording = false;
    // Read only when OpenPpkFileLocked creates a new file, so a change affects the next new file
    // only.
    Em_PpkHead head;
    Em_RecordClockFn clock = nullptr;
    std::string folder;
};

void ClosePpkFileAtExit();

RecordState& State()
{
    // The lambda runs once, on first use. It also registers the exit handler then, so the handler
    // exists whenever any state has been touched.
    static RecordState* state = [] {
        auto* s = new RecordState;
        std::atexit(ClosePpkFileAtExit);
        return s;
    }();
    return *state;
}

using Guard = std::lock_guard<std::recursive_mutex>;

// A copy of one field of the state, read under the recording lock.
template <typename T>
T ReadLocked(T RecordState::*field)
{
    // Returns a copy, so a returned path string is not shared with the state after the lock is
    // released.
    RecordState& s = State();
    Guard g(s.lock);
    return s.*field;
}

// The caller holds the lock. Clearing the path makes RawFilePath return empty while no file is
// open.
void CloseRawLocked(RecordState& s)
{
    if (s.raw != nullptr) {
        std::fclose(s.raw);
    }
    s.raw = nullptr;
    s.rawOpen = false;
    s.rawPath.clear();
}

void ClosePpkLocked(RecordState& s)
{
    if (s.ppk != nullptr) {
        std::fclose(s.ppk);
    }
    s.ppk = nullptr;
    s.ppkOpen = false;
    s.ppkPath.clear();
}

void ClosePpkFileAtExit()
{
    RecordState& s = State();
    Guard g(s.lock);
    ClosePpkLocked(s);
}

Em_RecordClock SystemClockUtc()
{
    std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    // gmtime_r gives UTC, so default names use the UTC date, not the local one.
    gmtime_r(&now, &tm);
    return Em_RecordClock{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

Em_RecordClock NowLocked(const RecordState& s) { return s.clock != nullptr ? s.clock() : SystemClockUtc(); }

// Example: folder "/data" and name "2013-05-04.kvr" give "/data/2013-05-04.kvr", and folder
// "/data/" gives the same. The empty check runs first, which keeps path.back() on a non-empty
// string.
std::string InFolderLocked(const RecordState& s, const std::string& name)
{
    if (s.folder.empty()) {
        return name;
    }
    std::string path = s.folder;
    if (path.back() != '/') {
        path.push_back('/');
    }
    return path + name;
}

bool HasText(const char* text) { return text != nullptr && text[0] != '\0'; }

// Writes the whole span and flushes; false when either fails.
bool WriteAndFlush(FILE* file, const void* data, size_t length)
{
    if (file == nullptr) {
        return false;
    }
    // The flush is attempted even after a short write, and both must succeed for a true result.
    bool ok = std::fwrite(data, 1, length, file) == length;
    return std::fflush(file) == 0 && ok;
}

// Length of the longest prefix of `utf8` of at most `limit` bytes that ends
// on a character boundary.
size_t CutAtCharBoundary(const char* utf8, size_t length, size_t limit)
{
    // Steps back over UTF-8 continuation bytes (10xxxxxx). Example: limit 31 with a 3-byte
    // character at 30..32. Byte 31 is a continuation byte, so cut becomes 30, and the 30 kept
    // bytes exclude the partial character.
    if (length <= limit) {
        return length;
    }
    size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(utf8[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return cut;
}

// Little-endian, as every multi-byte field of the event record.
void PutU16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void PutU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

void PutF64(uint8_t* p, double v)
{
    uint64_t bits;
    // memcpy reads the IEEE bits without aliasing the double.
    std::memcpy(&bits, &v, sizeof bits);
    for (int i = 0; i < 8; ++i) {
        p[i] = static_cast<uint8_t>(bits >> (8 * i));
    }
}

void PutF32(uint8_t* p, float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    PutU32(p, bits);
}

// 3 sync bytes + L + type + 4-byte n + four 8-byte doubles = 41.
constexpr size_t kEventHeadSize = 41;  // sync, L, type, n, t, p1, p2, p3

// Writes the common head of an event record; the body follows at offset 41.
void PutEventHead(uint8_t* out, Em_EventType type, const Em_EventHead& head)
{
    out[0] = 0x01;
    out[1] = 0x0B;
    out[2] = 0xF4;
    // A placeholder that FinishEventRecord overwrites once the body length is known.
    out[3] = 0;
    out[4] = type;
    PutU32(out + 5, static_cast<uint32_t>(head.n));
    PutF64(out + 9, head.t);
    PutF64(out + 17, head.p1);
    PutF64(out + 25, head.p2);
    PutF64(out + 33, head.p3);
}

// Fills in L and the checksum once the body ends at `end`; returns the record
// length with the checksum.
size_t FinishEventRecord(uint8_t* out, size_t end)
{
    // L counts bytes 4..end-1. Example: a go record named "Skyloom" has body 1+7+1 = 9 bytes, so
    // end = 50, L = 46, and the returned length is 52. The sum wraps modulo 65536.
    out[3] = static_cast<uint8_t>(end - 4);
    uint16_t sum = 0;
    for (size_t i = 0; i < end; ++i) {
        sum = static_cast<uint16_t>(sum + out[i]);
    }
    PutU16(out + end, sum);
    return end + 2;
}

// Converts a NUL-terminated text of the system code page to UTF-8, the
// terminator excluded. Undecodable bytes become U+FFFD; false when the system
// code page cannot be converted.
bool SystemTextToUtf8(const char* text, std::string* utf8)
{
    std::u16string wide;
    return tessary::CodePageToWide(text, wide) && tessary::WideToCodePage(wide, *utf8, CP_UTF8);
}

// A stop-record text: its UTF-8 form with terminator, or nothing when the
// text is empty or cannot be converted (the record then leaves it out).
std::string StopText(const char* text)
{
    std::string utf8;
    if (!HasText(text) || !SystemTextToUtf8(text, &utf8)) {
        return std::string();
    }
    // The terminator is appended here so that EncodeStop receives a length that includes it.
    utf8.push_back('\0');
    return utf8;
}

}  // namespace

// ---- Raw recording -----------------------------------------------------------

void Em_Record::SetRawRecording(bool* objectFlag, bool on, const char* path)
{
    RecordState& s = State();
    Guard g(s.lock);
    // The flag takes the requested value before any open attempt, so it stays on even if fopen
    // fails.
    if (objectFlag != nullptr) {
        *objectFlag = on;
    }
    if (!on) {
        CloseRawLocked(s);
        return;
    }
    // A second "on", even with another path, keeps the current file.
    if (s.rawOpen) {
        return;  // keep the file already open
    }
    // OpenRawFile
    std::string name = HasText(path) ? std::string(path) : InFolderLocked(s, MakeRawFileName(NowLocked(s)));
    // Appending: the unpadded name can repeat for two different times.
    FILE* file = std::fopen(name.c_str(), "ab");
    // On failure the state is left as it was, with no file open.
    if (file == nullptr) {
        return;
    }
    s.raw = file;
    s.rawOpen = true;
    s.rawPath = name;
}

bool Em_Record::WriteRaw(const bool* objectFlag, const void* data, size_t length)
{
    if (data == nullptr || length == 0) {
        return false;
    }
    RecordState& s = State();
    Guard g(s.lock);
    // Each engine object gates its own writes through its flag, while the file itself is shared.
    if (objectFlag == nullptr || !*objectFlag || !s.rawOpen) {
        return false;
    }
    return WriteAndFlush(s.raw, data, length);
}

bool Em_Record::IsRawFileOpen() { return ReadLocked(&RecordState::rawOpen); }

std::string Em_Record::RawFilePath() { return ReadLocked(&RecordState::rawPath); }

// ---- PPK recording -----------------------------------------------------------

namespace {

bool OpenPpkFileLocked(RecordState& s, const char* path)
{
    // Closing first means a failed open leaves no PPK file open.
    ClosePpkLocked(s);
    std::string name = HasText(path) ? std::string(path) : InFolderLocked(s, Em_Record::MakePpkFileName(NowLocked(s)));
    bool existed = false;
    // The probe decides whether a header is needed, because "ab+" would create a missing file and
    // hide that fact.
    if (FILE* probe = std::fopen(name.c_str(), "rb")) {
        existed = true;
        std::fclose(probe);
    }
    FILE* file = std::fopen(name.c_str(), "ab+");
    if (file == nullptr) {
        return false;
    }
    s.ppk = file;
    s.ppkOpen = true;
    s.ppkPath = name;
    // An existing file keeps its header. The result of the header write is not checked.
    if (!existed) {
        // WritePpkHeader
        std::string head = Em_Record::BuildPpkHead(s.head);
        WriteAndFlush(s.ppk, head.data(), head.size());
    }
    return true;
}

}  // namespace

bool Em_Record::SetPpkRecording(bool on, const char* path)
{
    RecordState& s = State();
    Guard g(s.lock);
    if (!on) {
        s.ppkRecording = false;
        ClosePpkLocked(s);
        return true;
    }
    // The previous file is closed by the attempt, so recording is off unless
    // the new file opens.
    s.ppkRecording = OpenPpkFileLocked(s, path);
    return s.ppkRecording;
}

bool Em_Record::IsPpkRecording() { return ReadLocked(&RecordState::ppkRecording); }

bool Em_Record::IsPpkFileOpen() { return ReadLocked(&RecordState::ppkOpen); }

std::string Em_Record::PpkFilePath() { return ReadLocked(&RecordState::ppkPath); }

bool Em_Record::AppendPpk(const void* data, size_t length)
{
    if (data == nullptr || length == 0) {
        return false;
    }
    RecordState& s = State();
    Guard g(s.lock);
    // Both are needed. After CloseForObject the flag can stay on with no file, and writes then
    // return false.
    if (!s.ppkRecording || !s.ppkOpen) {
        return false;
    }
    return WriteAndFlush(s.ppk, data, length);
}

void Em_Record::SetPpkHead(const char* oemType, const char* receiverId, const char* fileTime, const char* model,
                           const char* antHigh, const char* antType, const char* measureTo)
{
    // A null text becomes empty. BuildPpkHead then writes "0" for an empty model, antenna type or
    // measure-to text.
    auto text = [](const char* t) { return t != nullptr ? std::string(t) : std::string(); };
    RecordState& s = State();
    Guard g(s.lock);
    s.head = Em_PpkHead{
        text(oemType), text(receiverId), text(fileTime), text(model), text(antHigh), text(antType), text(measureTo)};
}

void Em_Record::WriteGo(double p1, double p2, double p3, int32_t n, double t, const char* pointName, double h)
{
    Em_EventHead head{n, t, p1, p2, p3};
    uint8_t go[kMaxEventRecord];
    uint8_t extension[kMaxEventRecord];
    // Encoding happens before the lock is taken. Both buffers hold kMaxEventRecord bytes, which is
    // enough for either record.
    size_t goLength = EncodeGo(go, head, pointName);
    size_t extensionLength = EncodeGoExtension(extension, head, h);
    RecordState& s = State();
    Guard g(s.lock);
    // Each record is written only while the file is open, regardless of the PPK flag.
    if (s.ppkOpen) {
        WriteAndFlush(s.ppk, go, goLength);
    }
    if (s.ppkOpen) {
        WriteAndFlush(s.ppk, extension, extensionLength);
    }
}

void Em_Record::WriteStop(double p1, double p2, double p3, int32_t n, double t, const char* first, const char* second,
                          uint32_t k)
{
    // Code-page conversion happens outside the lock. An empty or unconvertible text yields length
    // 0 and is left out.
    std::string firstUtf8 = StopText(first);
    std::string secondUtf8 = StopText(second);
    uint8_t record[kMaxEventRecord];
    size_t length = EncodeStop(record,
                               Em_EventHead{n, t, p1, p2, p3},
                               k,
                               firstUtf8.data(),
                               firstUtf8.size(),
                               secondUtf8.data(),
                               secondUtf8.size());
    RecordState& s = State();
    Guard g(s.lock);
    if (s.ppkOpen) {
        WriteAndFlush(s.ppk, record, length);
    }
}

void Em_Record::CloseForObject(const bool* objectFlag)
{
    RecordState& s = State();
    Guard g(s.lock);
    // The raw file closes only for an object whose flag is on, but the shared PPK file closes for
    // whichever object is destroyed.
    if (objectFlag != nullptr && *objectFlag) {
        CloseRawLocked(s);
    }
    if (s.ppkOpen) {
        ClosePpkLocked(s);
    }
}

void Em_Record::CloseAll()
{
    RecordState& s = State();
    Guard g(s.lock);
    CloseRawLocked(s);
    ClosePpkLocked(s);
    s.ppkRecording = false;
}

// ---- Conversions and encoders ------------------------------------------------

bool Em_Record::Gb2312ToUtf8(const char* text, char* output, int32_t outputSize, int32_t* outLength)
{
    if (text == nullptr || output == nullptr || outputSize <= 0) {
        return false;
    }
    std::string utf8;
    // One extra byte is needed for the terminator. Example: outputSize 10 accepts 9 UTF-8 bytes
    // and rejects 10.
    if (!SystemTextToUtf8(text, &utf8) || utf8.size() + 1 > static_cast<size_t>(outputSize)) {
        return false;
    }
    std::memcpy(output, utf8.c_str(), utf8.size() + 1);
    if (outLength != nullptr) {
        *outLength = static_cast<int32_t>(utf8.size() + 1);
    }
    return true;
}

std::string Em_Record::MakeRawFileName(const Em_RecordClock& utc)
{
    // The hour is shifted by eight and not wrapped past 23.
    return tessary::FormatNarrow(
        "%d%d%d%2d%d%d.bin", utc.year, utc.month, utc.day, utc.hour + 8, utc.minute, utc.second);
}

std::string Em_Record::MakePpkFileName(const Em_RecordClock& utc)
{
    // Example: 2013-05-04 gives "2013-05-04.kvr".
    return tessary::FormatNarrow("%d-%02d-%02d.kvr", utc.year, utc.month, utc.day);
}

std::string Em_Record::BuildPpkHead(const Em_PpkHead& head)
{
    auto orZero = [](const std::string& t) { return t.empty() ? std::string("0") : t; };
    struct Line {
        const char* prefix;
        std::string text;
    };
    const Line lines[] = {
        {"QUILLMAR COLLECTED DATA FILE", std::string()},
        {"ver ", head.oemType},
        {"ReceiverID:", head.receiverId},
        {"Date:", head.fileTime},
        {"Model:", orZero(head.model)},
        {"AntHigh:", head.antHigh},
        {"AntType:", orZero(head.antType)},
        {"MeasureTo:", orZero(head.measureTo)},
    };
    constexpr size_t kLines = sizeof lines / sizeof lines[0];
    constexpr size_t kRoom = kPpkHeadSize - 1;  // one zero byte always ends the block
    // fixed[i] is the bytes of the prefixes plus CR LF of lines i..7. These total 96 for all eight
    // lines, so the texts share the remaining 63 bytes.
    size_t fixed[kLines + 1] = {};              // fixed bytes of lines i.. end
    for (size_t i = kLines; i-- > 0;) {
        fixed[i] = fixed[i + 1] + std::strlen(lines[i].prefix) + 2;
    }
    std::string out;
    for (size_t i = 0; i < kLines; ++i) {
        size_t room = kRoom - out.size() - fixed[i];  // bytes left for this line's text
        std::string text = lines[i].text.substr(0, room);
        out += lines[i].prefix;
        out += text;
        out += "\r\n";
    }
    // Output is at most 159 bytes before this, so padding always leaves a final zero.
    out.resize(kPpkHeadSize, '\0');
    return out;
}

size_t Em_Record::EncodeGo(uint8_t* out, const Em_EventHead& head, const char* pointName)
{
    const char* name = HasText(pointName) ? pointName : kDefaultPointName;
    // N is at most 32. The name is copied without its terminator and followed by a single 00.
    size_t n = strnlen(name, kMaxEventText);
    PutEventHead(out, EM_EVENT_GO, head);
    size_t p = kEventHeadSize;
    out[p++] = static_cast<uint8_t>(n);
    std::memcpy(out + p, name, n);
    p += n;
    out[p++] = 0;
    return FinishEventRecord(out, p);
}

size_t Em_Record::EncodeGoExtension(uint8_t* out, const Em_EventHead& head, double h)
{
    PutEventHead(out, EM_EVENT_GO_EXTENSION, head);
    size_t p = kEventHeadSize;
    out[p++] = 0;
    PutF32(out + p, static_cast<float>(h));
    p += 4;
    std::memset(out + p, 0, 12);
    p += 12;
    return FinishEventRecord(out, p);
}

size_t Em_Record::EncodeStop(uint8_t* out, const Em_EventHead& head, uint32_t k, const char* first, size_t firstLength,
                             const char* second, size_t secondLength)
{
    // A text with its terminator longer than 32 bytes keeps at most 31 bytes,
    // cut where a character starts, and a new terminator.
    auto put = [](uint8_t* dst, const char* text, size_t length) -> size_t {
        if (text == nullptr || length == 0) {
            return 0;
        }
        if (length <= kMaxEventText) {
            std::memcpy(dst, text, length);
            return length;
        }
        // Keeps at most 31 bytes, and the added terminator makes the text at most 32.
        size_t keep = CutAtCharBoundary(text, length, kMaxEventText - 1);
        std::memcpy(dst, text, keep);
        dst[keep] = 0;
        return keep + 1;
    };
    PutEventHead(out, EM_EVENT_STOP, head);
    size_t p = kEventHeadSize;
    PutU32(out + p, k);
    p += 4;
    // Only the first text has a length byte. The second is delimited by its own terminator and the
    // closing 00. The largest record is 41+4+1+32+32+1+2 = 113 bytes.
    size_t lengthAt = p++;
    size_t n1 = put(out + p, first, firstLength);
    out[lengthAt] = static_cast<uint8_t>(n1);
    p += n1;
    p += put(out + p, second, secondLength);
    out[p++] = 0;
    return FinishEventRecord(out, p);
}

// ---- Seams -------------------------------------------------------------------

void Em_Record::SetClock(Em_RecordClockFn clock)
{
    RecordState& s = State();
    Guard g(s.lock);
    // nullptr makes NowLocked fall back to the system UTC clock.
    s.clock = clock;
}

void Em_Record::SetDefaultFolder(const std::string& folder)
{
    RecordState& s = State();
    Guard g(s.lock);
    s.folder = folder;
}

}  // namespace VnParse
}  // namespace Tessary2011
