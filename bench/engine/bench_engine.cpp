// Throughput of Em_Gnss framing and parsing, in MB/s, on generated streams:
//   nmea     a 1 Hz NMEA epoch (GGA, GSA, 3 GSV, RMC, GST) repeated, Unicore board
//   novatel  NovAtel binary logs, RTCM 3 frames and NMEA, NovAtel board
//   ublox    UBX frames and NMEA, u-blox board
//   bin      $BIN blocks and NMEA, Hemisphere board
// The frames are built by the tests' frame builders. Each stream is received in 2048-byte blocks with a parse run after each,
// as the reader and parser threads do. Usage: bench_engine [megabytes]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/Em_Gnss.h"
#include "tests/engine/test_framing_frames.h"

using namespace Tessary2011::VnParse;
using namespace framing_test;

namespace {

void Add(Bytes& out, const Bytes& b) { out.insert(out.end(), b.begin(), b.end()); }

Bytes Epoch(int i)
{
    char gga[128];
    std::snprintf(gga, sizeof gga, "GPGGA,%02d%02d%02d.00,4807.03812,N,01131.00045,E,4,12,0.8,545.%d,M,46.9,M,1.0,0000",
                  i / 3600 % 24, i / 60 % 60, i % 60, i % 10);
    Bytes e;
    Add(e, Nmea(gga));
    Add(e, Nmea("GNGSA,A,3,01,02,12,14,15,17,22,24,,,,,1.6,0.8,1.3"));
    Add(e, Nmea("GPGSV,3,1,10,01,40,083,46,02,17,308,41,12,07,344,39,14,22,228,45"));
    Add(e, Nmea("GPGSV,3,2,10,15,40,083,46,17,17,308,41,22,07,344,39,24,22,228,45"));
    Add(e, Nmea("GPGSV,3,3,10,25,40,083,46,31,17,308,41"));
    Add(e, Nmea("GPRMC,123519.00,A,4807.03812,N,01131.00045,E,0.02,84.4,130526,,,D"));
    Add(e, Nmea("GPGST,123519.00,0.6,0.01,0.01,0.0,0.012,0.010,0.022"));
    return e;
}

struct Result {
    double seconds;
    unsigned long frames;
};

Result Run(MAINBD_OEM_TYPE board, const Bytes& stream)
{
    Em_Gnss gnss(GNSS_MANUFACTURER_OTHER, board);
    gnss.Set_GNSS_ParseNmea(true);
    unsigned long frames = 0;
    _CALLBACKS_RECEIVER cb{};
    cb.frameCallback = [](const BYTE*, DWORD, LONG, void* ctx) { ++*static_cast<unsigned long*>(ctx); };
    gnss.Reg_Callbacks(&cb, &frames);
    const auto start = std::chrono::steady_clock::now();
    for (size_t at = 0; at < stream.size(); at += 2048) {
        const size_t n = stream.size() - at < 2048 ? stream.size() - at : 2048;
        gnss.RcvData(stream.data() + at, static_cast<DWORD>(n));
        // A frame the family parser refuses ends a parse run; the parser
        // thread's next run (40 ms later) goes on after it. Run again at once
        // while frames keep coming, so the figure is not the timer's.
        unsigned long before;
        do {
            before = frames;
            gnss.ParseData();
        } while (frames != before);
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return {took.count(), frames};
}

void Report(const char* name, MAINBD_OEM_TYPE board, const Bytes& stream)
{
    const Result r = Run(board, stream);
    std::printf("%-8s %8.1f MB in %6.3f s: %8.1f MB/s, %lu frames\n", name, stream.size() / 1e6, r.seconds,
                stream.size() / 1e6 / r.seconds, r.frames);
}

}  // namespace

int main(int argc, char** argv)
{
    const size_t target = static_cast<size_t>(argc > 1 ? std::atof(argv[1]) : 32.0) * 1000000;

    Bytes nmea;
    for (int i = 0; nmea.size() < target; ++i) {
        Add(nmea, Epoch(i));
    }
    Bytes novatel;
    for (int i = 0; novatel.size() < target; ++i) {
        Add(novatel, Novatel(42, Filler(72)));
        Add(novatel, Novatel(43, Filler(44 * 20)));
        Add(novatel, Rtcm3(Rtcm3Payload(1077, 180)));
        Add(novatel, Epoch(i));
    }
    Bytes ublox;
    for (int i = 0; ublox.size() < target; ++i) {
        Add(ublox, Ubx(0x02, 0x10, Filler(8 + 24 * 20)));
        Add(ublox, Ubx(0x01, 0x07, Filler(92)));
        Add(ublox, Epoch(i));
    }
    Bytes bin;
    for (int i = 0; bin.size() < target; ++i) {
        Add(bin, Bin(1, Filler(52)));
        Add(bin, Bin(99, Filler(304)));
        Add(bin, Epoch(i));
    }

    Report("nmea", MAINBD_UNICORE, nmea);
    Report("novatel", MAINBD_NOVATEL, novatel);
    Report("ublox", MAINBD_COMMON, ublox);
    Report("bin", MAINBD_HEMISPHERE, bin);
    return 0;
}
