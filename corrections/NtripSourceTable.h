// NTRIP version 1 source table: the request, its three fallbacks, the
// download over a plain TCP connection and the parse of the "STR" lines.
//
// Reply of a caster (each line ended by CR LF):
//   SOURCETABLE 200 OK
//   Server: ...
//   Content-Type: text/plain
//   Content-Length: 1234
//
//   CAS;caster.example;2101;...
//   NET;NETWORK1;...
//   STR;RTCM3EPH;Lisbon;RTCM 3.2;...          (one mountpoint, 19 ';' fields)
//   ENDSOURCETABLE
//
// Reading: each receive takes at most 2046 bytes; the reply is complete as
// soon as it holds "ENDSOURCETABLE" (looked for after every receive, so a
// caster that keeps the connection open is served at once). At most
// limit + 1 read cycles of up to 2046 bytes each: the limit is 5, or
// Content-Length / 2048 + 1 when the reply announces its length, raised
// where needed so that the cycles cover the header and the announced body.
// The whole fetch, fall-backs included, ends within one overall bound
// (60 s) whatever the caster sends: a caster that trickles its table does
// not restart the clock with every byte. A stop (the probe) ends it sooner:
// the connect and every wait for the caster's bytes look for it at least
// every 50 ms.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "corrections/MountpointInfo.h"
#include "corrections/SessionSupport.h"
#include "platform/thread.h"
#include "platform/wintypes.h"
#include "service/ReceiverTypes.h"

namespace ntrip {

// Periods of the exchange [ms]; tests shorten them.
struct SourceTableTimings {
    DWORD connectMs = 10000;
    DWORD receiveMs = 10000;   // receive and send time-out
    DWORD gatherPauseMs = 10;  // before each further receive of one cycle
    DWORD totalMs = 60000;     // the whole fetch, fall-backs included
};

constexpr size_t kReceiveBytes = 2046;
constexpr int32_t kDefaultCycleLimit = 5;
// A reply is never read beyond this size, whatever length it announces.
constexpr size_t kMaxReplyBytes = 16u << 20;

// The normal request: "GET / HTTP/1.0", the client's User-Agent, Accept and
// an Authorization header with the Base64 form of ":" (the source table is
// always asked for without the user's credentials).
std::string SourceTableRequest();
// The three fixed requests tried in turn when the normal one fails.
extern const std::string_view kSourceTableFallbacks[3];

// Parses one line; false (and `record` untouched) unless its first
// ';'-separated field is exactly "STR". Fields beyond the 19th are dropped,
// missing ones stay empty. A CR at the end of the line stays in the last
// field it falls into.
bool ParseMountpoint(std::string_view line, MountpointInfo& record);
// Replaces `list` by the STR records of `reply`, in order.
void ParseSourceTable(std::string_view reply, std::vector<MountpointInfo>& list);

// The cycle limit announced by a "Content-Length:" header of `reply`, or
// `current` when there is none. The number stands after the header name,
// blanks skipped.
int32_t CycleLimitFromReply(std::string_view reply, int32_t current);
// The Content-Length value of `reply` (0 for a negative or unreadable
// number); -1 when there is no such header.
int32_t AnnouncedLength(std::string_view reply);

// One exchange with the caster at server:port: 27 ErrorCodeSuccess with
// `list` rebuilt; 6 GetMountpointsFailed (the list rebuilt from what came
// when the reply ended without the end marker, untouched after a network
// error or a stop); 5 CreateNetFailed (no connection); 1 InvalidServerPort
// (the start check's rule, CheckServerPort); 0 InvalidServerIP (empty or
// not a numeric address). It ends within timings.totalMs (6 when no whole
// table came by then), and at once (6) when `stop` answers true. The
// default probe is the calling worker's stop (tessary::WaitForStopHere):
// the fetch of a worker asked to stop ends; off a worker it never fires.
ReceiverErrorCode DownloadSourceTable(std::u16string_view server, int32_t port, std::string_view request,
                                      std::vector<MountpointInfo>& list,
                                      const SourceTableTimings& timings = SourceTableTimings(),
                                      const corrections::StopProbe& stop = &tessary::WaitForStopHere);

// The normal request, then the fallbacks while the caster's answers stay
// incomplete: 27 or 6, within timings.totalMs for all of them. A stop ends
// it as a failure at once, with no further fallback and the list as it was.
ReceiverErrorCode RequestSourceTable(std::u16string_view server, int32_t port, std::vector<MountpointInfo>& list,
                                     const SourceTableTimings& timings = SourceTableTimings(),
                                     const corrections::StopProbe& stop = &tessary::WaitForStopHere);

}  // namespace ntrip
