// Throughput of Em_Gnss framing and parsing, in MB/s.
//
// Recordings (tests/data), each repeated up to the stream size:
//   nmea-gsv       demo_rover.nmea: 1 Hz, GGA, GSA and GSV of four systems, RMC, GST, ZDA
//   nmea-ggarmc    rover_10hz.nmea: GGA and RMC at 10 Hz, 8-decimal minutes
//   novatel        novatel_rover.bin: RANGECMPB, BESTPOSB, BESTVELB, RANGEB over 2048 bytes, ephemerides, NMEA
//   hemisphere     hemisphere_rover.bin: $BIN1/2/76/95/99 and NMEA
//   ublox          ublox_rover.bin: NAV-PVT, NAV-DOP, NAV-SAT, RXM-RAWX and NMEA
//   trimble-rtcm3  trimble_base.bin: RTCM 3 MSM7 (over 256 bytes), 1005, 1033, GSOF and NMEA, Trimble board
//   rtcm3          base_station.rtcm3: a base station's RTCM 3, NovAtel board
// Made-up streams (the tests' frame builders):
//   nmea     a 1 Hz NMEA epoch (GGA, GSA, 3 GSV, RMC, GST) with foreign talkers, Unicore board
//   novatel  NovAtel logs (one over 2048 bytes), RTCM 3 frames and NMEA, NovAtel board
//   ublox    UBX frames and NMEA, u-blox board
//   bin      $BIN blocks and NMEA, Hemisphere board
//   random   random bytes, NovAtel board
// Each stream is received in 2048-byte blocks with a parse run after each,
// as the reader and parser threads do.
//
// Usage: bench_engine [megabytes] [--write FOLDER]
//   --write  also writes each repeated recording to FOLDER/<name>.<board>,
//            for bench/engine/compare.sh to time other decoders on the same bytes.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/Em_Gnss.h"
#include "tests/support/BoardFrames.h"

using namespace Tessary2011::VnParse;
using namespace framing_test;

namespace {

void Add(Bytes& out, const Bytes& b) { out.insert(out.end(), b.begin(), b.end()); }

Bytes Epoch(int i)
{
    char gga[128];
    std::snprintf(gga,
                  sizeof gga,
                  "GPGGA,%02d%02d%02d.00,4807.03812,N,01131.00045,E,4,12,0.8,545.%d,M,46.9,M,1.0,0000",
                  i / 3600 % 24,
                  i / 60 % 60,
                  i % 60,
                  i % 10);
    Bytes e;
    Add(e, Nmea(gga));
    Add(e, Nmea("GNGSA,A,3,01,02,12,14,15,17,22,24,,,,,1.6,0.8,1.3"));
    Add(e, Nmea("GPGSV,3,1,10,01,40,083,46,02,17,308,41,12,07,344,39,14,22,228,45"));
    Add(e, Nmea("GPGSV,3,2,10,15,40,083,46,17,17,308,41,22,07,344,39,24,22,228,45"));
    Add(e, Nmea("GPGSV,3,3,10,25,40,083,46,31,17,308,41"));
    Add(e, Nmea("GPRMC,123519.00,A,4807.03812,N,01131.00045,E,0.02,84.4,130526,,,D"));
    Add(e, Nmea("GPGST,123519.00,0.6,0.01,0.01,0.0,0.012,0.010,0.022"));
    // Talkers and sentences no table lists, as multi-system receivers send them.
    Add(e, Nmea("GAGSV,1,1,04,03,52,115,44,11,36,290,41,25,19,060,38,33,41,180,43,7"));
    Add(e, Nmea("GPVTG,84.4,T,,M,0.02,N,0.04,K,D"));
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
        gnss.ParseData();  // a run drains what can be framed
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return {took.count(), frames};
}

Bytes ReadFile(const std::string& path)
{
    Bytes b;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        return b;
    }
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        b.insert(b.end(), buf, buf + n);
    }
    std::fclose(f);
    return b;
}

Bytes Repeat(const Bytes& once, size_t target)
{
    Bytes out;
    while (!once.empty() && out.size() < target) {
        Add(out, once);
    }
    return out;
}

void Report(const char* name, MAINBD_OEM_TYPE board, const Bytes& stream)
{
    const Result r = Run(board, stream);
    std::printf("%-14s %8.1f MB in %6.3f s: %8.1f MB/s, %lu frames\n",
                name,
                stream.size() / 1e6,
                r.seconds,
                stream.size() / 1e6 / r.seconds,
                r.frames);
}

struct Recording {
    const char* name;
    const char* file;
    MAINBD_OEM_TYPE board;
};

const Recording kRecordings[] = {
    {"nmea-gsv", "streams/demo_rover.nmea", MAINBD_UNICORE},
    {"nmea-ggarmc", "streams/rover_10hz.nmea", MAINBD_UNICORE},
    {"novatel", "streams/novatel_rover.bin", MAINBD_NOVATEL},
    {"hemisphere", "streams/hemisphere_rover.bin", MAINBD_HEMISPHERE},
    {"ublox", "streams/ublox_rover.bin", MAINBD_COMMON},
    {"trimble-rtcm3", "streams/trimble_base.bin", MAINBD_TRIMBLE},
    {"rtcm3", "ntrip/base_station.rtcm3", MAINBD_NOVATEL},
};

}  // namespace

int main(int argc, char** argv)
{
    double megabytes = 32.0;
    const char* writeTo = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--write") == 0 && i + 1 < argc) {
            writeTo = argv[++i];
        } else {
            megabytes = std::atof(argv[i]);
        }
    }
    const size_t target = static_cast<size_t>(megabytes * 1000000);

    std::printf("recordings\n");
    for (const Recording& r : kRecordings) {
        const Bytes stream = Repeat(ReadFile(std::string(TESSARY_TEST_DATA) + "/" + r.file), target);
        if (stream.empty()) {
            std::printf("%-14s missing: %s\n", r.name, r.file);
            continue;
        }
        Report(r.name, r.board, stream);
        if (writeTo != nullptr) {
            const std::string path = std::string(writeTo) + "/" + r.name + ".bin";
            if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
                std::fwrite(stream.data(), 1, stream.size(), f);
                std::fclose(f);
            }
        }
    }
    std::printf("made-up streams\n");

    Bytes nmea;
    for (int i = 0; nmea.size() < target; ++i) {
        Add(nmea, Epoch(i));
    }
    Bytes novatel;
    for (int i = 0; novatel.size() < target; ++i) {
        Add(novatel, Novatel(42, Filler(72)));
        Add(novatel, Novatel(43, Filler(44 * 20)));
        if (i % 10 == 0) {
            Add(novatel, Novatel(43, Filler(4 + 44 * 60)));  // a log longer than the work area
        }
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

    Bytes random(target);
    std::mt19937 rng(7);
    for (uint8_t& b : random) {
        b = static_cast<uint8_t>(rng());
    }

    Report("nmea", MAINBD_UNICORE, nmea);
    Report("novatel", MAINBD_NOVATEL, novatel);
    Report("ublox", MAINBD_COMMON, ublox);
    Report("bin", MAINBD_HEMISPHERE, bin);
    Report("random", MAINBD_NOVATEL, random);
    return 0;
}
