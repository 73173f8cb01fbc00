// The three board command sets byte for byte: binary packets, "$J" lines
// and log/unlog lines, with their record values; the base and rover
// set-ups; numbers with a decimal point under a decimal-comma locale.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/command/CHemisphereBoardCommand.h"
#include "app/command/CNovatelBoardCommand.h"
#include "app/command/CTrimBoardCommand.h"
#include "tests/app/board_command_test_util.h"

namespace {

using Op = std::function<void(CBoardCommand&, CmdList&)>;

// A case: the operation and the records it must append, in order.
struct TextCase {
    // Passed to SCOPED_TRACE, so a failure names its case.
    const char* legend;
    // Takes the base class, so each case calls the overriding method of whichever set CheckTexts
    // is given.
    Op op;
    std::vector<std::string> expected;
};

// Each case runs on a fresh list and must append exactly the expected texts, in order. Every text
// record must carry the 50 ms delay. Its length must equal the C-string length of its data, which
// holds only if a zero byte follows the command and none appears inside it.
void CheckTexts(CBoardCommand& set, const std::vector<TextCase>& cases)
{
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.legend);
        CmdList list;
        c.op(set, list);
        EXPECT_EQ(TextsOf(list), c.expected);
        for (const CmdRecord& r : list) {
            EXPECT_EQ(r.delay, 50u);
            EXPECT_EQ(r.length, std::strlen(reinterpret_cast<const char*>(r.data))) << "zero after the command";
        }
    }
}

// Holds a locale with a decimal comma while it lives (skips without one).
class CommaLocale {
public:
    // The current locale's name is copied before switching, since setlocale may reuse its returned
    // buffer. On stays false when de_DE.UTF-8 is missing. The constructor itself does not skip;
    // each test decides whether to skip or carry on under the old locale.
    CommaLocale()
    {
        const char* old = std::setlocale(LC_ALL, nullptr);
        m_saved = old ? old : "C";
        m_on = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    }
    // Restoring in the destructor puts the old locale back even when a fatal assertion ends the
    // test early.
    ~CommaLocale() { std::setlocale(LC_ALL, m_saved.c_str()); }
    bool On() const { return m_on; }

private:
    std::string m_saved;
    bool m_on = false;
};

// ---------------------------------------------------------------------------
// Base

TEST(BoardCommand, AppendKeepsOneToFiveHundredTwelveBytesAndZeroFillsTheRest)
{
    CmdList list;
    // Empty and 513-byte commands are both dropped while 512 bytes is kept, so a record holds 1 to
    // 512 bytes.
    CBoardCommand::AppendText(list, "", 50);
    CBoardCommand::AppendText(list, std::string(513, 'x'), 50);
    EXPECT_TRUE(list.empty()) << "empty and over-long commands are not appended";
    CBoardCommand::AppendText(list, std::string(512, 'x'), 50);
    const uint8_t bytes[] = {0x02, 0x00, 0x03};
    // Binary records take their delay from the caller, here 100 ms instead of the 50 used for
    // text.
    CBoardCommand::AppendBinary(list, bytes, 3, 100);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].length, 512u);
    EXPECT_EQ(list[1].length, 3u);
    EXPECT_EQ(list[1].delay, 100u);
    // The data buffer holds at least 512 bytes. A 3-byte record leaves bytes 3 to 511 as zero.
    for (size_t i = 3; i < 512; ++i)
        ASSERT_EQ(list[1].data[i], 0) << i;
}

TEST(BoardCommand, RecordsStartWithTheirDefaultsAndThePortIndexStaysInRange)
{
    CNovatelBoardCommand set;
    const Tessary2011::VnParse::Base_Config base = set.BaseRecord();
    // Unary plus promotes the narrow fields to int, so gtest prints numbers rather than
    // characters.
    EXPECT_EQ(+base.station_id, 1);
    EXPECT_STREQ(base.station_name, "base");
    EXPECT_EQ(+base.interval, 1);
    EXPECT_EQ(+base.port, 1u);
    EXPECT_EQ(+base.baud, 38400u);
    EXPECT_EQ(+base.format, 3u);
    EXPECT_EQ(+base.elev_mask, 10);
    EXPECT_EQ(+base.pdop_mask, 95);
    const Tessary2011::VnParse::Rover_Config rover = set.RoverRecord();
    EXPECT_EQ(+rover.elev_mask, 5);
    EXPECT_EQ(+rover.pdop_mask, 95);
    // The station starts empty, which the binary rover set-up below counts as station 0.
    EXPECT_EQ(rover.base_id[0], 0);
    EXPECT_EQ(+rover.format, 3u);
    EXPECT_EQ(+rover.port, 1u);
    EXPECT_EQ(+rover.baud, 9600u);
    EXPECT_EQ(+rover.iono, 0);
    EXPECT_EQ(+rover.diff_mode, 2);

    // Indices 0 to 2 are kept; 3 and -1 both fall back to 0.
    for (int index : {0, 1, 2, 3, -1}) {
        set.SetPortIndex(index);
        EXPECT_EQ(set.PortIndex(), index >= 0 && index <= 2 ? index : 0) << index;
    }
}

// ---------------------------------------------------------------------------
// Binary packets

TEST(TrimBoardCommand, FixedPacketsAreThoseOfTheBoardManual)
{
    // Each fixed operation appends exactly one packet with a 100 ms delay.
    CTrimBoardCommand set;
    const struct {
        const char* legend;
        Op op;
        std::string expected;
    } cases[] = {
        {"reset", [](CBoardCommand& s, CmdList& l) { s.Get_Gnss_Reset(l); }, "02 00 58 07 FF 03 52 45 53 45 54 E4 03"},
        {"elevation mask request", [](CBoardCommand& s, CmdList& l) { s.Get_Gnss_ElevMask(l); }, "02 00 4A 00 4A 03"},
        {"option list request", [](CBoardCommand& s, CmdList& l) { s.Get_Gnss_RcvOption(l); }, "02 00 4A 01 01 4C 03"},
        {"board information", [](CBoardCommand& s, CmdList& l) { s.Get_Gnss_Version(l); }, "02 28 6F 00 97 03"},
        {"GGA at 1 Hz on port 0",
         [](CBoardCommand& s, CmdList& l) { s.Set_Gnss_Nmea(l, 0x1, 3); },
         "02 00 64 0D 00 00 00 03 06 01 00 07 04 06 00 03 00 8F 03"},
    };
    // The GGA case is the same packet the composer sends first for the binary board on board port
    // 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        CmdList list;
        c.op(set, list);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(HexOf(list[0]), c.expected);
        EXPECT_EQ(list[0].delay, 100u);
    }
}

