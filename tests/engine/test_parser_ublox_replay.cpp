// A recorded u-blox session (tests/data/ublox, written by make_stream.py there
// with checksums of its own) replayed through Em_Gnss on board type 5: whole,
// in 1- and 7-byte blocks and twice in a row, each way giving the frames,
// flags and values of stream.expect.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/engine/family_support.h"
#include "tests/engine/ubx_builder.h"

using namespace family_test;

namespace {

double SatUsed(Em_Gnss& gnss, int system, double prn)
{
    DWORD count = 0;
    SATLLITE_STR sats[EM_MAX_SAT]{};
    gnss.Get_Gnss_SatInfo(system, &count, sats);
    for (DWORD i = 0; i < count && i < EM_MAX_SAT; ++i) {
        const SATLLITE_STR s = sats[i];
        if (s.prn == prn)
            return s.used;
    }
    return -1;  // not in the table
}

double Value(Em_Gnss& gnss, const std::string& name, const std::vector<double>& args)
{
    POS_INFO pos{};
    gnss.Get_Gnss_Pos(&pos);
    Dops dops{};
    gnss.Get_Gnss_Dops(&dops);
    if (name == "rms") return pos.precision.rms;
    if (name == "hprec") return pos.precision.horizontal;
    if (name == "vprec") return pos.precision.vertical;
    if (name == "pdop") return dops.pdop;
    if (name == "glonass" && !args.empty()) return SatUsed(gnss, EM_SYS_GLONASS, args[0]);
    if (name == "bds" && !args.empty()) return SatUsed(gnss, EM_SYS_BDS, args[0]);
    ADD_FAILURE() << "unknown value " << name;
    return NAN;
}

TEST(UbloxReplay, RecordedSessionGivesTheExpectedFramesAndValues)
{
    const Recorded rec = LoadRecorded("ublox");
    ASSERT_EQ(rec.events.size(), 12u);
    ReplayRecorded(rec, MAINBD_COMMON, Value);
}

}  // namespace
