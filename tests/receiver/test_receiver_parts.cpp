// The Receiver object's event side and its two snapshot objects, driven
// directly (this program links the component): the state's sink calls as
// the parser thread and the correction workers make them, with inputs that
// a receiver stream cannot produce (tables longer than 32 entries, every
// position type, the correction sources' error codes).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/event.h"
#include "platform/folders.h"
#include "service/CGPSConstellation.h"
#include "service/CGPSPosition.h"
#include "service/CReceiver.h"
#include "tests/support/ReceiverObjectFixtures.h"

using namespace receiver_test;
using Tessary2011::VnParse::SATLLITE_STR;

namespace {

using tessary::com::BstrText;

// 40 satellites, PRN 1..40, elevation = PRN, used when the PRN is odd.
std::vector<SATLLITE_STR> FortySatellites()
{
    // Entry i gets azimuth 9*i, so the last entry has 351. The SNRs 30.5 and 20.25 are exact in
    // binary, so they widen from float to double unchanged and the later EXPECT_EQ comparisons on
    // doubles can be exact.
    std::vector<SATLLITE_STR> table(40);
    for (int i = 0; i < 40; ++i) {
        SATLLITE_STR s{};
        s.prn = i + 1;
        s.elevation = i + 1;
        s.azimuth = static_cast<uint16_t>(9 * i);
        s.snr_l1 = 30.5f;
        s.snr_l2 = 20.25f;
        s.used = (i + 1) % 2;
        // Each zero-initialised entry is copied whole into its slot in the table.
        std::memcpy(&table[static_cast<size_t>(i)], &s, sizeof s);
    }
    return table;
}

// Keeps two views of one CReceiver. The concrete pointer `object` lets tests call the Event_*
// methods directly as the parser and workers would. The interface pointer `receiver` reads back
// stored state. The advised sink records every event those calls fire.
class ReceiverParts : public ::testing::Test {
protected:
    void SetUp() override
    {
        // S_FALSE while no DGPS settings object can be made.
        ASSERT_TRUE(SUCCEEDED(CComObject<CReceiver>::CreateInstance(&object)));
        receiver = object;
        sink = MakeEventSink();
        // The sink must be connected before any Event_* call, or sink->Of finds no events to
        // check.
        ASSERT_EQ(tessary::com::AdviseSink(receiver, sink->GetUnknown(), DIID__IReceiverEvents, &cookie), S_OK);
    }
    void TearDown() override
    {
        // The connection is dropped while `receiver` still holds the object alive. Then any
        // Config.xml left in the program folder is removed, so it does not carry into the next
        // test.
        tessary::com::UnadviseSink(receiver, DIID__IReceiverEvents, cookie);
        receiver.Release();
        ::remove((tessary::ProgramFolder() + "/Config.xml").c_str());
    }

