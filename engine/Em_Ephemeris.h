// GPS navigation-message subframes 1 to 3 into a broadcast ephemeris.
//
// Input: one subframe of 30 bytes, ten 24-bit words with the parity bits
// removed, word 1 (telemetry) first. Bit 0 is the most significant bit of
// byte 0; bits 43-45 (word 2) hold the subframe id.
//
//   subframe 1: week, L2 codes, URA index, health, IODC, L2 P flag, TGD,
//               toc, af2, af1, af0 and the time of week of the next subframe
//   subframe 2: IODE, crs, delta-n, M0, cuc, e, cus, sqrt(A), toe, fit flag
//   subframe 3: cic, OMEGA0, cis, i0, crc, omega, OMEGA-dot, IODE, IDOT
//
// The three decoders fill one em_eph_t in the order 1, 2, 3 (the order the
// raw ephemeris log delivers them); subframe 3 checks the issue-of-data words
// and settles the reference times across a week roll-over.
#pragma once

#include <cstdint>

#include "engine/Em_Records.h"
#include "platform/wintypes.h"

namespace Tessary2011 {
namespace VnParse {

constexpr int GPS_SUBFRAME_BYTES = 30;

// The subframe id (1-5) from bits 43-45.
TESSARY_EXPORT int Gnss_SubframeId(const uint8_t* subframe);

// Each returns its subframe number; subframe 3 returns 0 when its IODE does
// not match the IODE of subframe 2 and the low eight bits of the IODC of
// subframe 1 (the reference times are then left as they were).
TESSARY_EXPORT int Gnss_DecodeSubframe1(const uint8_t* subframe, em_eph_t* eph);
TESSARY_EXPORT int Gnss_DecodeSubframe2(const uint8_t* subframe, em_eph_t* eph);
TESSARY_EXPORT int Gnss_DecodeSubframe3(const uint8_t* subframe, em_eph_t* eph);

// Runs the decoder of the subframe's id; ids other than 1-3 change nothing
// and give 0.
TESSARY_EXPORT int Gnss_DecodeSubframe(const uint8_t* subframe, em_eph_t* eph);

// Three subframes that follow one another (3 x 30 bytes, as a raw ephemeris
// log carries them), each decoded by its own id, into `eph`. True when
// subframes 1, 2 and 3 were all decoded and subframe 3's issue of data
// matched; `eph` may be partly filled otherwise.
TESSARY_EXPORT bool Gnss_DecodeEphemerisSubframes(const uint8_t* subframes, em_eph_t* eph);

}  // namespace VnParse
}  // namespace Tessary2011
