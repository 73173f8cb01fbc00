// DCOL packets and GSOF reports as Trimble boards send them, built on the
// test side from the public DCOL format with a checksum of the tests' own,
// never with the engine's routines:
//
//   02 <status> <type> <length> <data...> <checksum> 03
//   checksum = (status + type + length + sum of data) mod 256
//
// GSOF reports travel in packets 0x40 whose data start with the transmission
// number, the page index and the highest page index; the GSOF records (type,
// length, big-endian data) follow and may be cut at any page boundary.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace dcol_test {

using Bytes = std::vector<uint8_t>;

inline uint8_t DcolChecksum(uint8_t status, uint8_t type, const Bytes& data)
{
    unsigned sum = status + type + static_cast<unsigned>(data.size());
    for (uint8_t b : data) {
        sum += b;
    }
    return static_cast<uint8_t>(sum % 256);
}

inline Bytes Packet(uint8_t type, const Bytes& data, uint8_t status = 0x28)
{
    Bytes p = {0x02, status, type, static_cast<uint8_t>(data.size())};
    p.insert(p.end(), data.begin(), data.end());
    p.push_back(DcolChecksum(status, type, data));
    p.push_back(0x03);
    return p;
}

inline Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// Big-endian field writer.
class Be {
public:
    Be& U8(uint8_t v)
    {
        m_b.push_back(v);
        return *this;
    }
    Be& U16(uint16_t v) { return Put(v, 2); }
    Be& U32(uint32_t v) { return Put(v, 4); }
    Be& F32(float v)
    {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return Put(bits, 4);
    }
    Be& F64(double v)
    {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        return Put(bits, 8);
    }
    Be& Zeros(size_t n)
    {
        m_b.insert(m_b.end(), n, 0);
        return *this;
    }
    const Bytes& bytes() const { return m_b; }

private:
    Be& Put(uint64_t v, int n)
    {
        for (int i = n - 1; i >= 0; --i) {
            m_b.push_back(static_cast<uint8_t>(v >> (8 * i)));
        }
        return *this;
    }
    Bytes m_b;
};

// ---- GSOF records -----------------------------------------------------------------

inline Bytes Record(uint8_t type, const Bytes& body)
{
    Bytes r = {type, static_cast<uint8_t>(body.size())};
    r.insert(r.end(), body.begin(), body.end());
    return r;
}

// Record 1: GPS milliseconds of week, week, satellites used, position flags 1 and 2.
inline Bytes PositionTime(uint32_t ms, uint16_t week, uint8_t used, uint8_t flags1, uint8_t flags2)
{
    return Record(1, Be().U32(ms).U16(week).U8(used).U8(flags1).U8(flags2).U8(0).bytes());
}

// Record 2: latitude [rad], longitude [rad], height [m].
inline Bytes LatLonHeight(double lat, double lon, double h) { return Record(2, Be().F64(lat).F64(lon).F64(h).bytes()); }

// Record 3 (ECEF position) and record 6 (ECEF delta) [m].
inline Bytes Ecef(double x, double y, double z) { return Record(3, Be().F64(x).F64(y).F64(z).bytes()); }
inline Bytes EcefDelta(double dx, double dy, double dz) { return Record(6, Be().F64(dx).F64(dy).F64(dz).bytes()); }

// Record 9: PDOP, HDOP, VDOP, TDOP.
inline Bytes Dop(float p, float h, float v, float t) { return Record(9, Be().F32(p).F32(h).F32(v).F32(t).bytes()); }

// Record 12: position RMS, sigma east, north, covariance, sigma up, ellipse,
// unit variance, epochs.
inline Bytes Sigma(float east, float north, float up, float rms = 0.5f)
{
    return Record(12,
                  Be().F32(rms)
                      .F32(east)
                      .F32(north)
                      .F32(0.001f)
                      .F32(up)
                      .F32(0.06f)
                      .F32(0.02f)
                      .F32(30.0f)
                      .F32(1.0f)
                      .U16(7)
                      .bytes());
}

