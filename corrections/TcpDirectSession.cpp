/*
 * Runs one session with a plain TCP correction source on the caller's thread. It connects and
 * configures the socket, then loops until a stop, a failure or the server's close. Each pass
 * checks the stop probe, sends the GGA sentence when its period has passed, waits one slice for
 * readable bytes and hands what arrives to the board. The finish lambda closes every exit path, so
 * the autonomous commands go out and the socket is closed however the session ends.
 */
#include "corrections/TcpDirectSession.h"

#include <chrono>
#include <cstring>

#include "corrections/MountpointInfo.h"
#include "corrections/NtripSourceTable.h"
#include "corrections/SourceSocket.h"

namespace tcpdirect {

namespace {

using Clock = std::chrono::steady_clock;

// True once at least `ms` have passed on the monotonic clock; with ms 0 it is true at once.
bool Passed(Clock::time_point since, DWORD ms) { return Clock::now() - since >= std::chrono::milliseconds(ms); }

// The latest GGA sentence to the server, unchanged (an empty one sends
// nothing), and its debug-log line; false when the send failed.
bool UploadGga(CorrectionHost& host, corrections::SourceSocket& socket)
{
    const std::string gga = host.GetLatestGGA();
    if (!socket.SendAll(gga))
        return false;
    host.WriteDebugLog(u"UpdateGPGGA " + ntrip::FromSystemNarrow(gga));
    return true;
}

}  // namespace

void RunTcpDirectSession(CorrectionHost& host, const SessionTarget& target, const SessionTimings& timings,
                         const corrections::StopProbe& waitForStop)
{
    corrections::SourceSocket socket;
    auto finish = [&]() {
        host.SendAutonomousCommands();
        socket.Close();
    };
    auto netError = [&]() {
        host.Event_DGPSStatus(DGPSNotOperating);
        host.Event_GPSErrorCode(NetError, u"");
        finish();
    };

    // Only the port's low 16 bits are used, so 65537 becomes port 1. A Configure failure after a
    // good connect takes the same path as a failed connect.
    if (!socket.Connect(target.server, static_cast<uint16_t>(target.port & 0xFFFF), timings.connectMs, waitForStop) ||
        !socket.Configure(timings.ioTimeoutMs)) {
        if (waitForStop(0))  // stopped while the connection was being made
            host.Event_DGPSStatus(DGPSNotOperating);
        else
            host.Event_GPSErrorCode(CreateNetFailed, u"");
        finish();
        return;
    }

    // Both watches start at the connection. The first GGA goes out ggaPeriodMs later even if no
    // data have come, and the silence limit counts from here until the first block arrives.
    Clock::time_point ggaWatch = Clock::now();
    Clock::time_point heard = ggaWatch;
    bool firstData = false;
    char buffer[2048];
    for (;;) {
        if (waitForStop(0)) {
            host.Event_DGPSStatus(DGPSNotOperating);
            finish();
            return;
        }
        if (Passed(ggaWatch, timings.ggaPeriodMs)) {
            if (!UploadGga(host, socket)) {
                netError();
                return;
            }
            ggaWatch = Clock::now();
        }
        if (!socket.WaitReadable(timings.sliceMs)) {
            // The limit counts from the last received block, not from this slice. With 50 ms
            // slices and a 30000 ms limit, about 600 empty waits pass before NetError.
            if (Passed(heard, timings.ioTimeoutMs)) {
                netError();
                return;
            }
            continue;
        }
        // Cleared before each receive so that no bytes of an earlier, longer block remain behind
        // the new ones.
        std::memset(buffer, 0, sizeof buffer);
        const int64_t received = socket.Receive(buffer, ntrip::kReceiveBytes);
        if (received <= 0) {  // error, or the server closed
            netError();
            return;
        }
        heard = Clock::now();
        const DWORD length = static_cast<DWORD>(received);
        // The first block starts correction mode: the format's commands, then an immediate GGA,
        // and only then the success events. A failed send here therefore ends with NetError and no
        // LoadSuccess. ggaWatch is not reset, so the periodic GGA keeps its own schedule.
        if (!firstData) {
            firstData = true;
            host.SendCorrectionCommands(target.format);
            if (!UploadGga(host, socket)) {
                netError();
                return;
            }
            host.Event_GPSErrorCode(LoadSuccess, u"");
            host.Event_DGPSStatus(DGPSOperating);
        }
        host.SendDiffData(reinterpret_cast<const BYTE*>(buffer), length);
        corrections::ReportReceivedBytes(host, static_cast<int32_t>(length));
    }
}

}  // namespace tcpdirect
