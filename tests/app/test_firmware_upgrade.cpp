// The board firmware upgrade against a fake board on a pseudo-terminal: the
// bytes that reach the board, the repeats of unacknowledged packets, the
// status polling, the limits, the closing of port and file, and what a stop
// of the worker running it (the program's exit) ends in each phase.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/upgrade/CFirmwareUpgrade.h"
#include "platform/pty.h"
#include "platform/termination_hold.h"
#include "platform/thread.h"
#include "tests/app/app_test_util.h"
#include "tests/app/firmware_board.h"
#include "tests/app/forward_test_support.h"
#include "tests/support/Wait.h"

namespace {

using namespace firmware_test;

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

// Real time plus what the upgrade asked to sleep or wait, which passes at
// once, plus the reply time-outs the board's silences moved the clock on. A
// wait for the stop ends at once on the worker's stop, as the program's
// does; with `real` every sleep and wait takes its time.
class FakeClock : public CFirmwareUpgrade::Clock {
public:
    uint64_t NowMs() override { return Clock::NowMs() + slept.load() + skipped.load(); }
    void Sleep(DWORD ms) override
    {
        sleeps.push_back(ms);
        if (onWait)
            onWait(ms);
        if (real)
            Clock::Sleep(ms);
        else
            slept += ms;
    }
    bool WaitForStop(DWORD ms) override
    {
        if (ms == 0)
            return Clock::WaitForStop(0);
        waits.push_back(ms);
        if (onWait)
            onWait(ms);
        if (real || Clock::WaitForStop(0))
            return Clock::WaitForStop(ms);
        slept += ms;
        return false;
    }
    bool real = false;
    std::atomic<uint64_t> slept{0};
    std::atomic<uint64_t> skipped{0};   // moved on from the board's thread
    std::vector<DWORD> sleeps;          // whole sleeps
    std::vector<DWORD> waits;           // waits that a stop ends
    std::function<void(DWORD)> onWait;  // a sleep or wait of ms begins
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
    using Steady = std::chrono::steady_clock;
    struct WorkerRun {
        std::string result;
        Steady::time_point asked;  // the stop (when one was asked for)
        Steady::time_point ended;
        long long StopToEndMs() const
        {
            return std::chrono::duration_cast<std::chrono::milliseconds>(ended - asked).count();
        }
    };
    // Runs `u` on a worker, as the command terminal does, with `b` on the
    // line. Once `stopSoon` is set (by the board, the clock), this thread
    // asks the worker to stop, as the progress box does on the program's
    // exit.
    WorkerRun RunOnWorker(CFirmwareUpgrade& u, FakeBoard& b)
    {
        WorkerRun run;
        stopSoon = stopAsked = false;
        b.Start();
        EXPECT_TRUE(worker.Start([&] {
            run.result = u.Upgrade();
            run.ended = Steady::now();
        }));
        // Beyond the longest run of an upgrade here: ten minutes of status
        // polls of a board that never answers "done".
        tessary::test::MustHappen(
            [&] {
                if (stopSoon && !stopAsked) {
                    run.asked = Steady::now();
                    worker.RequestStop();
                    stopAsked = true;
                }
                return !worker.IsRunning();
            },
            "the upgrade ends",
            std::chrono::minutes(15));
        worker.Stop();
        b.Stop();
        EXPECT_FALSE(u.IsLinkOpen());
        EXPECT_FALSE(u.IsImageOpen());
        return run;
    }
    // For the board's thread: has the stop asked for and waits until it is
    // (the board holds its answer back meanwhile).
    void StopNowFromBoard()
    {
        stopSoon = true;
        EXPECT_TRUE(tessary::test::WaitFor([&] { return stopAsked.load(); }));
    }

