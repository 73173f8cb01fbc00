// Random bytes through Em_Gnss for every board type of both manufacturer
// kinds: the first byte picks the engine and the block size, the rest is
// received in blocks with a parse run after each.
#include <cstddef>
#include <cstdint>

#include "engine/Em_Gnss.h"

using namespace Tessary2011::VnParse;

namespace {
struct Counts {
    uint32_t frames = 0;
    uint32_t messages = 0;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    const uint8_t pick = data[0];
    // 12 engines: maker kind 1 with boards 1-6 (3 gives none), kind 2 with boards 1-6.
    const GNSS_MANUFACTURER maker = (pick % 12) < 6 ? GNSS_MANUFACTURER_OTHER : GNSS_MANUFACTURER_TREMO;
    const auto board = static_cast<MAINBD_OEM_TYPE>(pick % 6 + 1);
    static const size_t kBlocks[] = {1, 7, 64, 2048};
    const size_t block = kBlocks[(pick >> 4) % 4];

    Em_Gnss gnss(maker, board);
    gnss.Set_GNSS_ParseNmea((pick & 0x40) != 0);
    Counts counts;
    _CALLBACKS_RECEIVER cb{};
    cb.frameCallback = [](const BYTE* f, DWORD n, LONG, void* ctx) {
        // Touch every byte handed out, so that ASan sees each one.
        uint32_t sum = 0;
        for (DWORD i = 0; i < n; ++i) {
            sum += f[i];
        }
        static_cast<Counts*>(ctx)->frames += 1 + (sum & 0);
    };
    cb.msgCallback = [](Msg_Type, DWORD, void* ctx) { ++static_cast<Counts*>(ctx)->messages; };
    gnss.Reg_Callbacks(&cb, &counts);

    for (size_t at = 1; at < size; at += block) {
        const size_t n = size - at < block ? size - at : block;
        gnss.RcvData(data + at, static_cast<DWORD>(n));
        gnss.ParseData();
    }
    for (int run = 0; run < 4; ++run) {
        gnss.ParseData();
    }

    // Read everything back, as the receiver service does after each frame.
    POS_INFO pos;
    gnss.Get_Gnss_Pos(&pos);
    SATLLITE_STR sats[32];
    for (int system = 0; system <= 6; ++system) {
        DWORD count = 0;
        gnss.Get_Gnss_SatInfo(system, &count, sats);
    }
    BYTE gga[400];
    DWORD length = 0;
    gnss.Get_Gnss_Gpgga(gga, &length);
    static em_obs_t obs;
    gnss.Get_Gnss_Obs_t(&obs);
    em_eph_t eph;
    DWORD system = 0;
    gnss.Get_Gnss_Ephemeris(&system, &eph);
    static TRSMT_INFO trs;
    gnss.Get_Gnss_Trsinfo(trs);
    return 0;
}
