// The modem of our own receivers: what its replies last reported.
//
// Module reply layout (inside VI frames):
//   0      0x40
//   1      letter
//   2      255 - letter
//   3-6    data length m, least significant byte first
//   7..    data
//   7 + m  XOR of all preceding bytes
#pragma once

#include <string>

#include "engine/Em_Records.h"

namespace Tessary2011 {
namespace VnParse {

struct Em_TremoModem {
    static constexpr int kListSize = 2048;
    static constexpr int kTextCount = 5;

    int32_t level = 0;       // signal level 0-6
    int32_t csq = -1;        // CSQ value
    BYTE identity[40] = {};  // two 32-bit words, then 32 bytes of text
    DWORD number = 0;        // a 16-bit number
    int32_t linkMode = -1;   // 0-3, -1 unknown
    int32_t flag = 0;        // 0 or 1
    int32_t gprsStatus = -1;
    int32_t errorInfo = -1;
    int32_t corsMode = -1;
    int32_t dialProtocol = -1;
    double version = -1.0;  // module firmware version, e.g. 2.90
    int32_t major = 0;
    int32_t minor = 0;
    std::string texts[kTextCount];  // first to fifth text
    cors_info autoCors{};           // automatic caster login
    int32_t autoMode = -1;          // its login mode
    int32_t newFormat = 0;          // modem speaks the new information layout
    BYTE list[kListSize] = {};      // mountpoint list
    int32_t listLength = 0;

    // Modem information replies; `reply` is the whole module reply of
    // `length` bytes. Fields whose bytes lie beyond the reply stay unchanged.
    void DecodeInfoOld(const BYTE* reply, DWORD length);
    void DecodeInfoNew(const BYTE* reply, DWORD length);
    // "+CSQ: 17,0" -> CSQ 17, level 3. `text` is the reply data.
    void DecodeSignalQuality(const BYTE* text, DWORD length);
    // mountpoint NUL mode NUL user NUL password NUL; each text is taken only
    // when its terminator lies inside the data and is cut to 99 characters.
    void DecodeAutoCors(const BYTE* data, DWORD length);
    // The record handed to the client.
    void FillWirelessInfo(WirelessInfo& info, bool versionKnown) const;
};

}  // namespace VnParse
}  // namespace Tessary2011
