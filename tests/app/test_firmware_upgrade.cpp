// The board firmware upgrade against a fake board on a pseudo-terminal: the
// bytes that reach the board, the repeats of unacknowledged packets, the
// status polling, the limits, and the closing of port and file.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/upgrade/CFirmwareUpgrade.h"
#include "platform/pty.h"
#include "tests/app/app_test_util.h"
#include "tests/app/forward_test_support.h"

namespace {

using Bytes = std::string;

Bytes Hex(std::initializer_list<unsigned> values)
{
    Bytes bytes;
    for (unsigned v : values)
        bytes.push_back(static_cast<char>(v));
    return bytes;
}

// Packets as the board must receive them, built here on their own: the
// checksum is the plain sum of every byte between STX and the checksum.
const Bytes kStart = Hex({0x02, 0x28, 0x9B, 0x00, 0x06, 0x06, 0x02, 0x00, 0x00, 0x00, 0x00, 0xD1, 0x03});
const Bytes kStatusRequest = Hex({0x02, 0x28, 0x9B, 0x00, 0x02, 0x07, 0x00, 0xCC, 0x03});

Bytes ExpectedData(uint32_t offset, const Bytes& image, size_t n)
{
    const size_t length = n + 6;
    Bytes packet = Hex({0x02,
                        0x28,
                        0x9B,
                        unsigned(length >> 8),
                        unsigned(length & 0xFF),
                        0x06,
                        0x00,
                        offset >> 24,
                        (offset >> 16) & 0xFF,
                        (offset >> 8) & 0xFF,
                        offset & 0xFF});
    packet += image.substr(offset, n);
    unsigned sum = 0;
    for (size_t i = 1; i < packet.size(); ++i)
        sum += static_cast<unsigned char>(packet[i]);
    packet.push_back(static_cast<char>(sum & 0xFF));
    packet.push_back(0x03);
    return packet;
}

Bytes Image(size_t size)
{
    Bytes image;
    for (size_t i = 0; i < size; ++i)
        image.push_back(static_cast<char>((i * 7 + 3) & 0xFF));
    return image;
}

Bytes Repeat(const Bytes& packet, size_t times)
{
    Bytes all;
    for (size_t i = 0; i < times; ++i)
        all += packet;
    return all;
}

// Tracking as the upgrade sees it: counts the stops and whether the port was
// open at the time.
class FakeTracking : public ITrackingControl {
public:
    void StopTracking() override
    {
        ++stops;
        if (upgrade && upgrade->IsLinkOpen())
            portOpenAtStop = true;
    }
    CFirmwareUpgrade* upgrade = nullptr;
    int stops = 0;
    bool portOpenAtStop = false;
};

// Every reply the board sends comes well within this, however busy the
// machine; a reply the board leaves out moves the clock on by as much.
constexpr DWORD kReplyTimeoutMs = 30000;

// Real time plus what the upgrade asked to sleep, which passes at once, plus
// the reply time-outs the board's silences moved the clock on.
class FakeClock : public CFirmwareUpgrade::Clock {
public:
    uint64_t NowMs() override { return Clock::NowMs() + slept + skipped.load(); }
    void Sleep(DWORD ms) override
    {
        slept += ms;
        sleeps.push_back(ms);
    }
    uint64_t slept = 0;
    std::atomic<uint64_t> skipped{0};  // moved on from the board's thread
    std::vector<DWORD> sleeps;
};

// The board on the line end: reads whole packets, records every byte and
// answers as told.
class FakeBoard {
public:
    explicit FakeBoard(tessary::PseudoTerminal& line) : m_line(line) {}
    ~FakeBoard() { Stop(); }

    bool ackStart = true;
    int dropDataAck = -1;                  // the first ack of this data packet (0-based) is lost
    int neverAckDataAt = -1;               // the data packet at this offset is never acknowledged
    std::vector<int> statuses{6};          // answers to the status requests; the last one repeats
    std::function<void(uint32_t)> onData;  // called with each data packet's offset
    std::function<void()> onSilence;       // called for each packet left unanswered

