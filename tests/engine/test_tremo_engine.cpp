// The own raw board with a stand-in RTK engine library (tests/engine/fake_rtk):
// the calls on the first rover start, on later starts and when the board
// goes; solutions reaching the client as status flags with the mapped
// position type; a missing library, a library without a class factory and
// an engine without solutions leaving the board working as before.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/Em_Gnss.h"
#include "engine/tremo/Em_BoardTremo.h"
#include "engine/tremo/Em_CmdTremo.h"
#include "engine/tremo/Em_ParserTremo.h"
#include "engine/tremo/Em_RtkEngineLibrary.h"
#include "engine/tremo/Em_RtkEngineSink.h"
#include "platform/com/creation.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "tests/engine/fake_rtk/fake_rtk.h"
#include "tests/engine/novatel_log_builder.h"
#include "tests/support/TempRegistryFolder.h"

using namespace Tessary2011::VnParse;
using novatel_test::BestPos;
using novatel_test::BestPosBody;
using novatel_test::Body;
using novatel_test::Bytes;
using novatel_test::Log;

namespace {

template <typename T>
T Val(T v)
{
    return v;
}

using Lines = std::vector<std::string>;

Lines Split(const std::string& text)
{
    Lines out;
    size_t at = 0;
    while (at < text.size()) {
        const size_t nl = text.find('\n', at);
        out.push_back(text.substr(at, nl - at));
        at = nl + 1;
    }
    return out;
}

const Lines kFirstStart = {
    "create", "list 8", "advise", "station Base", "station Rover", "options 5,1,1000,10,1,0,0,1", "start"};

// A compact raw-observation log with one satellite.
Bytes ObsLog(uint8_t count = 1)
{
    Body b(16 + 22 * static_cast<size_t>(count));
    b.U8(0, count);
    for (size_t i = 0; i < count; ++i)
        b.U8(16 + 22 * i, 7).U8(16 + 22 * i + 5, 45).U32(16 + 22 * i + 6, 8);
    return Log(912, b.bytes());
}

// Registry store in a folder of its own, the engine-library setting naming
// one of the stand-in libraries, and that library's call log.
class TremoEngine : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (m_library != nullptr)
            tessary::com::CloseServerLibrary(m_library);
    }

    static std::string LibraryFile(const char* variant)
    {
        return std::string(TESSARY_FAKE_RTK_DIR) + "/lib" + variant + ".so";
    }
    void SetPath(const std::string& path)
    {
        ASSERT_EQ(tessary::RegPutString(HKEY_LOCAL_MACHINE,
                                        Em_RtkEngineLibrary::kSettingKey,
                                        Em_RtkEngineLibrary::kSettingValue,
                                        tessary::Utf8ToUtf16(path)),
                  0);
    }
    // Points the setting at a variant and holds it loaded to read its log.
    void Use(const char* variant)
    {
        SetPath(LibraryFile(variant));
        m_library = tessary::com::OpenServerLibrary(tessary::Utf8ToUtf16(LibraryFile(variant)));
        ASSERT_NE(m_library, nullptr);
        m_calls = reinterpret_cast<FakeRtkCallsFn>(tessary::com::ServerEntry(m_library, "FakeRtk_Calls"));
        m_reset = reinterpret_cast<FakeRtkResetFn>(tessary::com::ServerEntry(m_library, "FakeRtk_Reset"));
        m_setList = reinterpret_cast<FakeRtkSetIntFn>(tessary::com::ServerEntry(m_library, "FakeRtk_SetListCount"));
        m_setKind = reinterpret_cast<FakeRtkSetIntFn>(tessary::com::ServerEntry(m_library, "FakeRtk_SetSolutionKind"));
        m_live = reinterpret_cast<FakeRtkCountFn>(tessary::com::ServerEntry(m_library, "FakeRtk_LiveObjects"));
        ASSERT_TRUE(m_calls && m_reset && m_setList && m_setKind && m_live);
        m_reset();
    }
    Lines Calls() { return Split(m_calls()); }
    Lines TakeCalls()
    {
        Lines out = Calls();
        m_reset();
        return out;
    }

    static DWORD Decode(Em_Board& board, const Bytes& frame)
    {
        board.AppendFrame(frame.data(), static_cast<DWORD>(frame.size()));
        return board.Decode_Frame();
    }

    tessary::test::TempRegistryFolder m_folder{"tremo-engine"};
    void* m_library = nullptr;
    FakeRtkCallsFn m_calls = nullptr;
    FakeRtkResetFn m_reset = nullptr;
    FakeRtkSetIntFn m_setList = nullptr;
    FakeRtkSetIntFn m_setKind = nullptr;
    FakeRtkCountFn m_live = nullptr;
};

