// Trimble command builder: every packet byte for byte, with the order and
// delays of each sequence. Expected packets are written out from the
// board's command tables; their checksums come from the test-side DCOL
// builder (checked below against hand-worked packets).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/Em_Board.h"
#include "engine/trimble/Em_CmdTrimble.h"
#include "tests/engine/dcol_builder.h"

using namespace Tessary2011::VnParse;
using dcol_test::Bytes;

namespace {

// One expected record: packet type, data, delay [ms].
struct Want {
    uint8_t type;
    Bytes data;
    DWORD delay = 100;
};
using Wants = std::vector<Want>;

Bytes Sent(const _STR_CMD& c) { return Bytes(c.data, c.data + c.length); }

void ExpectRecords(const Em_CmdList& cmds, const Wants& want)
{
    ASSERT_EQ(cmds.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE("record " + std::to_string(i));
        EXPECT_EQ(Sent(cmds[i]), dcol_test::Packet(want[i].type, want[i].data, 0x00));
        EXPECT_EQ(cmds[i].delay, want[i].delay);
        for (size_t k = cmds[i].length; k < EM_CMD_DATA_SIZE; ++k) {
            ASSERT_EQ(cmds[i].data[k], 0) << "unused bytes are zero";
        }
    }
}

// Application file data: page bytes 0, 0, 0, header 3, 6, 1, factory flag,
// then the records given.
Bytes AppFile(std::initializer_list<Bytes> records, uint8_t factory = 0)
{
    Bytes d = {0, 0, 0, 3, 6, 1, factory};
    for (const Bytes& r : records) {
        d.insert(d.end(), r.begin(), r.end());
    }
    return d;
}

Bytes Zeros(uint8_t type, uint8_t n)
{
    Bytes r = {type, n};
    r.insert(r.end(), n, 0);
    return r;
}

// The raw-data application file of port word p, record by record.
Bytes RawDataFile(uint8_t p)
{
    return AppFile({{7, 8, 4, p, 5, 0, 7, 1, 0, 0},    // raw data, frequency code 5
                    {7, 8, 10, p, 3, 0, 1, 0, 0, 0},   // GSOF 1 position time
                    {7, 8, 10, p, 3, 0, 3, 0, 0, 0},   // GSOF 3 ECEF
                    {7, 8, 10, p, 3, 0, 6, 0, 0, 0},   // GSOF 6 ECEF delta
                    {7, 8, 10, p, 3, 0, 9, 0, 0, 0},   // GSOF 9 DOP
                    {7, 8, 10, p, 3, 0, 2, 0, 0, 0},   // GSOF 2 lat, lon, height
                    {7, 8, 10, p, 3, 0, 12, 0, 0, 0},  // GSOF 12 sigma
                    Zeros(6, 32),
                    Zeros(55, 24),
                    Zeros(80, 30),
                    {7, 8, 10, p, 5, 0, 34, 0, 0, 0}});  // GSOF 34 all satellites
}

struct Builder {
    Em_CmdTrimble cmd;
    Em_CmdList cmds;
    explicit Builder(DWORD port = 0, DWORD family = 1)
    {
        cmd.SetPort(port);
        cmd.m_family = family;
    }
};

// ---- the test-side builder against hand-worked packets -------------------------------

TEST(DcolBuilder, ChecksumsOfHandWorkedPackets)
{
    // Options request: no data; checksum = 0x4A.
    EXPECT_EQ(dcol_test::Packet(0x4A, {}, 0x00), (Bytes{0x02, 0x00, 0x4A, 0x00, 0x4A, 0x03}));
    // Reset: 58 + 07 + FF + 03 + 'R' 'E' 'S' 'E' 'T' = 0x2E4 -> E4.
    EXPECT_EQ(dcol_test::Packet(0x58, {0xFF, 0x03, 'R', 'E', 'S', 'E', 'T'}, 0x00),
              (Bytes{0x02, 0x00, 0x58, 0x07, 0xFF, 0x03, 0x52, 0x45, 0x53, 0x45, 0x54, 0xE4, 0x03}));
    // The status byte counts: 0x28 + 0x40 + 0x03 + 1 + 2 + 3 = 0x71.
    EXPECT_EQ(dcol_test::Packet(0x40, {1, 2, 3}), (Bytes{0x02, 0x28, 0x40, 0x03, 1, 2, 3, 0x71, 0x03}));
}

// ---- single tasks ----------------------------------------------------------------------

TEST(TrimbleCommands, DocumentedPackets)
{
    Builder b;
    b.cmd.Get_Gnss_ElevMask(b.cmds);
    b.cmd.Get_Gnss_Reset(b.cmds);
    ASSERT_EQ(b.cmds.size(), 2u);
    EXPECT_EQ(Sent(b.cmds[0]), (Bytes{0x02, 0x00, 0x4A, 0x00, 0x4A, 0x03}));
    EXPECT_EQ(Sent(b.cmds[1]), (Bytes{0x02, 0x00, 0x58, 0x07, 0xFF, 0x03, 0x52, 0x45, 0x53, 0x45, 0x54, 0xE4, 0x03}));
    EXPECT_EQ(b.cmds[0].delay, 100u);
    EXPECT_EQ(b.cmds[1].delay, 100u);
}

TEST(TrimbleCommands, EachTask)
{
    const struct {
        const char* legend;
        DWORD port;
        std::function<void(Em_CmdTrimble&, Em_CmdList&)> run;
        Wants want;
    } cases[] = {
        {"initialisation clears three records",
         0,
         [](auto& c, auto& v) { c.Get_Gnss_Inite(v); },
         {{0x64, AppFile({Zeros(6, 32), Zeros(55, 24), Zeros(80, 30)})}}},
        {"position output: GSOF 2 at rate 3 on port word 0",
         0,
         [](auto& c, auto& v) { c.Set_Gnss_PosFrq(v, GNSS_FRQ_1HZ); },
         {{0x64, {0, 0, 0, 3, 6, 1, 0, 0x07, 0x08, 0x0A, 0x00, 0x03, 0x00, 0x02, 0x00, 0x00, 0x00}}}},
        {"position output rate passed unchanged",
         2,
         [](auto& c, auto& v) { c.Set_Gnss_PosFrq(v, GNSS_FRQ_2HZ); },
         {{0x64, AppFile({{7, 8, 10, 2, 11, 0, 2, 0, 0, 0}})}}},
        {"position output off is rate 0",
         1,
         [](auto& c, auto& v) { c.Set_Gnss_PosFrq(v, GNSS_FRQ_OFF); },
         {{0x64, AppFile({{7, 8, 10, 1, 0, 0, 2, 0, 0, 0}})}}},
        {"raw data request, then the raw output record",
         3,
         [](auto& c, auto& v) { c.Send_Gnss_Obs(v, GNSS_FRQ_1HZ); },
         {{0x56, {0, 3, 0}}, {0x64, AppFile({{7, 8, 4, 3, 3, 0, 7, 1, 0, 0}})}}},
        {"one GPS ephemeris", 0, [](auto& c, auto& v) { c.Send_Gnss_EphemSat(v, 7); }, {{0x54, {1, 7, 0}}}},
        {"ephemeris of satellite 32", 0, [](auto& c, auto& v) { c.Send_Gnss_EphemSat(v, 32); }, {{0x54, {1, 32, 0}}}},
        {"ephemeris of satellite 33: nothing", 0, [](auto& c, auto& v) { c.Send_Gnss_EphemSat(v, 33); }, {}},
        {"ephemeris of satellite 0: nothing", 0, [](auto& c, auto& v) { c.Send_Gnss_EphemSat(v, 0); }, {}},
        {"ephemeris of satellite -1: nothing", 0, [](auto& c, auto& v) { c.Send_Gnss_EphemSat(v, -1); }, {}},
        {"elevation mask with PDOP mask 95",
         0,
         [](auto& c, auto& v) { c.Set_Gnss_ElevDgre(v, 15, 4); },
         {{0x64, AppFile({{1, 8, 15, 1, 95, 0, 0, 0, 0, 0}})}}},
        {"elevation mask: low byte",
         0,
         [](auto& c, auto& v) { c.Set_Gnss_ElevDgre(v, 0x10A, 1); },
         {{0x64, AppFile({{1, 8, 0x0A, 1, 95, 0, 0, 0, 0, 0}})}}},
        {"GGA and GSV at rate 3 on port word 1",
         1,
         [](auto& c, auto& v) { c.Set_Gnss_Nmea(v, 0x01 | 0x40, GNSS_FRQ_1HZ); },
         {{0x64,
           {0, 0, 0, 3, 6, 1, 0, 0x07, 0x04, 0x06, 0x01, 0x03, 0x00, 0x07, 0x07, 0x04, 0x12, 0x01, 0x03, 0x00, 0x07}}}},
        {"every NMEA output in table order, uncounted trailing byte each",
         2,
         [](auto& c, auto& v) { c.Set_Gnss_Nmea(v, 0xFFFFFFFF, GNSS_FRQ_5HZ); },
         {{0x64,
           AppFile({{7, 4, 6, 2, 2, 0, 7},        // GGA
                    {7, 4, 44, 2, 2, 0, 7},       // GLL
                    {7, 4, 45, 2, 2, 0, 7},       // GRS
                    {7, 4, 38, 2, 2, 0, 7},       // GSA
                    {7, 4, 13, 2, 2, 0, 7},       // GST
                    {7, 4, 18, 2, 2, 0, 7},       // GSV
                    {7, 4, 40, 2, 2, 0, 7},       // RMC
                    {7, 4, 12, 2, 2, 0, 7},       // VTG
                    {7, 4, 8, 2, 2, 0, 7},        // ZDA
                    {7, 4, 14, 2, 2, 0, 7},       // bit 0x4000
                    {7, 4, 15, 2, 2, 0, 7}})}}},  // bit 0x8000
        {"NMEA mask of unknown bits: header only",
         0,
         [](auto& c, auto& v) { c.Set_Gnss_Nmea(v, 0x0880 | 0x10000, GNSS_FRQ_1HZ); },
         {{0x64, AppFile({})}}},
        {"all outputs off",
         3,
         [](auto& c, auto& v) { c.Send_Gnss_UnlogData(v); },
         {{0x64, AppFile({{7, 4, 0xFF, 3, 0, 0}})}}},
        {"raw-data application file", 1, [](auto& c, auto& v) { c.Set_Cmd_RawData(v); }, {{0x64, RawDataFile(1)}}},
        {"satellite use: nothing", 0, [](auto& c, auto& v) { c.Set_Gnss_SatUse(v, 5, false, 1); }, {}},
        {"pass-through port: nothing", 0, [](auto& c, auto& v) { c.Get_Cmd_PassCom(v, 2); }, {}},
        {"board baud: nothing", 0, [](auto& c, auto& v) { c.Set_GNSS_OEMBaud(v, 115200); }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        Builder b(c.port);
        c.run(b.cmd, b.cmds);
        ExpectRecords(b.cmds, c.want);
    }
}

TEST(TrimbleCommands, FileSizes)
{
    Builder b;
    b.cmd.Set_Gnss_PosFrq(b.cmds, GNSS_FRQ_1HZ);
    b.cmd.Set_Cmd_RawData(b.cmds);
    b.cmd.Get_Gnss_Inite(b.cmds);
    ASSERT_EQ(b.cmds.size(), 3u);
    EXPECT_EQ(b.cmds[0].data[3], 17);   // data length of the position output file
    EXPECT_EQ(b.cmds[1].data[3], 179);  // raw-data file
    EXPECT_EQ(b.cmds[1].length, 185u);
    EXPECT_EQ(b.cmds[2].data[3], 99);
}

TEST(TrimbleCommands, RawDataFrequencyCodes)
{
    const struct {
        GNSS_FRQ rate;
        uint8_t code;
    } rows[] = {{GNSS_FRQ_OFF, 5},
                {GNSS_FRQ_10HZ, 1},
                {GNSS_FRQ_5HZ, 2},
                {GNSS_FRQ_1HZ, 3},
                {GNSS_FRQ_2S, 4},
                {GNSS_FRQ_5S, 5},
                {GNSS_FRQ_10S, 6},
                {GNSS_FRQ_2HZ, 5},
                {GNSS_FRQ_30S, 7},
                {static_cast<GNSS_FRQ>(99), 5}};
    for (const auto& row : rows) {
        Builder b(0);
        b.cmd.Send_Gnss_Obs(b.cmds, row.rate);
        ExpectRecords(b.cmds, {{0x56, {0, 3, 0}}, {0x64, AppFile({{7, 8, 4, 0, row.code, 0, 7, 1, 0, 0}})}});
    }
}

TEST(TrimbleCommands, EphemerisRequestsInOrder)
{
    Builder b;
    b.cmd.Send_Gnss_Ephemeris(b.cmds, GNSS_FRQ_30S);
    Wants want;
    for (uint8_t s = 1; s <= 32; ++s) {
        want.push_back({0x54, {1, s, 0}});
    }
    for (uint8_t s = 52; s <= 75; ++s) {
        want.push_back({0x54, {9, s, 0}});
    }
    for (uint8_t s = 52; s <= 75; ++s) {
        want.push_back({0x54, {21, s, 0}});
    }
    ASSERT_EQ(want.size(), 80u);
    ExpectRecords(b.cmds, want);
}

// ---- base start ----------------------------------------------------------------------------

// Base with station "ridge", id 1234, at 0.5 rad, -2.0 rad, 1.25 m.
Base_Config RidgeBase(DWORD format)
{
    Base_Config c = Em_DefaultBaseConfig();
    c.station_id = 1234;  // AND 0x3FF = 210 (00 D2); AND 31 = 18
    std::memset(c.station_name, 0, sizeof c.station_name);
    std::memcpy(c.station_name, "ridge", 5);
    c.port = 3;
    c.baud = 9600;
    c.format = format;
    c.lat = 0.5;
    c.lon = -2.0;
    c.hgt = 1.25;
    c.elev_mask = 12;
    c.pdop_mask = 20;
    return c;
}

TEST(TrimbleBaseStart, WholeFileForCmr)
{
    Builder b(2);
    b.cmd.BaseConfig() = RidgeBase(CORR_CMR);
    b.cmd.Get_Gnss_StartBase(b.cmds);
    const Bytes reference = {3,    37,   0,    0,    'r', 'i', 'd', 'g', 'e', ' ',
                             ' ',  ' ',  0x3F, 0xE0, 0,   0,   0,   0,   0,   0,  // 0.5
                             0xC0, 0x00, 0,    0,    0,   0,   0,   0,            // -2.0
                             0x3F, 0xF4, 0,    0,    0,   0,   0,   0,            // 1.25
                             0x00, 0xD2, 18};
    ExpectRecords(b.cmds,
                  {{0x64,
                    AppFile({{1, 8, 12, 1, 20, 0, 0, 0, 0, 0},  // general controls
                             {2, 4, 1, 5, 0, 0},                // port 1 at 38400
                             reference,
                             {7, 8, 4, 1, 5, 0, 7, 1, 0, 0},  // raw data on port 1
                             {7, 5, 2, 1, 3, 0, 2}},          // CMR
                            1)}});
    EXPECT_EQ(b.cmds[0].data[3], 79);
    // The changed port and baud stay in the settings.
    EXPECT_EQ(+b.cmd.BaseConfig().port, 1u);
    EXPECT_EQ(+b.cmd.BaseConfig().baud, 38400u);
    EXPECT_EQ(+b.cmd.BaseConfig().station_id, 1234);
}

TEST(TrimbleBaseStart, CorrectionRecordByFormat)
{
    const struct {
        DWORD format;
        Bytes tail;
    } rows[] = {
        {3, {7, 5, 2, 1, 3, 0, 2}},
        {12, {7, 5, 2, 1, 3, 0, 3}},
        {7, {7, 5, 3, 1, 3, 0, 33}},
        {8, {7, 5, 3, 1, 3, 0, 1}},
        {9, {7, 5, 3, 1, 3, 0, 9}},
        {10, {7, 5, 3, 1, 3, 0, 17}},
        {4, {7, 5, 2, 1, 3, 0, 0}},
        {13, {7, 5, 2, 1, 3, 0, 0}},
        {0, {7, 5, 2, 1, 3, 0, 0}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.format);
        Builder b;
        b.cmd.BaseConfig() = RidgeBase(row.format);
        b.cmd.Get_Gnss_StartBase(b.cmds);
        ASSERT_EQ(b.cmds.size(), 1u);
        const Bytes sent = Sent(b.cmds[0]);
        ASSERT_GE(sent.size(), 9u);
        EXPECT_EQ(Bytes(sent.end() - 9, sent.end() - 2), row.tail);
    }
}

TEST(TrimbleBaseStart, StationNameCutOrPaddedToEight)
{
    const struct {
        const char name[10];
        const char* sent;
    } rows[] = {
        {{'M', 'O', 'U', 'N', 'T', 'A', 'I', 'N', 'S', '1'}, "MOUNTAIN"},  // ten characters, no terminator
        {"", "        "},
        {"abcdefgh", "abcdefgh"},
    };
    for (const auto& row : rows) {
        Builder b;
        Base_Config c = RidgeBase(CORR_CMR);
        std::memcpy(c.station_name, row.name, sizeof c.station_name);
        b.cmd.BaseConfig() = c;
        b.cmd.Get_Gnss_StartBase(b.cmds);
        ASSERT_EQ(b.cmds.size(), 1u);
        // Record 3 starts after the page bytes, header, record 1 and record 2.
        const size_t at = 4 + 7 + 10 + 6;
        ASSERT_EQ(b.cmds[0].data[at], 3);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.cmds[0].data + at + 4), 8), row.sent);
    }
}