    void Start()
    {
        m_stop = false;
        m_thread = std::thread([this] { Loop(); });
    }
    void Stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    Bytes Received()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_received;
    }
    int StatusRequests() const { return m_statusRequests; }

private:
    static Bytes Frame(Bytes body)
    {  // body: status .. data
        unsigned sum = 0;
        for (char c : body)
            sum += static_cast<unsigned char>(c);
        return Hex({0x02}) + body + Hex({sum & 0xFF, 0x03});
    }
    void Answer(const Bytes& packet)
    {
        const unsigned char c0 = packet[5], c1 = packet[6];
        if (c0 == 0x06 && c1 == 0x02) {
            if (ackStart)
                m_line.Send(Frame(Hex({0x00, 0x9F, 0x00, 0x03, 0x06, 0x02, 0x00})));
            else
                Silence();
        } else if (c0 == 0x06 && c1 == 0x00) {
            const uint32_t offset = (uint32_t(uint8_t(packet[7])) << 24) | (uint32_t(uint8_t(packet[8])) << 16) |
                                    (uint32_t(uint8_t(packet[9])) << 8) | uint8_t(packet[10]);
            const int index = m_dataPackets++;
            if (onData)
                onData(offset);
            if (index == dropDataAck || static_cast<int>(offset) == neverAckDataAt)
                return Silence();
            m_line.Send(Frame(Hex({0x00, 0x9F, 0x00, 0x07, 0x06, 0x00}) + packet.substr(7, 4) + Hex({0x00})));
        } else if (c0 == 0x07 && c1 == 0x00) {
            const size_t i = std::min<size_t>(m_statusRequests++, statuses.size() - 1);
            m_line.Send(Frame(Hex({0x00, 0x9F, 0x00, 0x04, 0x07, 0x00, 0x00, unsigned(statuses[i])})));
        }
    }
    void Silence()
    {
        if (onSilence)
            onSilence();
    }
    void Loop()
    {
        Bytes pending;
        char buffer[4096];
        while (!m_stop) {
            if (!m_line.WaitReadable(20))
                continue;
            const size_t got = m_line.ReadSome(buffer, sizeof buffer);
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_received.append(buffer, got);
            }
            pending.append(buffer, got);
            while (pending.size() >= 5) {
                const size_t total = ((size_t(uint8_t(pending[3])) << 8) | uint8_t(pending[4])) + 7;
                if (pending.size() < total)
                    break;
                Answer(pending.substr(0, total));
                pending.erase(0, total);
            }
        }
    }

    tessary::PseudoTerminal& m_line;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    Bytes m_received;
    std::atomic<int> m_statusRequests{0};
    int m_dataPackets = 0;
};

class FirmwareUpgrade : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(line.Open());
        ASSERT_TRUE(forward_test::MapPort(u"COM3", line.PortPath()));
        ASSERT_TRUE(forward_test::MapPort(u"COM4", "/nonexistent/tty"));
        tracking.upgrade = &upgrade;
        upgrade.SetLink(3, 115200);
        upgrade.SetTiming(GenerousTiming());
        // The upgrade has already taken its deadline when the board reads
        // the packet: an unanswered one times out at once.
        board.onSilence = [this] { clock.skipped += kReplyTimeoutMs; };
    }
    static CFirmwareUpgrade::Timing GenerousTiming()
    {
        CFirmwareUpgrade::Timing timing;
        timing.replyTimeoutMs = kReplyTimeoutMs;
        return timing;
    }
    std::u16string WriteImage(const char* name, const Bytes& image)
    {
        std::ofstream(folder.file(name), std::ios::binary) << image;
        return folder.wide(name);
    }
    std::string RunUpgrade(const std::u16string& path)
    {
        upgrade.SetImagePath(path);
        board.Start();
        const std::string result = upgrade.Upgrade();
        board.Stop();
        EXPECT_FALSE(upgrade.IsLinkOpen());
        EXPECT_FALSE(upgrade.IsImageOpen());
        EXPECT_FALSE(tracking.portOpenAtStop);
        return result;
    }
    AppFolder folder;
    tessary::PseudoTerminal line;
    FakeTracking tracking;
    FakeClock clock;
    CFirmwareUpgrade upgrade{tracking, clock};
    FakeBoard board{line};
};

