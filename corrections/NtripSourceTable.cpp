#include "corrections/NtripSourceTable.h"

#include <algorithm>
#include <chrono>

#include "corrections/CorrectionSource.h"
#include "corrections/SourceSocket.h"
#include "engine/Em_Base64.h"
#include "platform/text.h"
#include "platform/thread.h"

namespace ntrip {

namespace {

constexpr std::string_view kEndMarker = "ENDSOURCETABLE";

// Fields of one record: the leading "STR" and the 18 that follow.
constexpr size_t kRecordTokens = 1 + kMountpointFieldCount;

}  // namespace

const std::string_view kSourceTableFallbacks[3] = {
    // 125 bytes
    "GET / HTTP/1.0\r\n"
    " User-Agent: NTRIP GNSSInternetRadio /1.4.5\r\n"
    " Accept: */*\r\n"
    " Connection: Keep-Alive\r\n"
    " Authorization: Basic\r\n"
    "\r\n",
    // 85 bytes
    "GET /FLEN0 HTTP/1.0\r\n"
    " User-Agent: NTRIP Rover/1\r\n"
    " Accept: */*\r\n"
    " Connection: close\r\n"
    "\r\n",
    // 76 bytes
    "GET /FLEN0 HTTP/1.1\r\n"
    " User-Agent: NTRIP dtExplorer5\r\n"
    " Connection: close\r\n"
    " \r\n",
};

std::string SourceTableRequest()
{
    const std::string credentials = ":";
    Tessary2011::VnParse::Em_Base64Stream coder;
    const std::u16string encoded =
        coder.base64_encode(reinterpret_cast<const BYTE*>(credentials.data()), static_cast<DWORD>(credentials.size()));
    std::u16string request = u"GET /";
    request += u" HTTP/1.0\r\n";
    request += u"User-Agent: NTRIP GNSSInternetRadio /1.4.5\r\n";
    request += u"Accept: */*\r\n";
    request += u"Authorization: Basic " + encoded + u"\r\n";
    request += u"\r\n";
    return ToSystemNarrow(request);
}

bool ParseMountpoint(std::string_view line, MountpointInfo& record)
{
    MountpointInfo parsed;
    size_t token = 0;
    size_t begin = 0;
    while (token < kRecordTokens) {
        const size_t end = line.find(';', begin);
        const std::string_view text =
            line.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin);
        if (token == 0) {
            if (text != "STR")
                return false;
        } else {
            parsed.*kMountpointFields[token - 1].field = FromSystemNarrow(text);
        }
        ++token;
        if (end == std::string_view::npos)
            break;
        begin = end + 1;
    }
    record = std::move(parsed);
    return true;
}

void ParseSourceTable(std::string_view reply, std::vector<MountpointInfo>& list)
{
    list.clear();
    size_t begin = 0;
    while (begin < reply.size()) {
        size_t end = reply.find('\n', begin);
        if (end == std::string_view::npos)
            end = reply.size();
        const std::string_view line = reply.substr(begin, end - begin);
        MountpointInfo record;
        if (!line.empty() && ParseMountpoint(line, record))
            list.push_back(std::move(record));
        begin = end + 1;
    }
}

int32_t AnnouncedLength(std::string_view reply)
{
    static constexpr std::string_view kHeader = "Content-Length:";
    const size_t at = reply.find(kHeader);
    if (at == std::string_view::npos)
        return -1;
    size_t p = at + kHeader.size();
    while (p < reply.size() && (reply[p] == ' ' || reply[p] == '\t'))
        ++p;
    const int32_t length = tessary::ParseInt(reply.substr(p));
    return length < 0 ? 0 : length;
}

int32_t CycleLimitFromReply(std::string_view reply, int32_t current)
{
    const int32_t length = AnnouncedLength(reply);
    return length < 0 ? current : length / 2048 + 1;
}

namespace {

using Clock = std::chrono::steady_clock;

// How long a wait for the caster lasts between two looks for a stop [ms].
constexpr DWORD kTableSliceMs = 50;

// Milliseconds left until `deadline`, at most `most`; 0 once it has passed.
DWORD LeftUntil(Clock::time_point deadline, DWORD most)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<DWORD>(std::clamp<int64_t>(left, 0, most));
}

// What bounds one fetch: its periods, the overall deadline and the stop.
struct FetchBounds {
    const SourceTableTimings& timings;
    Clock::time_point deadline;
    const corrections::StopProbe& stop;

    bool Stopped() const { return stop && stop(0); }
    // The pause before a further receive; false when a stop ended it.
    bool Pause() const
    {
        if (!stop) {
            Sleep(timings.gatherPauseMs);
            return true;
        }
        return !stop(timings.gatherPauseMs);
    }
};

// A receive that ended without bytes: the caster closed, a time-out or
// error, or a stop.
constexpr int64_t kClosed = 0;
constexpr int64_t kNoBytes = -1;
constexpr int64_t kStopped = -2;

