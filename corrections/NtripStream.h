// The NTRIP correction stream: one worker thread that logs in to a
// caster's mountpoint, tells the board to take corrections, uploads the
// rover's GGA sentence and hands every received block to the receiver.
//
// Login request (narrow text, every line ended by CR LF, then an empty line):
//   GET /RTCM3EPH HTTP/1.0
//   User-Agent: NTRIP GNSSInternetRadio /1.4.5
//   Accept: */*
//   Authorization: Basic cm92ZXI3OnNlY3JldA==        (Base64 of "rover7:secret", one line)
//
// Caster answers, judged on the first block that holds one of them:
//   "ICY 200 OK", "HTTP/1.0 200 OK", "HTTP/1.1 200 OK"  logged in; the block is data too
//   "... 401 Unauthorized"                            refused
//   "SOURCETABLE 200 OK" + table                      refused (no such mountpoint)
//   anything else                                     dropped, still waiting
//
// Events: logged in -> LoadSuccess, DGPSOperating; every third forwarded
// block -> UpdataData with that block's byte count; refused -> LoadFailed,
// DGPSNotOperating; receive error, 30 s silence or the caster closing ->
// DGPSNotOperating, NetError; stop -> DGPSNotOperating (also while the
// caster is silent, while the connection is still being made, and while
// the session waits for a usable GGA sentence: those waits look for a stop
// every 50 ms at least). Set-up failures -> CreateNetFailed. However it
// ends, the board gets the autonomous commands.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "corrections/CorrectionHost.h"
#include "corrections/SessionSupport.h"
#include "platform/thread.h"
#include "platform/wintypes.h"
#include "service/ReceiverTypes.h"

namespace ntrip {

// Periods of the stream [ms]; tests shorten them.
struct StreamTimings {
    DWORD connectMs = 10000;
    DWORD ioTimeoutMs = 30000;  // receive and send time-out
    DWORD ggaPeriodMs = 7000;   // GGA upload once this much has passed
    DWORD ggaPollMs = 200;      // waiting for a usable GGA after login
    DWORD pauseBeforeMs = 500;  // port reading paused before the thread starts
    DWORD pauseAfterMs = 1000;  // and for this long after
};

// What one stream logs in with (a copy, taken at the start).
struct StreamLogin {
    std::u16string server;
    int32_t port = 0;
    std::u16string user;
    std::u16string password;
    std::u16string mountpoint;
    std::u16string format;  // Format of the mountpoint's record ("" when not in the list)
};

// A GGA sentence is worth sending when it is longer than this.
constexpr size_t kMinGgaBytes = 48;

std::string StreamLoginRequest(std::u16string_view mountpoint, std::u16string_view user, std::u16string_view password);

enum class LoginReply { None, Accepted, Refused };
// Judges one block (as text up to its first zero byte).
LoginReply ClassifyLoginReply(const char* block, size_t length);

// A mountpoint that can go into the request line: not empty, no CR, LF,
// blank or other control character.
bool IsValidMountpointText(std::u16string_view mountpoint);

// One stream session on the calling thread, from the connection to its
// end (the worker's body).
void RunStreamSession(CorrectionHost& host, const StreamLogin& login, const StreamTimings& timings,
                      const corrections::StopProbe& waitForStop);

// The session on a thread of its own.
class NtripStream {
public:
    explicit NtripStream(CorrectionHost& host);
    ~NtripStream();
    NtripStream(const NtripStream&) = delete;
    NtripStream& operator=(const NtripStream&) = delete;

    // Pauses the port reading around the start of the worker. false when
    // the thread could not be created.
    bool Start(const StreamLogin& login, const StreamTimings& timings);
    // Asks the worker to stop and waits for it (a call from the worker's
    // own thread only asks).
    void Stop();
    // The worker exists and has not ended.
    bool IsRunning() const;

    // Process-wide values of the NTRIP worker (kept across starts): a
    // session is running, the GGA-ready flag, the block counter.
    static bool RunningFlag();
    static bool GgaReadyFlag();
    static DWORD BlockCounter();

private:
    CorrectionHost& m_host;
    // An object let go from a handler on the worker's own thread goes at
    // once, and the worker ends without it.
    tessary::WorkerThread m_worker;
};

}  // namespace ntrip
