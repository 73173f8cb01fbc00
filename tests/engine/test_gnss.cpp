// The Em_Gnss facade: what it answers with and without a board, for other
// makers and for our own, the data handed out, the command vectors, and
// getters on another thread while the parser thread decodes.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/Em_Gnss.h"
#include "engine/Em_Mnfctr.h"
#include "engine/maker/Em_MnfctrTremo.h"
#include "tests/engine/engine_feed.h"
#include "tests/support/BoardFrames.h"

using namespace Tessary2011::VnParse;
using namespace framing_test;

namespace {

// The bytes in one block, then a few parse runs.
void Feed(Em_Gnss& gnss, const Bytes& bytes) { engine_test::FeedInBlocks(gnss, bytes, bytes.size(), 3); }

// A fresh NovAtel engine must overwrite every checked position field. The struct is first filled
// with 0x55 bytes, so any field the getter skipped would keep that pattern and fail its
// comparison. A diff_age of -1 stands for no correction age, where the other fields read zero. The
// link status starts on the cable.
TEST(GnssFacade, FreshEngineHasNeutralPosition)
{
    Em_Gnss gnss(GNSS_MANUFACTURER_OTHER, MAINBD_NOVATEL);
    POS_INFO pos;
    std::memset(&pos, 0x55, sizeof pos);
    gnss.Get_Gnss_Pos(&pos);
    EXPECT_EQ(+pos.lat, 0.0);
    EXPECT_EQ(+pos.lon, 0.0);
    EXPECT_EQ(+pos.hgt, 0.0);
    EXPECT_EQ(+pos.pos_type, 0u);
    EXPECT_EQ(+pos.diff_age, -1.0);
    EXPECT_EQ(+pos.gps_week, 0u);
    EXPECT_EQ(+pos.precision.horizontal, 0.0);
    EXPECT_EQ(+pos.precision.rms, 0.0);
    EXPECT_EQ(gnss.Get_Mnfctr(), GNSS_MANUFACTURER_OTHER);
    EXPECT_EQ(gnss.Get_GnsMd(), MAINBD_NOVATEL);
    EXPECT_EQ(gnss.GetMainBdType(), MAINBD_NOVATEL);
    EXPECT_EQ(gnss.Get_Com_Status(), COM_STATUS_CABLE);
}

// Our own raw board needs our own manufacturer class: a generic engine asked
// for it has no board, and every getter answers its default.
TEST(GnssFacade, WithoutBoardEverythingAnswersItsDefault)
{
    // A generic maker refuses the raw board it does not carry, so Get_GnsMd answers
    // MAINBD_UNKNOWN. The getters below then run with no board behind them.
    Em_Gnss gnss(GNSS_MANUFACTURER_OTHER, MAINBD_TREMO);
    EXPECT_EQ(gnss.Get_GnsMd(), MAINBD_UNKNOWN);
    POS_INFO pos{};
    pos.gps_week = 77;
    // Without a board the getter writes only diff_age (-1): the preset gps_week of 77 survives, so
    // callers must not count on the other fields being cleared.
    gnss.Get_Gnss_Pos(&pos);
    EXPECT_EQ(+pos.diff_age, -1.0);
    EXPECT_EQ(+pos.gps_week, 77u);  // left as it was
    // The time zone is not stored without a board: setting 5 still reads 0.
    gnss.Set_TimeZone(5);
    EXPECT_EQ(gnss.Get_TimeZone(), 0);
    Time_Str t{};
    t.year = 1999;
    gnss.Get_Gnss_Time(&t);
    EXPECT_EQ(t.year, 1999);
    // The count is preset to 9 to show the getter writes 0 into it. A null array is passed, and no
    // copy may be made through it.
    DWORD count = 9;
    gnss.Get_Gnss_SatInfo(1, &count, nullptr);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(gnss.GetInfo_Gnss_ElevMask(), 0u);
    EXPECT_EQ(gnss.GetInfo_Gnss_Solutions(), 0u);
    EXPECT_EQ(gnss.Get_Gnss_BsCfg(), nullptr);
    EXPECT_EQ(gnss.Get_Gnss_RvCfg(), nullptr);
    int length = 0;
    // GetEphemerisData fails with no board. The command getters below each append nothing, so the
    // shared list stays empty.
    EXPECT_FALSE(gnss.GetEphemerisData(nullptr, 0, length));
    Em_Gnss::CmdList cmds;
    gnss.Get_Gnss_Inite(cmds);
    gnss.Set_Gnss_Nmea(cmds, 0xFF, GNSS_FRQ_1HZ);
    gnss.Get_Gnss_Reset(cmds);
    EXPECT_TRUE(cmds.empty());
    const Bytes data = Filler(600);
    gnss.RcvData(data.data(), 600);
    gnss.ParseData();  // a framing step without a board empties the buffer
    // The failed board leaves the engine able to take a board: Unicore is accepted afterwards. A
    // later refused board keeps the one already set.
    EXPECT_TRUE(gnss.Reset_GnsMd(MAINBD_UNICORE));
    EXPECT_EQ(gnss.Get_GnsMd(), MAINBD_UNICORE);
    EXPECT_FALSE(gnss.Reset_GnsMd(MAINBD_TREMO));
    EXPECT_EQ(gnss.Get_GnsMd(), MAINBD_UNICORE);  // unchanged
}

TEST(GnssFacade, TimeZoneRule)
{
    // Zones 0 to 24 are kept, and any value outside them reads back as 8, not as the previous
    // zone. In the rows, 0 is set and read, then 25 reads 8 rather than 0.
    Em_Gnss gnss(GNSS_MANUFACTURER_OTHER, MAINBD_UNICORE);
    const struct {
        int set;
        int read;
    } rows[] = {{30, 8}, {-5, 8}, {24, 24}, {0, 0}, {25, 8}, {13, 13}};
    for (const auto& row : rows) {
        gnss.Set_TimeZone(row.set);
        EXPECT_EQ(gnss.Get_TimeZone(), row.read) << row.set;
    }
}

// Builds the body of one GSV message for the Nmea helper. The satellites are numbered on from
// firstPrn, each with elevation 45, azimuth 120 and SNR 42. For example, Gsv("GP",2,2,6,5,2) gives
// "GPGSV,2,2,6,5,45,120,42,6,45,120,42".
Bytes Gsv(const char* talker, int total, int number, int inView, int firstPrn, int sats)
{
    std::string body = std::string(talker) + "GSV," + std::to_string(total) + "," + std::to_string(number) + "," +
                       std::to_string(inView);
    for (int k = 0; k < sats; ++k) {
        body += "," + std::to_string(firstPrn + k) + ",45,120,42";
    }
    return Nmea(body);
}

TEST(GnssFacade, SatelliteTables)
{
    Em_Gnss gnss(GNSS_MANUFACTURER_OTHER, MAINBD_UNICORE);
    // GPS: 6 satellites; GLONASS: 8 satellites (more than GPS).
    Feed(gnss,
         Cat({Gsv("GP", 2, 1, 6, 1, 4),
              Gsv("GP", 2, 2, 6, 5, 2),
              Gsv("GL", 2, 1, 8, 65, 4),
              Gsv("GL", 2, 2, 8, 69, 4),
              Garbage(310)}));
    SATLLITE_STR sats[32];
    DWORD count = 0;
    gnss.Get_Gnss_SatInfo(1, &count, sats);
    ASSERT_EQ(count, 6u);
    EXPECT_EQ(+sats[5].prn, 6);
    gnss.Get_Gnss_SatInfo(2, &count, sats);
    ASSERT_EQ(count, 8u);
    // GLONASS NMEA numbers are lowered by 27 on the way into the table: 65 becomes 38 and 72
    // becomes 45.
    EXPECT_EQ(+sats[0].prn, 65 - 27);
    EXPECT_EQ(+sats[7].prn, 72 - 27);
    // System ids 0, 6 and -1 name no table. The count, preset to 5, must come back 0.
    for (int system : {0, 6, -1}) {
        count = 5;
        gnss.Get_Gnss_SatInfo(system, &count, sats);
        EXPECT_EQ(count, 0u) << system;
    }
    // 36 satellites announced: the facade hands out none.
    Bytes group;
    // Nine messages of four satellites each: message m carries PRNs 4m-3 to 4m, so the group
    // covers 1 to 36.
    for (int m = 1; m <= 9; ++m) {
        group = Cat({group, Gsv("GP", 9, m, 36, 4 * m - 3, 4)});
    }
    Feed(gnss, Cat({group, Garbage(310)}));
    // Filling with 0x7E shows that no record is written when the announced count is too large; the
    // first PRN then reads 0x7E7E7E7E.
    std::memset(sats, 0x7E, sizeof sats);
    gnss.Get_Gnss_SatInfo(1, &count, sats);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(+sats[0].prn, 0x7E7E7E7E);  // nothing copied
}

TEST(GnssFacade, PositionAndTheLatestGga)
{
    Em_Gnss gnss(GNSS_MANUFACTURER_OTHER, MAINBD_COMMON);
    // NMEA parsing is switched on for the u-blox family so that the GGA is decoded into a
    // position.
    gnss.Set_GNSS_ParseNmea(true);
    const Bytes gga = Nmea("GPGGA,123519,4807.038,N,01131.000,E,4,08,0.9,545.4,M,46.9,M,,");
    // The receiver service reads the frame's kind and flags from inside the
    // message callback.
    struct Seen {
        Em_Gnss* gnss;
        std::vector<DWORD> flags;
        std::vector<DWORD> revFlags;
    } seen{&gnss, {}, {}};
    _CALLBACKS_RECEIVER cb{};
    // The callback calls Get_RevMsg from inside itself. The test needs it to return the same kind
    // and flags the callback was handed, since the receiver service reads them there.
    cb.msgCallback = [](Msg_Type t, DWORD f, void* ctx) {
        auto* s = static_cast<Seen*>(ctx);
        Msg_Type type = MSG_TYPE_DEVICE;
        DWORD flags = 0;
        s->gnss->Get_RevMsg(&type, &flags);
        EXPECT_EQ(type, t);
        s->flags.push_back(f);
        s->revFlags.push_back(flags);
    };
    gnss.Reg_Callbacks(&cb, &seen);
    Feed(gnss, Cat({gga, Garbage(100)}));
    ASSERT_EQ(seen.flags.size(), 1u);
    EXPECT_EQ(seen.revFlags, seen.flags);
    // Bit 0x00020000 marks a changed position; exactly one message callback is expected for the
    // single GGA.
    EXPECT_NE(seen.flags[0] & 0x00020000u, 0u);  // position

    POS_INFO pos{};
    gnss.Get_Gnss_Pos(&pos);
    // The position is held in radians. Latitude 4807.038 N is 48 degrees plus 7.038 minutes, times
    // pi/180. Height is the altitude plus the geoid separation: 545.4 + 46.9 = 592.3.
    const double deg = 3.14159265358979323846 / 180.0;
    EXPECT_NEAR(pos.lat, (48 + 7.038 / 60) * deg, 1e-12);
    EXPECT_NEAR(pos.lon, (11 + 31.0 / 60) * deg, 1e-12);
    EXPECT_NEAR(pos.hgt, 545.4 + 46.9, 1e-9);
    // GGA quality 4 is reported as position type 11.
    EXPECT_EQ(+pos.pos_type, 11u);
    BYTE text[400];
    DWORD length = 0;
    // The latest GGA is handed back byte for byte as it was framed, checksum and line end
    // included.
    gnss.Get_Gnss_Gpgga(text, &length);
    EXPECT_EQ(Bytes(text, text + length), gga);
}

// A second registration with a null context keeps the first context. The callback therefore adds
// 10 for changed and 1 for unchanged into the same int, giving 11.
TEST(GnssFacade, RegisteringWithoutContextKeepsTheContext)
{
    Em_Gnss gnss(GNSS_MANUFACTURER_OTHER, MAINBD_UNICORE);
    int first = 0;
    _CALLBACKS_RECEIVER cb{};
    cb.deviceStateCallback = [](bool changed, void* ctx) { *static_cast<int*>(ctx) += changed ? 10 : 1; };
    gnss.Reg_Callbacks(&cb, &first);
    gnss.Reg_Callbacks(&cb, nullptr);
    gnss.IsOemChanged(true);
    gnss.IsOemChanged(false);
    EXPECT_EQ(first, 11);
}

// Correction data is cut into records of at most 512 bytes in their original order, each with a
// 100 ms delay. For example, 1100 bytes give 512, 512 and 76, 1024 gives exactly two records, and
// zero bytes queue nothing.
TEST(GnssFacade, CorrectionDataIsCutInto512ByteRecords)
{
    Em_Gnss gnss(GNSS_MANUFACTURER_OTHER, MAINBD_NOVATEL);
    const struct {
        DWORD length;
        std::vector<DWORD> records;
    } rows[] = {{1, {1}}, {512, {512}}, {513, {512, 1}}, {1100, {512, 512, 76}}, {1024, {512, 512}}, {0, {}}};
    for (const auto& row : rows) {
        const Bytes data = Filler(row.length, 3);
        Em_Gnss::CmdList cmds;
        gnss.Send_DiffDataToGnss(cmds, data.data(), row.length);
        ASSERT_EQ(cmds.size(), row.records.size()) << row.length;
        Bytes joined;
        for (size_t i = 0; i < cmds.size(); ++i) {
            EXPECT_EQ(cmds[i].length, row.records[i]);
            EXPECT_EQ(cmds[i].delay, 100u);
            joined.insert(joined.end(), cmds[i].data, cmds[i].data + cmds[i].length);
        }
        EXPECT_EQ(joined, data);
    }
}

// A board reset restores the default base and rover settings: the station name goes back to "base"
// and the elevation mask to 5, whatever was set before.
TEST(GnssFacade, BoardResetRestoresTheDefaultSettings)
{
    Em_Gnss gnss(GNSS_MANUFACTURER_OTHER, MAINBD_TRIMBLE);
    ASSERT_NE(gnss.Get_Gnss_BsCfg(), nullptr);
    EXPECT_STREQ(gnss.Get_Gnss_BsCfg()->station_name, "base");
    Base_Config base = *gnss.Get_Gnss_BsCfg();
    std::strcpy(base.station_name, "ridge");
    base.port = 3;
    gnss.Set_Gnss_BsCfg(base);
    Rover_Config rover = *gnss.Get_Gnss_RvCfg();
    rover.elev_mask = 15;
    gnss.Set_Gnss_RvCfg(rover);
    EXPECT_STREQ(gnss.Get_Gnss_BsCfg()->station_name, "ridge");
    EXPECT_EQ(gnss.Get_Gnss_RvCfg()->elev_mask, 15);
    ASSERT_TRUE(gnss.Reset_GnsMd(MAINBD_COMMON));
    EXPECT_STREQ(gnss.Get_Gnss_BsCfg()->station_name, "base");
    EXPECT_EQ(gnss.Get_Gnss_RvCfg()->elev_mask, 5);
}

// Changing the maker keeps the Bluetooth link status but drops the board. The new maker must be
// given one before Get_GnsMd answers anything but MAINBD_UNKNOWN.
TEST(GnssFacade, ManufacturerResetKeepsTheLinkStatus)
{
    Em_Gnss gnss(GNSS_MANUFACTURER_OTHER, MAINBD_TRIMBLE);
    gnss.Set_Com_Status(COM_STATUS_BLUETOOTH);
    gnss.Reset_Mnfctr(GNSS_MANUFACTURER_TREMO);
    EXPECT_EQ(gnss.Get_Mnfctr(), GNSS_MANUFACTURER_TREMO);
    EXPECT_EQ(gnss.Get_Com_Status(), COM_STATUS_BLUETOOTH);
    EXPECT_EQ(gnss.Get_GnsMd(), MAINBD_UNKNOWN);  // the new manufacturer has no board yet
    EXPECT_TRUE(gnss.Reset_GnsMd(MAINBD_TREMO));
    EXPECT_EQ(gnss.Get_GnsMd(), MAINBD_TREMO);
    // This maker turns a request for MAINBD_COMMON into MAINBD_NOVATEL.
    EXPECT_TRUE(gnss.Reset_GnsMd(MAINBD_COMMON));  // our receivers carry a NovAtel board then
    EXPECT_EQ(gnss.Get_GnsMd(), MAINBD_NOVATEL);
}

// Device management belongs to our own receivers; other receivers get
// neutral answers and no commands.
TEST(GnssFacade, DeviceManagementAnswersNeutrallyForOtherMakers)
{
    {
        // Every device-management getter answers -1, 0 or a cast of -1 for a Trimble board of
        // another maker. The setters that return a count return 0.
        Em_Gnss gnss(GNSS_MANUFACTURER_OTHER, MAINBD_TRIMBLE);
        Em_Gnss::CmdList cmds;
        EXPECT_FALSE(gnss.Send_Gprs_Version(cmds));
        EXPECT_EQ(gnss.Get_Radio_Frq(), -1.0);
        EXPECT_EQ(gnss.Get_Radio_Frq(cmds), -1);
        EXPECT_EQ(gnss.Set_Radio_Power(cmds, static_cast<Radio_Power>(3)), 0);
        EXPECT_EQ(gnss.Set_Radio_Baudrate(cmds, static_cast<Radio_Baudrate>(1)), 0);
        EXPECT_EQ(gnss.Get_Radio_Power(), static_cast<Radio_Power>(0));
        EXPECT_EQ(gnss.Get_Radio_Power(cmds), 0);
        EXPECT_EQ(gnss.Get_Cmd_Radio_Baudrate(cmds), 0);
        EXPECT_EQ(gnss.Get_Radio_Baudrate(), static_cast<Radio_Baudrate>(-1));
        EXPECT_EQ(gnss.Get_Battery_Grd(), -1);
        EXPECT_EQ(gnss.GetInfo_Gprs_Signa(), -1);
        EXPECT_EQ(gnss.GetInfo_Gprs_Status(), static_cast<gprs_status>(-1));
        EXPECT_EQ(gnss.GetInfo_Gprs_Eroinfo(), static_cast<gprs_ero>(-1));
        EXPECT_EQ(gnss.GetInfo_Gprs_CosMdl(), -1);
        EXPECT_EQ(gnss.GetInfo_Gprs_Version(), -1.0);
        EXPECT_EQ(gnss.Get_Dial_Prtl(), 0u);
        EXPECT_EQ(gnss.Get_Transmit_Mdl(), static_cast<Rdo_Mdl>(-1));
        Radio_Range range{};
        Radio_Info info{};
        EXPECT_EQ(gnss.Get_Radio_Range(range), -1);
        EXPECT_EQ(gnss.Get_Radio_Info(info), -1);
        DEVICE_STR dev;
        // The 0x33 fill shows that GetInfo_DevcInfo leaves the struct untouched for this maker.
        std::memset(&dev, 0x33, sizeof dev);
        gnss.GetInfo_DevcInfo(dev);
        EXPECT_EQ(dev.block1[0], 0x33);  // nothing written
        gnss.Get_Gprs_Info(cmds);
        gnss.Set_Cors_Login(cmds, cors_info{});
        gnss.Set_DevcInfo_Mask(cmds, 1);
        gnss.Set_DevcInfo_TrsmtFmat(cmds, 2);
        gnss.Set_Gnss_SatUse(cmds, 5, false, 1);
        EXPECT_TRUE(cmds.empty());
    }
}

// The mode switch does not look at the maker kind: the link status alone
// decides, and a new engine is on the cable.
TEST(GnssFacade, ModeSwitchIsBuiltForEveryMakerByTheLinkStatus)
{
    // The mode-switch command from a Trimble board of another maker must match, in length and
    // bytes, what Em_MnfctrTremo::Get_TmMdl builds for the cable link. That is one command with a
    // 100 ms delay.
    Em_Gnss gnss(GNSS_MANUFACTURER_OTHER, MAINBD_TRIMBLE);
    Em_Gnss::CmdList cmds;
    gnss.Get_TmMdl(cmds, 1);
    Em_Gnss::CmdList expected;
    Em_MnfctrTremo::Get_TmMdl(COM_STATUS_CABLE, expected, 1);
    ASSERT_EQ(cmds.size(), 1u);
    ASSERT_EQ(expected.size(), 1u);
    EXPECT_EQ(cmds[0].length, expected[0].length);
    EXPECT_EQ(0, std::memcmp(cmds[0].data, expected[0].data, expected[0].length));
    EXPECT_EQ(cmds[0].delay, 100u);
}

TEST(GnssFacade, ListenOnlyBoardQueuesNoCommands)
{
    // A Unicore board takes no configuration: NMEA rates, base and rover start, elevation mask and
    // observations all add no commands.
    Em_Gnss gnss(GNSS_MANUFACTURER_OTHER, MAINBD_UNICORE);
    Em_Gnss::CmdList cmds;
    gnss.Set_Gnss_Nmea(cmds, 0xFFFF, GNSS_FRQ_1HZ);
    gnss.Get_Gnss_StartBase(cmds);
    gnss.Get_Gnss_StartRover(cmds);
    gnss.Set_Gnss_ElevDgre(10, cmds);
    gnss.Send_Gnss_Obs(cmds, GNSS_FRQ_1HZ);
    EXPECT_TRUE(cmds.empty());
}

// A reader on another thread sees every position whole: latitude,
// longitude and height always belong to the same sentence.
TEST(GnssFacade, GettersOnAnotherThreadSeeWholeRecords)
{
    // The reader thread classes each snapshot as all zero (before any GGA is decoded), sentence A
    // (10 N, 20 E, 100 m) or sentence B (50 S, 70 W, 900 m). Any other mix counts as torn.
    Em_Gnss gnss(GNSS_MANUFACTURER_OTHER, MAINBD_UNICORE);
    const Bytes a = Nmea("GPGGA,000001,1000.000,N,02000.000,E,1,08,0.9,100.0,M,0.0,M,,");
    const Bytes b = Nmea("GPGGA,000002,5000.000,S,07000.000,W,1,08,0.9,900.0,M,0.0,M,,");
    const double deg = 3.14159265358979323846 / 180.0;
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!stop.load()) {
            POS_INFO pos{};
            gnss.Get_Gnss_Pos(&pos);
            const bool zero = pos.lat == 0 && pos.lon == 0 && pos.hgt == 0;
            const bool isA =
                std::fabs(pos.lat - 10 * deg) < 1e-9 && std::fabs(pos.lon - 20 * deg) < 1e-9 && pos.hgt == 100.0;
            const bool isB =
                std::fabs(pos.lat + 50 * deg) < 1e-9 && std::fabs(pos.lon + 70 * deg) < 1e-9 && pos.hgt == 900.0;
            if (!zero && !isA && !isB) {
                ++torn;
            }
            ++reads;
        }
    });
    const Bytes pair = Cat({a, b});
    // Feeds the A and B pair at least 3000 times and until the reader has made 1000 reads. After
    // 200001 rounds the loop stops, so a starved reader fails the read count instead of hanging
    // the test.
    for (int i = 0; i < 3000 || reads.load() < 1000; ++i) {
        gnss.RcvData(pair.data(), static_cast<DWORD>(pair.size()));
        gnss.ParseData();
        if (i > 200000) {
            break;
        }
    }
    stop = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_GE(reads.load(), 1000);
}

}  // namespace