TEST(FirmwareUpgradePacket, HandWorkedDataPackets)
{
    // 28+9B+00+06+06+00+00+01+23+45 = 0x138
    const std::vector<BYTE> offsetOnly = {0x02, 0x28, 0x9B, 0x00, 0x06, 0x06, 0x00, 0x00, 0x01, 0x23, 0x45, 0x38, 0x03};
    EXPECT_EQ(CFirmwareUpgrade::DataPacket(0x00012345, nullptr, 0), offsetOnly);
    // The last packet of a 960-byte image: 28+9B+06+06+03+C0 = 0x192
    const std::vector<BYTE> end960 = {0x02, 0x28, 0x9B, 0x00, 0x06, 0x06, 0x00, 0x00, 0x00, 0x03, 0xC0, 0x92, 0x03};
    EXPECT_EQ(CFirmwareUpgrade::DataPacket(960, nullptr, 0), end960);
    // Two image bytes: L = 8; 28+9B+08+06+01+02+FF+FF = 0x2D2
    const BYTE two[] = {0xFF, 0xFF};
    const std::vector<BYTE> withData = {
        0x02, 0x28, 0x9B, 0x00, 0x08, 0x06, 0x00, 0x00, 0x00, 0x01, 0x02, 0xFF, 0xFF, 0xD2, 0x03};
    EXPECT_EQ(CFirmwareUpgrade::DataPacket(0x102, two, 2), withData);
    const BYTE start[] = {0x02, 0x28, 0x9B, 0x00, 0x06, 0x06, 0x02, 0x00, 0x00, 0x00, 0x00, 0xD1, 0x03};
    EXPECT_EQ(CFirmwareUpgrade::Checksum(start, 10), 0xD1);
}

TEST_F(FirmwareUpgrade, TimgImageGoesOutFromOffsetZeroThenPollsUntilDone)
{
    const Bytes image = Image(960);
    board.statuses = {0, 0, 6};
    EXPECT_EQ(RunUpgrade(WriteImage("x.timg", image)), "done");

    const Bytes end = Hex({0x02, 0x28, 0x9B, 0x00, 0x06, 0x06, 0x00, 0x00, 0x00, 0x03, 0xC0, 0x92, 0x03});
    const Bytes first = ExpectedData(0, image, 480), second = ExpectedData(480, image, 480);
    EXPECT_EQ(first.size(), 493u);
    EXPECT_EQ(second.size(), 493u);
    EXPECT_EQ(board.Received(), kStart + first + second + end + Repeat(kStatusRequest, 3));
    EXPECT_EQ(tracking.stops, 1);
    // One second to settle, two minutes for the flash, pauses between polls.
    ASSERT_GE(clock.sleeps.size(), 2u);
    EXPECT_EQ(clock.sleeps[0], 1000u);
    EXPECT_EQ(clock.sleeps[1], 120000u);
}

TEST_F(FirmwareUpgrade, OtherImageSendsItsHeaderFirstThenChunksFrom256)
{
    const Bytes image = Image(1000);
    std::vector<std::pair<uint64_t, uint64_t>> progress;
    upgrade.SetProgress([&](uint64_t done, uint64_t total) { progress.emplace_back(done, total); });
    EXPECT_EQ(RunUpgrade(WriteImage("x.bin", image)), "done");
    const std::vector<std::pair<uint64_t, uint64_t>> acknowledged = {{736, 1000}, {1000, 1000}};
    EXPECT_EQ(progress, acknowledged);
    const Bytes header = ExpectedData(0, image, 256), middle = ExpectedData(256, image, 480),
                last = ExpectedData(736, image, 264);
    EXPECT_EQ(header.size(), 269u);
    EXPECT_EQ(middle.size(), 493u);
    EXPECT_EQ(last.size(), 277u);
    EXPECT_EQ(board.Received(), kStart + header + middle + last + kStatusRequest);
}

TEST_F(FirmwareUpgrade, UpperCaseTimgHasNoHeader)
{
    const Bytes image = Image(300);
    EXPECT_EQ(RunUpgrade(WriteImage("y.TIMG", image)), "done");
    EXPECT_EQ(board.Received(), kStart + ExpectedData(0, image, 300) + kStatusRequest);
}

TEST_F(FirmwareUpgrade, DroppedAcknowledgementRepeatsTheSameChunkBeforeTheNext)
{
    const Bytes image = Image(960);
    board.dropDataAck = 1;  // the chunk at 480
    EXPECT_EQ(RunUpgrade(WriteImage("x.timg", image)), "done");
    const Bytes second = ExpectedData(480, image, 480);
    EXPECT_EQ(board.Received(),
              kStart + ExpectedData(0, image, 480) + second + second + ExpectedData(960, image, 0) + kStatusRequest);
}

