// NovAtel binary logs as the boards send them, built on the test side with a
// CRC-32 of the tests' own (bitwise, checked in test_parser_novatel.cpp
// against the published CRC-32 check value and against a log printed in the
// receiver documentation), never with the engine's routines.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/BoardFrames.h"

namespace novatel_test {

using Bytes = std::vector<uint8_t>;

// Bitwise CRC-32 over the reflected polynomial 0xEDB88320. NovAtel logs use
// initial value 0 and no final XOR; the common CRC-32 uses 0xFFFFFFFF for both.
inline uint32_t BitwiseCrc32(const uint8_t* d, size_t n, uint32_t init = 0, uint32_t xorOut = 0)
{
    uint32_t crc = init;
    for (size_t i = 0; i < n; ++i) {
        crc ^= d[i];
        for (int k = 0; k < 8; ++k) {
            crc = (crc & 1u) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
        }
    }
    return crc ^ xorOut;
}

// A body written field by field at byte offsets (little-endian).
class Body {
public:
    explicit Body(size_t size = 0) : m_b(size, 0) {}
    Body& U8(size_t at, uint8_t v)
    {
        Grow(at + 1);
        m_b[at] = v;
        return *this;
    }
    Body& U16(size_t at, uint16_t v) { return Le(at, v, 2); }
    Body& U32(size_t at, uint32_t v) { return Le(at, v, 4); }
    Body& F32(size_t at, float v)
    {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return Le(at, bits, 4);
    }
    Body& F64(size_t at, double v)
    {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        return Le(at, bits, 8);
    }
    Body& Raw(size_t at, const Bytes& bytes)
    {
        Grow(at + bytes.size());
        std::copy(bytes.begin(), bytes.end(), m_b.begin() + static_cast<long>(at));
        return *this;
    }
    const Bytes& bytes() const { return m_b; }

private:
    void Grow(size_t n)
    {
        if (m_b.size() < n) {
            m_b.resize(n, 0);
        }
    }
    Body& Le(size_t at, uint64_t v, int n)
    {
        Grow(at + static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            m_b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
        }
        return *this;
    }
    Bytes m_b;
};

struct Header {
    uint16_t week = 2091;
    uint32_t ms = 100000000;  // [ms] of the week
    uint8_t msgType = 0;      // bit 7: response
};

// 28-byte header, body, CRC-32 (least significant byte first).
inline Bytes Log(uint16_t id, const Bytes& body, const Header& h = Header())
{
    const size_t n = body.size();
    Bytes f(28 + n + 4, 0);
    f[0] = 0xAA;
    f[1] = 0x44;
    f[2] = 0x12;
    f[3] = 28;
    f[4] = static_cast<uint8_t>(id);
    f[5] = static_cast<uint8_t>(id >> 8);
    f[6] = h.msgType;
    f[7] = 0x20;  // COM1
    f[8] = static_cast<uint8_t>(n);
    f[9] = static_cast<uint8_t>(n >> 8);
    f[13] = 180;  // fine steering
    f[14] = static_cast<uint8_t>(h.week);
    f[15] = static_cast<uint8_t>(h.week >> 8);
    for (int i = 0; i < 4; ++i) {
        f[16 + static_cast<size_t>(i)] = static_cast<uint8_t>(h.ms >> (8 * i));
    }
    for (size_t i = 0; i < n; ++i) {
        f[28 + i] = body[i];
    }
    const uint32_t crc = BitwiseCrc32(f.data(), 28 + n);
    for (size_t i = 0; i < 4; ++i) {
        f[28 + n + i] = static_cast<uint8_t>(crc >> (8 * i));
    }
    return f;
}

// ---- bodies ---------------------------------------------------------------------

struct BestPos {
    uint32_t solStatus = 0;
    uint32_t posType = 16;
    double lat = 51.11636418888;  // [deg]
    double lon = -114.03832502118;
    double hgt = 1064.952;  // [m] above mean sea level
    float undulation = -16.2712f;
    float sigmaLat = 0.03f;
    float sigmaLon = 0.04f;
    float sigmaHgt = 0.05f;
    float diffAge = 0.0f;
    uint8_t tracked = 12;
    uint8_t used = 10;
    uint8_t signalMask = 0;
};

inline Bytes BestPosBody(const BestPos& p)
{
    Body b(72);
    b.U32(0, p.solStatus).U32(4, p.posType).F64(8, p.lat).F64(16, p.lon).F64(24, p.hgt).F32(32, p.undulation);
    b.U32(36, 61).F32(40, p.sigmaLat).F32(44, p.sigmaLon).F32(48, p.sigmaHgt).Raw(52, {'0', 0, 0, 0});
    b.F32(56, p.diffAge).F32(60, 0.0f).U8(64, p.tracked).U8(65, p.used).U8(71, p.signalMask);
    return b.bytes();
}

inline Bytes DopBody(float gdop, float pdop, float hdop, float htdop, float tdop, float mask)
{
    Body b(28);
    b.F32(0, gdop).F32(4, pdop).F32(8, hdop).F32(12, htdop).F32(16, tdop).F32(20, mask).U32(24, 0);
    return b.bytes();
}

inline Bytes RefStationBody(double x, double y, double z)
{
    Body b(44);
    b.U32(0, 0).F64(4, x).F64(12, y).F64(20, z).U32(28, 0).U32(32, 0).Raw(36, {'B', 'A', 'S', 'E', 0});
    return b.bytes();
}

inline Bytes PassComBody(uint32_t declared, const std::string& chars)
{
    Body b(4);
    b.U32(0, declared).Raw(4, Bytes(chars.begin(), chars.end()));
    return b.bytes();
}

struct Ephem {
    uint32_t prn = 5;
    uint32_t health = 0;
    uint32_t iode = 44;
    uint32_t week = 2091;
    double toe = 86400.0;  // [s]
    double A = 26560000.0;
    double deln = 4.5e-9;
    double M0 = 1.1;
    double e = 0.01;
    double omg = 0.7;
    double cuc = 1e-6, cus = 2e-6, crc = 200.0, crs = -20.0, cic = 3e-8, cis = -4e-8;
    double i0 = 0.96, idot = 1e-10, OMG0 = -2.0, OMGd = -8e-9;
    uint32_t iodc = 300;
    double toc = 86400.0;
    double tgd = -1.1e-8;
    double af0 = 1e-4, af1 = 1e-12, af2 = 0.0;
};

// The 224-byte decoded ephemeris (GPSEPHEM and message 1047).
inline Bytes EphemBody(const Ephem& e)
{
    Body b(224);
    b.U32(0, e.prn).F64(4, e.toe).U32(12, e.health).U32(16, e.iode).U32(20, e.iode).U32(24, e.week);
    b.U32(28, e.week).F64(32, e.toe).F64(40, e.A).F64(48, e.deln).F64(56, e.M0).F64(64, e.e).F64(72, e.omg);
    b.F64(80, e.cuc).F64(88, e.cus).F64(96, e.crc).F64(104, e.crs).F64(112, e.cic).F64(120, e.cis);
    b.F64(128, e.i0).F64(136, e.idot).F64(144, e.OMG0).F64(152, e.OMGd).U32(160, e.iodc).F64(164, e.toc);
    b.F64(172, e.tgd).F64(180, e.af0).F64(188, e.af1).F64(196, e.af2).U32(204, 0).F64(208, 0.0).F64(216, 2.0);
    return b.bytes();
}

// ---- GPS subframes (30 bytes, parity removed, bit 0 = MSB of byte 0) ------------

inline void PutBitsMsb(uint8_t* buff, int pos, int len, uint32_t value)
{
    for (int i = 0; i < len; ++i) {
        const int p = pos + i;
        const uint8_t mask = static_cast<uint8_t>(0x80u >> (p % 8));
        if ((value >> (len - 1 - i)) & 1u) {
            buff[p / 8] |= mask;
        } else {
            buff[p / 8] &= static_cast<uint8_t>(~mask);
        }
    }
}

struct Subframes {
    uint32_t iodc = 0x12D;  // low eight bits = IODE
    uint32_t iode = 0x2D;
    uint32_t iode3 = 0x2D;                                      // IODE repeated in subframe 3
    uint32_t sqrtA = static_cast<uint32_t>(5153.5 * 524288.0);  // [2^-19 m^1/2]
    uint32_t toe16 = 5400;                                      // toe / 16
    int id1 = 1, id2 = 2, id3 = 3;
};

// RAWEPHEM body: PRN, reference week, reference seconds, subframes 1-3.
inline Bytes RawEphemBody(uint32_t prn, const Subframes& s)
{
    uint8_t sf[3][30] = {};
    const int ids[3] = {s.id1, s.id2, s.id3};
    for (int k = 0; k < 3; ++k) {
        PutBitsMsb(sf[k], 0, 8, 0x8B);
        PutBitsMsb(sf[k], 24, 17, 14400);  // time of week / 6
        PutBitsMsb(sf[k], 43, 3, static_cast<uint32_t>(ids[k]));
    }
    PutBitsMsb(sf[0], 48, 10, 43);  // week modulo 1024
    PutBitsMsb(sf[0], 70, 2, s.iodc >> 8);
    PutBitsMsb(sf[0], 168, 8, s.iodc & 0xFF);
    PutBitsMsb(sf[0], 176, 16, 5400);  // toc / 16
    PutBitsMsb(sf[1], 48, 8, s.iode);
    PutBitsMsb(sf[1], 184, 32, s.sqrtA);
    PutBitsMsb(sf[1], 216, 16, s.toe16);
    PutBitsMsb(sf[2], 216, 8, s.iode3);
    Body b(102);
    b.U32(0, prn).U32(4, 2091).U32(8, 86400);
    for (int k = 0; k < 3; ++k) {
        b.Raw(12 + 30 * static_cast<size_t>(k), Bytes(sf[k], sf[k] + 30));
    }
    return b.bytes();
}

// ---- range logs ---------------------------------------------------------------

struct RangeRecord {
    uint16_t prn;
    double psr;     // [m]
    double adr;     // [cycles]
    float doppler;  // [Hz]
    float cno;      // [dB-Hz]
    float lockTime = 100.0f;
    uint32_t status = 0;
};

inline Bytes RangeBody(const std::vector<RangeRecord>& records, uint32_t declared)
{
    Body b(4);
    b.U32(0, declared);
    for (size_t i = 0; i < records.size(); ++i) {
        const RangeRecord& r = records[i];
        const size_t at = 4 + 44 * i;
        b.U16(at, r.prn).U16(at + 2, 0).F64(at + 4, r.psr).F32(at + 12, 0.1f).F64(at + 16, r.adr);
        b.F32(at + 24, 0.01f).F32(at + 28, r.doppler).F32(at + 32, r.cno).F32(at + 36, r.lockTime);
        b.U32(at + 40, r.status);
    }
    return b.bytes();
}

inline Bytes RangeBody(const std::vector<RangeRecord>& records)
{
    return RangeBody(records, static_cast<uint32_t>(records.size()));
}

// Compressed range record fields, raw integers as packed.
struct CmpRecord {
    uint32_t system = 0;  // 0 GPS, 1 GLONASS, 2 SBAS, 4 BeiDou
    uint32_t signal = 0;  // signal type
    bool phaseLock = true;
    bool parityKnown = true;
    bool codeLock = true;
    bool halfCycle = false;
    int32_t doppler256 = 0;  // [1/256 Hz], 28 bits
    uint64_t psr128 = 0;     // [1/128 m], 36 bits
    int32_t adr256 = 0;      // [1/256 cycle], 32 bits
    uint32_t prn = 1;        // 8 bits
    uint32_t lock32 = 3200;  // [1/32 s], 21 bits
    uint32_t cno = 25;       // C/No - 20 [dB-Hz], 5 bits
};

// Little-endian bit packing: bit 0 is the least significant bit of byte 0.
inline void PutBitsLsb(uint8_t* rec, int pos, int len, uint64_t value)
{
    for (int i = 0; i < len; ++i) {
        const int p = pos + i;
        const uint8_t mask = static_cast<uint8_t>(1u << (p % 8));
        if ((value >> i) & 1u) {
            rec[p / 8] |= mask;
        } else {
            rec[p / 8] &= static_cast<uint8_t>(~mask);
        }
    }
}

inline Bytes CmpRecordBytes(const CmpRecord& r)
{
    uint8_t rec[24] = {};
    uint32_t status = (r.system << 16) | (r.signal << 21);
    status |= r.phaseLock ? (1u << 10) : 0;
    status |= r.parityKnown ? (1u << 11) : 0;
    status |= r.codeLock ? (1u << 12) : 0;
    status |= r.halfCycle ? (1u << 28) : 0;
    PutBitsLsb(rec, 0, 32, status);
    PutBitsLsb(rec, 32, 28, static_cast<uint32_t>(r.doppler256) & 0xFFFFFFFu);
    PutBitsLsb(rec, 60, 36, r.psr128);
    PutBitsLsb(rec, 96, 32, static_cast<uint32_t>(r.adr256));
    PutBitsLsb(rec, 136, 8, r.prn);
    PutBitsLsb(rec, 144, 21, r.lock32);
    PutBitsLsb(rec, 165, 5, r.cno);
    return Bytes(rec, rec + 24);
}

inline Bytes RangeCmpBody(const std::vector<CmpRecord>& records, uint32_t declared)
{
    Body b(4);
    b.U32(0, declared);
    for (size_t i = 0; i < records.size(); ++i) {
        b.Raw(4 + 24 * i, CmpRecordBytes(records[i]));
    }
    return b.bytes();
}

inline Bytes RangeCmpBody(const std::vector<CmpRecord>& records)
{
    return RangeCmpBody(records, static_cast<uint32_t>(records.size()));
}

// Text, NMEA sentences and concatenation as the framing tests build them.
using framing_test::Cat;
using framing_test::Nmea;
using framing_test::Text;

}  // namespace novatel_test