TEST(TrimBoardCommand, ApplicationFilesCarryTheirRecords)
{
    // Codes pass through by table. NMEA rates 4 and 11 appear as 4 and 11. Observation rates 5, 13
    // and 11 become 5, 7 and 5. Bauds 115200 and 14400 become 7 and 0. Elevation 266 keeps its low
    // 8 bits: 266 - 256 = 10. Bit 0x10000 adds no record, so mask 0x1FFFF gives the eleven records
    // named in the first legend.
    CTrimBoardCommand set;
    const struct {
        const char* legend;
        int port;
        Op op;
        // The board port index the set is switched to before the case runs; it appears as the
        // fourth byte of each record.
        std::vector<std::string> expected;
    } cases[] = {
        {"NMEA in board order GGA GLL GRS GSA GST GSV RMC VTG ZDA PJK PJT",
         0,
         [](CBoardCommand& s, CmdList& l) { s.Set_Gnss_Nmea(l, 0x1FFFF, 4); },
         {AppFile({0x07, 4, 0x06, 0, 4, 0, 0x07, 4, 0x2C, 0, 4, 0, 0x07, 4, 0x2D, 0, 4, 0, 0x07, 4, 0x26, 0, 4, 0,
                   0x07, 4, 0x0D, 0, 4, 0, 0x07, 4, 0x12, 0, 4, 0, 0x07, 4, 0x28, 0, 4, 0, 0x07, 4, 0x0C, 0, 4, 0,
                   0x07, 4, 0x08, 0, 4, 0, 0x07, 4, 0x0E, 0, 4, 0, 0x07, 4, 0x0F, 0, 4, 0})}},
        {"GNS alone: the header only",
         0,
         [](CBoardCommand& s, CmdList& l) { s.Set_Gnss_Nmea(l, 0x10000, 3); },
         {AppFile({})}},
        {"RMC on port 1",
         1,
         [](CBoardCommand& s, CmdList& l) { s.Set_Gnss_Nmea(l, 0x100, 11); },
         {AppFile({0x07, 4, 0x28, 1, 11, 0})}},
        {"raw observations every 5 s: 0x56 then the record",
         0,
         [](CBoardCommand& s, CmdList& l) { s.Send_Gnss_Obs(l, 5); },
         {"02 00 56 03 00 03 00 5C 03", AppFile({0x07, 8, 0x04, 0, 5, 0, 0x07, 0, 0, 0})}},
        {"raw observations rate 13 is code 7",
         0,
         [](CBoardCommand& s, CmdList& l) { s.Send_Gnss_Obs(l, 13); },
         {Frame(0x56, {0, 3, 0}), AppFile({0x07, 8, 0x04, 0, 7, 0, 0x07, 0, 0, 0})}},
        {"raw observations rate 11 is code 5",
         2,
         [](CBoardCommand& s, CmdList& l) { s.Send_Gnss_Obs(l, 11); },
         {Frame(0x56, {0, 3, 0}), AppFile({0x07, 8, 0x04, 2, 5, 0, 0x07, 0, 0, 0})}},
        {"all off",
         1,
         [](CBoardCommand& s, CmdList& l) { s.Send_Gnss_UnlogData(l); },
         {AppFile({0x07, 4, 0xFF, 1, 0, 0})}},
        {"baud 115200",
         0,
         [](CBoardCommand& s, CmdList& l) { s.Set_GNSS_OEMBaud(l, 115200); },
         {AppFile({0x02, 4, 0, 7, 0, 0})}},
        {"baud 14400 has code 0",
         0,
         [](CBoardCommand& s, CmdList& l) { s.Set_GNSS_OEMBaud(l, 14400); },
         {AppFile({0x02, 4, 0, 0, 0, 0})}},
        {"elevation: the low 8 bits",
         0,
         [](CBoardCommand& s, CmdList& l) { s.Set_Gnss_ElevDgre(l, 266, 0); },
         {AppFile({0x01, 8, 10, 1, 95, 0, 0, 0, 0, 0})}},
        {"position rate 2",
         0,
         [](CBoardCommand& s, CmdList& l) { s.Set_Gnss_PosFrq(l, 2); },
         {AppFile({0x07, 8, 0x0A, 0, 2, 0, 2, 0, 0, 0})}},
        {"raw observations, terminal entry",
         0,
         [](CBoardCommand& s, CmdList& l) { s.Send_Gnss_Rt17(l); },
         {AppFile({0x07, 8, 0x04, 0, 5, 0, 0x07, 0, 0, 0})}},
        {"GLONASS idle", 0, [](CBoardCommand& s, CmdList& l) { s.Set_Gnss_SysTrack(l, 1, 1); }, {AppFile([] {
             // An immediately invoked lambda builds the expected record: header plus 24 zero bytes
             // for GLONASS idle. The next two use 30 and 32 bytes of 1 for BeiDou and GPS on.
             std::vector<uint8_t> r = {0x37, 24};
             r.insert(r.end(), 24, 0);
             return r;
         }())}},
        {"BeiDou on", 0, [](CBoardCommand& s, CmdList& l) { s.Set_Gnss_SysTrack(l, 2, 0); }, {AppFile([] {
             std::vector<uint8_t> r = {0x50, 30};
             r.insert(r.end(), 30, 1);
             return r;
         }())}},
        {"GPS on", 0, [](CBoardCommand& s, CmdList& l) { s.Set_Gnss_SysTrack(l, 0, 0); }, {AppFile([] {
             std::vector<uint8_t> r = {0x06, 32};
             r.insert(r.end(), 32, 1);
             return r;
         }())}},
        {"unknown system: the header only",
         0,
         [](CBoardCommand& s, CmdList& l) { s.Set_Gnss_SysTrack(l, 3, 0); },
         {AppFile({})}},
        {"one satellite's ephemeris",
         0,
         [](CBoardCommand& s, CmdList& l) { s.Send_Gnss_EphemSat(l, 32); },
         {Frame(0x54, {1, 32, 0})}},
        {"satellite 0 and 33: nothing",
         0,
         [](CBoardCommand& s, CmdList& l) {
             // Satellites are accepted only from 1 to 32, so 0 and 33 append nothing.
             s.Send_Gnss_EphemSat(l, 0);
             s.Send_Gnss_EphemSat(l, 33);
         },
         {}},
        {"nothing for save, SBAS, satellite use",
         0,
         [](CBoardCommand& s, CmdList& l) {
             // These operations exist on every set but append nothing on this board.
             s.Set_Gnss_SaveCfg(l);
             s.Set_Gnss_Sbas(l);
             s.Set_Gnss_SatUse(l, 5, 1);
             s.Get_Cmd_PassCom(l, 1);
             s.Set_Gnss_BinOut(l);
         },
         {}},
    };
    // The port index stays on the set between cases, so each case sets its own. Every binary
    // record carries 100 ms.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        set.SetPortIndex(c.port);
        CmdList list;
        c.op(set, list);
        EXPECT_EQ(HexesOf(list), c.expected);
        for (const CmdRecord& r : list)
            EXPECT_EQ(r.delay, 100u);
    }
}

