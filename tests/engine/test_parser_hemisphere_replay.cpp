// A recorded Hemisphere session (tests/data/hemisphere, written by
// make_stream.py there with checksums of its own) replayed through Em_Gnss on
// board type 4: whole, in 1- and 7-byte blocks and twice in a row, each way
// giving the frames, flags and values of stream.expect.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/engine/family_support.h"

using namespace family_test;

namespace {

// One value of stream.expect read back from the engine; satellites by PRN.
double Value(Em_Gnss& gnss, const std::string& name, const std::vector<double>& args)
{
    POS_INFO pos{};
    gnss.Get_Gnss_Pos(&pos);
    Dops dops{};
    gnss.Get_Gnss_Dops(&dops);
    SAT_USE use{};
    gnss.Get_Gnss_SatUse(0, &use);
    if (name == "lat") return pos.lat;
    if (name == "lon") return pos.lon;
    if (name == "hgt") return pos.hgt;
    if (name == "week") return pos.gps_week;
    if (name == "second") return pos.gps_second;
    if (name == "hdop") return dops.hdop;
    if (name == "vdop") return dops.vdop;
    if (name == "used") return use.used;
    if (name == "elevmask") return gnss.GetInfo_Gnss_ElevMask();
    if (name == "gps" && !args.empty()) {
        DWORD count = 0;
        SATLLITE_STR sats[EM_MAX_SAT]{};
        gnss.Get_Gnss_SatInfo(EM_SYS_GPS, &count, sats);
        for (DWORD i = 0; i < count && i < EM_MAX_SAT; ++i) {
            const SATLLITE_STR s = sats[i];
            if (s.prn == args[0])
                return s.used;
        }
        return -1;  // not in the table
    }
    ADD_FAILURE() << "unknown value " << name;
    return NAN;
}

TEST(HemisphereReplay, RecordedSessionGivesTheExpectedFramesAndValues)
{
    const Recorded rec = LoadRecorded("hemisphere");
    ASSERT_EQ(rec.events.size(), 8u);
    ReplayRecorded(rec, MAINBD_HEMISPHERE, Value);
}

}  // namespace