// ---- rover start ------------------------------------------------------------------------------

Rover_Config Rover(DWORD format, const char* station)
{
    Rover_Config c = Em_DefaultRoverConfig();
    c.format = format;
    c.port = 3;
    c.elev_mask = 7;
    c.pdop_mask = 30;
    std::memset(c.base_id, 0, sizeof c.base_id);
    std::memcpy(c.base_id, station, std::min(std::strlen(station), sizeof c.base_id));
    return c;
}

TEST(TrimbleRoverStart, CmrFromAnyStation)
{
    Builder b(1, 1);
    b.cmd.RoverConfig() = Rover(CORR_CMR, "ANY");
    b.cmd.Get_Gnss_StartRover(b.cmds);
    ExpectRecords(b.cmds,
                  {
                      {0x4A, {}},
                      {0x64, AppFile({{1, 8, 7, 1, 30, 0, 0, 0, 0, 0}, {25, 3, 0xFF, 0, 0}})},
                      {0x84, {0x84, 130}, 50},
                      {0x59, {0, 2, 0}, 50},
                      {0x49, {2, 1, 23, 0, 1, 0}},
                      {0xA3, {0, 0, 0}},
                      {0xA3, {4, 120, 0}},
                      {0xA3, {4, 122, 0}},
                      {0xA3, {4, 124, 0}},
                      {0xA3, {4, 126, 0}},
                      {0xA3, {4, 131, 0}},
                      {0xA3, {4, 134, 0}},
                      {0x53, {14, 0, 0}, 500},
                      {0x64, RawDataFile(1)},
                  });
    EXPECT_EQ(+b.cmd.RoverConfig().port, 1u);
    EXPECT_EQ(b.cmds.back().data[3], 179);
}