// The terminal entries differ only in sub-type and frequency: satellite information uses 5, the
// others 3.
TEST(TrimBoardCommand, PositionRecordsOfTheTerminalEntries)
{
    const struct {
        const char* legend;
        Op op;
        uint8_t subType;
        uint8_t freq;
    } cases[] = {
        {"position and time", [](CBoardCommand& s, CmdList& l) { s.Send_Gnss_PosTime(l); }, 1, 3},
        {"earth-centred", [](CBoardCommand& s, CmdList& l) { s.Send_Gnss_Pos(l); }, 3, 3},
        {"baseline delta", [](CBoardCommand& s, CmdList& l) { s.Send_Gnss_Delta(l); }, 6, 3},
        {"DOP values", [](CBoardCommand& s, CmdList& l) { s.Send_Gnss_Pdop(l); }, 9, 3},
        {"latitude/longitude/height", [](CBoardCommand& s, CmdList& l) { s.Send_Gnss_Position(l); }, 2, 3},
        {"sigmas", [](CBoardCommand& s, CmdList& l) { s.Send_Gnss_PoSigma(l); }, 12, 3},
        {"satellite information", [](CBoardCommand& s, CmdList& l) { s.Send_Gnss_ScInfo(l); }, 0x22, 5},
    };
    CTrimBoardCommand set;
    // Port index 2 must show up as the fourth byte of every record.
    set.SetPortIndex(2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        CmdList list;
        c.op(set, list);
        EXPECT_EQ(HexesOf(list), std::vector<std::string>{AppFile({0x07, 8, 0x0A, 2, c.freq, 0, c.subType, 0, 0, 0})});
    }
}

// Initialisation packs the observation record and all seven position-type records into one
// application file rather than eight packets.
TEST(TrimBoardCommand, InitialisationIsOnePacketOfNinetyThreeBytes)
{
    CTrimBoardCommand set;
    CmdList list;
    set.Get_Gnss_Inite(list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].length, 93u);
    EXPECT_EQ(list[0].delay, 100u);
    // This record matches Send_Gnss_Obs at rate 5. The sub-types then follow in the order 1, 3, 6,
    // 9, 2, 12, and 0x22 last with frequency 5.
    std::vector<uint8_t> records = {0x07, 8, 0x04, 0, 5, 0, 0x07, 0, 0, 0};
    for (uint8_t sub : {1, 3, 6, 9, 2, 12})
        records.insert(records.end(), {0x07, 8, 0x0A, 0, 3, 0, sub, 0, 0, 0});
    records.insert(records.end(), {0x07, 8, 0x0A, 0, 5, 0, 0x22, 0, 0, 0});
    EXPECT_EQ(HexOf(list[0]), AppFile(records));
}

// 80 requests in three ranges. The first 32 cover satellites 1 to 32 with first byte 1. Then come
// 24 each for 52 to 75, first with byte 9 and then with 0x15. Index 31 is satellite 32, index 32
// starts the second range at 52, index 55 ends it at 75, and 56 to 79 repeat 52 to 75.
TEST(TrimBoardCommand, EphemerisRequestsCoverThreeSatelliteRanges)
{
    CTrimBoardCommand set;
    CmdList list;
    set.Send_Gnss_Ephemeris(list, 0);
    ASSERT_EQ(list.size(), 80u);
    // The first request as literal bytes, which also pins what Frame builds.
    EXPECT_EQ(HexOf(list[0]), "02 00 54 03 01 01 00 59 03");
    EXPECT_EQ(HexOf(list[31]), Frame(0x54, {1, 32, 0}));
    EXPECT_EQ(HexOf(list[32]), Frame(0x54, {9, 52, 0}));
    EXPECT_EQ(HexOf(list[55]), Frame(0x54, {9, 75, 0}));
    EXPECT_EQ(HexOf(list[56]), Frame(0x54, {0x15, 52, 0}));
    EXPECT_EQ(HexOf(list[79]), Frame(0x54, {0x15, 75, 0}));
}

