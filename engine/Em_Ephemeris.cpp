#include "engine/Em_Ephemeris.h"

#include "engine/Em_Codec.h"

namespace Tessary2011 {
namespace VnParse {

namespace {

// Scale factors of the navigation message. One semicircle is pi radians with
// pi = 3.1415926535898, the value the interface specification prescribes.
constexpr double kGpsPi = 3.1415926535898;
constexpr double P2_5 = 0.03125;
constexpr double P2_19 = 1.0 / 524288.0;
constexpr double P2_29 = 1.0 / 536870912.0;
constexpr double P2_31 = 1.0 / 2147483648.0;
constexpr double P2_33 = P2_31 / 4.0;
constexpr double P2_43 = P2_33 / 1024.0;
constexpr double P2_55 = P2_43 / 4096.0;
constexpr double kSemicircle31 = P2_31 * kGpsPi;  // [rad] per unit of a 2^-31 semicircle field
constexpr double kSemicircle43 = P2_43 * kGpsPi;  // [rad/s] per unit of a 2^-43 semicircle/s field
constexpr double kHalfWeek = 302400.0;
constexpr double kWeek = 604800.0;

uint32_t U(const uint8_t* b, int pos, unsigned len) { return Gnss_GetBitU(b, pos, len); }
int32_t S(const uint8_t* b, int pos, unsigned len) { return Gnss_GetBitS(b, pos, len); }

}  // namespace

int Gnss_SubframeId(const uint8_t* subframe)
{
    if (subframe == nullptr) {
        return 0;
    }
    return static_cast<int>(U(subframe, 43, 3));
}

// Subframe 1 (bit, length, scale):
//   24 17 u  time of week of the next subframe  x6 s
//   48 10 u  week modulo 1024                   resolved to the full week
//   58  2 u  codes on L2
//   60  4 u  URA index
//   64  6 u  health
//   70  2 u  IODC bits 9-8
//   72  1 u  L2 P data flag
//  160  8 s  TGD                                2^-31 s
//  168  8 u  IODC bits 7-0
//  176 16 u  toc                                x16 s
//  192  8 s  af2                                2^-55 s/s^2
//  200 16 s  af1                                2^-43 s/s
//  216 22 s  af0                                2^-31 s
int Gnss_DecodeSubframe1(const uint8_t* b, em_eph_t* eph)
{
    if (b == nullptr || eph == nullptr) {
        return 0;
    }
    double tow = U(b, 24, 17) * 6.0;
    int week = static_cast<int>(U(b, 48, 10));
    eph->code = static_cast<int32_t>(U(b, 58, 2));
    eph->sva = static_cast<int32_t>(U(b, 60, 4));
    eph->svh = static_cast<int32_t>(U(b, 64, 6));
    int iodc = static_cast<int>(U(b, 70, 2)) * 256;
    eph->flag = static_cast<int32_t>(U(b, 72, 1));
    eph->tgd[0] = S(b, 160, 8) * P2_31;
    eph->iodc = iodc + static_cast<int32_t>(U(b, 168, 8));
    double toc = U(b, 176, 16) * 16.0;
    eph->f2 = S(b, 192, 8) * P2_55;
    eph->f1 = S(b, 200, 16) * P2_43;
    eph->f0 = S(b, 216, 22) * P2_31;

    eph->week = Gnss_AdjGpsWeek(week);
    eph->ttr = Gnss_GpstToTime(eph->week, tow);
    eph->toc = Gnss_GpstToTime(eph->week, toc);
    return 1;
}

// Subframe 2 (bit, length, scale):
//   48  8 u  IODE
//   56 16 s  crs                                2^-5 m
//   72 16 s  delta-n                            2^-43 semicircle/s
//   88 32 s  M0                                 2^-31 semicircle
//  120 16 s  cuc                                2^-29 rad
//  136 32 u  e                                  2^-33
//  168 16 s  cus                                2^-29 rad
//  184 32 u  sqrt(A)                            2^-19 m^1/2
//  216 16 u  toe                                x16 s
//  232  1 u  fit interval flag
int Gnss_DecodeSubframe2(const uint8_t* b, em_eph_t* eph)
{
    if (b == nullptr || eph == nullptr) {
        return 0;
    }
    eph->iode = static_cast<int32_t>(U(b, 48, 8));
    eph->crs = S(b, 56, 16) * P2_5;
    eph->deln = S(b, 72, 16) * kSemicircle43;
    eph->M0 = S(b, 88, 32) * kSemicircle31;
    eph->cuc = S(b, 120, 16) * P2_29;
    eph->e = U(b, 136, 32) * P2_33;
    eph->cus = S(b, 168, 16) * P2_29;
    double sqrtA = U(b, 184, 32) * P2_19;
    eph->toes = U(b, 216, 16) * 16.0;
    eph->fit = U(b, 232, 1) ? 1.0 : 0.0;
    eph->A = sqrtA * sqrtA;
    return 2;
}

// Subframe 3 (bit, length, scale):
//   48 16 s  cic                                2^-29 rad
//   64 32 s  OMEGA0                             2^-31 semicircle
//   96 16 s  cis                                2^-29 rad
//  112 32 s  i0                                 2^-31 semicircle
//  144 16 s  crc                                2^-5 m
//  160 32 s  omega                              2^-31 semicircle
//  192 24 s  OMEGA-dot                          2^-43 semicircle/s
//  216  8 u  IODE (must match subframes 2 and 1)
//  224 14 s  IDOT                               2^-43 semicircle/s
int Gnss_DecodeSubframe3(const uint8_t* b, em_eph_t* eph)
{
    if (b == nullptr || eph == nullptr) {
        return 0;
    }
    eph->cic = S(b, 48, 16) * P2_29;
    eph->OMG0 = S(b, 64, 32) * kSemicircle31;
    eph->cis = S(b, 96, 16) * P2_29;
    eph->i0 = S(b, 112, 32) * kSemicircle31;
    eph->crc = S(b, 144, 16) * P2_5;
    eph->omg = S(b, 160, 32) * kSemicircle31;
    eph->OMGd = S(b, 192, 24) * kSemicircle43;
    int iode = static_cast<int>(U(b, 216, 8));
    eph->idot = S(b, 224, 14) * kSemicircle43;

    if (iode != eph->iode || iode != (eph->iodc & 0xFF)) {
        return 0;
    }
    // Week handover: toe lies within half a week of the transmission time.
    int week = 0;
    double tow = Gnss_TimeToGpst(eph->ttr, &week);
    eph->week = week;
    double toc = Gnss_TimeToGpst(eph->toc, nullptr);
    if (eph->toes < tow - kHalfWeek) {
        eph->week++;
        tow -= kWeek;
    } else if (eph->toes > tow + kHalfWeek) {
        eph->week--;
        tow += kWeek;
    }
    eph->toe = Gnss_GpstToTime(eph->week, eph->toes);
    eph->toc = Gnss_GpstToTime(eph->week, toc);
    eph->ttr = Gnss_GpstToTime(eph->week, tow);
    return 3;
}

int Gnss_DecodeSubframe(const uint8_t* subframe, em_eph_t* eph)
{
    switch (Gnss_SubframeId(subframe)) {
    case 1: return Gnss_DecodeSubframe1(subframe, eph);
    case 2: return Gnss_DecodeSubframe2(subframe, eph);
    case 3: return Gnss_DecodeSubframe3(subframe, eph);
    default: return 0;
    }
}

bool Gnss_DecodeEphemerisSubframes(const uint8_t* subframes, em_eph_t* eph)
{
    if (subframes == nullptr || eph == nullptr) {
        return false;
    }
    unsigned decoded = 0;
    for (int k = 0; k < 3; ++k) {
        const int id = Gnss_DecodeSubframe(subframes + k * GPS_SUBFRAME_BYTES, eph);
        if (id >= 1 && id <= 3) {
            decoded |= 1u << id;
        }
    }
    constexpr unsigned kAllThree = (1u << 1) | (1u << 2) | (1u << 3);
    return decoded == kAllThree;
}

}  // namespace VnParse
}  // namespace Tessary2011
