// A rover's output of one epoch (tests/data/trimble/rover_gsof.bin, written
// by make_streams.py beside it from the public formats) replayed through
// Em_Gnss on board type 1, whole, in 1-byte and in 7-byte pieces and twice in
// a row: the frames, their status words, the values and the PPK recording.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/Em_Gnss.h"
#include "engine/Em_Record.h"
#include "tests/support/TempFolder.h"

using namespace Tessary2011::VnParse;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

const fs::path kStream = fs::path(TESSARY_TEST_DATA) / "trimble" / "rover_gsof.bin";

// Frame reported (DCOL packet type, or the NMEA sentence number + 1000) and
// the status word of the message callback after it.
struct Event {
    int frame;
    DWORD flags;
    bool operator==(const Event& o) const { return frame == o.frame && flags == o.flags; }
};
std::ostream& operator<<(std::ostream& os, const Event& e)
{
    return os << "{" << e.frame << ", 0x" << std::hex << e.flags << std::dec << "}";
}

std::vector<Event> Replay(Em_Gnss& gnss, const Bytes& stream, size_t block)
{
    std::vector<Event> events;
    _CALLBACKS_RECEIVER cb{};
    cb.frameCallback = [](const BYTE* f, DWORD, LONG id, void* ctx) {
        static_cast<std::vector<Event>*>(ctx)->push_back({id == -1 ? f[2] : 1000 + id, 0});
    };
    cb.msgCallback = [](Msg_Type, DWORD flags, void* ctx) {
        auto* e = static_cast<std::vector<Event>*>(ctx);
        if (!e->empty()) {
            e->back().flags = flags;
        }
    };
    gnss.Reg_Callbacks(&cb, &events);
    for (size_t at = 0; at < stream.size(); at += block) {
        gnss.RcvData(stream.data() + at, static_cast<DWORD>(std::min(block, stream.size() - at)));
        gnss.ParseData();
    }
    for (int run = 0; run < 16; ++run) {
        gnss.ParseData();
    }
    return events;
}

// The DCOL packets of the stream, walked by their length bytes up to the
// first NMEA sentence.
std::vector<Bytes> Packets(const Bytes& stream)
{
    std::vector<Bytes> packets;
    size_t at = 0;
    while (at + 4 <= stream.size() && stream[at] == 0x02) {
        const size_t n = stream[at + 3] + 6u;
        packets.emplace_back(stream.begin() + static_cast<long>(at), stream.begin() + static_cast<long>(at + n));
        at += n;
    }
    return packets;
}

constexpr DWORD kReportFlags = EM_STATUS_TIME | EM_STATUS_POSTYPE | EM_STATUS_POSITION | EM_STATUS_BASEINFO |
                               EM_STATUS_DOPS | EM_STATUS_PRECISION | EM_STATUS_GPS_SAT | EM_STATUS_GLONASS_SAT |
                               EM_STATUS_BDS_SAT | EM_STATUS_SATUSE | EM_STATUS_FULLFIX;
const std::vector<Event> kEvents = {
    {0x40, 0},
    {0x40, 0},
    {0x40, kReportFlags},
    {0x4B, EM_STATUS_ELEVMASK},
    {0x55, EM_STATUS_EPH},
    {0x57, 0},
    {0x57, EM_STATUS_OBS},
    {1000 + NMEA_ID_GPGGA, EM_STATUS_GGA_TEXT},
    {1000 + NMEA_ID_GPGSV, 0},  // GSV is not decoded while GSOF is the source
};