// One receive that waits no longer than the receive time-out and the
// overall deadline, in slices between which it looks for a stop: bytes,
// kClosed, kNoBytes or kStopped.
int64_t ReceiveBefore(corrections::SourceSocket& socket, char* buffer, size_t capacity, const FetchBounds& bounds)
{
    const Clock::time_point end =
        std::min(bounds.deadline, Clock::now() + std::chrono::milliseconds(bounds.timings.receiveMs));
    for (;;) {
        if (bounds.Stopped())
            return kStopped;
        const DWORD slice = LeftUntil(end, kTableSliceMs);
        if (slice == 0)
            return kNoBytes;
        if (socket.WaitReadable(slice))
            return socket.Receive(buffer, capacity);
    }
}

ReceiverErrorCode DownloadBefore(std::u16string_view server, int32_t port, std::string_view request,
                                 std::vector<MountpointInfo>& list, const FetchBounds& bounds)
{
    if (server.empty())
        return InvalidServerIP;
    if (CheckServerPort(port) != ErrorCodeSuccess)
        return InvalidServerPort;
    if (CheckServerAddress(server) != ErrorCodeSuccess)
        return InvalidServerIP;
    if (bounds.Stopped())
        return GetMountpointsFailed;

    const SourceTableTimings& timings = bounds.timings;
    corrections::SourceSocket socket;
    const DWORD connectMs = LeftUntil(bounds.deadline, timings.connectMs);
    if (connectMs == 0 || !socket.Connect(server, static_cast<uint16_t>(port & 0xFFFF), connectMs, bounds.stop))
        return bounds.Stopped() ? GetMountpointsFailed : CreateNetFailed;
    if (!socket.Configure(timings.receiveMs) || !socket.SendAll(request))
        return GetMountpointsFailed;

    std::string reply;
    char buffer[2048];
    // Appends one receive; true when the reply now holds the end marker
    // (searched only where the new bytes could complete it).
    auto append = [&reply](const char* bytes, size_t count) {
        const size_t from = reply.size() >= kEndMarker.size() ? reply.size() - (kEndMarker.size() - 1) : 0;
        reply.append(bytes, count);
        return reply.find(kEndMarker, from) != std::string::npos;
    };

    int32_t limit = kDefaultCycleLimit;
    for (int32_t cycle = 0; cycle <= limit && reply.size() < kMaxReplyBytes; ++cycle) {
        int64_t n = ReceiveBefore(socket, buffer, kReceiveBytes, bounds);
        if (n < 0)
            return GetMountpointsFailed;  // time-out, network error or stop: the old list stays
        if (n == kClosed) {
            ParseSourceTable(reply, list);  // the caster closed before the end marker
            return GetMountpointsFailed;
        }
        size_t chunk = static_cast<size_t>(n);
        if (append(buffer, chunk)) {
            ParseSourceTable(reply, list);
            return ErrorCodeSuccess;
        }
        while (chunk < kReceiveBytes) {
            if (!bounds.Pause())
                return GetMountpointsFailed;
            n = ReceiveBefore(socket, buffer, kReceiveBytes - chunk, bounds);
            if (n < 0)
                return GetMountpointsFailed;
            if (n == kClosed)
                break;
            chunk += static_cast<size_t>(n);
            if (append(buffer, static_cast<size_t>(n))) {
                ParseSourceTable(reply, list);
                return ErrorCodeSuccess;
            }
        }
        if (cycle >= limit)
            break;
        if (cycle == 0) {
            limit = CycleLimitFromReply(reply, limit);
            // Enough cycles of 2046 bytes for the header and the announced
            // body: the 2048-byte rule alone falls a few kilobytes short
            // of a table of some megabytes.
            const int32_t length = AnnouncedLength(reply);
            const size_t header = reply.find("\r\n\r\n");
            if (length >= 0 && header != std::string::npos) {
                const int64_t needed =
                    (static_cast<int64_t>(header) + 4 + length) / static_cast<int64_t>(kReceiveBytes) + 1;
                if (needed > limit)
                    limit = static_cast<int32_t>(needed);
            }
        }
    }
    if (bounds.Stopped())
        return GetMountpointsFailed;
    ParseSourceTable(reply, list);
    return GetMountpointsFailed;
}

}  // namespace

ReceiverErrorCode DownloadSourceTable(std::u16string_view server, int32_t port, std::string_view request,
                                      std::vector<MountpointInfo>& list, const SourceTableTimings& timings,
                                      const corrections::StopProbe& stop)
{
    const FetchBounds bounds{timings, Clock::now() + std::chrono::milliseconds(timings.totalMs), stop};
    return DownloadBefore(server, port, request, list, bounds);
}

ReceiverErrorCode RequestSourceTable(std::u16string_view server, int32_t port, std::vector<MountpointInfo>& list,
                                     const SourceTableTimings& timings, const corrections::StopProbe& stop)
{
    const FetchBounds bounds{timings, Clock::now() + std::chrono::milliseconds(timings.totalMs), stop};
    ReceiverErrorCode code = DownloadBefore(server, port, SourceTableRequest(), list, bounds);
    for (const std::string_view& fallback : kSourceTableFallbacks) {
        if (code != GetMountpointsFailed || LeftUntil(bounds.deadline, 1) == 0 || bounds.Stopped())
            break;
        code = DownloadBefore(server, port, fallback, list, bounds);
    }
    return code == ErrorCodeSuccess ? ErrorCodeSuccess : GetMountpointsFailed;
}

}  // namespace ntrip