    // Not owning: `receiver` holds the reference that keeps this object alive, so `object` is
    // valid only until TearDown's Release.
    CComObject<CReceiver>* object = nullptr;
    CComPtr<IReceiver> receiver;
    CComPtr<EventSink> sink;
    DWORD cookie = 0;
};

// For each count, the constellation must report min(count, 32) entries matching the table in
// order. Every index outside that range must still return S_OK, with PRN -1, azimuth -1 and used
// false.
TEST(ConstellationObject, TakesAtMost32EntriesAndLeavesOutputsAloneOutsideTheTable)
{
    const std::vector<SATLLITE_STR> table = FortySatellites();
    struct Case {
        const char* legend;
        DWORD count;
        LONG expected;
    } const cases[] = {{"empty", 0, 0},
                       {"one", 1, 1},
                       {"full", 32, 32},
                       {"one more", 33, 32},
                       {"forty", 40, 32},
                       {"huge", 0xFFFFFFFFu, 32}};
    for (const Case& c : cases) {
        // A fresh object for each case, so no earlier Fill can leave entries behind.
        CComObjectStack<CGPSConstellation> constellation;
        constellation.Fill(c.count, table.data(), GNSSGLONASS);
        std::vector<SatelliteRead> read;
        // The cap is on the count given: 33, 40 and 0xFFFFFFFF all give 32, while 0 gives 0.
        EXPECT_EQ(ReadConstellation(&constellation, &read), c.expected) << c.legend;
        for (size_t i = 0; i < read.size(); ++i) {
            EXPECT_EQ(read[i].prn, static_cast<LONG>(i + 1)) << c.legend;
            EXPECT_EQ(read[i].system, GNSSGLONASS) << c.legend;
            EXPECT_EQ(read[i].elevation, static_cast<double>(i + 1)) << c.legend;
            EXPECT_EQ(read[i].azimuth, 9.0 * static_cast<double>(i)) << c.legend;
            EXPECT_EQ(read[i].snr1, 30.5) << c.legend;
            EXPECT_EQ(read[i].snr2, 20.25) << c.legend;
            EXPECT_EQ(read[i].used, (i + 1) % 2 ? VARIANT_TRUE : VARIANT_FALSE) << c.legend;
        }
        // Probes past the table's end. For "one" (expected 1) the probes are 1, 32, 39, -1 and
        // 0x7FFFFFFF. For "full", index 32 is probed twice. Any probe that lands inside the table
        // is skipped.
        for (LONG index : {c.expected, LONG(32), LONG(39), LONG(-1), LONG(0x7FFFFFFF)}) {
            if (index >= 0 && index < c.expected)
                continue;
            SatelliteRead s;
            EXPECT_EQ(constellation.GetSatelliteInformation(
                          index, &s.prn, &s.system, &s.elevation, &s.azimuth, &s.snr1, &s.snr2, &s.used),
                      S_OK);
            EXPECT_EQ(s.prn, -1) << c.legend << " index " << index;
            EXPECT_EQ(s.azimuth, -1.0) << c.legend << " index " << index;
            EXPECT_EQ(s.used, VARIANT_FALSE) << c.legend << " index " << index;
        }
    }
    // A null table with a nonzero count must yield no entries. The preset -1 would remain if the
    // getter wrote nothing.
    CComObjectStack<CGPSConstellation> none;
    none.Fill(5, nullptr, GNSSGPS);
    LONG count = -1;
    none.get_NumberOfSatellitesInList(&count);
    EXPECT_EQ(count, 0) << "no table, no entries";
}

TEST(PositionObject, ReportsItsValuesThroughTheInterfaceAndDispatch)
{
    CComObjectStack<CGPSPosition> position;
    GPSPositionValues v;
    v.altitude = 22.4;
    v.latitude = 31.5;
    v.longitude = 121.25;
    v.gpsTime = 46095.5;
    v.quality = Fix;
    v.hdop = 0.9;
    v.vdop = 1.5;
    v.pdop = 1.8;
    v.hrms = 0.012;
    v.vrms = 0.024;
    v.speed = 0.25;
    v.course = 45.0;
    v.satCount = 17;
    position.Fill(v);
    // Dispatch IDs in order: PDOP is 12, after course, not beside HDOP and VDOP. Quality Fix must
    // come back as VT_I4 7, and gpsTime as VT_DATE.
    struct Row {
        DISPID dispid;
        VARTYPE vt;
        double value;
    } const rows[] = {{1, VT_R8, 22.4},
                      {2, VT_R8, 31.5},
                      {3, VT_R8, 121.25},
                      {4, VT_DATE, 46095.5},
                      {5, VT_I4, 7},
                      {6, VT_R8, 0.9},
                      {7, VT_R8, 1.5},
                      {8, VT_R8, 0.012},
                      {9, VT_R8, 0.024},
                      {10, VT_R8, 0.25},
                      {11, VT_R8, 45.0},
                      {12, VT_R8, 1.8},
                      {13, VT_I4, 17}};
    for (const Row& r : rows) {
        CComVariant got;
        ASSERT_EQ(tessary::com::GetProperty(&position, r.dispid, &got), S_OK) << r.dispid;
        EXPECT_EQ(got.vt, r.vt) << r.dispid;
        // VT_I4 rows are read from lVal; VT_R8 and VT_DATE rows both hold a double in dblVal.
        const double value = r.vt == VT_I4 ? static_cast<double>(got.lVal) : got.dblVal;
        EXPECT_EQ(value, r.value) << r.dispid;
    }
    // A null out pointer must be refused with E_POINTER rather than written through.
    EXPECT_EQ(position.get_Altitude(nullptr), E_POINTER);
}

TEST_F(ReceiverParts, TablesLongerThan32EntriesReachTheClientCutTo32)
{
    // Asks the sink to keep the constellation object each event carries, so it can still be read
    // after the event returns.
    sink->KeepConstellations(true);
    const std::vector<SATLLITE_STR> table = FortySatellites();
    ReceiverGNSSType system = GALILEO;
    object->Event_SAT_INFO(40, table.data(), system);
    auto events = sink->Of(DISPID_NewConstellationInformation);
    ASSERT_EQ(events.size(), 1u);
    // The first 32 entries are kept, not the last: entry 31 has PRN 32. The system given with the
    // call is stamped on every entry.
    EXPECT_EQ(events[0].constellationCount, 32);
    ASSERT_EQ(events[0].satellites.size(), 32u);
    EXPECT_EQ(events[0].satellites[31].prn, 32);
    EXPECT_EQ(events[0].satellites[0].system, GALILEO);
    // The kept table is still there after the event.
    auto kept = sink->Kept();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(ReadConstellation(kept[0], nullptr), 32);
    // Drops the references the sink kept.
    sink->ReleaseKept();
}

TEST_F(ReceiverParts, QualityIndicatorsOfEveryPositionType)
{
    // Types 5 and 6 both map to Floating. Type 0 maps to Unknow with a text, while the unlisted
    // types 1, 2, 8, 9, 12 and 0xFFFFFFFF map to Unknow with empty text.
    struct Case {
        DWORD posType;
        ReceiverQualityIndicator indicator;
        std::u16string text;
    } const cases[] = {
        {0, Unknow, u"未知"},
        {3, SearchSat, u"搜星"},
        {4, Single, u"单点"},
        {5, Floating, u"浮动"},
        {6, Floating, u"浮动"},
        {7, Waas, u"WAAS"},
        {10, Dif, u"差分"},
        {11, Fix, u"固定"},
        {1, Unknow, u""},
        {2, Unknow, u""},
        {8, Unknow, u""},
        {9, Unknow, u""},
        {12, Unknow, u""},
        {0xFFFFFFFFu, Unknow, u""},
    };
    for (const Case& c : cases) {
        sink->Clear();
        object->Event_QualityIndicator(c.posType);
        auto events = sink->Of(DISPID_NewQualityIndicator);
        ASSERT_EQ(events.size(), 1u) << c.posType;
        // Dispatch arguments arrive in reverse order, so args[1] is the indicator and args[0] is
        // its text.
        EXPECT_EQ(events[0].args[1].lVal, c.indicator) << c.posType;
        EXPECT_EQ(BstrText(events[0].args[0].bstrVal), c.text) << c.posType;
    }
}

TEST_F(ReceiverParts, ErrorCodesCarryTheStandardTextExceptProgressReports)
{
    // The progress codes (UpdataData, QIROUpdataData, TCPDirectUpdataData) pass the given text
    // through, with null becoming empty. The other error codes replace any given text with their
    // own. ErrorCodeSuccess gives empty text.
    struct Case {
        ReceiverErrorCode code;
        const char16_t* given;
        std::u16string expected;
    } const cases[] = {
        {NetError, u"ignored", u"网络错误"},
        {UpdataData, u"Received 1024 bytes", u"Received 1024 bytes"},
        {QIROUpdataData, u"UDP 10", u"UDP 10"},
        {TCPDirectUpdataData, nullptr, u""},
        {DeviceTypeError, nullptr, u"设备类型错误"},
        {ErrorCodeSuccess, u"ignored", u""},
    };
    for (const Case& c : cases) {
        sink->Clear();
        object->Event_GPSErrorCode(c.code, c.given);
        auto events = sink->Of(DISPID_NewGPSErrorCode);
        ASSERT_EQ(events.size(), 1u) << c.code;
        EXPECT_EQ(events[0].args[1].lVal, c.code);
        EXPECT_EQ(BstrText(events[0].args[0].bstrVal), c.expected) << c.code;
    }
}

TEST_F(ReceiverParts, StatusEventsStoreTheStatusAndGgaTextComesFromTheSystemCodePage)
{
    object->Event_DGPSStatus(DGPSOperating);
    ReceiverDGPSStatus dgps = NoDGPSSource;
    CComBSTR text;
    VARIANT_BOOL ok = VARIANT_FALSE;
    // The stored status is read back with its text, which must equal the text the event carried;
    // `ok` reports success.
    receiver->GetDGPSStatus(&dgps, &text, &ok);
    EXPECT_EQ(dgps, DGPSOperating);
    EXPECT_EQ(ok, VARIANT_TRUE);
    auto dgpsEvents = sink->Of(DISPID_NewDGPSStatus);
    ASSERT_EQ(dgpsEvents.size(), 1u);
    EXPECT_EQ(BstrText(dgpsEvents[0].args[0].bstrVal), BstrText(text));

    object->Event_GPSStatus(HighHDOP);
    ReceiverGPSStatus status = NoOperation;
    CComBSTR statusText;
    receiver->GetGPSStatus(&status, &statusText, &ok);
    EXPECT_EQ(status, HighHDOP);
    EXPECT_EQ(BstrText(statusText), u"HDOP超限");

    // "$GPGGA,测" in GBK (code page 936): 0xB2 0xE2.
    object->Event_GPGGA("$GPGGA,\xB2\xE2");
    auto gga = sink->Of(DISPID_NewGPGGA);
    ASSERT_EQ(gga.size(), 1u);
    EXPECT_EQ(BstrText(gga[0].args[0].bstrVal), u"$GPGGA,测");
}

TEST_F(ReceiverParts, StopOnAThreadOfItsOwnSignalsItsHandle)
{
    // The stop runs on its own thread; the returned handle is signalled when the stop is done. The
    // caller waits up to 10 s and must close the handle.
    HANDLE done = object->StopTrackingInOtherThread();
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(WaitForSingleObject(done, 10000), WAIT_OBJECT_0);
    CloseHandle(done);
    // StopTracingFunc returns false when there was no tracking to stop.
    EXPECT_FALSE(CReceiver::StopTracingFunc(object)) << "nothing was tracking";
}

}  // namespace