void ExpectValues(Em_Gnss& gnss)
{
    constexpr double kDeg = 0.017453292519943295;
    POS_INFO pos{};
    gnss.Get_Gnss_Pos(&pos);
    EXPECT_NEAR(pos.lat, 40 * kDeg, 1e-12);
    EXPECT_NEAR(pos.lon, 120 * kDeg, 1e-12);
    EXPECT_NEAR(pos.hgt, 48.5, 1e-9);
    EXPECT_EQ(+pos.pos_type, POSTYPE_FLOAT);
    EXPECT_EQ(+pos.gps_week, 2200u);
    EXPECT_EQ(+pos.gps_second, 302400u);
    Time_Str t{};
    gnss.Get_Gnss_Time(&t);
    EXPECT_EQ(t.year, 2022);
    EXPECT_EQ(t.month, 3);
    EXPECT_EQ(t.day, 9);
    EXPECT_EQ(t.hour, 12);  // GGA: 120000.00
    EXPECT_EQ(t.minute, 0);
    Dops d{};
    gnss.Get_Gnss_Dops(&d);
    EXPECT_EQ(+d.pdop, 1.5);
    EXPECT_EQ(+d.tdop, 2.0);
    EXPECT_EQ(+d.gdop, 2.5);
    Precisions p{};
    gnss.Get_Gnss_Precision(&p);
    EXPECT_NEAR(p.horizontal, 0.01, 1e-6);
    EXPECT_NEAR(p.vertical, 0.02, 1e-6);
    EXPECT_NEAR(p.rms, 0.0152052623, 1e-8);
    BASEINFO base{};
    gnss.Get_Gnss_Baseinfo(base);
    EXPECT_EQ(+base.x, -2148754.5);
    EXPECT_EQ(+base.y, 4426661.25);
    EXPECT_EQ(+base.z, 4044653.0);
    EXPECT_EQ(gnss.GetInfo_Gnss_ElevMask(), 15u);
    SAT_USE use{};
    gnss.Get_Gnss_SatUse(0, &use);
    EXPECT_EQ(use.used, 11u);

    const struct {
        int system;
        int32_t prn;
        int32_t elevation;
        int azimuth;
        float snrL1;
        float snrL2;
        DWORD used;
    } rows[] = {
        {EM_SYS_GPS, 3, 61, 45, 47.0f, 44.0f, 1},  // record 34 replaced record 14's two satellites
        {EM_SYS_GLONASS, 45, 33, 210, 43.0f, 40.0f, 1},
        {EM_SYS_BDS, 191, 50, 10, 42.0f, 0.0f, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.system);
        DWORD count = 0;
        SATLLITE_STR sats[EM_MAX_SAT]{};
        gnss.Get_Gnss_SatInfo(row.system, &count, sats);
        ASSERT_EQ(count, 1u);
        EXPECT_EQ(+sats[0].prn, row.prn);
        EXPECT_EQ(+sats[0].elevation, row.elevation);
        EXPECT_EQ(+sats[0].azimuth, row.azimuth);
        EXPECT_EQ(+sats[0].snr_l1, row.snrL1);
        EXPECT_EQ(+sats[0].snr_l2, row.snrL2);
        EXPECT_EQ(+sats[0].used, row.used);
    }
}

TEST(TrimbleStream, RoverEpochWhateverTheBlocks)
{
    const Bytes stream = ReadFile(kStream);
    ASSERT_EQ(stream.size(), 919u);
    for (size_t block : {stream.size(), size_t{1}, size_t{7}}) {
        SCOPED_TRACE("blocks of " + std::to_string(block));
        Em_Gnss gnss(GNSS_MANUFACTURER_OTHER, MAINBD_TRIMBLE);
        EXPECT_EQ(Replay(gnss, stream, block), kEvents);
        ExpectValues(gnss);
        // Twice in a row: the same frames and values again.
        EXPECT_EQ(Replay(gnss, stream, block), kEvents);
        ExpectValues(gnss);
    }
}

TEST(TrimbleStream, PpkRecordingOfTheEpoch)
{
    std::string pattern = tessary::test::TempFolder::Pattern("trimble-stream");
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path folder = pattern;
    const fs::path file = folder / "epoch.kvr";
    const Bytes stream = ReadFile(kStream);
    {
        Em_Record::CloseAll();
        ASSERT_TRUE(Em_Record::SetPpkRecording(true, file.c_str()));
        Em_Gnss gnss(GNSS_MANUFACTURER_OTHER, MAINBD_TRIMBLE);
        Replay(gnss, stream, 7);
        Em_Record::CloseAll();
    }
    // The ephemeris reply whole, then the measurement record: the first 8
    // bytes of its last page and the measurement bytes of both pages.
    const std::vector<Bytes> packets = Packets(stream);
    ASSERT_EQ(packets.size(), 7u);
    const Bytes& eph = packets[4];
    const Bytes& page1 = packets[5];
    const Bytes& page2 = packets[6];
    Bytes expected = eph;
    expected.insert(expected.end(), page2.begin(), page2.begin() + 8);
    expected.insert(expected.end(), page1.begin() + 8, page1.end() - 2);
    expected.insert(expected.end(), page2.begin() + 8, page2.end() - 2);
    ASSERT_EQ(expected.size(), eph.size() + 107 + 84);
    const Bytes all = ReadFile(file);
    ASSERT_EQ(all.size(), Em_Record::kPpkHeadSize + expected.size());
    EXPECT_EQ(Bytes(all.begin() + Em_Record::kPpkHeadSize, all.end()), expected);
    fs::remove_all(folder);
}

}  // namespace