// The rover-start records of the builder alone.
Em_CmdList RoverRecords()
{
    Em_CmdTremo builder;
    Em_CmdList cmds;
    builder.Get_Gnss_StartRover(cmds);
    return cmds;
}

bool SameRecords(const Em_CmdList& a, const Em_CmdList& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].length != b[i].length || a[i].delay != b[i].delay ||
            std::memcmp(a[i].data, b[i].data, a[i].length) != 0)
            return false;
    return true;
}

}  // namespace

TEST_F(TremoEngine, LibraryPathFromTheSettingOnlyWhenAbsolute)
{
    EXPECT_EQ(Em_RtkEngineLibrary::LibraryPath(), u"/opt/tessary/VnTest/libsolvane.so");
    for (const char* path : {"", "libsolvane.so", "Solvane.dll", "relative/libsolvane.so"}) {
        SetPath(path);
        EXPECT_EQ(Em_RtkEngineLibrary::LibraryPath(), u"/opt/tessary/VnTest/libsolvane.so") << path;
    }
    SetPath("/usr/local/lib/libsolvane.so");
    EXPECT_EQ(Em_RtkEngineLibrary::LibraryPath(), u"/usr/local/lib/libsolvane.so");
}

TEST_F(TremoEngine, CallOrderOnFirstAndLaterStartsAndWhenTheBoardGoes)
{
    Use("fake_rtk");
    auto board = std::make_unique<Em_BoardTremo>();
    EXPECT_EQ(TakeCalls(), Lines{"register"});  // every board registers the library

    Em_CmdList cmds;
    board->Get_Gnss_StartRover(cmds);
    EXPECT_TRUE(SameRecords(cmds, RoverRecords()));
    EXPECT_EQ(TakeCalls(), kFirstStart);
    EXPECT_TRUE(board->TremoParser()->EngineRunning());
    EXPECT_EQ(m_live(), 1);

    for (int again = 0; again < 2; ++again) {
        Em_CmdList more;
        board->Get_Gnss_StartRover(more);
        EXPECT_TRUE(SameRecords(more, RoverRecords()));
        EXPECT_EQ(TakeCalls(), Lines{"restart 0,3"});
    }

    board.reset();
    EXPECT_EQ(TakeCalls(), (Lines{"stop 0", "release"}));
    EXPECT_EQ(m_live(), 0);
}

// A board reset through the facade replaces the board object: the old
// engine stops and goes, the new board registers again and starts afresh.
TEST_F(TremoEngine, BoardResetThroughTheFacade)
{
    Use("fake_rtk");
    Em_Gnss gnss(GNSS_MANUFACTURER_TREMO, MAINBD_TREMO);
    ASSERT_EQ(gnss.Get_GnsMd(), MAINBD_TREMO);
    Em_Gnss::CmdList cmds;
    gnss.Get_Gnss_StartRover(cmds);
    EXPECT_FALSE(cmds.empty());
    Lines first = TakeCalls();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.front(), "register");
    EXPECT_EQ(Lines(first.end() - static_cast<long>(kFirstStart.size()), first.end()), kFirstStart);

    ASSERT_TRUE(gnss.Reset_GnsMd(MAINBD_TREMO));
    EXPECT_EQ(TakeCalls(), (Lines{"register", "stop 0", "release"}));
    EXPECT_EQ(m_live(), 0);
    cmds.clear();
    gnss.Get_Gnss_StartRover(cmds);
    EXPECT_EQ(TakeCalls(), kFirstStart);
}

TEST_F(TremoEngine, LogsFeedTheRunningEngineOnly)
{
    Use("fake_rtk");
    Em_BoardTremo board;
    ASSERT_EQ(Decode(board, ObsLog()), 1u);
    Body b913(28);
    b913.U32(0, 77);
    ASSERT_EQ(Decode(board, Log(913, b913.bytes())), 1u);
    EXPECT_EQ(TakeCalls(), Lines{"register"});  // no engine yet

    Em_CmdList cmds;
    board.Get_Gnss_StartRover(cmds);
    m_reset();
    ASSERT_EQ(Decode(board, Log(41, novatel_test::RawEphemBody(5, novatel_test::Subframes()))), 1u);
    ASSERT_EQ(Decode(board, ObsLog()), 1u);
    ASSERT_EQ(Decode(board, Log(913, b913.bytes())), 1u);
    ASSERT_EQ(Decode(board, ObsLog(29)), 1u);  // too many satellites: nothing passed on
    EXPECT_EQ(TakeCalls(), (Lines{"eph 5", "obs 1", "913 77"}));
}