TEST(TrimbleRoverStart, Rtcm2FromStation1234)
{
    Builder b(0, 1);
    b.cmd.RoverConfig() = Rover(CORR_RTCM2, "1234");  // 0x04D2, low byte first
    b.cmd.Get_Gnss_StartRover(b.cmds);
    ExpectRecords(b.cmds,
                  {
                      {0x4A, {}},
                      {0x64, AppFile({{1, 8, 7, 1, 30, 0, 0, 0, 0, 0}, {16, 6, 0, 3, 13, 64, 0xD2, 0x04}})},
                      {0x84, {0x84, 130}, 50},
                      {0x59, {0, 2, 0}, 50},
                      {0x4E, {1, 5, 0, 10, 4, 0, 0x61}},
                      {0x4E, {2, 0, 2, 0, 0, 0, 0, 0, 0}},
                      {0x49, {2, 1, 5, 0, 1, 0}},
                      {0x24, {2, 1, 5, 0, 1, 0}},
                      {0x53, {14, 0, 0}, 500},
                      {0x64, RawDataFile(0)},
                  });
}

TEST(TrimbleRoverStart, StationFilterByFormat)
{
    const struct {
        const char* legend;
        DWORD format;
        const char* station;
        Bytes record;
    } rows[] = {
        {"RTCM 2 from any station", CORR_RTCM2, "ANY", {16, 6, 0, 3, 13, 64, 0xFF, 0xFF}},
        {"RTCM 3 from station 17", CORR_RTCM3, "17", {25, 3, 17, 0, 0}},
        {"CMR from station 300: one byte", CORR_CMR, "300", {25, 3, 300 & 0xFF, 0, 0}},
        {"no station text", CORR_CMR, "", {25, 3, 0, 0, 0}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.legend);
        Builder b;
        b.cmd.RoverConfig() = Rover(row.format, row.station);
        b.cmd.Get_Gnss_StartRover(b.cmds);
        ASSERT_GE(b.cmds.size(), 2u);
        EXPECT_EQ(Sent(b.cmds[1]),
                  dcol_test::Packet(0x64, AppFile({{1, 8, 7, 1, 30, 0, 0, 0, 0, 0}, row.record}), 0x00));
    }
}