TEST(TrimBoardCommand, BaseSetUpWritesTheReferencePositionBigEndian)
{
    CTrimBoardCommand set;
    Tessary2011::VnParse::Base_Config& base = set.BaseRecord();
    std::memcpy(base.station_name, "abcdefghij", 10);  // 10 characters, no terminator: cut to 8
    base.station_id = 1025;
    base.lat = 1.0;   // 3F F0 00 ...
    base.lon = -2.0;  // C0 00 00 ...
    base.hgt = 0.5;   // 3F E0 00 ...
    // Port 0 and 9600 are not used. The packet is built for port 1 at 38400, and the set writes
    // those values back into its base record, as the last two checks show.
    base.port = 0;
    base.baud = 9600;
    // Format 7 selects the output record at the end of the packet.
    base.format = 7;
    CmdList list;
    set.Get_Gnss_StartBase(list);
    ASSERT_EQ(list.size(), 1u);
    std::vector<uint8_t> records = {0x01,
                                    8,
                                    10,
                                    1,
                                    95,
                                    0,
                                    0,
                                    0,
                                    0,
                                    0,  // masks
                                    0x02,
                                    4,
                                    1,
                                    5,
                                    0,
                                    0,  // port 1 at 38400
                                    0x03,
                                    0x25,
                                    0,
                                    0,
                                    'a',
                                    'b',
                                    'c',
                                    'd',
                                    'e',
                                    'f',
                                    'g',
                                    'h',
                                    0x3F,
                                    0xF0,
                                    0,
                                    0,
                                    0,
                                    0,
                                    0,
                                    0,
                                    0xC0,
                                    0x00,
                                    0,
                                    0,
                                    0,
                                    0,
                                    0,
                                    0,
                                    0x3F,
                                    0xE0,
                                    0,
                                    0,
                                    0,
                                    0,
                                    0,
                                    0,
                                    0x00,
                                    0x01,
                                    0x01,  // 1025 AND 0x3FF, AND
                                           // 0x1F
                                    0x07,
                                    8,
                                    0x04,
                                    1,
                                    5,
                                    0,
                                    0x07,
                                    0,
                                    0,
                                    0,
                                    0x07,
                                    5,
                                    0x03,
                                    1,
                                    0x03,
                                    0x00,
                                    0x21};  // RTCM 3 output
    EXPECT_EQ(HexOf(list[0]), AppFile(records, 1));
    EXPECT_EQ(+set.BaseRecord().port, 1u);
    EXPECT_EQ(+set.BaseRecord().baud, 38400u);

    // A short name is padded with blanks; the correction variants by format.
    const struct {
        uint32_t format;
        uint8_t kind;
        uint8_t variant;
    } outputs[] = {{3, 2, 2}, {8, 3, 1}, {9, 3, 9}, {10, 3, 0x11}, {12, 2, 3}, {4, 2, 0}};
    // Each format gets a fresh set so the port and baud written back by an earlier run do not
    // carry over. Formats 3, 8, 9, 10, 12 and 4 give kind/variant 2/2, 3/1, 3/9, 3/0x11, 2/3 and
    // 2/0, and format 7 above gives 3/0x21.
    for (const auto& o : outputs) {
        SCOPED_TRACE(o.format);
        CTrimBoardCommand other;
        other.BaseRecord().format = o.format;
        CmdList l;
        other.Get_Gnss_StartBase(l);
        ASSERT_EQ(l.size(), 1u);
        const std::string hex = HexOf(l[0]);
        EXPECT_NE(hex.find("62 61 73 65 20 20 20 20"), std::string::npos) << "\"base\" and four blanks";
        // The expected output record, searched for anywhere in the packet.
        const std::string tail = HexOf(std::vector<uint8_t>{0x07, 5, o.kind, 1, 3, 0, o.variant}.data(), 7);
        EXPECT_NE(hex.find(tail), std::string::npos) << hex;
    }
}

// With the default record, the rover set-up sends fourteen records, and the last one is the
// initialisation packet.
TEST(TrimBoardCommand, RoverSetUpGivesFourteenRecordsWithFiveHundredOnTheLastRoverPacket)
{
    CTrimBoardCommand set;
    CmdList list;
    set.Get_Gnss_StartRover(list);
    std::vector<std::string> expected = {
        "02 00 4A 00 4A 03",
        AppFile({0x01, 8, 5, 1, 95, 0, 0, 0, 0, 0, 0x19, 3, 0x00, 0, 0}),  // empty station counts as 0
        "02 00 84 02 84 82 8C 03",                                         // p = 1 after step 2
        Frame(0x59, {0, 2, 0}),
        Frame(0x49, {2, 1, 0x17, 0, 1, 0}),
        Frame(0xA3, {0, 0, 0}),
    };
    // Six more 0xA3 frames with these ids follow the 0xA3 frame of zeros.
    for (uint8_t id : {0x78, 0x7A, 0x7C, 0x7E, 0x83, 0x86})
        expected.push_back(Frame(0xA3, {4, id, 0}));
    expected.push_back(Frame(0x53, {0x0E, 0, 0}));
    // The initialisation is compared with what Get_Gnss_Inite makes on its own.
    CmdList init;
    set.Get_Gnss_Inite(init);
    expected.push_back(HexOf(init[0]));
    EXPECT_EQ(HexesOf(list), expected);
    ASSERT_EQ(list.size(), 14u);
    std::vector<DWORD> values;
    for (const CmdRecord& r : list)
        values.push_back(r.delay);
    // Delays: 100 for the first two, 50 for the next ten, 500 on the 0x53 end packet, and 100 for
    // the initialisation.
    EXPECT_EQ(values, (std::vector<DWORD>{100, 100, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 500, 100}));
}

TEST(TrimBoardCommand, RoverSetUpForRtcm2FromAnyStationWithoutTheEndPacket)
{
    CTrimBoardCommand set;
    // Without the end packet, the 0x24 frame becomes the last rover packet and takes the 500 ms.
    set.SetRoverEndPacket(0);
    set.RoverRecord().format = 4;
    // "ANY" as the station gives FF FF in the record instead of a number.
    std::memcpy(set.RoverRecord().base_id, "ANY", 4);
    CmdList list;
    set.Get_Gnss_StartRover(list);
    const std::vector<std::string> expected = {
        "02 00 4A 00 4A 03",
        AppFile({0x01, 8, 5, 1, 95, 0, 0, 0, 0, 0, 0x10, 6, 0, 3, 0x0D, 0x40, 0xFF, 0xFF}),
        Frame(0x84, {0x84, 0x82}),
        Frame(0x59, {0, 2, 0}),
        Frame(0x4E, {1, 5, 0, 0x0A, 4, 0, 0x61}),
        Frame(0x4E, {2, 0, 2, 0, 0, 0, 0, 0, 0}),
        Frame(0x49, {2, 1, 5, 0, 1, 0}),
        Frame(0x24, {2, 1, 5, 0, 1, 0}),
    };
    // One record more than listed: the initialisation, checked here only for its position and
    // delay.
    ASSERT_EQ(list.size(), expected.size() + 1);
    const std::vector<std::string> hexes = HexesOf(list);
    EXPECT_EQ(std::vector<std::string>(hexes.begin(), hexes.end() - 1), expected);
    EXPECT_EQ(list[7].delay, 500u) << "the last rover packet";
    EXPECT_EQ(list[8].delay, 100u) << "the initialisation after it";

    // A numbered station: RTCM 2 takes 16 bits least significant first,
    // the other formats the low byte.
    CTrimBoardCommand numbered;
    numbered.RoverRecord().format = 4;
    std::memcpy(numbered.RoverRecord().base_id, "1025", 5);
    CmdList l;
    numbered.Get_Gnss_StartRover(l);
    // "1025" is 0x0401, so RTCM 2 (format 4) writes 01 04, low byte first.
    EXPECT_NE(HexOf(l[1]).find("10 06 00 03 0D 40 01 04"), std::string::npos) << HexOf(l[1]);
    // The default format 3 writes only the low byte 01.
    CTrimBoardCommand cmr;
    std::memcpy(cmr.RoverRecord().base_id, "1025", 5);
    CmdList m;
    cmr.Get_Gnss_StartRover(m);
    EXPECT_NE(HexOf(m[1]).find("19 03 01 00 00"), std::string::npos) << HexOf(m[1]);
}