    AppFolder folder;
    tessary::PseudoTerminal line;
    FakeTracking tracking;
    FakeClock clock;
    CFirmwareUpgrade upgrade{tracking, clock};
    FakeBoard board{line};
    tessary::WorkerThread worker;
    std::atomic<bool> stopSoon{false};
    std::atomic<bool> stopAsked{false};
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
    ASSERT_GE(clock.waits.size(), 2u);
    EXPECT_EQ(clock.waits[0], 1000u);
    EXPECT_EQ(clock.waits[1], 120000u);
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

// Once the board accepted the start it gets the image whole: a stop during
// the header or the image lets every chunk go out, the last one included,
// and then ends the upgrade without the flash wait and without asking the
// board for its status.
TEST_F(FirmwareUpgrade, StopDuringTheTransferSendsTheWholeImageThenAsksNothing)
{
    const struct {
        const char* name;
        size_t size;
        int stopAt;  // the offset of the data packet that the stop comes with
    } cases[] = {
        {"header.bin", 5000, 0}, {"middle.bin", 5000, 256 + 480}, {"last.timg", 4800, 4800},  // the empty closing chunk
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeBoard board{line};
        std::vector<bool> held;
        board.onData = [&](uint32_t offset) {
            held.push_back(tessary::TerminationHold::Held());
            if (static_cast<int>(offset) == c.stopAt)
                StopNowFromBoard();
        };
        const Bytes image = Image(c.size);
        const bool timg = Bytes(c.name).find("timg") != Bytes::npos;
        upgrade.SetImagePath(WriteImage(c.name, image));
        clock.slept = 0;
        const std::string result = RunOnWorker(upgrade, board).result;

        EXPECT_TRUE(stopAsked.load());
        EXPECT_EQ(result, "unconfirmed");
        // Byte for byte against the file, and nothing after the last chunk.
        EXPECT_TRUE(SameBytes(board.Received(), kStart + ExpectedTransfer(image, timg)));
        EXPECT_EQ(board.StatusRequests(), 0);
        EXPECT_EQ(clock.slept.load(), 1000u) << "only the port's settling passed; no flash wait";
        EXPECT_EQ(held, std::vector<bool>(held.size(), true)) << "termination signals held at every chunk";
        EXPECT_FALSE(tessary::TerminationHold::Held()) << "and released after the transfer";
    }
}

// Only the transfer holds the termination signals: not the start, not the
// status requests.
TEST_F(FirmwareUpgrade, TerminationSignalsAreHeldForTheTransferOnly)
{
    std::vector<bool> atData, atStatus;
    bool atStart = true;
    board.ackStart = false;  // the first start goes unanswered
    board.onSilence = [&] {
        atStart = tessary::TerminationHold::Held();
        board.ackStart = true;
        clock.skipped += kReplyTimeoutMs;
    };
    board.onData = [&](uint32_t) { atData.push_back(tessary::TerminationHold::Held()); };
    board.onStatus = [&] { atStatus.push_back(tessary::TerminationHold::Held()); };
    board.statuses = {0, 6};
    EXPECT_EQ(RunUpgrade(WriteImage("x.bin", Image(1000))), "done");
    EXPECT_FALSE(atStart);
    EXPECT_EQ(atData, std::vector<bool>(3, true));
    EXPECT_EQ(atStatus, std::vector<bool>(2, false));
    EXPECT_FALSE(tessary::TerminationHold::Held());
}

// Outside the transfer a stop ends the upgrade at once, whatever the wait
// (the real ones here: a board that never answers the start, which is
// repeated for a minute; the two minutes of the flash; a board that never
// reports "done", polled for ten minutes). The board then writes its flash
// by itself, so an upgrade stopped after the image is not "done" either.
TEST_F(FirmwareUpgrade, StopOutsideTheTransferEndsTheUpgradeAtOnce)
{
    enum class At { Start, FlashWait, Polls };
    const struct {
        const char* legend;
        At at;
        const char* result;
    } cases[] = {
        {"before the start is acknowledged", At::Start, "stopped"},
        {"in the flash wait", At::FlashWait, "unconfirmed"},
        {"among the status polls", At::Polls, "unconfirmed"},
    };
    const Bytes image = Image(1000);
    const std::u16string path = WriteImage("x.bin", image);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        FakeBoard board{line};
        FakeClock clock;
        clock.real = true;
        CFirmwareUpgrade upgrade{tracking, clock};
        upgrade.SetLink(3, 115200);
        CFirmwareUpgrade::Timing timing = GenerousTiming();  // else the program's
        switch (c.at) {
        case At::Start:
            board.ackStart = false;
            board.onSilence = [&] { stopSoon = true; };
            break;
        case At::FlashWait: clock.onWait = [&](DWORD ms) { stopSoon = stopSoon || ms == timing.flashWaitMs; }; break;
        case At::Polls:
            timing.flashWaitMs = 0;
            board.statuses = {0};
            board.onStatus = [&] { stopSoon = stopSoon || board.StatusRequests() >= 3; };
            break;
        }
        upgrade.SetTiming(timing);
        upgrade.SetImagePath(path);
        const WorkerRun run = RunOnWorker(upgrade, board);

        EXPECT_TRUE(stopAsked.load());
        if (!stopAsked)
            continue;
        std::printf("stop %s: ended %lld ms after it\n", c.legend, run.StopToEndMs());
        EXPECT_LT(run.StopToEndMs(), 20000);
        EXPECT_EQ(run.result, c.result);
        const std::vector<Bytes> packets = Packets(board.Received());
        ASSERT_FALSE(packets.empty());
        if (c.at == At::Start) {
            EXPECT_EQ(packets, std::vector<Bytes>(packets.size(), kStart)) << "nothing but the start";
        } else {
            const Bytes sent = kStart + ExpectedTransfer(image, false);
            EXPECT_TRUE(SameBytes(board.Received().substr(0, sent.size()), sent));
        }
        if (c.at == At::FlashWait) {
            EXPECT_EQ(board.StatusRequests(), 0);
        }
        EXPECT_FALSE(upgrade.IsLinkOpen());
    }
}

// Without a stop a send that fails in the transfer (the line gone) waits
// out its reply time-out whole: a failed send cut short would use the
// twenty sends of a chunk up at once.
TEST_F(FirmwareUpgrade, FailedSendsInTheTransferWaitTheirTimeOutWithoutAStop)
{
    clock.real = true;
    CFirmwareUpgrade::Timing timing;
    timing.replyTimeoutMs = 200;
    timing.settleMs = 0;
    upgrade.SetTiming(timing);
    board.onSilence = {};
    Steady::time_point hungUp;
    board.onData = [&](uint32_t) { hungUp = Steady::now(); };
    board.hangUpAt = 256 + 480;
    const Bytes image = Image(1500);
    upgrade.SetImagePath(WriteImage("x.bin", image));
    const WorkerRun run = RunOnWorker(upgrade, board);
    EXPECT_FALSE(stopAsked.load());
    EXPECT_EQ(run.result, "failed");
    EXPECT_TRUE(SameBytes(board.Received(),
                          kStart + ExpectedData(0, image, 256) + ExpectedData(256, image, 480) +
                              ExpectedData(736, image, 480)));
    // The first send reached the board; the nineteen after it failed, each
    // waiting its 200 ms.
    const auto afterHangUp = std::chrono::duration_cast<std::chrono::milliseconds>(run.ended - hungUp);
    EXPECT_GE(afterHangUp.count(), 19 * 200 - 19);
}

// A board whose port is lost (the line end closed, as when the simulator
// ends or the cable is pulled) cannot take the rest of the image: once a
// stop is asked for, the transfer ends at once with "failed", whether the
// stop came first (the lost line is seen in the wait for the
// acknowledgement) or the line went first (the stop ends the time-out of a
// failed send). Without the stop's end the twenty sends of the chunk would
// take 19 reply time-outs more (19 s here).
TEST_F(FirmwareUpgrade, LostPortUnderAStopEndsTheTransferAtOnce)
{
    const struct {
        const char* legend;
        bool stopFirst;
    } cases[] = {
        {"stop, then the line closes", true},
        {"the line closes, then a stop during a failed send", false},
    };
    constexpr uint32_t kGoneAt = 256 + 480;
    const Bytes image = Image(1500);
    const std::u16string path = WriteImage("x.bin", image);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        ASSERT_TRUE(line.Open());
        ASSERT_TRUE(forward_test::MapPort(u"COM3", line.PortPath()));
        FakeBoard board{line};
        FakeClock clock;
        clock.real = true;
        CFirmwareUpgrade upgrade{tracking, clock};
        upgrade.SetLink(3, 115200);
        CFirmwareUpgrade::Timing timing;
        timing.replyTimeoutMs = 1000;
        timing.settleMs = 0;
        upgrade.SetTiming(timing);
        upgrade.SetImagePath(path);
        board.hangUpAt = kGoneAt;
        if (c.stopFirst) {
            board.onData = [&](uint32_t offset) {
                if (offset == 256)
                    StopNowFromBoard();
            };
        } else {
            // A wait inside the transfer is the time-out of a send that failed.
            clock.onWait = [&](DWORD) {
                if (tessary::TerminationHold::Held() && !stopSoon)
                    StopNowFromBoard();
            };
        }
        const WorkerRun run = RunOnWorker(upgrade, board);

        ASSERT_TRUE(stopAsked.load());
        std::printf("%s: ended %lld ms after the stop\n", c.legend, run.StopToEndMs());
        EXPECT_EQ(run.result, "failed");
        EXPECT_LT(run.StopToEndMs(), 5000) << "where twenty sends took 19 s";
        // Nothing after the chunk the board took last; no status request.
        EXPECT_TRUE(SameBytes(board.Received(),
                              kStart + ExpectedData(0, image, 256) + ExpectedData(256, image, 480) +
                                  ExpectedData(kGoneAt, image, 480)));
        EXPECT_FALSE(tessary::TerminationHold::Held());
    }
}

