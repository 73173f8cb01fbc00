// Correction throughput of the device layer: a receiver core on the simulated
// board (a pseudo-terminal, which takes bytes at any speed: the pace is the
// writer's own), a source handing it packets of a given size at a given rate
// for a few seconds, and what reaches the board.
//
// Per row: the port's rate (baud / 10 bytes a second), what the source
// offered, what the board received and over how long, that rate as a share
// of the port's, the largest backlog seen and the bytes dropped. A source
// below the port's rate should see nothing dropped and a delivered rate
// equal to its own; a flood should see the port's rate and a backlog at the
// bound (5 s of the port).
//
// The "VD" rows give the data to our own receivers through the device layer
// alone: VD frames of at most 55 data bytes (64 on the wire), each followed
// by at least 10 ms, so at most 5500 data bytes a second whatever the baud;
// their columns count the data bytes carried in the frames.
//
// Usage: bench_corrections [seconds]   (default 5 per row)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "service/EmGnss_Receiver.h"
#include "tests/support/SimulatedReceiver.h"
#include "tests/support/Wait.h"

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

struct Row {
    const char* legend;
    uint32_t baud;
    size_t packet;   // bytes handed over at a time
    double offered;  // bytes a second; 0: as fast as the source can
    bool frames;     // our own receiver's VD frames through the device layer
};

struct Result {
    size_t offered = 0;
    size_t delivered = 0;
    double rate = 0.0;  // bytes a second from the first piece on the board to the last
    size_t mostQueued = 0;
};

using tessary::sim::Arrival;

// The data bytes in the VD frames of what arrived, and when each frame's
// last byte came; other "$$" frames (the device's own requests) are passed over.
struct FrameData {
    size_t bytes = 0;
    std::vector<std::pair<Clock::time_point, size_t>> frames;
};

FrameData VdFrames(const std::vector<Arrival>& arrivals)
{
    FrameData d;
    std::vector<uint8_t> all;
    std::vector<Clock::time_point> when;
    for (const Arrival& a : arrivals) {
        all.insert(all.end(), a.bytes.begin(), a.bytes.end());
        when.insert(when.end(), a.bytes.size(), a.time);
    }
    for (size_t at = 0; at + 6 <= all.size();) {
        if (all[at] != '$' || all[at + 1] != '$') {
            ++at;
            continue;
        }
        const size_t n = all[at + 5];
        if (at + n + 9 > all.size())
            break;
        if (all[at + 2] == 'V' && all[at + 3] == 'D') {
            d.bytes += n;
            d.frames.emplace_back(when[at + n + 8], n);
        }
        at += n + 9;
    }
    return d;
}