// ---------------------------------------------------------------------------
// "$J" lines

TEST(HemisphereBoardCommand, LinesOfEveryOperation)
{
    CHemisphereBoardCommand set;
    CheckTexts(
        set,
        {
            {"initialisation: four lines",
             [](CBoardCommand& s, CmdList& l) { s.Get_Gnss_Inite(l); },
             {"$JOFF\r\n", "$JBIN,99,1\r\n", "$JBIN,99,1\r\n", "$JSHOW\r\n"}},
            {"GGA and RMC every 5 s",
             [](CBoardCommand& s, CmdList& l) { s.Set_Gnss_Nmea(l, 0x1 | 0x100, 5); },
             {"$JASC,GPGGA,0.2\r\n", "$JASC,GPRMC,0.2\r\n"}},
            {"every sentence, column by column, rate 0 is 1 Hz",
             [](CBoardCommand& s, CmdList& l) { s.Set_Gnss_Nmea(l, 0x3FFFF, 0); },
             {"$JASC,GPGGA,1.0\r\n",
              "$JASC,GPGLL,1.0\r\n",
              "$JASC,GPGRS,1.0\r\n",
              "$JASC,GPGSA,1.0\r\n",
              "$JASC,GPGST,1.0\r\n",
              "$JASC,GPGSV,1.0\r\n",
              "$JASC,GPRMC,1.0\r\n",
              "$JASC,GPVTG,1.0\r\n",
              "$JASC,GPZDA,1.0\r\n",
              "$JASC,GPGNS,1.0\r\n",
              "$JASC,GPRRE,1.0\r\n",
              "$JASC,GPALM,1.0\r\n",
              "$JASC,GPRMB,1.0\r\n"}},
            {"PJK alone: nothing", [](CBoardCommand& s, CmdList& l) { s.Set_Gnss_Nmea(l, 0x4000 | 0x8000, 3); }, {}},
            {"position rate 4", [](CBoardCommand& s, CmdList& l) { s.Set_Gnss_PosFrq(l, 4); }, {"$JASC,GPGGA,1\r\n"}},
            {"position 10, 5, 2 Hz",
             [](CBoardCommand& s, CmdList& l) {
                 // Position codes 1, 2 and 11 give 10, 5 and 2, written without a decimal, and
                 // code 4 above gives 1. This differs from the NMEA lines, where code 4 gives 0.5.
                 s.Set_Gnss_PosFrq(l, 1);
                 s.Set_Gnss_PosFrq(l, 2);
                 s.Set_Gnss_PosFrq(l, 11);
             },
             {"$JASC,GPGGA,10\r\n", "$JASC,GPGGA,5\r\n", "$JASC,GPGGA,2\r\n"}},
            {"rover set-up, default source",
             [](CBoardCommand& s, CmdList& l) { s.Get_Gnss_StartRover(l); },
             {"$JDIFF,NONE\r\n", "$JDIFF,THIS PORT\r\n"}},
            {"baud", [](CBoardCommand& s, CmdList& l) { s.Set_GNSS_OEMBaud(l, 115200); }, {"$JBAUD,115200\r\n"}},
            {"mask", [](CBoardCommand& s, CmdList& l) { s.Set_Gnss_ElevDgre(l, 15, 2); }, {"$JMASK,15\r\n"}},
            {"raw and ephemeris",
             [](CBoardCommand& s, CmdList& l) {
                 // Observation code 3 and ephemeris code 0 both give 0.5.
                 s.Send_Gnss_Obs(l, 3);
                 s.Send_Gnss_Ephemeris(l, 0);
             },
             {"$JBIN,96,0.5\r\n", "$JBIN,95,0.5\r\n"}},
            {"terminal lines",
             [](CBoardCommand& s, CmdList& l) {
                 s.Send_Gnss_UnlogData(l);
                 s.Get_Gnss_Reset(l);
                 s.Set_Gnss_SaveCfg(l);
                 s.Get_Gnss_Version(l);
                 s.Set_Gnss_BinOut(l);
                 // The elevation mask request sends the same $JSHOW as the version request.
                 s.Get_Gnss_ElevMask(l);
             },
             {"$JOFF,THISPORT\r\n", "$JRESET\r\n", "$JSAVE\r\n", "$JSHOW\r\n", "$JBIN,99,1\r\n", "$JSHOW\r\n"}},
            {"nothing on this board",
             [](CBoardCommand& s, CmdList& l) {
                 s.Get_Gnss_StartBase(l);
                 s.Send_Gnss_EphemSat(l, 3);
                 s.Set_Gnss_SatUse(l, 3, 0);
                 s.Set_Gnss_Sbas(l);
                 s.Get_Gnss_RcvOption(l);
                 s.Set_Gnss_SysTrack(l, 1, 0);
             },
             {}},
        });
    // After NONE, diff_mode 0 and 1 give RTK and WASS. An unknown mode, 7, leaves only NONE. The
    // default 2 gives THIS PORT, as in the case above.
    const struct {
        int source;
        std::vector<std::string> lines;
    } sources[] = {{0, {"$JDIFF,NONE\r\n", "$JDIFF,RTK\r\n"}},
                   {1, {"$JDIFF,NONE\r\n", "$JDIFF,WASS\r\n"}},
                   {7, {"$JDIFF,NONE\r\n"}}};
    for (const auto& s : sources) {
        // diff_mode stays on the same set between iterations, so each iteration sets its own.
        set.RoverRecord().diff_mode = s.source;
        CmdList list;
        set.Get_Gnss_StartRover(list);
        EXPECT_EQ(TextsOf(list), s.lines) << s.source;
    }
}