// Under a stop a board that answers keeps its retries, so the image still
// arrives whole: a chunk that misses one or two acknowledgements in a row
// is sent again. Three sends in a row without an acknowledgement (about
// 6 s at the program's time-out) take the board as gone: the transfer ends
// with "failed" and nothing more goes out. A board silent since before the
// stop (five sends) ends at the stop, without another send.
TEST_F(FirmwareUpgrade, UnacknowledgedSendsUnderAStop)
{
    constexpr uint32_t kMissAt = 256 + 480;  // the third data packet
    const struct {
        const char* legend;
        int dropped;       // acknowledgements left out in a row from kMissAt on (-1: none any more)
        int stopAtSilent;  // the stop comes with this silence (0: with the chunk at 256)
        const char* result;
        size_t sendsAtMiss;  // sends of the chunk at kMissAt
    } cases[] = {
        {"one acknowledgement missed", 1, 0, "unconfirmed", 2},
        {"two in a row", 2, 0, "unconfirmed", 3},
        {"three in a row", 3, 0, "failed", 3},
        {"silent from then on", -1, 0, "failed", 3},
        {"silent for five sends before the stop", -1, 5, "failed", 5},
    };
    const Bytes image = Image(2000);
    const std::u16string path = WriteImage("x.bin", image);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        FakeBoard board{line};
        if (c.dropped > 0) {
            board.dropDataAck = 2;
            board.dropCount = c.dropped;
        } else {
            board.neverAckDataAt = kMissAt;
        }
        int silences = 0;
        board.onSilence = [&] {
            if (++silences == c.stopAtSilent)
                StopNowFromBoard();
            clock.skipped += kReplyTimeoutMs;
        };
        board.onData = [&](uint32_t offset) {
            if (offset == 256 && c.stopAtSilent == 0)
                StopNowFromBoard();
        };
        upgrade.SetImagePath(path);
        const WorkerRun run = RunOnWorker(upgrade, board);

        ASSERT_TRUE(stopAsked.load());
        EXPECT_EQ(run.result, c.result);
        const Bytes before = kStart + ExpectedData(0, image, 256) + ExpectedData(256, image, 480);
        const Bytes missed = ExpectedData(kMissAt, image, 480);
        if (std::string(c.result) == "unconfirmed") {
            // Byte for byte against the file, with the repeats in place.
            Bytes expected = kStart + ExpectedTransfer(image, false);
            expected.insert(before.size(), Repeat(missed, c.sendsAtMiss - 1));
            EXPECT_TRUE(SameBytes(board.Received(), expected));
        } else {
            EXPECT_TRUE(SameBytes(board.Received(), before + Repeat(missed, c.sendsAtMiss)));
        }
        EXPECT_EQ(board.StatusRequests(), 0);
        EXPECT_FALSE(upgrade.IsLinkOpen());
    }
}

// A stop asked for before the upgrade began ends it before tracking stops
// and before anything reaches the board.
TEST_F(FirmwareUpgrade, StopBeforeTheBeginningLeavesTrackingAndBoardAlone)
{
    upgrade.SetImagePath(WriteImage("x.timg", Image(960)));
    board.Start();
    std::string result;
    ASSERT_TRUE(worker.Start([&] {
        tessary::WorkerThread::Current()->RequestStop();
        result = upgrade.Upgrade();
    }));
    worker.Stop();
    board.Stop();
    EXPECT_EQ(result, "stopped");
    EXPECT_EQ(tracking.stops, 0);
    EXPECT_EQ(board.Received(), "");
}

}  // namespace