Result Run(const Row& row, double seconds)
{
    using namespace Tessary2011;
    Result r;
    tessary::test::SimulatedReceiver receiver("tessary-bench");
    std::string error;
    if (!receiver.Open(&error) ||
        !receiver.LoadProfile(std::string(TESSARY_TEST_DATA) + "/core/Device.xml", u"NovatelRover")) {
        std::fprintf(stderr, "cannot set up the receiver: %s\n", error.c_str());
        std::exit(1);
    }
    CReceiverCore& core = *receiver.core;
    std::unique_ptr<VnDevice::EmGnss_Receiver> device;
    std::function<void(const BYTE*, DWORD)> send;
    std::function<size_t()> queued;
    receiver.sim.Start();
    if (row.frames) {
        device = std::make_unique<VnDevice::EmGnss_Receiver>(VnParse::GNSS_MANUFACTURER_TREMO, VnParse::MAINBD_NOVATEL);
        VnComm::PARAM_COM param{7, row.baud, 8, 0, 0, 1024, 1024};  // the port SimulatedReceiver maps
        if (!device->Port_Open(param)) {
            std::fprintf(stderr, "cannot open the port\n");
            std::exit(1);
        }
        send = [&](const BYTE* data, DWORD length) { device->Send_DiffDataToGnss(data, length); };
        queued = [&] { return device->Queued_DiffData(); };
    } else {
        core.Profile().baud = row.baud;
        if (!core.StartTracking() ||
            !tessary::test::WaitFor([&] { return receiver.Received().find("RTKSOURCE NONE\r\n") != std::string::npos; },
                                    15000ms)) {
            std::fprintf(stderr, "the board did not start\n");
            std::exit(1);
        }
        send = [&](const BYTE* data, DWORD length) { core.SendDiffData(data, length); };
        queued = [&] { return core.QueuedCorrectionBytes(); };
    }
    receiver.sim.ClearReceived();

    std::vector<BYTE> packet(row.packet);
    const Clock::time_point start = Clock::now();
    const Clock::time_point end =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    for (size_t n = 0;; ++n) {
        if (row.offered > 0) {
            const auto due = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                                         static_cast<double>(n * row.packet) / row.offered));
            if (due >= end)
                break;
            std::this_thread::sleep_until(due);
        } else if (Clock::now() >= end) {
            break;
        }
        for (size_t i = 0; i < packet.size(); ++i)
            packet[i] = static_cast<BYTE>(n + i);
        send(packet.data(), static_cast<DWORD>(packet.size()));
        r.offered += packet.size();
        r.mostQueued = std::max(r.mostQueued, queued());
        if (row.offered <= 0)
            std::this_thread::sleep_for(1ms);  // a fast network source, not a busy loop
    }
    tessary::test::WaitFor([&] { return queued() == 0; }, 60000ms);
    // The last record is written once it is taken; wait until nothing more comes.
    size_t seen = 0;
    tessary::test::WaitFor(
        [&] {
            const size_t now = receiver.sim.ReceivedCount();
            const bool still = now == seen;
            seen = now;
            return still;
        },
        10000ms,
        [] { std::this_thread::sleep_for(300ms); });
    const auto arrivals = receiver.sim.Arrivals();
    // The last piece arrived at the start of its time on the wire: it does not count.
    if (row.frames) {
        const FrameData d = VdFrames(arrivals);
        r.delivered = d.bytes;
        if (d.frames.size() > 1) {
            const double span = std::chrono::duration<double>(d.frames.back().first - d.frames.front().first).count();
            r.rate = static_cast<double>(d.bytes - d.frames.back().second) / span;
        }
        device->Port_Close();
    } else {
        for (const auto& a : arrivals)
            r.delivered += a.bytes.size();
        if (arrivals.size() > 1) {
            const double span = std::chrono::duration<double>(arrivals.back().time - arrivals.front().time).count();
            r.rate = static_cast<double>(r.delivered - arrivals.back().bytes.size()) / span;
        }
    }
    receiver.Stop();
    return r;
}

}  // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
    const Row rows[] = {
        {"UDP, 50-byte packets", 38400, 50, 3000, false},
        {"TCP, 100-byte blocks", 38400, 100, 2000, false},
        {"TCP flood, 2046-byte blocks", 38400, 2046, 0, false},
        {"UDP, 50-byte packets", 9600, 50, 900, false},
        {"TCP flood, 2046-byte blocks", 9600, 2046, 0, false},
        {"TCP, 100-byte blocks", 115200, 100, 10000, false},
        {"TCP flood, 2046-byte blocks", 115200, 2046, 0, false},
        {"VD, 100-byte blocks", 115200, 100, 4000, true},
        {"VD flood, 2046-byte blocks", 115200, 2046, 0, true},
        {"VD, 50-byte packets", 9600, 50, 700, true},
    };
    std::printf("%-30s %7s %9s %9s %9s %9s %7s %9s %9s\n",
                "source",
                "baud",
                "port B/s",
                "offered",
                "delivered",
                "B/s",
                "% port",
                "backlog",
                "dropped");
    for (const Row& row : rows) {
        const Result r = Run(row, seconds);
        const double port = row.baud / 10.0;
        const double rate = r.rate;
        std::printf("%-30s %7u %9.0f %9zu %9zu %9.0f %6.1f%% %9zu %9zu\n",
                    row.legend,
                    row.baud,
                    port,
                    r.offered,
                    r.delivered,
                    rate,
                    100.0 * rate / port,
                    r.mostQueued,
                    r.offered > r.delivered ? r.offered - r.delivered : 0);
        std::fflush(stdout);
    }
    return 0;
}