namespace {

// What each manufacturer sets up when it builds a board.
TEST(ManufacturerBoardReset, SettingsPerBoardType)
{
    // One row per maker and requested board, giving the board built, the command port, the Trimble
    // flag on the parser and the four raw-observation switches it starts with.
    const struct {
        GNSS_MANUFACTURER maker;
        MAINBD_OEM_TYPE asked;
        MAINBD_OEM_TYPE built;
        DWORD port;
        bool trimbleFlag;
        bool rawAny, rawGps, rawGlonass, rawBds;
    } rows[] = {
        {GNSS_MANUFACTURER_OTHER, MAINBD_TRIMBLE, MAINBD_TRIMBLE, 0, true, false, false, false, false},
        {GNSS_MANUFACTURER_OTHER, MAINBD_NOVATEL, MAINBD_NOVATEL, 0, false, false, false, false, false},
        {GNSS_MANUFACTURER_OTHER, MAINBD_HEMISPHERE, MAINBD_HEMISPHERE, 0, false, false, true, false, false},
        {GNSS_MANUFACTURER_OTHER, MAINBD_COMMON, MAINBD_COMMON, 1, false, false, false, false, false},
        {GNSS_MANUFACTURER_OTHER, MAINBD_UNICORE, MAINBD_UNICORE, 0, false, false, false, false, false},
        {GNSS_MANUFACTURER_TREMO, MAINBD_TRIMBLE, MAINBD_TRIMBLE, 1, false, false, false, false, false},
        {GNSS_MANUFACTURER_TREMO, MAINBD_NOVATEL, MAINBD_NOVATEL, 1, false, true, true, true, true},
        {GNSS_MANUFACTURER_TREMO, MAINBD_TREMO, MAINBD_TREMO, 1, false, false, false, false, false},
        {GNSS_MANUFACTURER_TREMO, MAINBD_HEMISPHERE, MAINBD_HEMISPHERE, 1, false, false, true, false, false},
        {GNSS_MANUFACTURER_TREMO, MAINBD_UNICORE, MAINBD_NOVATEL, 1, false, true, true, true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.maker) + " " + std::to_string(row.asked));
        auto m = Em_Mnfctr::Create(row.maker);
        // Kind is 1 for other makers and 2 for this maker.
        EXPECT_EQ(m->Kind(), row.maker == GNSS_MANUFACTURER_OTHER ? 1 : 2);
        ASSERT_TRUE(m->Reset_GnsMd(row.asked));
        // This maker builds a NovAtel board when Unicore is asked for; every other row builds the
        // board requested.
        EXPECT_EQ(m->Board()->GetType(), row.built);
        EXPECT_EQ(m->Cmd()->GetPort(), row.port);
        const Em_Parser* p = m->Parser();
        EXPECT_EQ(p->m_isTrimble, row.trimbleFlag);
        EXPECT_EQ(p->m_rawAny.load(), row.rawAny);
        EXPECT_EQ(p->m_rawGps.load(), row.rawGps);
        EXPECT_EQ(p->m_rawGlonass.load(), row.rawGlonass);
        EXPECT_EQ(p->m_rawBds.load(), row.rawBds);
    }
}

}  // namespace
