// u-blox UBX frames as the boards send them, with the test side's own 8-bit
// Fletcher checksum over class, id, length and payload, checked in
// test_cmd_ublox.cpp against a CFG-MSG frame worked out by hand from the
// public protocol description.
#pragma once

#include "tests/engine/bin_builder.h"

namespace family_test {

// B5 62, class, id, payload length (LE), payload, CK_A, CK_B. The frame is
// sized first and filled by index.
inline Bytes Ubx(uint8_t cls, uint8_t id, const Bytes& payload)
{
    const size_t n = payload.size();
    Bytes f(n + 8, 0);
    f[0] = 0xB5;
    f[1] = 0x62;
    f[2] = cls;
    f[3] = id;
    f[4] = static_cast<uint8_t>(n);
    f[5] = static_cast<uint8_t>(n >> 8);
    for (size_t i = 0; i < n; ++i)
        f[6 + i] = payload[i];
    uint8_t a = 0;
    uint8_t b = 0;
    for (size_t i = 2; i < n + 6; ++i) {
        a = static_cast<uint8_t>(a + f[i]);
        b = static_cast<uint8_t>(b + a);
    }
    f[n + 6] = a;
    f[n + 7] = b;
    return f;
}

constexpr uint8_t kUbxClassRxm = 0x02;
constexpr uint8_t kUbxRxmRaw = 0x10;   // raw measurements
constexpr uint8_t kUbxRxmSfrb = 0x11;  // subframe buffer
constexpr uint8_t kUbxRxmEph = 0x31;   // GPS ephemeris
constexpr uint8_t kUbxClassNav = 0x01;
constexpr uint8_t kUbxNavSol = 0x06;

// RXM-RAW: time of week [ms], week, satellite count, reserved, then 24 bytes
// per satellite (carrier phase, pseudorange, Doppler, SV, quality, C/N0, LLI).
inline Bytes RxmRawPayload(uint8_t satellites)
{
    Body body(8 + 24u * satellites);
    body.U32(0, 302400000).U16(4, 2345).U8(6, satellites);
    for (uint8_t k = 0; k < satellites; ++k) {
        const size_t at = 8 + 24u * k;
        body.F64(at, 1.0e6 + k)
            .F64(at + 8, 2.1e7 + k)
            .F32(at + 16, -1200.5f)
            .U8(at + 20, static_cast<uint8_t>(k + 1))
            .U8(at + 21, 7)
            .U8(at + 22, 44);
    }
    return body.bytes();
}

// RXM-EPH: SV id, HOW word, then subframes 1-3 (8 words each), 104 bytes.
inline Bytes RxmEphPayload(uint8_t sv)
{
    Body body(104);
    body.U32(0, sv).U32(4, 0x0012AB34);
    for (size_t w = 0; w < 24; ++w)
        body.U32(8 + 4 * w, static_cast<uint32_t>(0x00100000 + w));
    return body.bytes();
}

}  // namespace family_test
