#include "app/upgrade/CFirmwareUpgrade.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/termination_hold.h"
#include "platform/text.h"
#include "platform/thread.h"

namespace {

constexpr size_t kChunkBytes = 480;
constexpr size_t kHeaderBytes = 256;
constexpr size_t kReadBytes = 2048;
// At most this many reads drop left-over input before a send, so that a
// board that never stops talking cannot hold the upgrade there.
constexpr int kMaxDropReads = 64;
// A reply wait looks at the port at least this often.
constexpr DWORD kWaitSliceMs = 100;
// With the program's exit asked for, a board that has acknowledged none of
// this many sends in a row is taken as gone (a frozen board, a cable that
// carries nothing back): about 6 s at the reply time-out of 2 s.
constexpr int kGoneAfterUnanswered = 3;

const BYTE kStartPacket[] = {0x02, 0x28, 0x9B, 0x00, 0x06, 0x06, 0x02, 0x00, 0x00, 0x00, 0x00, 0xD1, 0x03};
const BYTE kStatusRequest[] = {0x02, 0x28, 0x9B, 0x00, 0x02, 0x07, 0x00, 0xCC, 0x03};

constexpr BYTE kStatusFailed = 7;
constexpr BYTE kStatusDone = 6;

std::filesystem::path FilePath(const std::u16string& path)
{
    return std::filesystem::u8path(tessary::Utf16ToUtf8(path));
}

// Images named "...timg" (any case) have no separate header.
bool IsTimg(const std::u16string& path)
{
    if (path.size() < 4)
        return false;
    std::u16string tail = path.substr(path.size() - 4);
    for (char16_t& c : tail)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    return tail == u"timg";
}

}  // namespace