// The canned solution: 30 deg N, 114 deg E, 50 m ellipsoidal; variances
// 0.0004, 0.0009, 0.0016 m^2; RMS 0.012 m.
TEST_F(TremoEngine, SolutionReachesTheClientWithItsPositionType)
{
    struct Case {
        int kind;
        DWORD boardType;  // expected; 777 = left as it was
        DWORD posType;    // expected; 99 = left as it was
    };
    const Case cases[] = {
        {1, 16, POSTYPE_SINGLE},
        {2, 16, 99},
        {3, 4, POSTYPE_FLOAT},
        {4, 50, POSTYPE_FIXED},
        {5, 50, 99},
        {0, 777, 99},
        {9, 0, 0},
        {-1, 0, 0},
    };
    Use("fake_rtk");
    for (const Case& c : cases) {
        Em_BoardTremo board;
        Em_CmdList cmds;
        board.Get_Gnss_StartRover(cmds);
        BestPos p;
        p.undulation = -16.25f;
        ASSERT_EQ(Decode(board, Log(42, BestPosBody(p))), 1u);
        Em_ParserTremo& r = *board.TremoParser();
        r.m_posType = 99;
        r.m_solutionPosType = 777;
        m_setKind(c.kind);

        ASSERT_EQ(Decode(board, ObsLog()), 1u);
        EXPECT_EQ(r.GetStatusFlags(), 0xB0000000u) << c.kind;
        EXPECT_EQ(Val(r.m_posType), c.posType) << c.kind;
        EXPECT_EQ(r.m_solutionPosType, c.boardType) << c.kind;
        EXPECT_NEAR(r.m_lat, 0.5235987755982988, 1e-12);
        EXPECT_NEAR(r.m_lon, 1.9896753472735356, 1e-12);
        EXPECT_NEAR(r.m_hgt, 50.0 + 16.25, 1e-9);
        EXPECT_FLOAT_EQ(r.m_solSigmaLat, 0.02f);
        EXPECT_FLOAT_EQ(r.m_solSigmaLon, 0.03f);
        EXPECT_FLOAT_EQ(r.m_solSigmaHgt, 0.04f);
        EXPECT_DOUBLE_EQ(r.m_rms, 0.012);
        EXPECT_EQ(r.m_solution[0], 88);  // block bytes 88..383 kept
        EXPECT_EQ(r.m_solution[295], static_cast<BYTE>(383));
    }
}

// Through the facade: the message callback of the observation frame carries
// the solution's flags, and the position getter gives the engine's position.
TEST_F(TremoEngine, SolutionThroughTheFacade)
{
    Use("fake_rtk");
    Em_Gnss gnss(GNSS_MANUFACTURER_TREMO, MAINBD_TREMO);
    std::vector<DWORD> flags;
    _CALLBACKS_RECEIVER cb{};
    cb.msgCallback = [](Msg_Type, DWORD f, void* ctx) { static_cast<std::vector<DWORD>*>(ctx)->push_back(f); };
    gnss.Reg_Callbacks(&cb, &flags);
    Em_Gnss::CmdList cmds;
    gnss.Get_Gnss_StartRover(cmds);
    const Bytes obs = ObsLog();
    gnss.RcvData(obs.data(), static_cast<DWORD>(obs.size()));
    for (int i = 0; i < 4; ++i)
        gnss.ParseData();
    ASSERT_FALSE(flags.empty());
    EXPECT_EQ(flags.back(), 0xB0000000u);
    POS_INFO pos{};
    gnss.Get_Gnss_Pos(&pos);
    EXPECT_NEAR(pos.lat, 0.5235987755982988, 1e-12);
    EXPECT_EQ(pos.pos_type, static_cast<DWORD>(POSTYPE_FIXED));
}

TEST_F(TremoEngine, EngineThatListsNothingIsReleased)
{
    Use("fake_rtk");
    m_setList(0);
    Em_BoardTremo board;
    m_reset();
    m_setList(0);
    EXPECT_FALSE(board.TremoParser()->StartEngine());
    EXPECT_EQ(TakeCalls(), (Lines{"create", "list 8", "stop 0", "release"}));
    EXPECT_FALSE(board.TremoParser()->EngineRunning());
    EXPECT_EQ(m_live(), 0);
    // The next start tries again.
    EXPECT_TRUE(board.TremoParser()->StartEngine());
    EXPECT_EQ(TakeCalls(), kFirstStart);
}

