#include "corrections/NtripStream.h"

#include <chrono>
#include <cstring>

#include "corrections/MountpointInfo.h"
#include "corrections/NtripSourceTable.h"
#include "corrections/SourceSocket.h"
#include "engine/Em_Base64.h"
#include "platform/text.h"
#include "platform/thread.h"

namespace ntrip {

namespace {

// Process-wide values of the NTRIP worker.
std::atomic<bool> g_running{false};
std::atomic<bool> g_ggaReady{false};
std::atomic<DWORD> g_blockCounter{0};

// How often a silent connection looks for a stop request [ms].
constexpr DWORD kStopSliceMs = 50;

bool Contains(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }

}  // namespace

std::string StreamLoginRequest(std::u16string_view mountpoint, std::u16string_view user, std::u16string_view password)
{
    const std::string credentials = ToSystemNarrow(user) + ":" + ToSystemNarrow(password);
    const std::string encoded = Tessary2011::VnParse::Em_Base64::base64_encode(
        reinterpret_cast<const BYTE*>(credentials.data()), static_cast<DWORD>(credentials.size()));
    std::string request = "GET /" + ToSystemNarrow(mountpoint) + " HTTP/1.0\r\n";
    request += "User-Agent: NTRIP GNSSInternetRadio /1.4.5\r\n";
    request += "Accept: */*\r\n";
    request += "Authorization: Basic ";
    for (char c : encoded) {
        if (c != '\r' && c != '\n')
            request += c;
    }
    request += "\r\n\r\n";
    return request;
}

LoginReply ClassifyLoginReply(const char* block, size_t length)
{
    const void* zero = std::memchr(block, 0, length);
    const std::string_view text(block, zero ? static_cast<size_t>(static_cast<const char*>(zero) - block) : length);
    if (Contains(text, "401 Unauthorized"))
        return LoginReply::Refused;
    // A caster that lacks the mountpoint answers with its source table.
    if (text.substr(0, 11) == "SOURCETABLE")
        return LoginReply::Refused;
    if (Contains(text, "200 OK"))
        return LoginReply::Accepted;
    return LoginReply::None;
}

bool IsValidMountpointText(std::u16string_view mountpoint)
{
    if (mountpoint.empty())
        return false;
    for (char16_t c : mountpoint) {
        if (c <= u' ' || c == 0x7F)
            return false;
    }
    return true;
}

NtripStream::NtripStream(CorrectionHost& host) : m_host(host) {}

NtripStream::~NtripStream() { m_worker.Stop(); }

bool NtripStream::RunningFlag() { return g_running.load(); }
bool NtripStream::GgaReadyFlag() { return g_ggaReady.load(); }
DWORD NtripStream::BlockCounter() { return g_blockCounter.load(); }

bool NtripStream::IsRunning() const { return m_worker.IsRunning(); }

bool NtripStream::Start(const StreamLogin& login, const StreamTimings& timings)
{
    m_worker.Stop();  // a previous worker has ended (or ends now)
    m_host.SetReadData(false);
    Sleep(timings.pauseBeforeMs);
    const bool started = m_worker.Start(
        [&host = m_host, login, timings] { RunStreamSession(host, login, timings, &tessary::WaitForStopHere); });
    if (started)
        Sleep(timings.pauseAfterMs);
    m_host.SetReadData(true);
    return started;
}

void NtripStream::Stop() { m_worker.Stop(); }

namespace {

// One stream session, step by step. Every way out ends the session with its
// events; another NTRIP session of the process ending does not end this one.
class StreamSession {
public:
    StreamSession(CorrectionHost& host, const StreamLogin& login, const StreamTimings& timings,
                  const corrections::StopProbe& waitForStop)
        : m_host(host),
          m_login(login),
          m_timings(timings),
          m_waitForStop(waitForStop),
          m_who(login.server + u" " + tessary::Utf8ToUtf16(std::to_string(login.port)) + u" " + login.user)
    {
    }

    void Run();

private:
    using Clock = std::chrono::steady_clock;
    enum class Wait { Readable, Stopped, Silent };

    bool Connect();
    bool WaitForGga();
    Wait WaitForBytes();
    bool TakeLoginReply(DWORD length);
    void PassCorrections(DWORD length);
    bool SendGgaWhenDue();
    void Finish();
    void EndOnNetError(bool refused);
    void Stop();

