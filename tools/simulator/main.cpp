// rxsim: a simulated receiver on a pseudo-terminal.
//
//   rxsim [--file PATH] [--rate R] [--loop] [--reply MATCH=REPLY]... [--firmware-board]
//         [--link NAME]
//
//   --file PATH         recording to play (default: the bundled 1 Hz rover stream)
//   --rate R            "1hz" epochs per second (an epoch starts at each GGA
//                       sentence), "960" bytes per second, "0" as fast as possible;
//                       default 1hz
//   --loop              start again at the end of the recording
//   --reply MATCH=REPLY when the received bytes contain MATCH, send REPLY; each side
//                       is text with \r \n \t \\ \xHH escapes, or hex as 0x2447...
//   --firmware-board    answer the firmware upgrade's packets as the binary-packet
//                       board does (start accepted, each chunk acknowledged, status
//                       done), each answer once the packet's bytes would have
//                       crossed the line at the port's speed
//   --link NAME         also make NAME a symbolic link to the terminal
//
// The first line of standard output is the terminal path to open as the
// receiver's serial port. Every block received then follows on a line of
// its own: seconds since the start and the bytes in hex, e.g.
//   0.734 4C4F472056455253494F4E0D0A
// The program runs until SIGTERM, or SIGINT unless that was ignored when it
// started: a script starts its background jobs with SIGINT ignored, and a
// Ctrl+C meant for the program on the simulated receiver then leaves the
// receiver running under it until the script ends it.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include "platform/process.h"
#include "tools/simulator/FirmwareBoard.h"
#include "tools/simulator/ReceiverSimulator.h"

#ifndef TESSARY_DEFAULT_STREAM
#define TESSARY_DEFAULT_STREAM ""
#endif

namespace {

std::atomic<bool> g_quit{false};

extern "C" void OnSignal(int) { g_quit = true; }

int Usage(const char* why)
{
    std::fprintf(stderr,
                 "rxsim: %s\n"
                 "usage: rxsim [--file PATH] [--rate 1hz|BYTES_PER_S|0] [--loop] "
                 "[--reply MATCH=REPLY]... [--firmware-board] [--link NAME]\n",
                 why);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    using namespace tessary::sim;
    std::string file = TESSARY_DEFAULT_STREAM;
    std::string link;
    Pacing pacing{Pacing::Kind::EpochsPerSecond, 1.0};
    bool loop = false;
    ReceiverSimulator sim;

    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc)
                return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        if (arg == "--file") {
            if (!value(file))
                return Usage("--file needs a path");
        } else if (arg == "--rate") {
            if (!value(v) || !ParsePacing(v, pacing))
                return Usage("bad --rate");
        } else if (arg == "--loop") {
            loop = true;
        } else if (arg == "--reply") {
            if (!value(v))
                return Usage("--reply needs MATCH=REPLY");
            size_t eq = v.find('=');
            Bytes match, reply;
            if (eq == std::string::npos || !ParseBytesSpec(v.substr(0, eq), match) || match.empty() ||
                !ParseBytesSpec(v.substr(eq + 1), reply)) {
                return Usage("bad --reply (MATCH=REPLY)");
            }
            sim.AddReply(match, reply);
        } else if (arg == "--firmware-board") {
            auto board = std::make_shared<FirmwareBoard>();
            sim.SetResponder([board](const Bytes& read) { return board->Take(read.data(), read.size()); });
        } else if (arg == "--link") {
            if (!value(link))
                return Usage("--link needs a name");
        } else if (arg == "--help" || arg == "-h") {
            Usage("simulated receiver on a pseudo-terminal");
            return 0;
        } else {
            return Usage(("unknown option " + arg).c_str());
        }
    }

    std::string error;
    if (!file.empty() && !sim.LoadStream(file, pacing, loop, &error)) {
        std::fprintf(stderr, "rxsim: %s\n", error.c_str());
        return 1;
    }
    if (!sim.Open(&error)) {
        std::fprintf(stderr, "rxsim: %s\n", error.c_str());
        return 1;
    }
    if (!link.empty()) {
        std::error_code ec;
        if (std::filesystem::is_symlink(std::filesystem::symlink_status(link, ec))) {
            std::filesystem::remove(link, ec);  // a stale link of an earlier run
        }
        std::filesystem::create_symlink(sim.DevicePath(), link, ec);
        if (ec) {
            std::fprintf(stderr, "rxsim: cannot link %s: %s\n", link.c_str(), ec.message().c_str());
            return 1;
        }
    }
    if (!tessary::SignalIgnored(SIGINT))
        std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::printf("%s\n", sim.DevicePath().c_str());
    std::fflush(stdout);

    const auto start = Clock::now();
    sim.Start();
    size_t shown = 0;
    while (!g_quit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        auto arrivals = sim.Arrivals();
        for (; shown < arrivals.size(); ++shown) {
            const Arrival& a = arrivals[shown];
            std::printf("%.3f ", std::chrono::duration<double>(a.time - start).count());
            for (uint8_t b : a.bytes)
                std::printf("%02X", b);
            std::printf("\n");
        }
        std::fflush(stdout);
    }
    sim.Stop();
    if (!link.empty()) {
        std::error_code ec;
        if (std::filesystem::is_symlink(std::filesystem::symlink_status(link, ec)))
            std::filesystem::remove(link, ec);
    }
    std::fprintf(stderr,
                 "rxsim: stopped after %llu stream bytes, %zu bytes received\n",
                 static_cast<unsigned long long>(sim.StreamBytesSent()),
                 sim.ReceivedCount());
    return 0;
}
