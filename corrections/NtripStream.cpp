#include "corrections/NtripStream.h"

#include <chrono>
#include <cstring>

#include "corrections/MountpointInfo.h"
#include "corrections/NtripSocket.h"
#include "corrections/NtripSourceTable.h"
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

std::string StreamLoginRequest(std::u16string_view mountpoint, std::u16string_view user,
                               std::u16string_view password)
{
    const std::string credentials = ToSystemNarrow(user) + ":" + ToSystemNarrow(password);
    const std::string encoded =
        Tessary2011::VnParse::Em_Base64::base64_encode(reinterpret_cast<const BYTE*>(credentials.data()), static_cast<DWORD>(credentials.size()));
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

std::u16string FormatCount(std::u16string_view pattern, int32_t value)
{
    const size_t at = pattern.find(u"%d");
    if (at == std::u16string_view::npos)
        return std::u16string(pattern);
    std::u16string text(pattern.substr(0, at));
    text += tessary::Utf8ToUtf16(std::to_string(value));
    text += pattern.substr(at + 2);
    return text;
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

NtripStream::NtripStream(NtripHost& host) : m_host(host) {}

NtripStream::~NtripStream()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) {
        if (m_thread.get_id() == std::this_thread::get_id())
            m_thread.detach();
        else
            m_thread.join();
    }
}

bool NtripStream::RunningFlag() { return g_running.load(); }
bool NtripStream::GgaReadyFlag() { return g_ggaReady.load(); }
DWORD NtripStream::BlockCounter() { return g_blockCounter.load(); }

bool NtripStream::IsRunning() const { return m_thread.joinable() && m_running.load(); }

bool NtripStream::WaitForStop(DWORD ms)
{
    std::unique_lock<std::mutex> lock(m_lock);
    if (!m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stop; }))
        return false;
    m_stop = false;  // auto-reset
    return true;
}

bool NtripStream::Start(const StreamLogin& login, const StreamTimings& timings)
{
    if (m_thread.joinable())
        m_thread.join();  // the previous worker has ended (its running flag is clear)
    m_host.SetReadData(false);
    Sleep(timings.pauseBeforeMs);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stop = false;
    }
    try {
        m_running = true;
        m_thread = std::thread([this, login, timings]() {
            RunStreamSession(m_host, login, timings, [this](DWORD ms) { return WaitForStop(ms); });
            m_running = false;
        });
    } catch (...) {
        m_running = false;
        m_host.SetReadData(true);
        return false;
    }
    Sleep(timings.pauseAfterMs);
    m_host.SetReadData(true);
    return true;
}

void NtripStream::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

void RunStreamSession(NtripHost& host, const StreamLogin& login, const StreamTimings& timings,
                      const StopProbe& waitForStop)
{
    g_running = true;
    NtripSocket socket;
    auto finish = [&]() {
        g_running = false;
        host.SendAutonomousCommands();
        socket.Close();
    };
    auto netError = [&](bool refused) {
        g_running = false;
        host.DGPSStatus(DGPSNotOperating);
        if (!refused)
            host.GPSErrorCode(NetError, u"");
        finish();
    };
    const std::u16string who = login.server + u" " + tessary::Utf8ToUtf16(std::to_string(login.port)) + u" " + login.user;

    if (!IsNumericAddress(login.server) ||
        !socket.Connect(login.server, static_cast<uint16_t>(login.port & 0xFFFF), timings.connectMs) ||
        !socket.Configure(timings.ioTimeoutMs) ||
        !socket.SendAll(StreamLoginRequest(login.mountpoint, login.user, login.password))) {
        host.GPSErrorCode(CreateNetFailed, u"");
        finish();
        return;
    }

    using Clock = std::chrono::steady_clock;
    Clock::time_point watch = Clock::now();
    // The login reply must come within the receive time-out, however many
    // other bytes the caster sends meanwhile.
    const Clock::time_point loginSent = watch;
    bool loggedIn = false;
    char buffer[2048];
    // Every way out of the loop ends the session with its events; another
    // NTRIP session of the process ending does not end this one.
    for (;;) {
        if (waitForStop(0)) {
            host.DGPSStatus(DGPSNotOperating);
            finish();
            return;
        }
        if (loggedIn && !g_ggaReady) {
            if (host.GetLatestGGA().size() <= kMinGgaBytes) {
                waitForStop(timings.ggaPollMs);
                continue;
            }
            g_ggaReady = true;
        }

        // The receive time-out is waited out in slices, so that a stop
        // asked for while the caster is silent ends the stream as a stop.
        bool stopped = false;
        bool readable = false;
        const Clock::time_point silentSince = Clock::now();
        while (!readable) {
            readable = socket.WaitReadable(kStopSliceMs);
            if (!readable && waitForStop(0)) {
                stopped = true;
                break;
            }
            if (!readable && Clock::now() - silentSince >= std::chrono::milliseconds(timings.ioTimeoutMs))
                break;
        }
        if (stopped) {
            host.DGPSStatus(DGPSNotOperating);
            finish();
            return;
        }
        std::memset(buffer, 0, sizeof buffer);
        const int64_t received = readable ? socket.Receive(buffer, kReceiveBytes) : -1;
        if (received <= 0) {  // error, time-out, or the caster closed
            netError(false);
            return;
        }
        const DWORD length = static_cast<DWORD>(received);
        if (!loggedIn) {
            switch (ClassifyLoginReply(buffer, length)) {
            case LoginReply::Refused:
                host.GPSErrorCode(LoadFailed, u"");
                host.WriteDebugLog(u"LoadCORS Failed " + who);
                netError(true);
                return;
            case LoginReply::Accepted: {
                loggedIn = true;
                host.SendCorrectionCommands(login.format);
                const std::string gga = host.GetLatestGGA();
                if (!gga.empty() && !socket.SendAll(gga)) {
                    netError(false);
                    return;
                }
                host.GPSErrorCode(LoadSuccess, u"");
                host.WriteDebugLog(u"LoadCORS OK " + who);
                host.WriteDebugLog(u"UpdateGPGGA " + FromSystemNarrow(gga));
                host.DGPSStatus(DGPSOperating);
                break;
            }
            case LoginReply::None:
                if (Clock::now() - loginSent >= std::chrono::milliseconds(timings.ioTimeoutMs)) {
                    netError(false);
                    return;
                }
                break;
            }
        }
        if (loggedIn) {
            host.SendDiffData(reinterpret_cast<const BYTE*>(buffer), length);
            if (g_blockCounter.fetch_add(1) + 1 > 2) {
                g_blockCounter = 0;
                host.GPSErrorCode(UpdataData,
                                    FormatCount(host.ErrorCodeText(UpdataData), static_cast<int32_t>(length)));
            }
        }
        if (Clock::now() - watch >= std::chrono::milliseconds(timings.ggaPeriodMs)) {
            const std::string gga = host.GetLatestGGA();
            if (gga.size() > kMinGgaBytes) {
                if (!socket.SendAll(gga)) {
                    netError(false);
                    return;
                }
                g_ggaReady = true;
            } else {
                g_ggaReady = false;
            }
            host.WriteDebugLog(u"UpdateGPGGA " + FromSystemNarrow(gga));
            watch = Clock::now();
        }
    }
}

}  // namespace ntrip