// Without the library, or with one that has no class factory, the board
// decodes and builds exactly as it does with an engine.
TEST_F(TremoEngine, MissingLibraryOrClassLeavesTheBoardWorking)
{
    struct Case {
        const char* name;
        std::string path;
        bool held;
    };
    const Case cases[] = {
        {"missing library", m_folder.file("libnothing.so"), false},
        {"no class factory", LibraryFile("fake_rtk_noclass"), true},
    };
    for (const Case& c : cases) {
        if (c.held)
            Use("fake_rtk_noclass");
        else
            SetPath(c.path);
        Em_BoardTremo board;
        Em_CmdList cmds;
        board.Get_Gnss_StartRover(cmds);
        EXPECT_TRUE(SameRecords(cmds, RoverRecords())) << c.name;
        EXPECT_FALSE(board.TremoParser()->EngineRunning()) << c.name;
        if (c.held) {
            EXPECT_EQ(TakeCalls(), Lines{"register"}) << c.name;
        }

        BestPos p;
        p.posType = 50;
        p.diffAge = 2.0f;
        ASSERT_EQ(Decode(board, Log(42, BestPosBody(p))), 1u) << c.name;
        EXPECT_EQ(Val(board.TremoParser()->m_posType), static_cast<DWORD>(POSTYPE_FIXED)) << c.name;
        ASSERT_EQ(Decode(board, ObsLog()), 1u) << c.name;
        EXPECT_EQ(board.TremoParser()->GetStatusFlags(), 0u) << c.name;
        EXPECT_EQ(board.TremoParser()->m_engineObs.count, 1) << c.name;
    }
}

TEST_F(TremoEngine, EmptySolutionChangesNothing)
{
    Use("fake_rtk_empty");
    Em_BoardTremo board;
    Em_CmdList cmds;
    board.Get_Gnss_StartRover(cmds);
    ASSERT_TRUE(board.TremoParser()->EngineRunning());
    ASSERT_EQ(Decode(board, Log(42, BestPosBody(BestPos()))), 1u);
    const double lat = board.TremoParser()->m_lat;
    m_reset();
    ASSERT_EQ(Decode(board, ObsLog()), 1u);
    EXPECT_EQ(TakeCalls(), Lines{"obs 1"});
    EXPECT_EQ(board.TremoParser()->GetStatusFlags(), 0u);
    EXPECT_EQ(board.TremoParser()->m_lat, lat);
}

// The sink answers itself for any interface, goes at its last Release and
// passes nothing on once its parser is gone.
TEST(TremoEngineSink, ReferenceCountedAndDetachable)
{
    struct Seen {
        int calls = 0;
        DWORD length = 0;
    } seen;
    auto* sink = new Em_RtkEngineSink(
        [](void* ctx, const BYTE*, DWORD n) {
            static_cast<Seen*>(ctx)->calls++;
            static_cast<Seen*>(ctx)->length = n;
        },
        &seen);
    void* any = nullptr;
    ASSERT_EQ(sink->QueryInterface(tessary::com::GuidFromText("01234567-89AB-CDEF-0123-456789ABCDEF"), &any), S_OK);
    EXPECT_EQ(any, static_cast<IRtkEngineEvents*>(sink));
    EXPECT_EQ(sink->AddRef(), 2u);
    const BYTE block[RTK_SOLUTION_SIZE] = {};
    EXPECT_EQ(sink->Invoke(block, sizeof block), 0);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.length, RTK_SOLUTION_SIZE);
    EXPECT_EQ(sink->OnEvent3(1) | sink->OnEvent8(1) | sink->OnEvent11(1), 0);
    sink->Detach();
    sink->Invoke(block, sizeof block);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(sink->Release(), 1u);
    EXPECT_EQ(sink->Release(), 0u);  // deleted (the sanitizer run checks)
}

// Short or null blocks from an engine are ignored.
TEST(TremoEngineSink, ShortSolutionBlocksIgnored)
{
    Em_ParserTremo p;
    p.m_lat = 0.25;
    const BYTE small[RTK_SOLUTION_SIZE - 1] = {};
    p.OnSolution(small, sizeof small);
    p.OnSolution(nullptr, 0);
    EXPECT_EQ(p.m_lat, 0.25);
    EXPECT_EQ(p.GetStatusFlags(), 0u);
}