TEST(HemisphereBoardCommand, RatesInHertzForEveryCode)
{
    const struct {
        int rate;
        const char* text;
    } cases[] = {{1, "10.0"}, {2, "5.0"}, {3, "1.0"}, {4, "0.5"}, {5, "0.2"}, {6, "0.1"}, {11, "2.0"}, {13, "1.0"}};
    CHemisphereBoardCommand set;
    // Without de_DE the loop still runs under the old locale, and the failure message says which
    // locale was in force.
    CommaLocale comma;
    for (const auto& c : cases) {
        CmdList list;
        set.Set_Gnss_Nmea(list, 0x40, c.rate);
        EXPECT_EQ(TextsOf(list), std::vector<std::string>{std::string("$JASC,GPGSV,") + c.text + "\r\n"})
            << c.rate << (comma.On() ? " under a decimal-comma locale" : "");
    }
}

// ---------------------------------------------------------------------------
// Log/unlog lines

TEST(NovatelBoardCommand, LinesOfEveryOperation)
{
    CNovatelBoardCommand set;
    // The set writes some lines in lower case, such as "rtktimeout 10"; the capitals seen in the
    // composer tests come from the sender. Rate codes become periods in seconds: code 11 gives 0.5
    // and code 1 gives 0.1, while code 0 gives UNLOG. ALM is logged on change whatever its code.
    // ALM and RMB come before GNS and RRE here, unlike the $J order.
    CheckTexts(set,
               {
                   {"initialisation",
                    [](CBoardCommand& s, CmdList& l) { s.Get_Gnss_Inite(l); },
                    {"rtktimeout 10\r\n", "PSRDIFFTIMEOUT 10\r\n"}},
                   {"GGA off", [](CBoardCommand& s, CmdList& l) { s.Set_Gnss_Nmea(l, 0x1, 0); }, {"UNLOG GPGGA\r\n"}},
                   {"GGA at 2 Hz",
                    [](CBoardCommand& s, CmdList& l) { s.Set_Gnss_Nmea(l, 0x1, 11); },
                    {"LOG GPGGA ONTIME 0.5\r\n"}},
                   {"ALM ignores rate 0",
                    [](CBoardCommand& s, CmdList& l) { s.Set_Gnss_Nmea(l, 0x800, 0); },
                    {"LOG GPALM ONCHANGED\r\n"}},
                   {"all sentences in board order, 10 Hz",
                    [](CBoardCommand& s, CmdList& l) { s.Set_Gnss_Nmea(l, 0x3FFFF, 1); },
                    {"LOG GPGGA ONTIME 0.1\r\n",
                     "LOG GPGLL ONTIME 0.1\r\n",
                     "LOG GPGRS ONTIME 0.1\r\n",
                     "LOG GPGSA ONTIME 0.1\r\n",
                     "LOG GPGST ONTIME 0.1\r\n",
                     "LOG GPGSV ONTIME 0.1\r\n",
                     "LOG GPRMC ONTIME 0.1\r\n",
                     "LOG GPVTG ONTIME 0.1\r\n",
                     "LOG GPZDA ONTIME 0.1\r\n",
                     "LOG GPALM ONCHANGED\r\n",
                     "LOG GPRMB ONTIME 0.1\r\n",
                     "LOG GPGNS ONTIME 0.1\r\n",
                     "LOG GPRRE ONTIME 0.1\r\n"}},
                   {"position at 10 Hz is 1 s",
                    [](CBoardCommand& s, CmdList& l) { s.Set_Gnss_PosFrq(l, 1); },
                    {"log bestposb ontime 1\r\n"}},
                   {"position rates",
                    [](CBoardCommand& s, CmdList& l) {
                        // Position codes 0, 2, 4, 5, 6, 11 and 3 give unlog, 0.2, 2, 5, 10, 0.5
                        // and 1 s. Code 1 above gives 1 s as well.
                        for (int rate : {0, 2, 4, 5, 6, 11, 3})
                            s.Set_Gnss_PosFrq(l, rate);
                    },
                    {"unlog bestposb\r\n",
                     "log bestposb ontime 0.2\r\n",
                     "log bestposb ontime 2\r\n",
                     "log bestposb ontime 5\r\n",
                     "log bestposb ontime 10\r\n",
                     "log bestposb ontime 0.5\r\n",
                     "log bestposb ontime 1\r\n"}},
                   {"raw observations",
                    [](CBoardCommand& s, CmdList& l) {
                        // Observations use six decimals: 5 gives 5.000000, 13 gives 1.000000, 2
                        // gives 0.200000, and 0 unlogs.
                        for (int rate : {5, 0, 13, 2})
                            s.Send_Gnss_Obs(l, rate);
                    },
                    {"log rangecmpb ontime 5.000000\r\n",
                     "unlog rangecmpb\r\n",
                     "log rangecmpb ontime 1.000000\r\n",
                     "log rangecmpb ontime 0.200000\r\n"}},
                   {"ephemeris",
                    [](CBoardCommand& s, CmdList& l) {
                        // Ephemeris code 13 gives 30 s, 11 gives 0.5 s, and 0 unlogs.
                        for (int rate : {13, 0, 11})
                            s.Send_Gnss_Ephemeris(l, rate);
                    },
                    {"log rawephemb ontime 30.000000\r\n", "unlog rawephemb\r\n", "log rawephemb ontime 0.500000\r\n"}},
                   {"elevation by system",
                    [](CBoardCommand& s, CmdList& l) {
                        // System 2 sets only the GLONASS cutoff, 3 sets both, and 0 only the
                        // general one. Each call adds the psrdop log at 5 s.
                        s.Set_Gnss_ElevDgre(l, 7, 2);
                        s.Set_Gnss_ElevDgre(l, 8, 3);
                        s.Set_Gnss_ElevDgre(l, 9, 0);
                    },
                    {"gloecutoff 7\r\n",
                     "log psrdopb ontime 5\r\n",
                     "ecutoff 8\r\n",
                     "gloecutoff 8\r\n",
                     "log psrdopb ontime 5\r\n",
                     "ecutoff 9\r\n",
                     "log psrdopb ontime 5\r\n"}},
                   {"satellite use",
                    [](CBoardCommand& s, CmdList& l) {
                        // Flag 1 unlocks the satellite and 0 locks it out.
                        s.Set_Gnss_SatUse(l, 12, 1);
                        s.Set_Gnss_SatUse(l, 13, 0);
                    },
                    {"unlockout 12\r\n", "lockout 13\r\n"}},
                   {"baud: listed values only",
                    [](CBoardCommand& s, CmdList& l) {
                        // Only listed bauds are sent: 5600 and 115200 go out, while 56000 and
                        // 230400 are dropped.
                        s.Set_GNSS_OEMBaud(l, 5600);
                        s.Set_GNSS_OEMBaud(l, 56000);
                        s.Set_GNSS_OEMBaud(l, 230400);
                        s.Set_GNSS_OEMBaud(l, 115200);
                    },
                    {"com thisport 5600\r\n", "com thisport 115200\r\n"}},
                   {"pass-through log",
                    [](CBoardCommand& s, CmdList& l) { s.Get_Cmd_PassCom(l, 2); },
                    {"log passcom2b onchanged\r\n"}},
                   {"terminal lines",
                    [](CBoardCommand& s, CmdList& l) {
                        s.Send_Gnss_UnlogData(l);
                        s.Get_Gnss_Reset(l);
                        s.Set_Gnss_SaveCfg(l);
                        s.Get_Gnss_Version(l);
                        s.Send_Gnss_BestPos(l);
                        s.Send_Gnss_RangeCmp(l);
                        s.Send_Gnss_PsrDop(l);
                        s.Set_Gnss_NmeaTalker(l);
                        // The elevation mask request is the same psrdop log the elevation commands
                        // add.
                        s.Get_Gnss_ElevMask(l);
                    },
                    {"unlogall thisport\r\n",
                     "freset\r\n",
                     "SAVECONFIG\r\n",
                     "LOG VERSION\r\n",
                     "LOG BESTPOSB ONTIME 1\r\n",
                     "LOG RANGECMPB ONTIME 1\r\n",
                     "LOG PSRDOPB ONTIME 1\r\n",
                     "NMEATALKER AUTO\r\n",
                     "log psrdopb ontime 5\r\n"}},
                   {"tracking of a system",
                    [](CBoardCommand& s, CmdList& l) {
                        // Systems 0, 1 and 2 name GPS, GLONASS and BD; flag 1 gives IDLE and 0
                        // gives AUTO.
                        s.Set_Gnss_SysTrack(l, 0, 0);
                        s.Set_Gnss_SysTrack(l, 1, 1);
                        s.Set_Gnss_SysTrack(l, 2, 0);
                    },
                    {"ASSIGNALL GPS AUTO\r\n", "ASSIGNALL GLONASS IDLE\r\n", "ASSIGNALL BD AUTO\r\n"}},
                   {"rover set-up, default record",
                    [](CBoardCommand& s, CmdList& l) { s.Get_Gnss_StartRover(l); },
                    {"ecutoff 5\r\n",
                     "rtkelevmask user 5\r\n",
                     "ionocondition quiet\r\n",
                     "gloecutoff 5.0\r\n",
                     "rtksource cmr any\r\n",
                     "psrdiffsource cmr any\r\n",
                     "INTERFACEMODE COM2 CMR NOVATEL\r\n"}},
                   {"nothing on this board",
                    [](CBoardCommand& s, CmdList& l) {
                        // These append nothing on this board.
                        s.Send_Gnss_EphemSat(l, 3);
                        s.Set_Gnss_BinOut(l);
                        s.Send_Gnss_Rt17(l);
                        s.Get_Gnss_RcvOption(l);
                        s.Send_Gnss_ScInfo(l);
                    },
                    {}},
               });

    // SBAS is one record holding three lines: 20 + 25 + 12 = 57 bytes.
    CmdList sbas;
    set.Set_Gnss_Sbas(sbas);
    ASSERT_EQ(sbas.size(), 1u);
    EXPECT_EQ(sbas[0].length, 57u);
    EXPECT_EQ(TextOf(sbas[0]), "SELECTCHANCONFIG 2\r\nSBASCONTROL ENABLE AUTO\r\nSAVECONFIG\r\n");
}