// Without family flag 1 there is no 0x53 packet: the last set-up packet waits
// 500 ms before the raw-data file.
TEST(TrimbleRoverStart, OtherBoardVariantEndsWithoutPacket53)
{
    for (DWORD format : {CORR_CMR, CORR_RTCM2}) {
        Builder b(0, 2);
        b.cmd.RoverConfig() = Rover(format, "ANY");
        b.cmd.Get_Gnss_StartRover(b.cmds);
        ASSERT_GE(b.cmds.size(), 3u);
        const _STR_CMD& beforeFile = b.cmds[b.cmds.size() - 2];
        EXPECT_EQ(beforeFile.data[2], format == CORR_RTCM2 ? 0x24 : 0xA3);
        EXPECT_EQ(beforeFile.delay, 500u);
        for (const _STR_CMD& c : b.cmds) {
            EXPECT_NE(c.data[2], 0x53);
        }
        EXPECT_EQ(Sent(b.cmds.back()), dcol_test::Packet(0x64, RawDataFile(0), 0x00));
    }
}

// The board object routes each request to this builder.
TEST(TrimbleCommands, BoardForwardsToTheBuilder)
{
    auto board = Em_Board::Create(MAINBD_TRIMBLE);
    Em_CmdList cmds;
    board->Get_Gnss_ElevMask(cmds);
    board->Get_Gnss_StartRover(cmds);
    ASSERT_EQ(cmds.size(), 15u);  // 1 + 13 set-up packets + the raw-data file
    EXPECT_EQ(Sent(cmds[0]), (Bytes{0x02, 0x00, 0x4A, 0x00, 0x4A, 0x03}));
    EXPECT_EQ(cmds[13].data[2], 0x53);
}

}  // namespace
