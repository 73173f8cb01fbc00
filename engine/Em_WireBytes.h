// Little-endian readers for receiver wire bytes. The caller has already
// checked that the bytes lie inside the frame; nothing here casts a record
// onto the buffer.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/wintypes.h"

namespace Tessary2011 {
namespace VnParse {
namespace wire {

inline uint16_t Le16(const BYTE* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

inline uint32_t Le32(const BYTE* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// Big-endian 24 bits (the RTCM 3 CRC).
inline uint32_t Be24(const BYTE* p)
{
    return (static_cast<uint32_t>(p[0]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | static_cast<uint32_t>(p[2]);
}

inline float LeF32(const BYTE* p)
{
    const uint32_t bits = Le32(p);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

inline double LeF64(const BYTE* p)
{
    const uint64_t bits = static_cast<uint64_t>(Le32(p)) | (static_cast<uint64_t>(Le32(p + 4)) << 32);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

}  // namespace wire
}  // namespace VnParse
}  // namespace Tessary2011
