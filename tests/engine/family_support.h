// What the family tests of board types 4, 5 and 6 share: the engine fed as
// those boards are fed (NMEA decoded, every fed stream ended with bytes that
// frame as nothing, frames recorded by the id of the frame callback) and the
// list of every command-building task.
#pragma once

#include <functional>

#include "tests/engine/bin_builder.h"
#include "tests/engine/engine_feed.h"

namespace family_test {

using engine_test::Event;
using engine_test::Events;
using engine_test::Feed;
using engine_test::FeedSetup;
using engine_test::kReplyId;

inline FeedSetup FamilyFeed(MAINBD_OEM_TYPE board) { return FeedSetup{board, engine_test::CallbackId, true, true}; }

// Runs `check` after the stream was fed whole and after it was fed one byte
// at a time; both must give the same frames and flags.
inline void ForEachFeeding(MAINBD_OEM_TYPE board, const Bytes& stream, const std::function<void(Feed&)>& check)
{
    engine_test::ForEachFeeding(FamilyFeed(board), stream, {1}, check);
}

// Every command-building task of the engine but raw observation and
// ephemeris output, into one list.
inline void EveryTaskButRawOutput(Em_Gnss& gnss, Em_Gnss::CmdList& cmds)
{
    gnss.Get_Gnss_Inite(cmds);
    gnss.Set_Gnss_PosFrq(cmds, GNSS_FRQ_1HZ);
    gnss.Send_Gnss_EphemSat(cmds, 3);
    gnss.Set_Gnss_ElevDgre(10, cmds);
    gnss.Set_Gnss_SatUse(cmds, 3, true, 1);
    gnss.Set_Gnss_Nmea(cmds, 0xFFFFFFFF, GNSS_FRQ_1HZ);
    gnss.Get_Gnss_ElevMask(cmds);
    gnss.Send_Gnss_UnlogData(cmds);
    gnss.Get_Gnss_StartBase(cmds);
    gnss.Get_Gnss_StartRover(cmds);
    gnss.Get_Gnss_Reset(cmds);
    gnss.Get_Cmd_PassCom(cmds, 1);
    gnss.Set_GNSS_OEMBaud(cmds, 115200);
    gnss.Set_Cmd_RawData(cmds);
}

constexpr double kDeg = 0.017453292519943295;

}  // namespace family_test