struct Sv {
    uint8_t prn;
    uint8_t system;  // record 34 only: 0 GPS, 1 SBAS, 2 GLONASS, 5 BeiDou
    uint8_t flags1;  // bit 6: used
    uint8_t elevation;
    uint16_t azimuth;
    uint8_t snrL1x4;
    uint8_t snrL2x4;
};

// Record 14: count, then 8 bytes per satellite. `count` as announced.
inline Bytes SvDetail(const std::vector<Sv>& sats, int count = -1)
{
    Be b;
    b.U8(static_cast<uint8_t>(count < 0 ? sats.size() : static_cast<size_t>(count)));
    for (const Sv& s : sats) {
        b.U8(s.prn).U8(s.flags1).U8(0x02).U8(s.elevation).U16(s.azimuth).U8(s.snrL1x4).U8(s.snrL2x4);
    }
    return Record(14, b.bytes());
}

// Record 34: count, then 10 bytes per satellite.
inline Bytes AllSvDetail(const std::vector<Sv>& sats, int count = -1)
{
    Be b;
    b.U8(static_cast<uint8_t>(count < 0 ? sats.size() : static_cast<size_t>(count)));
    for (const Sv& s : sats) {
        b.U8(s.prn).U8(s.system).U8(s.flags1).U8(0x02).U8(s.elevation).U16(s.azimuth).U8(s.snrL1x4).U8(s.snrL2x4).U8(0);
    }
    return Record(34, b.bytes());
}

// ---- GSOF pages --------------------------------------------------------------------

struct Page {
    uint8_t transmission;
    uint8_t index;
    uint8_t highest;
    Bytes records;  // record bytes carried by this page
};

inline Bytes GsofPacket(const Page& p)
{
    Bytes data = {p.transmission, p.index, p.highest};
    data.insert(data.end(), p.records.begin(), p.records.end());
    return Packet(0x40, data);
}

// A report's record bytes cut into pages of at most `perPage` bytes.
inline std::vector<Page> Paginate(uint8_t transmission, const Bytes& records, size_t perPage)
{
    std::vector<Page> pages;
    size_t at = 0;
    do {
        const size_t n = std::min(perPage, records.size() - at);
        pages.push_back({transmission,
                         0,
                         0,
                         Bytes(records.begin() + static_cast<long>(at), records.begin() + static_cast<long>(at + n))});
        at += n;
    } while (at < records.size());
    for (size_t i = 0; i < pages.size(); ++i) {
        pages[i].index = static_cast<uint8_t>(i);
        pages[i].highest = static_cast<uint8_t>(pages.size() - 1);
    }
    return pages;
}

inline Bytes Stream(const std::vector<Page>& pages)
{
    Bytes out;
    for (const Page& p : pages) {
        const Bytes packet = GsofPacket(p);
        out.insert(out.end(), packet.begin(), packet.end());
    }
    return out;
}

// ---- raw data (packets 0x57) -----------------------------------------------------------

// Measurement pages: record type 0, page number (from 1) and page count in one
// byte, reply number, flags (bit 0 compact), then the measurement bytes.
inline std::vector<Bytes> RawPages(const Bytes& measurements, size_t perPage, uint8_t flags = 0, uint8_t reply = 9)
{
    std::vector<Bytes> pages;
    const size_t count = std::max<size_t>(1, (measurements.size() + perPage - 1) / perPage);
    for (size_t i = 0; i < count; ++i) {
        const size_t at = i * perPage;
        const size_t n = std::min(perPage, measurements.size() - at);
        Bytes data = {0, static_cast<uint8_t>(((i + 1) << 4) | count), reply, flags};
        data.insert(
            data.end(), measurements.begin() + static_cast<long>(at), measurements.begin() + static_cast<long>(at + n));
        pages.push_back(Packet(0x57, data));
    }
    return pages;
}

}  // namespace dcol_test