// Iono 0, 1 and 2 give quiet, normal and disturbed, and 9 gives no ionocondition line. Format 6
// switches the sources and the interface to auto. Format 7 in mode 2 keeps rtcmv3 sources but an
// AUTO interface. Format 13 replaces the source lines with com2 logs.
TEST(NovatelBoardCommand, RoverSetUpByFormatAndIonosphere)
{
    const struct {
        const char* legend;
        uint32_t format;
        int iono;
        int mode;
        std::vector<std::string> tail;  // after the masks
    } cases[] = {
        {"RTCM 2, disturbed",
         4,
         2,
         1,
         {"ionocondition disturbed\r\n",
          "gloecutoff 5.0\r\n",
          "rtksource rtcm any\r\n",
          "psrdiffsource rtcm any\r\n",
          "INTERFACEMODE COM2 RTCM NOVATEL\r\n"}},
        {"RTCA, normal",
         5,
         1,
         1,
         {"ionocondition normal\r\n",
          "gloecutoff 5.0\r\n",
          "rtksource rtca any\r\n",
          "psrdiffsource rtca any\r\n",
          "INTERFACEMODE COM2 RTCA NOVATEL\r\n"}},
        {"RTCM 3, mode 1",
         7,
         9,
         1,
         {"gloecutoff 5.0\r\n",
          "rtksource rtcmv3 any\r\n",
          "psrdiffsource rtcmv3 any\r\n",
          "INTERFACEMODE COM2 RTCMV3 NOVATEL\r\n"}},
        {"RTCM 3, mode 2",
         7,
         0,
         2,
         {"ionocondition quiet\r\n",
          "gloecutoff 5.0\r\n",
          "rtksource rtcmv3 any\r\n",
          "psrdiffsource rtcmv3 any\r\n",
          "INTERFACEMODE COM2 AUTO NOVATEL\r\n"}},
        {"X format",
         13,
         0,
         1,
         {"ionocondition quiet\r\n",
          "gloecutoff 5.0\r\n",
          "interfacemode com2 novatelx none\r\n",
          "log com2 novatelxgpsobsb ontime 1\r\n",
          "log com2 novatelxgloobsb ontime 1\r\n",
          "log com2 novatelxbdsobsb ontime 1\r\n",
          "log com2 novatelxrefb  ontime 10\r\n"}},
        {"CMR+ goes automatic",
         6,
         0,
         1,
         {"ionocondition quiet\r\n",
          "gloecutoff 5.0\r\n",
          "rtksource auto any\r\n",
          "psrdiffsource auto any\r\n",
          "INTERFACEMODE COM2 AUTO NOVATEL\r\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        // A fresh set per case, so the mode, format and iono of one case do not leak into the
        // next.
        CNovatelBoardCommand set;
        set.SetRtcm3Mode(c.mode);
        set.RoverRecord().format = c.format;
        set.RoverRecord().iono = c.iono;
        CmdList list;
        set.Get_Gnss_StartRover(list);
        // The default elev_mask of 5 gives these two masks at the start of every case.
        std::vector<std::string> expected = {"ecutoff 5\r\n", "rtkelevmask user 5\r\n"};
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(TextsOf(list), expected);
    }
}

TEST(NovatelBoardCommand, BaseSetUpByFormat)
{
    // Latitude and longitude are stored in radians and printed in degrees with eight decimals, so
    // 30.0 / 57.29577951308232 comes out as 30.00000000. The height prints with three decimals,
    // 12.25 as 12.250. The masks of 10 come from the default base record.
    const std::vector<std::string> head = {
        "log bestposb ontime 1\r\n",
        "ecutoff 10\r\n",
        "rtkelevmask user 10\r\n",
        "gloecutoff 5.0\r\n",
        "fix position 30.00000000 -120.50000000 12.250\r\n",
        "unlogall com3\r\n",
        "log com3 bestposb ontime 5\r\n",
    };
    const struct {
        const char* legend;
        uint32_t format;
        int mode;
        std::vector<std::string> logs;
    } cases[] = {
        {"CMR",
         3,
         1,
         {"dgpstxid cmr 7\r\n",
          "log com3 cmrobsb ontime 2\r\n",
          "log com3 cmrrefb ontime 10\r\n",
          "log com3 cmrdescb ontime 10 5\r\n"}},
        {"RTCM 2",
         4,
         1,
         {"dgpstxid rtcm 7\r\n",
          "log com3 rtcm3b ontime 10\r\n",
          "log com3 rtcm22b ontime 10 7\r\n",
          "log com3 rtcm1 ontime 5\r\n",
          "log com3 rtcm1819b ontime 3\r\n",
          "log com3 rtcm31b ontime 2\r\n",
          "log com3 rtcm32b ontime 2\r\n"}},
        {"RTCA",
         5,
         1,
         {"dgpstxid rtca 7\r\n",
          "log com3 rtcaobsb ontime 2\r\n",
          "log com3 rtcaobs2b ontime 3\r\n",
          "log com3 rtcarefb ontime 10\r\n",
          "log com3 rtca1b ontime 10 3\r\n"}},
        {"CMR+",
         6,
         1,
         {"dgpstxid cmr 7\r\n",
          "log com3 cmrobsb ontime 2\r\n",
          "log com3 cmrplusb ontime 10\r\n",
          "log com3 cmrdescb ontime 10 5\r\n"}},
        {"RTCM 3 extended",
         7,
         2,
         {"dgpstxid rtcmv3 7\r\n",
          "log com3 rtcm1004b ontime 2\r\n",
          "log com3 rtcm1012b ontime 1\r\n",
          "log com3 rtcm1006b ontime 10\r\n",
          "log com3 rtcm1008b ontime 10\r\n",
          "log com3 rtcm1033b ontime 10\r\n"}},
        {"RTCM 3 basic",
         7,
         1,
         {"dgpstxid rtcmv3 7\r\n", "log com3 rtcm1004b ontime 2\r\n", "log com3 rtcm1005b ontime 10\r\n"}},
        {"RTCM 2 type 1", 11, 1, {"dgpstxid rtcm 7\r\n", "log com3 rtcm1 ontime 1\r\n"}},
        {"X format",
         13,
         1,
         {"log com2 novatelxgpsobsb ontime 1\r\n",
          "log com2 novatelxgloobsb ontime 1\r\n",
          "log com2 novatelxbdsobsb ontime 1\r\n",
          "log com2 novatelxrefb  ontime 10\r\n"}},
        {"unknown", 99, 1, {}},
    };
    // The whole loop runs under a decimal comma when one is available, so the fix position numbers
    // must keep their points.
    CommaLocale comma;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        CNovatelBoardCommand set;
        // RTCM 3 mode 2 sends the extended set of five logs, and mode 1 the basic two.
        set.SetRtcm3Mode(c.mode);
        Tessary2011::VnParse::Base_Config& base = set.BaseRecord();
        base.format = c.format;
        // Port index 2 is written as com3 throughout. Station id 7 shows in dgpstxid, and interval
        // 2 shows as the ontime of the observation logs.
        base.port = 2;
        base.baud = 57600;
        base.station_id = 7;
        base.interval = 2;
        base.lat = 30.0 / 57.29577951308232;
        base.lon = -120.5 / 57.29577951308232;
        base.hgt = 12.25;
        CmdList list;
        set.Get_Gnss_StartBase(list);
        std::vector<std::string> expected = head;
        expected.insert(expected.end(), c.logs.begin(), c.logs.end());
        // Every format ends with the com line at the base baud. Format 99 adds no logs, and the X
        // format logs use com2 whatever the port.
        expected.push_back("com com3 57600\r\n");
        EXPECT_EQ(TextsOf(list), expected);
    }
}

TEST(NovatelBoardCommand, NumbersKeepTheirDecimalPointUnderADecimalCommaLocale)
{
    CommaLocale comma;
    if (!comma.On())
        GTEST_SKIP() << "no de_DE.UTF-8 locale on this machine";
    char probe[16];
    // Proves the C library really prints with a comma here, so the points checked below come from
    // the set's own formatting.
    std::snprintf(probe, sizeof probe, "%.1f", 1.0);
    ASSERT_STREQ(probe, "1,0") << "the locale is in force for the C library";
    CNovatelBoardCommand set;
    CmdList list;
    // GGA at code 3 and observations at code 5 must still be written with decimal points.
    set.Set_Gnss_Nmea(list, 0x1, 3);
    set.Send_Gnss_Obs(list, 5);
    EXPECT_EQ(TextsOf(list),
              (std::vector<std::string>{"LOG GPGGA ONTIME 1.0\r\n", "log rangecmpb ontime 5.000000\r\n"}));
}

}  // namespace
