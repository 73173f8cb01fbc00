// One mountpoint of an NTRIP version 1 caster: the 18 fields of a source
// table "STR" record, in record order, each as the caster sent it
// (converted from the system code page).
//
//   STR;RTCM3EPH;Lisbon;RTCM 3.2;1004(1),1019(60);2;GPS+GLO;NET;PRT;38.72;-9.14;1;0;sNTRIP;none;B;N;9600;misc text
//       |        |      |        |               | |       |   |   |     |     | | |      |    | | |    +- 18 Misc
//       1 Name   2      3 Format 4 FormatDetails 5 6       7   8   9     10    | | 13     14   | | 17 Bitrate
//                Identifier                      Carrier   Network   Latitude  | 12       |    | 16 Fee
//                                                  NacSystem   Country  Longitude 11 SendNMEA  | 15 Authertication
//                                                                              Solution  Compression
//
// The XML element names of the settings file are kept as they were first
// written (Generaror, Authertication), since stored files carry them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/codepage.h"
#include "platform/wintypes.h"

struct MountpointInfo {
    std::u16string Name;
    std::u16string Identifier;
    std::u16string Format;
    std::u16string FormatDetails;
    std::u16string Carrier;
    std::u16string NacSystem;
    std::u16string Network;
    std::u16string Country;
    std::u16string Latitude;
    std::u16string Longitude;
    std::u16string SendNMEA;
    std::u16string Solution;
    std::u16string Generaror;
    std::u16string Compression;
    std::u16string Authertication;
    std::u16string Fee;
    std::u16string Bitrate;
    std::u16string Misc;

    bool operator==(const MountpointInfo& other) const;
};

// The fields in record order with their element names in the settings file.
struct MountpointField {
    const char16_t* element;
    std::u16string MountpointInfo::*field;
};
constexpr size_t kMountpointFieldCount = 18;
extern const MountpointField kMountpointFields[kMountpointFieldCount];

namespace ntrip {

// Narrow text in the system code page <-> UTF-16: the platform's pair under
// the names the correction sources use.
inline std::string ToSystemNarrow(std::u16string_view text) { return tessary::ToSystemCodePage(text); }
inline std::u16string FromSystemNarrow(std::string_view text) { return tessary::FromSystemCodePage(text); }

}  // namespace ntrip