    CorrectionHost& m_host;
    const StreamLogin& m_login;
    const StreamTimings& m_timings;
    const corrections::StopProbe& m_waitForStop;
    const std::u16string m_who;
    corrections::SourceSocket m_socket;
    Clock::time_point m_watch;
    Clock::time_point m_loginSent;
    bool m_loggedIn = false;
    char m_buffer[2048];
};

void StreamSession::Run()
{
    g_running = true;
    if (!Connect()) {
        if (m_waitForStop(0)) {  // stopped while the connection was being made
            Stop();
            return;
        }
        m_host.Event_GPSErrorCode(CreateNetFailed, u"");
        Finish();
        return;
    }
    m_watch = Clock::now();
    // The login reply must come within the receive time-out, however many
    // other bytes the caster sends meanwhile.
    m_loginSent = m_watch;
    for (;;) {
        if (m_waitForStop(0)) {
            Stop();
            return;
        }
        if (!WaitForGga())
            continue;
        const Wait wait = WaitForBytes();
        if (wait == Wait::Stopped) {
            Stop();
            return;
        }
        std::memset(m_buffer, 0, sizeof m_buffer);
        const int64_t received = wait == Wait::Readable ? m_socket.Receive(m_buffer, kReceiveBytes) : -1;
        if (received <= 0) {  // error, time-out, or the caster closed
            EndOnNetError(false);
            return;
        }
        const DWORD length = static_cast<DWORD>(received);
        if (!m_loggedIn && !TakeLoginReply(length))
            return;
        if (m_loggedIn)
            PassCorrections(length);
        if (!SendGgaWhenDue())
            return;
    }
}

// The connection and the login request.
bool StreamSession::Connect()
{
    return m_socket.Connect(
               m_login.server, static_cast<uint16_t>(m_login.port & 0xFFFF), m_timings.connectMs, m_waitForStop) &&
           m_socket.Configure(m_timings.ioTimeoutMs) &&
           m_socket.SendAll(StreamLoginRequest(m_login.mountpoint, m_login.user, m_login.password));
}

// After the login, nothing is read until the receiver has a usable GGA
// sentence; false: not yet (waited a poll period, or a stop came, which
// stays asked for: the top of the loop sees it).
bool StreamSession::WaitForGga()
{
    if (!m_loggedIn || g_ggaReady)
        return true;
    if (m_host.GetLatestGGA().size() <= kMinGgaBytes) {
        m_waitForStop(m_timings.ggaPollMs);  // ends at once on a stop
        return false;
    }
    g_ggaReady = true;
    return true;
}

// The receive time-out is waited out in slices, so that a stop asked for
// while the caster is silent ends the stream as a stop.
StreamSession::Wait StreamSession::WaitForBytes()
{
    const Clock::time_point silentSince = Clock::now();
    for (;;) {
        if (m_socket.WaitReadable(kStopSliceMs))
            return Wait::Readable;
        if (m_waitForStop(0))
            return Wait::Stopped;
        if (Clock::now() - silentSince >= std::chrono::milliseconds(m_timings.ioTimeoutMs))
            return Wait::Silent;
    }
}

// The caster's answer to the login; false: the session has ended.
bool StreamSession::TakeLoginReply(DWORD length)
{
    switch (ClassifyLoginReply(m_buffer, length)) {
    case LoginReply::Refused:
        m_host.Event_GPSErrorCode(LoadFailed, u"");
        m_host.WriteDebugLog(u"LoadCORS Failed " + m_who);
        EndOnNetError(true);
        return false;
    case LoginReply::Accepted: {
        m_loggedIn = true;
        m_host.SendCorrectionCommands(m_login.format);
        const std::string gga = m_host.GetLatestGGA();
        if (!gga.empty() && !m_socket.SendAll(gga)) {
            EndOnNetError(false);
            return false;
        }
        m_host.Event_GPSErrorCode(LoadSuccess, u"");
        m_host.WriteDebugLog(u"LoadCORS OK " + m_who);
        m_host.WriteDebugLog(u"UpdateGPGGA " + FromSystemNarrow(gga));
        m_host.Event_DGPSStatus(DGPSOperating);
        return true;
    }
    case LoginReply::None:
        if (Clock::now() - m_loginSent >= std::chrono::milliseconds(m_timings.ioTimeoutMs)) {
            EndOnNetError(false);
            return false;
        }
        return true;
    }
    return true;
}

// The block goes to the board; every third block is counted in an event.
void StreamSession::PassCorrections(DWORD length)
{
    m_host.SendDiffData(reinterpret_cast<const BYTE*>(m_buffer), length);
    if (g_blockCounter.fetch_add(1) + 1 > 2) {
        g_blockCounter = 0;
        corrections::ReportReceivedBytes(m_host, static_cast<int32_t>(length));
    }
}

// The receiver's GGA sentence goes to the caster once a period has passed;
// false: the session has ended.
bool StreamSession::SendGgaWhenDue()
{
    if (Clock::now() - m_watch < std::chrono::milliseconds(m_timings.ggaPeriodMs))
        return true;
    const std::string gga = m_host.GetLatestGGA();
    if (gga.size() > kMinGgaBytes) {
        if (!m_socket.SendAll(gga)) {
            EndOnNetError(false);
            return false;
        }
        g_ggaReady = true;
    } else {
        g_ggaReady = false;
    }
    m_host.WriteDebugLog(u"UpdateGPGGA " + FromSystemNarrow(gga));
    m_watch = Clock::now();
    return true;
}

void StreamSession::Finish()
{
    g_running = false;
    m_host.SendAutonomousCommands();
    m_socket.Close();
}

void StreamSession::EndOnNetError(bool refused)
{
    g_running = false;
    m_host.Event_DGPSStatus(DGPSNotOperating);
    if (!refused)
        m_host.Event_GPSErrorCode(NetError, u"");
    Finish();
}

void StreamSession::Stop()
{
    m_host.Event_DGPSStatus(DGPSNotOperating);
    Finish();
}

}  // namespace

void RunStreamSession(CorrectionHost& host, const StreamLogin& login, const StreamTimings& timings,
                      const corrections::StopProbe& waitForStop)
{
    StreamSession(host, login, timings, waitForStop).Run();
}

}  // namespace ntrip