uint64_t CFirmwareUpgrade::Clock::NowMs()
{
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void CFirmwareUpgrade::Clock::Sleep(DWORD ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

bool CFirmwareUpgrade::Clock::WaitForStop(DWORD ms) { return tessary::WaitForStopHere(ms); }

CFirmwareUpgrade::CFirmwareUpgrade(ITrackingControl& tracking, Clock& clock) : m_tracking(tracking), m_clock(clock) {}

CFirmwareUpgrade& CFirmwareUpgrade::GetInstance()
{
    static CReceiverClientTracking tracking;
    static Clock clock;
    static CFirmwareUpgrade instance(tracking, clock);
    return instance;
}

std::string CFirmwareUpgrade::Run(const std::u16string& path, int port, DWORD baud, const ResultCallback& onResult,
                                  const Progress& progress)
{
    CFirmwareUpgrade& upgrade = GetInstance();
    upgrade.SetImagePath(path);
    upgrade.SetLink(port, baud);
    upgrade.SetProgress(progress);
    std::string result = upgrade.Upgrade();
    upgrade.SetProgress({});
    if (onResult)
        onResult(result);
    return result;
}

uint64_t CFirmwareUpgrade::GetImageSize(const std::u16string& path)
{
    if (path.empty())
        return 0;
    std::error_code error;
    const auto size = std::filesystem::file_size(FilePath(path), error);
    return error ? 0 : static_cast<uint64_t>(size);
}

BYTE CFirmwareUpgrade::Checksum(const BYTE* packet, size_t count)
{
    unsigned sum = 0;
    for (size_t i = 1; i <= count; ++i)
        sum += packet[i];
    return static_cast<BYTE>(sum & 0xFF);
}

std::vector<BYTE> CFirmwareUpgrade::DataPacket(uint32_t offset, const BYTE* data, size_t n)
{
    const size_t length = n + 6;  // command, offset, data
    std::vector<BYTE> packet(n + 13);
    packet[0] = 0x02;
    packet[1] = 0x28;
    packet[2] = 0x9B;
    packet[3] = static_cast<BYTE>(length >> 8);
    packet[4] = static_cast<BYTE>(length & 0xFF);
    packet[5] = 0x06;
    packet[6] = 0x00;
    for (int i = 0; i < 4; ++i)
        packet[7 + i] = static_cast<BYTE>(offset >> (24 - 8 * i));
    for (size_t i = 0; i < n; ++i)
        packet[11 + i] = data[i];
    packet[11 + n] = Checksum(packet.data(), 4 + length);
    packet[12 + n] = 0x03;
    return packet;
}

void CFirmwareUpgrade::CloseAll()
{
    if (m_file.is_open())
        m_file.close();
    m_file.clear();
    m_port.Close();
}

std::string CFirmwareUpgrade::Upgrade()
{
    struct Closer {
        CFirmwareUpgrade& self;
        ~Closer() { self.CloseAll(); }
    } closer{*this};
    m_transfer = false;
    m_unanswered = 0;
    m_gone = false;

    m_size = GetImageSize(m_path);
    if (!m_path.empty())
        m_file.open(FilePath(m_path), std::ios::binary);
    const bool timg = IsTimg(m_path);
    // The header path needs its whole header; nothing has been touched yet.
    if (!m_file.is_open() || m_size == 0 || (!timg && m_size < kHeaderBytes))
        return kFileOpenFailed;
    // Asked to stop before anything began: tracking goes on.
    if (Stopping())
        return kStopped;

    if (!OpenLink())
        return kPortOpenFailed;
    if (Pause(m_timing.settleMs))
        return kStopped;

    if (!SendStartPacket())
        return Stopping() ? kStopped : kFailed;
    if (!Transfer(timg))
        return kFailed;
    if (Pause(m_timing.flashWaitMs))
        return kUnconfirmed;
    return PollStatus();
}

bool CFirmwareUpgrade::Transfer(bool timg)
{
    // Once the board accepted the start it takes the image whole: neither a
    // stop nor another termination signal cuts the transfer while the board
    // answers. A board that is gone cannot take it: a stop then ends it.
    tessary::TerminationHold hold;
    m_transfer = true;
    const bool sent = (timg || SendTimgHeader()) && SendImageData(m_size, timg ? 0 : kHeaderBytes);
    m_transfer = false;
    return sent;
}

bool CFirmwareUpgrade::Stopping() { return !m_transfer && m_clock.WaitForStop(0); }

bool CFirmwareUpgrade::BoardGoneOnStop()
{
    if (!m_gone && m_transfer && m_clock.WaitForStop(0))
        m_gone = m_unanswered >= kGoneAfterUnanswered || m_port.IsLost();
    return m_gone;
}

bool CFirmwareUpgrade::Pause(DWORD ms) { return m_clock.WaitForStop(ms); }

bool CFirmwareUpgrade::OpenLink()
{
    m_tracking.StopTracking();
    // 8 data bits, no parity, one stop bit, queues of 1024 bytes.
    const Tessary2011::VnComm::PARAM_COM settings{static_cast<BYTE>(m_portNumber), m_baud, 8, 0, 0, 1024, 1024};
    if (m_portNumber < 1 || m_portNumber > 255)
        return false;
    return m_port.Open(&settings) == 0;
}

bool CFirmwareUpgrade::SendStartPacket()
{
    const uint64_t begin = m_clock.NowMs();
    std::vector<BYTE> received;
    size_t at = 0;
    for (;;) {
        if (Exchange(kStartPacket, sizeof kStartPacket, Reply::StartAck, received, at))
            return true;
        if (Stopping() || m_clock.NowMs() - begin >= m_timing.startLimitMs)
            return false;
    }
}

bool CFirmwareUpgrade::SendTimgHeader()
{
    std::vector<BYTE> bytes;
    return ReadImage(0, kHeaderBytes, bytes) && SendChunk(0, bytes);
}

bool CFirmwareUpgrade::ReadImage(uint64_t offset, size_t n, std::vector<BYTE>& bytes)
{
    bytes.assign(n, 0);
    m_file.clear();
    m_file.seekg(static_cast<std::streamoff>(offset));
    if (n == 0)
        return static_cast<bool>(m_file);
    m_file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(n));
    return m_file.gcount() == static_cast<std::streamsize>(n);
}

bool CFirmwareUpgrade::SendChunk(uint32_t offset, const std::vector<BYTE>& bytes)
{
    const std::vector<BYTE> packet = DataPacket(offset, bytes.data(), bytes.size());
    std::vector<BYTE> received;
    size_t at = 0;
    for (int send = 0; send < m_timing.maxSends && !m_gone; ++send)
        if (Exchange(packet.data(), packet.size(), Reply::ChunkAck, received, at))
            return true;
    return false;
}

bool CFirmwareUpgrade::SendImageData(uint64_t size, uint64_t start)
{
    const uint64_t remaining = size > start ? size - start : 0;
    const uint64_t fullChunks = remaining / kChunkBytes;
    const size_t last = static_cast<size_t>(remaining % kChunkBytes);
    uint64_t offset = start;
    std::vector<BYTE> bytes;
    for (uint64_t chunk = 0; chunk <= fullChunks; ++chunk) {
        const size_t n = chunk < fullChunks ? kChunkBytes : last;
        // Offsets travel as four bytes.
        if (offset + n > 0xFFFFFFFFull)
            return false;
        if (!ReadImage(offset, n, bytes))
            return false;
        if (!SendChunk(static_cast<uint32_t>(offset), bytes))
            return false;
        offset += n;
        if (m_progress)
            m_progress(offset, size);
    }
    return true;
}

std::string CFirmwareUpgrade::PollStatus()
{
    const uint64_t begin = m_clock.NowMs();
    std::vector<BYTE> received;
    size_t at = 0;
    for (;;) {
        if (Exchange(kStatusRequest, sizeof kStatusRequest, Reply::Status, received, at)) {
            const BYTE status = received[at + 8];
            if (status == kStatusFailed)
                return kFailed;
            if (status == kStatusDone) {
                m_clock.Sleep(m_timing.donePauseMs);
                return kDone;
            }
        }
        if (Stopping())
            return kUnconfirmed;
        if (m_clock.NowMs() - begin >= m_timing.pollLimitMs)
            return kFailed;
        if (Pause(m_timing.pollPauseMs))
            return kUnconfirmed;
    }
}

bool CFirmwareUpgrade::FindReply(const std::vector<BYTE>& b, Reply reply, size_t& at)
{
    for (size_t i = 0; i < b.size(); ++i) {
        if (b[i] != 0x02)
            continue;
        const size_t left = b.size() - i;
        switch (reply) {
        case Reply::StartAck:  // 02 xx 9F 00 03 06 02 00 xx 03
            if (left >= 10 && b[i + 2] == 0x9F && b[i + 3] == 0x00 && b[i + 4] == 0x03 && b[i + 5] == 0x06 &&
                b[i + 6] == 0x02 && b[i + 7] == 0x00 && b[i + 9] == 0x03) {
                at = i;
                return true;
            }
            break;
        case Reply::ChunkAck:  // 02 xx 9F 00 07 06 00, 03 as the 14th byte
            if (left >= 14 && b[i + 2] == 0x9F && b[i + 3] == 0x00 && b[i + 4] == 0x07 && b[i + 5] == 0x06 &&
                b[i + 6] == 0x00 && b[i + 13] == 0x03) {
                at = i;
                return true;
            }
            break;
        case Reply::Status:  // 02 xx 9F xx xx 07 00 xx status
            if (left >= 9 && b[i + 2] == 0x9F && b[i + 5] == 0x07 && b[i + 6] == 0x00) {
                at = i;
                return true;
            }
            break;
        }
    }
    return false;
}

bool CFirmwareUpgrade::Exchange(const BYTE* packet, size_t n, Reply reply, std::vector<BYTE>& received, size_t& at)
{
    BYTE buffer[kReadBytes];
    for (int i = 0; i < kMaxDropReads && m_port.Read(buffer, sizeof buffer) > 0; ++i) {
    }
    received.clear();
    if (Stopping() || BoardGoneOnStop())
        return false;
    const uint64_t deadline = m_clock.NowMs() + m_timing.replyTimeoutMs;
    if (m_port.Write(packet, static_cast<DWORD>(n)) != n) {
        // Nothing went out whole: the time-out passes as for a lost reply,
        // or the send limit would come early. In the transfer a stop ends
        // the wait (a board the image cannot reach is gone), and outside it
        // a stop ends the upgrade anyway.
        const uint64_t now = m_clock.NowMs();
        const DWORD left = now < deadline ? static_cast<DWORD>(deadline - now) : 0;
        if (m_transfer) {
            ++m_unanswered;
            m_gone = m_clock.WaitForStop(left);
        } else {
            Pause(left);
        }
        return false;
    }
    for (;;) {
        const DWORD got = m_port.Read(buffer, sizeof buffer);
        if (got > 0) {
            received.insert(received.end(), buffer, buffer + got);
            if (FindReply(received, reply, at)) {
                m_unanswered = 0;
                return true;
            }
        }
        const uint64_t now = m_clock.NowMs();
        if (now >= deadline) {
            if (m_transfer)
                ++m_unanswered;
            BoardGoneOnStop();
            return false;
        }
        if (Stopping() || BoardGoneOnStop())
            return false;
        m_port.WaitReadable(static_cast<DWORD>(std::min<uint64_t>(deadline - now, kWaitSliceMs)));
    }
}
