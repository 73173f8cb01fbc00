// Hemisphere $BIN blocks as the boards send them.
//
// Blocks are framed by framing_test::Bin (test-side: "$BIN", id, length,
// data, the 16-bit sum of the data bytes little-endian, CR LF), checked in
// test_parser_hemisphere.cpp against hand-worked sums; the data of each
// block is laid out here from the public block descriptions.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/Em_Gnss.h"
#include "tests/engine/novatel_log_builder.h"
#include "tests/support/BoardFrames.h"

namespace family_test {

using namespace Tessary2011::VnParse;
using framing_test::Bin;
using framing_test::Bytes;
using framing_test::Cat;
using framing_test::Nmea;  // "$" body "*" XOR checksum CR LF
using framing_test::Text;
using novatel_test::Body;

// ---- $BIN data, offsets within the data (block offset - 8) -------------------

// Block 1, 52 data bytes.
struct BinPosition {
    uint8_t used = 9;
    uint16_t week = 2345;
    double tow = 302400.75;  // [s]
    double latDeg = 30.0;
    double lonDeg = 120.5;
    float height = 12.5f;  // [m]
};
inline Bytes PositionData(const BinPosition& p)
{
    return Body(52)
        .U8(0, 3)  // age of differential [s]
        .U8(1, p.used)
        .U16(2, p.week)
        .F64(4, p.tow)
        .F64(12, p.latDeg)
        .F64(20, p.lonDeg)
        .F32(28, p.height)
        .F32(32, 0.25f)  // velocity north [m/s]
        .U16(48, 4)      // navigation mode
        .bytes();
}

// Block 2, 16 data bytes.
inline Bytes DopsData(uint32_t tracked, uint32_t used, uint16_t hdop10, uint16_t vdop10)
{
    return Body(16).U32(0, tracked).U32(4, used).U16(8, 18).U16(10, hdop10).U16(12, vdop10).bytes();
}

// Block 99, 304 data bytes: twelve 24-byte channel records from data offset 12.
struct BinChannel {
    uint8_t prn;
    uint8_t status;    // bit 6: used in the solution
    int8_t elevation;  // [deg]
    uint8_t azimuth;   // [2 deg]
};
inline Bytes ChannelsData(const std::vector<BinChannel>& channels)
{
    Body body(304);
    body.U8(0, 4).U16(2, 2345).F64(4, 302400.0);
    for (size_t k = 0; k < channels.size() && k < 12; ++k) {
        const size_t at = 12 + 24 * k;
        body.U8(at, static_cast<uint8_t>(k))
            .U8(at + 1, channels[k].prn)
            .U8(at + 2, channels[k].status)
            .U8(at + 8, static_cast<uint8_t>(channels[k].elevation))
            .U8(at + 9, channels[k].azimuth)
            .U16(at + 12, 0x1234);  // SNR word (not read)
    }
    return body.bytes();
}
constexpr uint8_t kChannelUsed = 0x40;

}  // namespace family_test