TEST_F(FirmwareUpgrade, StatusSequencesEndThePolling)
{
    const struct {
        std::vector<int> statuses;
        const char* result;
        size_t requests;
    } cases[] = {
        {{0, 0, 7}, "failed", 3},
        {{6}, "done", 1},
        {{0, 3, 0, 6}, "done", 4},
    };
    const Bytes image = Image(960);
    const std::u16string path = WriteImage("x.timg", image);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result + std::to_string(c.requests));
        FakeBoard board{line};
        board.statuses = c.statuses;
        upgrade.SetImagePath(path);
        board.Start();
        EXPECT_EQ(upgrade.Upgrade(), c.result);
        board.Stop();
        const Bytes received = board.Received();
        ASSERT_GE(received.size(), kStatusRequest.size() * c.requests);
        EXPECT_EQ(received.substr(received.size() - kStatusRequest.size() * c.requests),
                  Repeat(kStatusRequest, c.requests));
        EXPECT_EQ(board.StatusRequests(), static_cast<int>(c.requests));
    }
}

TEST_F(FirmwareUpgrade, ImagesThatCannotBeSentLeaveTrackingAlone)
{
    const struct {
        const char* legend;
        std::u16string path;
    } cases[] = {
        {"missing image", folder.wide("missing.timg")},
        {"empty path", u""},
        {"empty image", WriteImage("empty.timg", "")},
        {"header image shorter than its header", WriteImage("short.bin", Image(255))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        EXPECT_EQ(RunUpgrade(c.path), "文件打开失败");
        EXPECT_EQ(board.Received(), "");
    }
    EXPECT_EQ(tracking.stops, 0);
}

TEST(FirmwareUpgradeRun, HandsTheResultToTheCallerAndReturnsIt)
{
    AppFolder folder;
    std::string reported;
    const std::string result = CFirmwareUpgrade::Run(
        folder.wide("missing.timg"), 3, 115200, [&](const std::string& text) { reported = text; });
    EXPECT_EQ(result, "文件打开失败");
    EXPECT_EQ(reported, result);
    EXPECT_FALSE(CFirmwareUpgrade::GetInstance().IsImageOpen());
}

TEST_F(FirmwareUpgrade, PortThatCannotBeOpenedAfterTrackingStopped)
{
    upgrade.SetLink(4, 115200);
    EXPECT_EQ(RunUpgrade(WriteImage("x.timg", Image(960))), "串口打开失败");
    EXPECT_EQ(tracking.stops, 1);
    EXPECT_EQ(board.Received(), "");
}

TEST_F(FirmwareUpgrade, SilentBoardEndsTheStartHandshakeAtItsLimit)
{
    CFirmwareUpgrade::Timing timing = GenerousTiming();
    timing.startLimitMs = 3 * kReplyTimeoutMs;  // three starts left unanswered
    upgrade.SetTiming(timing);
    board.ackStart = false;
    EXPECT_EQ(RunUpgrade(WriteImage("x.timg", Image(960))), "failed");
    EXPECT_EQ(board.Received(), Repeat(kStart, 3));
}

TEST_F(FirmwareUpgrade, ChunkNeverAcknowledgedGoesOutTwentyTimes)
{
    const Bytes image = Image(1000);
    board.neverAckDataAt = 256;
    EXPECT_EQ(RunUpgrade(WriteImage("x.bin", image)), "failed");
    EXPECT_EQ(board.Received(), kStart + ExpectedData(0, image, 256) + Repeat(ExpectedData(256, image, 480), 20));
}

TEST_F(FirmwareUpgrade, StatusPollingEndsAtItsLimit)
{
    CFirmwareUpgrade::Timing timing = GenerousTiming();
    // Pauses of 10 s of the clock between the polls: at most eleven polls
    // in the limit, and real time, which only adds, never lets it end
    // after the first.
    timing.pollPauseMs = 10000;
    timing.pollLimitMs = 100000;
    upgrade.SetTiming(timing);
    board.statuses = {0};
    EXPECT_EQ(RunUpgrade(WriteImage("x.timg", Image(960))), "failed");
    EXPECT_GE(board.StatusRequests(), 2);
    EXPECT_LE(board.StatusRequests(), 11);
}

TEST_F(FirmwareUpgrade, ImageThatShrinksDuringTheTransferFails)
{
    const Bytes image = Image(1000);
    const std::u16string path = WriteImage("x.bin", image);
    const std::string file = folder.file("x.bin");
    board.onData = [&](uint32_t offset) {
        if (offset == 256)
            std::filesystem::resize_file(file, 500);
    };
    EXPECT_EQ(RunUpgrade(path), "failed");
    // Nothing beyond what the file still held went out.
    EXPECT_EQ(board.Received(), kStart + ExpectedData(0, image, 256) + ExpectedData(256, image, 480));
}

}  // namespace
