// The Receiver component as its client sees it: librovina.so registers
// itself into a temporary registry store, the object is created by ProgID,
// pointed at a simulated receiver on a pseudo-terminal (COM7 mapped to it in
// the store), and its events, getters and answers to bad calls are checked.
//
// The component reads Receiver.dat and Config.xml from the program folder
// (the folder of this test program, which has it to itself); each test
// writes what it needs there and removes it again.
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/folders.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "tests/com/com_test_support.h"
#include "tests/platform/temp_folder.h"
#include "tests/support/ReceiverObjectFixtures.h"
#include "tools/simulator/ReceiverSimulator.h"

using namespace receiver_test;

namespace {

// Path of the library under test, converted to UTF-16 for the registration call. The registration
// test compares against the resolved form of the same path instead.
const std::u16string kRovinaPath = tessary::Utf8ToUtf16(TEST_ROVINA_LIBRARY);
// Class key under the classes root. The registration cases append subkey names to it.
const std::u16string kReceiverKey = u"CLSID\\{0EDF3C10-125A-4334-A43C-953E803CE4BC}";
// StartSimulator maps COM7 to the pseudo-terminal. Tests that have moved the component to another
// port use this value to point it back before starting.
constexpr ULONG kSimulatedPort = 7;

// Texts of the resource library.
const std::u16string kTextCalculating = u"正在计算位置";  // GPS status 3
const std::u16string kTextSingle = u"单点";               // quality Single
const std::u16string kTextDeviceType = u"设备类型错误";   // error 25

// Unicore board (NMEA only) of another maker on COM7 at 115200 baud.
const std::string& kProfileXml = kUnicoreProfileXml;

// One epoch of a rover, 8 GPS satellites all used:
//   position 31 deg 13.8250' N, 121 deg 28.4258' E, height 12.5 + 9.9 m
//   PDOP 1.8, HDOP 0.9, VDOP 1.5; course 45.0 deg; 2026-03-14 08:00:00
std::string RoverEpoch()
{
    // Each body goes through Sentence, and the five results are joined into one epoch that the
    // simulator repeats. The getter test relies on RMC coming last, since that is the sentence
    // carrying course and time.
    return Sentence("GPGGA,080000.00,3113.8250,N,12128.4258,E,1,08,0.9,12.5,M,9.9,M,,") +
           Sentence("GPGSA,A,3,02,05,12,15,18,24,25,29,,,,,1.8,0.9,1.5") +
           Sentence("GPGSV,2,1,08,02,62,045,52,05,35,130,41,12,71,210,55,15,28,300,39") +
           Sentence("GPGSV,2,2,08,18,15,095,38,24,44,260,48,25,22,020,37,29,19,170,37") +
           Sentence("GPRMC,080000.00,A,3113.8250,N,12128.4258,E,0.5,45.0,140326,,,A");
}
// Degrees and decimal minutes to decimal degrees: 31 + 13.8250/60 = 31 + 0.2304167 = 31.2304167.
constexpr double kLatitude = 31.0 + 13.8250 / 60.0;
// Same conversion: 121 + 28.4258/60 = 121 + 0.4737633 = 121.4737633.
constexpr double kLongitude = 121.0 + 28.4258 / 60.0;
// GGA altitude plus geoid separation, 12.5 + 9.9 = 22.4. This sum is the height the position event
// and the position getter must report.
constexpr double kHeight = 22.4;
// Whole days plus the fraction for 08:00 (8/24 = 0.3333), giving 46095.3333 in the DATE format.
constexpr double kOleDate = 46095.0 + 8.0 / 24.0;  // days from 1899-12-30 to 2026-03-14 08:00

// A GSV group of 36 GPS satellites (PRN 1..36), nine sentences of four.
std::string ThirtySixSatellites()
{
    // The GGA announces 12 used satellites while the GSV group announces 36, more than the 32 the
    // table test accepts.
    std::string out = Sentence("GPGGA,080000.00,3113.8250,N,12128.4258,E,1,12,0.9,12.5,M,9.9,M,,");
    // Nine messages of four satellites each give exactly 36 entries, matching the total field in
    // every GSV header.
    for (int msg = 1; msg <= 9; ++msg) {
        std::string body = "GPGSV,9," + std::to_string(msg) + ",36";
        for (int k = 0; k < 4; ++k) {
            char sat[32];
            // Satellite k of message msg gets PRN (msg-1)*4+k+1, elevation 10+k, azimuth 90*k and
            // SNR 40. For msg 9, k 3 that is ",36,13,270,40", 13 characters, well inside the
            // 32-byte buffer.
            std::snprintf(sat, sizeof sat, ",%02d,%02d,%03d,%02d", (msg - 1) * 4 + k + 1, 10 + k, 90 * k, 40);
            body += sat;
        }
        out += Sentence(body);
    }
    return out;
}

std::string ProgramFile(const char* name) { return tessary::ProgramFolder() + "/" + name; }

// Existence check only: any stat failure, not just a missing file, counts as absent.
bool FileExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Binary mode with truncation, so the bytes land unchanged and nothing of an earlier file remains.
// Write errors are not reported.
void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

using tessary::com::BstrText;

// Frame callback handed through the vtable (four word-sized arguments).
std::atomic<int> g_frames{0};
// Counts only non-empty frames and ignores the other arguments. The signature must keep the four
// word-sized parameters the component calls through.
void CountFrame(const BYTE*, uintptr_t length, intptr_t, const void*)
{
    if (length > 0)
        ++g_frames;
}

// Each test gets a freshly registered server in a temporary registry store and an emptied program
// folder. For tracking, Create, StartSimulator and Start come in that order, and TearDown undoes
// them in reverse.
class ReceiverComponent : public ::testing::Test {
protected:
    // Files left from an earlier test are removed before registration so every test starts from
    // the component's defaults. A failing registration ends the test at once.
    void SetUp() override
    {
        RemoveProgramFiles();
        ASSERT_EQ(tessary::com::CallServerRegistration(kRovinaPath), S_OK);
    }
    // The sink is unadvised while the object still exists, and the object is released before the
    // simulator stops. Only then are unused libraries freed, so the final count shows whether some
    // object outlived its last reference.
    void TearDown() override
    {
        if (receiver && cookie)
            tessary::com::UnadviseSink(receiver, DIID__IReceiverEvents, cookie);
        receiver.Release();
        simulator.Stop();
        RemoveProgramFiles();
        CoFreeUnusedLibraries();
        EXPECT_EQ(tessary::com::LoadedServerCount(), 0u) << "an object of the component is still alive";
    }

    // Covers Device.dat and Device.xml as well as the two files named in the header. A remove that
    // fails because the file is absent is simply ignored.
    static void RemoveProgramFiles()
    {
        for (const char* name : {"Receiver.dat", "Device.dat", "Device.xml", "Config.xml"})
            ::remove(ProgramFile(name).c_str());
    }

    // Receiver.dat is stored scrambled, so the XML profile goes through ScrambleProfile before it
    // is written.
    void WriteProfile() { WriteFile(ProgramFile("Receiver.dat"), ScrambleProfile(kProfileXml)); }

    // The ProgID is resolved through the registry written in SetUp. The sink is advised right
    // after creation, so every later event is recorded, including those fired inside the first
    // StartTracking. The cookie lets TearDown unadvise it.
    void Create()
    {
        CLSID clsid{};
        ASSERT_EQ(CLSIDFromProgID(kReceiverProgId, &clsid), S_OK);
        ASSERT_EQ(receiver.CoCreateInstance(clsid), S_OK);
        sink = MakeEventSink();
        ASSERT_EQ(tessary::com::AdviseSink(receiver, sink->GetUnknown(), DIID__IReceiverEvents, &cookie), S_OK);
    }

    // The simulator plays `stream` in a loop at 20 epochs/s; COM7 is its port.
    void StartSimulator(const std::string& stream) { StartSimulator(simulator, stream); }
    // Opens the pseudo-terminal and points COM7 in the store at its device path before the stream
    // starts. Calling it for another simulator remaps COM7 to that one's path, which the unplug
    // test relies on. The trailing true makes the stream loop.
    void StartSimulator(tessary::sim::ReceiverSimulator& sim, const std::string& stream)
    {
        ASSERT_TRUE(sim.Open());
        ASSERT_EQ(tessary::RegPutString(
                      HKEY_LOCAL_MACHINE, u"Software\\Tessary\\Ports", u"COM7", tessary::Utf8ToUtf16(sim.DevicePath())),
                  ERROR_SUCCESS);
        sim.SetStream(tessary::sim::Bytes(stream.begin(), stream.end()),
                      {tessary::sim::Pacing::Kind::EpochsPerSecond, 20.0},
                      true);
        sim.Start();
    }

    // ok starts false, so a call that fails or leaves it untouched reads as not started. EXPECT is
    // used because ASSERT macros need a function returning void.
    VARIANT_BOOL Start()
    {
        VARIANT_BOOL ok = VARIANT_FALSE;
        EXPECT_EQ(receiver->StartTracking(&ok), S_OK);
        return ok;
    }
    // Same pattern as Start: an untouched result reads as a failed stop, and the HRESULT is
    // checked without aborting.
    VARIANT_BOOL Stop()
    {
        VARIANT_BOOL ok = VARIANT_FALSE;
        EXPECT_EQ(receiver->StopTracking(&ok), S_OK);
        return ok;
    }

    // Tracks the rover epoch until every kind of data event has arrived.
    void TrackRover()
    {
        WriteProfile();
        Create();
        StartSimulator(RoverEpoch());
        ASSERT_EQ(Start(), VARIANT_TRUE);
        // Waits on event kinds rather than a fixed time. HDOP is not part of the condition, and on
        // timeout the message gives how many events were recorded.
        ASSERT_TRUE(WaitFor([&] {
            return sink->Count(DISPID_NewPosition) && sink->Count(DISPID_NewVDOP) &&
                   sink->Count(DISPID_NewConstellationInformation) && sink->Count(DISPID_NewGPSTime) &&
                   sink->Count(DISPID_NewGPGGA) && sink->Count(DISPID_NewCourseAndSpeed) &&
                   sink->Count(DISPID_NewQualityIndicator);
        })) << "events seen: "
            << sink->Events().size();
    }

    // Declared first so it is destroyed last: the cookie, sink, object pointer and simulator all
    // go before the temporary store disappears.
    TemporaryRegistry registry;
    tessary::sim::ReceiverSimulator simulator;
    CComPtr<IReceiver> receiver;
    CComPtr<EventSink> sink;
    // Zero means no sink is advised; TearDown checks it before unadvising.
    DWORD cookie = 0;
};

// ---------------------------------------------------------------------------
// Registration and creation

TEST_F(ReceiverComponent, RegistrationWritesTheClassKeysAndCreationFindsTheClassByProgId)
{
    // The server is expected to register the resolved absolute path of the library. If realpath
    // fails, the expected value is empty and the server case fails.
    char resolved[PATH_MAX];
    const std::u16string library = tessary::Utf8ToUtf16(realpath(TEST_ROVINA_LIBRARY, resolved) ? resolved : "");
    const std::u16string clsid = u"{0EDF3C10-125A-4334-A43C-953E803CE4BC}";
    const std::u16string libid = u"{C28C59B7-2177-40ED-95EE-FB838A8CDFA7}";
    // An empty value name selects the key's default value.
    struct Case {
        const char* legend;
        std::u16string key;
        std::u16string name;
        std::u16string value;
    } const cases[] = {
        {"class description", kReceiverKey, u"", u"Receiver Class"},
        {"ProgID of the class", kReceiverKey + u"\\ProgID", u"", u"Rovina.Receiver.1"},
        {"independent ProgID", kReceiverKey + u"\\VersionIndependentProgID", u"", u"Rovina.Receiver"},
        {"server", kReceiverKey + u"\\InprocServer32", u"", library},
        {"threading model", kReceiverKey + u"\\InprocServer32", u"ThreadingModel", u"Free"},
        {"type library of the class", kReceiverKey + u"\\TypeLib", u"", libid},
        {"ProgID", u"Rovina.Receiver.1", u"", u"Receiver Class"},
        {"ProgID class", u"Rovina.Receiver.1\\CLSID", u"", clsid},
        {"current version", u"Rovina.Receiver\\CurVer", u"", u"Rovina.Receiver.1"},
        {"application name", u"AppID\\Rovina.DLL", u"AppID", tessary::com::GuidToString(APPID_Rovina)},
        {"type library", u"TypeLib\\" + libid + u"\\1.0", u"", u"Rovina 1.0 TypeLib"},
    };
    // Every case reports a missing value and a wrong value separately, each tagged with its
    // legend.
    for (const Case& c : cases) {
        std::u16string value;
        EXPECT_TRUE(tessary::RegGetString(HKEY_CLASSES_ROOT, c.key, c.name, value)) << c.legend;
        EXPECT_EQ(value, c.value) << c.legend;
    }
    CLSID found{};
    // The version-independent ProgID must lead, through its CurVer entry, to the same class
    // identifier as the versioned one.
    ASSERT_EQ(CLSIDFromProgID(kReceiverIndependentProgId, &found), S_OK);
    EXPECT_EQ(found, CLSID_Receiver);

    // The object answers its interfaces; the sub-objects have no factory.
    Create();
    // The late-bound interface and the connection point container must both come from the one
    // object.
    CComQIPtr<IDispatch> dispatch(receiver);
    CComQIPtr<IConnectionPointContainer> container(receiver);
    EXPECT_NE(dispatch, nullptr);
    EXPECT_NE(container, nullptr);
    CComPtr<IGPSPosition> position;
    // The position object is only handed out by the receiver, so creating it directly must fail as
    // not registered.
    EXPECT_EQ(position.CoCreateInstance(CLSID_GPSPosition), REGDB_E_CLASSNOTREG);
}

TEST_F(ReceiverComponent, CreationReadsTheProfileAndWritesTheDefaultSettingsFile)
{
    WriteProfile();
    Create();
    // Port, baud, board type and device name all come from the profile written just before Create.
    ULONG port = 0, baud = 0;
    OEM_TYPE board = OEM_TYPE_UNKONWTYPE;
    CComBSTR name;
    ASSERT_EQ(receiver->get_CommPort(&port), S_OK);
    ASSERT_EQ(receiver->get_CommBaud(&baud), S_OK);
    ASSERT_EQ(receiver->get_GetOEMType(&board), S_OK);
    ASSERT_EQ(receiver->get_DeviceID(&name), S_OK);
    EXPECT_EQ(port, 7u);
    EXPECT_EQ(baud, 115200u);
    EXPECT_EQ(board, OEM_TYPE_BD_UNICORE);
    EXPECT_EQ(BstrText(name), u"Field Rover");

    EXPECT_TRUE(FileExists(ProgramFile("Config.xml"))) << "a missing Config.xml is written with the defaults";
    // All four mask getters must answer 100 once Config.xml has been created with defaults. Their
    // return codes are not checked here.
    double masks[4] = {};
    receiver->get_MaximumHDOPMask(&masks[0]);
    receiver->get_MaximumVDOPMask(&masks[1]);
    receiver->get_MaximumHMask(&masks[2]);
    receiver->get_MaximumVMask(&masks[3]);
    for (double m : masks)
        EXPECT_EQ(m, 100.0);

    // The receiver hands out its DGPS settings object.
    CComPtr<IDGPSSettings> dgps;
    EXPECT_EQ(receiver->get_DGPSSettings(&dgps), S_OK);
    EXPECT_NE(dgps, nullptr);
    // Starts true so the check proves the call wrote false.
    VARIANT_BOOL shown = VARIANT_TRUE;
    EXPECT_EQ(receiver->ShowPropertyDialog(&shown), S_OK);
    EXPECT_EQ(shown, VARIANT_FALSE);
}

TEST_F(ReceiverComponent, StartWithoutProfileFiresDeviceTypeErrorOnTheCallersThread)
{
    // With a system-wide Device.dat installed, the component could find a profile there and the
    // expected error would not come.
    if (FileExists("/etc/tessary/Device.dat"))
        GTEST_SKIP() << "a system-wide device profile is installed";
    Create();
    EXPECT_EQ(Start(), VARIANT_FALSE);
    // The error event is fired inside StartTracking itself, so it is already recorded when Start
    // returns.
    auto errors = sink->Of(DISPID_NewGPSErrorCode);
    ASSERT_EQ(errors.size(), 1u);
    const EventRecord& e = errors[0];
    EXPECT_EQ(e.thread, std::this_thread::get_id());
    // Arguments sit in rgvarg order, last parameter first: args[0] is the text and args[1] the
    // code.
    ASSERT_EQ(e.types, (std::vector<VARTYPE>{VT_BSTR, VT_I4}));
    EXPECT_EQ(e.args[1].lVal, DeviceTypeError);
    EXPECT_EQ(BstrText(e.args[0].bstrVal), kTextDeviceType);
    EXPECT_EQ(sink->Events().size(), 1u) << "nothing else happens";
    // Seeded true so the check shows IsTracking actually answered false.
    VARIANT_BOOL tracking = VARIANT_TRUE;
    receiver->IsTracking(&tracking);
    EXPECT_EQ(tracking, VARIANT_FALSE);
}

// ---------------------------------------------------------------------------
// Events

TEST_F(ReceiverComponent, TrackingDeliversEveryEventWithItsDispidTypesValuesOrderAndThread)
{
    // Returns only after each of the seven awaited event kinds has been seen at least once.
    TrackRover();
    std::vector<EventRecord> events = sink->Events();
    ASSERT_FALSE(events.empty());

    // StartTracking sets the DGPS source to none: that status comes first,
    // on the caller's thread. The data events follow on the parser thread.
    EXPECT_EQ(events[0].dispid, DISPID_NewDGPSStatus);
    // This event is on the test thread because StartTracking fires it before the parser thread
    // produces anything.
    EXPECT_EQ(events[0].thread, std::this_thread::get_id());
    // DGPS status events are dropped, so the remaining order reflects only the data events.
    events.erase(std::remove_if(events.begin(),
                                events.end(),
                                [](const EventRecord& e) { return e.dispid == DISPID_NewDGPSStatus; }),
                 events.end());
    ASSERT_FALSE(events.empty());

    // The first update after the start is held back and starts the computation.
    EXPECT_EQ(events[0].dispid, DISPID_NewGPSStatus);
    // Again reversed: args[1] holds the status code and args[0] its text.
    ASSERT_EQ(events[0].types, (std::vector<VARTYPE>{VT_BSTR, VT_I4}));
    EXPECT_EQ(events[0].args[1].lVal, CalculatingPositions);
    EXPECT_EQ(BstrText(events[0].args[0].bstrVal), kTextCalculating);

    // Expected argument types per event, listed as they sit in rgvarg. Events not in this table
    // are not checked for shape.
    struct Shape {
        DISPID dispid;
        std::vector<VARTYPE> types;  // rgvarg order
    } const shapes[] = {
        {DISPID_NewPosition, {VT_R8, VT_R8, VT_R8}},
        {DISPID_NewConstellationInformation, {VT_DISPATCH}},
        {DISPID_NewCourseAndSpeed, {VT_R8, VT_R8}},
        {DISPID_NewHDOP, {VT_R8}},
        {DISPID_NewVDOP, {VT_R8}},
        {DISPID_NewQualityIndicator, {VT_BSTR, VT_I4}},
        {DISPID_NewGPSStatus, {VT_BSTR, VT_I4}},
        {DISPID_NewGPSTime, {VT_DATE}},
        {DISPID_NewGPGGA, {VT_BSTR}},
    };
    std::set<std::thread::id> threads;
    for (const EventRecord& e : events) {
        // Every event must arrive as a method call with a null interface id and no result slot.
        EXPECT_EQ(e.flags, DISPATCH_METHOD);
        EXPECT_TRUE(e.nullIid);
        EXPECT_FALSE(e.hadResult);
        for (const Shape& s : shapes) {
            if (s.dispid == e.dispid) {
                EXPECT_EQ(e.types, s.types) << "DISPID " << e.dispid;
            }
        }
        threads.insert(e.thread);
    }
    // threads holds the thread of every remaining event. A single id that is not the test's own
    // means one worker fires them all.
    EXPECT_EQ(threads.size(), 1u) << "all data events come from the parser thread";
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u) << "not on the client's thread";

    // Values, checked against the sentences.
    const EventRecord pos = sink->Of(DISPID_NewPosition)[0];
    // Position arguments are reversed: args[2] is latitude 31.2304167, args[1] longitude
    // 121.4737633, args[0] height 22.4.
    EXPECT_NEAR(pos.args[2].dblVal, kLatitude, 1e-7);
    EXPECT_NEAR(pos.args[1].dblVal, kLongitude, 1e-7);
    EXPECT_NEAR(pos.args[0].dblVal, kHeight, 1e-9);
    EXPECT_NEAR(sink->Of(DISPID_NewHDOP)[0].args[0].dblVal, 0.9, 1e-12);
    EXPECT_NEAR(sink->Of(DISPID_NewVDOP)[0].args[0].dblVal, 1.5, 1e-12);
    // args[1] is the course, 45.0 from the RMC; args[0], the speed, is not checked.
    EXPECT_NEAR(sink->Of(DISPID_NewCourseAndSpeed)[0].args[1].dblVal, 45.0, 1e-9);
    EXPECT_NEAR(sink->Of(DISPID_NewGPSTime)[0].args[0].date, kOleDate, 1e-6);
    const EventRecord quality = sink->Of(DISPID_NewQualityIndicator)[0];
    EXPECT_EQ(quality.args[1].lVal, Single);
    EXPECT_EQ(BstrText(quality.args[0].bstrVal), kTextSingle);
    const std::u16string gga = BstrText(sink->Of(DISPID_NewGPGGA)[0].args[0].bstrVal);
    // rfind starting at 0 can only match at the front, so a result of 0 means the raw sentence
    // begins with this GGA header.
    EXPECT_EQ(gga.rfind(u"$GPGGA,080000.00,3113.8250,N", 0), 0u) << tessary::Utf16ToUtf8(gga);

    const EventRecord sats = sink->Of(DISPID_NewConstellationInformation)[0];
    // The GSV group lists 8 satellites and the GSA marks all 8 as used.
    ASSERT_EQ(sats.constellationCount, 8);
    struct Expected {
        LONG prn;
        double elevation, azimuth, snr;
    } const expected[] = {{2, 62, 45, 52},
                          {5, 35, 130, 41},
                          {12, 71, 210, 55},
                          {15, 28, 300, 39},
                          {18, 15, 95, 38},
                          {24, 44, 260, 48},
                          {25, 22, 20, 37},
                          {29, 19, 170, 37}};
    // Satellites must appear in the order the GSV sentences list them, each with its elevation,
    // azimuth, signal and used flag.
    for (size_t i = 0; i < 8; ++i) {
        const SatelliteRead& s = sats.satellites[i];
        EXPECT_EQ(s.prn, expected[i].prn) << i;
        EXPECT_EQ(s.system, GNSSGPS) << i;
        EXPECT_EQ(s.elevation, expected[i].elevation) << i;
        EXPECT_EQ(s.azimuth, expected[i].azimuth) << i;
        EXPECT_EQ(s.snr1, expected[i].snr) << i;
        EXPECT_EQ(s.used, VARIANT_TRUE) << i;
    }

    // Pairs arrive in order: HDOP before VDOP, each DOP update with both.
    for (size_t i = 0; i < events.size(); ++i) {
        // An HDOP as the very last recorded event fails here, because its VDOP must follow
        // directly.
        if (events[i].dispid == DISPID_NewHDOP) {
            ASSERT_LT(i + 1, events.size());
            EXPECT_EQ(events[i + 1].dispid, DISPID_NewVDOP);
        }
    }
    EXPECT_EQ(Stop(), VARIANT_TRUE);
}

TEST_F(ReceiverComponent, AConstellationKeptByTheClientStaysValidAfterTheEvent)
{
    WriteProfile();
    Create();
    // The sink keeps a reference to each constellation object it receives, so the objects can be
    // read after their events have returned.
    sink->KeepConstellations(true);
    StartSimulator(RoverEpoch());
    ASSERT_EQ(Start(), VARIANT_TRUE);
    // Two events are needed so that two kept tables can be compared.
    ASSERT_TRUE(WaitFor([&] { return sink->Count(DISPID_NewConstellationInformation) >= 2; }));
    EXPECT_EQ(Stop(), VARIANT_TRUE);
    const std::vector<EventRecord> during = sink->Of(DISPID_NewConstellationInformation);
    const std::vector<IGPSConstellation*> kept = sink->Kept();
    ASSERT_GE(kept.size(), 2u);
    // Read long after each event returned (and after the device is gone).
    for (size_t i = 0; i < kept.size() && i < during.size(); ++i) {
        std::vector<SatelliteRead> now;
        // A later read must give the same count and PRNs as at event time, showing the table
        // neither changed nor vanished after the event.
        EXPECT_EQ(ReadConstellation(kept[i], &now), during[i].constellationCount) << i;
        ASSERT_EQ(now.size(), during[i].satellites.size());
        for (size_t k = 0; k < now.size(); ++k)
            EXPECT_EQ(now[k].prn, during[i].satellites[k].prn);
    }
    // Two events must not hand out one shared object.
    EXPECT_NE(kept[0], kept[1]) << "every event hands a table of its own";
    // The held references are released before TearDown counts loaded servers.
    sink->ReleaseKept();
}

TEST_F(ReceiverComponent, ASatelliteListLongerThanTheTableNeverReachesTheClient)
{
    // 36 satellites announced: the engine refuses the table, so neither the
    // event nor the snapshot serves it, and positions go on.
    WriteProfile();
    Create();
    StartSimulator(ThirtySixSatellites());
    ASSERT_EQ(Start(), VARIANT_TRUE);
    // Five positions show that tracking goes on despite the oversized satellite list.
    ASSERT_TRUE(WaitFor([&] { return sink->Count(DISPID_NewPosition) >= 5; }));
    // Any constellation event that does come through must hold between 0 and 32 satellites.
    for (const EventRecord& e : sink->Of(DISPID_NewConstellationInformation)) {
        EXPECT_GE(e.constellationCount, 0);
        EXPECT_LE(e.constellationCount, 32);
    }
    CComPtr<IGPSConstellation> table;
    VARIANT_BOOL ok = VARIANT_TRUE;
    ASSERT_EQ(receiver->GetConstellationInformation(GNSSGPS, &table, &ok), S_OK);
    // Either outcome is accepted: a snapshot of at most 32 satellites, or false with a null
    // pointer.
    if (ok == VARIANT_TRUE) {
        std::vector<SatelliteRead> all;
        EXPECT_LE(ReadConstellation(table, &all), 32);
    } else {
        EXPECT_EQ(table, nullptr);
    }
    EXPECT_EQ(Stop(), VARIANT_TRUE);
}

TEST_F(ReceiverComponent, TwoClientsReceiveEveryEventAndAFailingOneDoesNotStopTheOther)
{
    WriteProfile();
    Create();
    CComPtr<EventSink> failing = MakeEventSink();
    // This sink returns E_FAIL from every event call.
    failing->Answer(E_FAIL);
    DWORD second = 0;
    ASSERT_EQ(tessary::com::AdviseSink(receiver, failing->GetUnknown(), DIID__IReceiverEvents, &second), S_OK);
    // A sink advised after the failing one still receives.
    CComPtr<EventSink> third = MakeEventSink();
    DWORD thirdCookie = 0;
    ASSERT_EQ(tessary::com::AdviseSink(receiver, third->GetUnknown(), DIID__IReceiverEvents, &thirdCookie), S_OK);
    StartSimulator(RoverEpoch());
    ASSERT_EQ(Start(), VARIANT_TRUE);
    // Waiting on the sink advised last shows that delivery continues past the failing one.
    ASSERT_TRUE(WaitFor([&] { return third->Count(DISPID_NewPosition) >= 2; }));
    EXPECT_EQ(Stop(), VARIANT_TRUE);
    // The failing sink and the fixture's sink must have received positions too.
    EXPECT_GE(failing->Count(DISPID_NewPosition), 1u);
    EXPECT_GE(sink->Count(DISPID_NewPosition), 1u);
    // Unadvised here because TearDown only unadvises the fixture's cookie.
    EXPECT_EQ(tessary::com::UnadviseSink(receiver, DIID__IReceiverEvents, second), S_OK);
    EXPECT_EQ(tessary::com::UnadviseSink(receiver, DIID__IReceiverEvents, thirdCookie), S_OK);
}

// ---------------------------------------------------------------------------
// Getters

TEST_F(ReceiverComponent, GettersAnswerFalseBeforeDataTheValuesAfterAndKeepThemAfterStop)
{
    WriteProfile();
    Create();
    // Pointer-to-member entries let the three DOP getters share one check. The expected values are
    // the GSA's HDOP 0.9, VDOP 1.5 and PDOP 1.8.
    struct Getter {
        const char* legend;
        HRESULT (IReceiver::*get)(double*, VARIANT_BOOL*);
        double expected;
    } const getters[] = {
        {"HDOP", &IReceiver::GetHDOP, 0.9},
        {"VDOP", &IReceiver::GetVDOP, 1.5},
        {"PDOP", &IReceiver::GetPDOP, 1.8},
    };
    for (const Getter& g : getters) {
        // -7 is a value none of these getters would report, so an unchanged value proves the
        // getter did not write.
        double value = -7.0;
        VARIANT_BOOL ok = VARIANT_TRUE;
        EXPECT_EQ((receiver.p->*g.get)(&value, &ok), S_OK) << g.legend;
        EXPECT_EQ(ok, VARIANT_FALSE) << g.legend;
        EXPECT_EQ(value, -7.0) << g.legend << ": untouched before any data";
    }
    double hrms = -7.0;
    VARIANT_BOOL ok = VARIANT_TRUE;
    receiver->GetHRMS(&hrms, &ok);
    EXPECT_EQ(ok, VARIANT_FALSE);
    CComPtr<IGPSPosition> position;
    receiver->GetPosition(&position, &ok);
    EXPECT_EQ(ok, VARIANT_FALSE);
    EXPECT_EQ(position, nullptr);
    // Seeded with a status other than NoOperation so the check shows the getter wrote. Unlike the
    // other getters, this one answers true before any data.
    ReceiverGPSStatus status = HighVRMS;
    CComBSTR statusText;
    receiver->GetGPSStatus(&status, &statusText, &ok);
    EXPECT_EQ(ok, VARIANT_TRUE);
    EXPECT_EQ(status, NoOperation);

    StartSimulator(RoverEpoch());
    ASSERT_EQ(Start(), VARIANT_TRUE);
    // Polls the position getter and also waits for the course and time events. RMC comes last in
    // the epoch, so waiting for its events means the whole epoch has been parsed.
    ASSERT_TRUE(WaitFor([&] {
        CComPtr<IGPSPosition> p;
        VARIANT_BOOL usable = VARIANT_FALSE;
        receiver->GetPosition(&p, &usable);
        // The epoch's last sentence (RMC) gives course, then time.
        return usable == VARIANT_TRUE && sink->Count(DISPID_NewCourseAndSpeed) > 0 &&
               sink->Count(DISPID_NewGPSTime) > 0;
    }));

    // Phase 0 reads while tracking and then stops. Phase 1 repeats the same checks to show the
    // values survive StopTracking.
    for (int phase = 0; phase < 2; ++phase) {
        const char* when = phase == 0 ? "while tracking" : "after StopTracking";
        for (const Getter& g : getters) {
            double value = -7.0;
            VARIANT_BOOL got = VARIANT_FALSE;
            EXPECT_EQ((receiver.p->*g.get)(&value, &got), S_OK);
            EXPECT_EQ(got, VARIANT_TRUE) << g.legend << " " << when;
            EXPECT_NEAR(value, g.expected, 1e-12) << g.legend << " " << when;
        }
        CComPtr<IGPSPosition> p;
        VARIANT_BOOL usable = VARIANT_FALSE;
        ASSERT_EQ(receiver->GetPosition(&p, &usable), S_OK);
        ASSERT_EQ(usable, VARIANT_TRUE) << when;
        double lat = 0, lon = 0, alt = 0, course = 0;
        DATE time = 0;
        LONG satCount = 0;
        ReceiverQualityIndicator q = Unknow;
        p->get_Latitude(&lat);
        p->get_Longitude(&lon);
        p->get_Altitude(&alt);
        p->get_Course(&course);
        p->get_GPSTime(&time);
        p->get_SatCount(&satCount);
        p->get_GSPQualityIndicator(&q);
        EXPECT_NEAR(lat, kLatitude, 1e-7) << when;
        EXPECT_NEAR(lon, kLongitude, 1e-7) << when;
        EXPECT_NEAR(alt, kHeight, 1e-9) << when;
        EXPECT_NEAR(course, 45.0, 1e-9) << when;
        EXPECT_NEAR(time, kOleDate, 1e-6) << when;
        // 8 is the GGA's satellites-used field.
        EXPECT_EQ(satCount, 8) << when;
        EXPECT_EQ(q, Single) << when;

        ReceiverQualityIndicator indicator = Unknow;
        CComBSTR text;
        receiver->GetGPSQualityIndicator(&indicator, &text, &ok);
        EXPECT_EQ(ok, VARIANT_TRUE);
        EXPECT_EQ(indicator, Single);
        EXPECT_EQ(BstrText(text), kTextSingle);

        VARIANT_BOOL tracking = VARIANT_FALSE;
        receiver->IsTracking(&tracking);
        EXPECT_EQ(tracking, phase == 0 ? VARIANT_TRUE : VARIANT_FALSE);
        if (phase == 0) {
            EXPECT_EQ(Stop(), VARIANT_TRUE);
        }
    }
    // Galileo has no snapshot; unknown systems answer false.
    for (LONG type : {LONG(GALILEO), LONG(5), LONG(-1), LONG(1000)}) {
        CComPtr<IGPSConstellation> c;
        VARIANT_BOOL got = VARIANT_TRUE;
        EXPECT_EQ(receiver->GetConstellationInformation(static_cast<ReceiverGNSSType>(type), &c, &got), S_OK);
        EXPECT_EQ(got, VARIANT_FALSE) << type;
        EXPECT_EQ(c, nullptr) << type;
    }
}

// ---------------------------------------------------------------------------
// Inputs and bad calls

TEST_F(ReceiverComponent, BooleanInputsCountAsOnOnlyWhenExactlyVariantTrue)
{
    Create();
    struct Case {
        VARIANT_BOOL given;
        VARIANT_BOOL expected;
    } const cases[] = {{VARIANT_TRUE, VARIANT_TRUE},
                       {static_cast<VARIANT_BOOL>(1), VARIANT_FALSE},
                       {VARIANT_FALSE, VARIANT_FALSE},
                       {static_cast<VARIANT_BOOL>(2), VARIANT_FALSE}};
    // 1 and 2 are nonzero but not VARIANT_TRUE (-1), and only VARIANT_TRUE turns the two settings
    // on.
    for (const Case& c : cases) {
        // 7 is not a valid VARIANT_BOOL, so any other value afterwards shows the getter wrote.
        VARIANT_BOOL update = static_cast<VARIANT_BOOL>(7), all = static_cast<VARIANT_BOOL>(7);
        receiver->put_IsUpdateData(c.given);
        receiver->put_UpdateAllStarData(c.given);
        receiver->get_IsUpdateData(&update);
        receiver->get_UpdateAllStarData(&all);
        EXPECT_EQ(update, c.expected) << c.given;
        EXPECT_EQ(all, c.expected) << c.given;
    }
}

TEST_F(ReceiverComponent, BadCallsGetComAnswersAndNeverCrash)
{
    WriteProfile();
    Create();
    // Null out-pointers.
    EXPECT_EQ(receiver->get_CommPort(nullptr), E_POINTER);
    EXPECT_EQ(receiver->get_DeviceID(nullptr), E_POINTER);
    EXPECT_EQ(receiver->StartTracking(nullptr), E_POINTER);
    EXPECT_EQ(receiver->GetHDOP(nullptr, nullptr), E_POINTER);
    EXPECT_EQ(receiver->GetPosition(nullptr, nullptr), E_POINTER);
    EXPECT_EQ(receiver->GetConstellationInformation(GNSSGPS, nullptr, nullptr), E_POINTER);
    EXPECT_EQ(receiver->GetGPSStatus(nullptr, nullptr, nullptr), E_POINTER);
    EXPECT_EQ(receiver->get_DGPSSettings(nullptr), E_POINTER);
    // Null texts are empty texts.
    EXPECT_EQ(receiver->SendCommand(nullptr, VARIANT_TRUE), S_OK);
    EXPECT_EQ(receiver->Init(nullptr), S_OK);
    VARIANT_BOOL ok = VARIANT_TRUE;
    // The call itself succeeds, but with an empty path it answers false.
    EXPECT_EQ(receiver->EnableDebugLog(nullptr, &ok), S_OK);
    EXPECT_EQ(ok, VARIANT_FALSE);

    // Stop without start.
    EXPECT_EQ(Stop(), VARIANT_FALSE);
    // A port that does not exist.
    ASSERT_EQ(
        tessary::RegPutString(HKEY_LOCAL_MACHINE, u"Software\\Tessary\\Ports", u"COM9", u"/dev/tessary-no-such-port"),
        ERROR_SUCCESS);
    // COM9 now maps to a path that does not exist, so the open inside StartTracking fails.
    receiver->put_CommPort(9);
    EXPECT_EQ(Start(), VARIANT_FALSE);
    VARIANT_BOOL tracking = VARIANT_TRUE;
    receiver->IsTracking(&tracking);
    EXPECT_EQ(tracking, VARIANT_FALSE);

    // Start twice: the second start closes the first device and opens again.
    StartSimulator(RoverEpoch());
    // Back to COM7, which StartSimulator has just pointed at the pseudo-terminal.
    receiver->put_CommPort(kSimulatedPort);
    EXPECT_EQ(Start(), VARIANT_TRUE);
    EXPECT_EQ(Start(), VARIANT_TRUE);
    receiver->IsTracking(&tracking);
    EXPECT_EQ(tracking, VARIANT_TRUE);
    EXPECT_EQ(Stop(), VARIANT_TRUE);
    // With no device left open, the second stop answers false.
    EXPECT_EQ(Stop(), VARIANT_FALSE);
}

// The receiver is unplugged while tracking (the pseudo-terminal's far end
// closes): one GPSDisconnected, the status drops, the port counts as closed;
// once a device is back on the port, a start tracks again.
TEST_F(ReceiverComponent, AnUnpluggedReceiverIsReportedAndAStartTracksAgainWhenItIsBack)
{
    WriteProfile();
    Create();
    // A simulator of its own, apart from the fixture's, so it can be destroyed mid-test without
    // touching the one TearDown stops.
    auto unplugged = std::make_unique<tessary::sim::ReceiverSimulator>();
    StartSimulator(*unplugged, RoverEpoch());
    ASSERT_EQ(Start(), VARIANT_TRUE);
    ASSERT_TRUE(WaitFor([&] { return sink->Count(DISPID_NewPosition) > 0; }));

    // Counts error events whose code is GPSDisconnected; each comparison adds 0 or 1.
    auto disconnects = [&] {
        size_t n = 0;
        for (const EventRecord& e : sink->Of(DISPID_NewGPSErrorCode))
            n += e.args[1].lVal == GPSDisconnected;
        return n;
    };
    unplugged.reset();  // closes the far end of the line
    // The disconnect is reported from the worker, so the test waits for it instead of checking at
    // once.
    ASSERT_TRUE(WaitFor([&] { return disconnects() > 0; }));
    VARIANT_BOOL tracking = VARIANT_TRUE;
    receiver->IsTracking(&tracking);
    EXPECT_EQ(tracking, VARIANT_FALSE);
    auto statuses = sink->Of(DISPID_NewGPSStatus);
    ASSERT_FALSE(statuses.empty());
    // After the unplug, the most recent status must be NoOperation.
    EXPECT_EQ(statuses.back().args[1].lVal, NoOperation);
    auto errors = sink->Of(DISPID_NewGPSErrorCode);
    EXPECT_FALSE(BstrText(errors.back().args[0].bstrVal).empty());

    StartSimulator(RoverEpoch());  // plugged in again, on the same port name
    // Counting from here makes the later wait depend on positions from the new device only.
    const size_t before = sink->Count(DISPID_NewPosition);
    ASSERT_EQ(Start(), VARIANT_TRUE);
    EXPECT_TRUE(WaitFor([&] { return sink->Count(DISPID_NewPosition) > before; }));
    receiver->IsTracking(&tracking);
    EXPECT_EQ(tracking, VARIANT_TRUE);
    // One GPSDisconnected, even after the restart has run.
    EXPECT_EQ(disconnects(), 1u) << "reported once";
    EXPECT_EQ(Stop(), VARIANT_TRUE);
}

TEST_F(ReceiverComponent, DebugLogRecordsSettingsAndPortLines)
{
    WriteProfile();
    Create();
    // The temporary folder keeps the log out of the program folder and goes away with the test.
    TempFolder folder;
    const std::string log = folder.path() + "/receiver.log";
    VARIANT_BOOL ok = VARIANT_FALSE;
    // Logging is enabled before the settings change so that their lines are recorded.
    ASSERT_EQ(receiver->EnableDebugLog(CComBSTR(tessary::Utf8ToUtf16(log)), &ok), S_OK);
    ASSERT_EQ(ok, VARIANT_TRUE);
    receiver->put_CommPort(kSimulatedPort);
    receiver->put_MaximumHDOPMask(2.5);
    StartSimulator(RoverEpoch());
    EXPECT_EQ(Start(), VARIANT_TRUE);
    EXPECT_EQ(Start(), VARIANT_TRUE) << "a second start closes the first device";
    EXPECT_EQ(Stop(), VARIANT_TRUE);
    EXPECT_EQ(Stop(), VARIANT_FALSE);
    receiver->DisableDebugLog(&ok);
    EXPECT_EQ(ok, VARIANT_TRUE);
    std::ifstream in(log, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // In order: settings, first open, the second start's close and open,
    // the stop's close, the stop without a device.
    const char* const lines[] = {
        "]NewPort 7\r\n",
        "]NewHDOPMask 2.5\r\n",
        "]Open Port:7 Baud:115200 Manufacturer:1 OEM:6 OK\r\n",
        "]Close Port:7 Baud:115200 Manufacturer:1 OEM:6 OK\r\n",
        "]Open Port:7 Baud:115200 Manufacturer:1 OEM:6 OK\r\n",
        "]Close Port:7 Baud:115200 Manufacturer:1 OEM:6 OK\r\n",
        "]Close Port:7 Baud:115200 Manufacturer:1 OEM:6 Failed\r\n",
    };
    // Each line is searched from just past the previous match. This enforces the order and lets
    // the repeated identical lines match distinct occurrences.
    size_t from = 0;
    for (const char* line : lines) {
        const size_t at = text.find(line, from);
        ASSERT_NE(at, std::string::npos) << line << "\n" << text;
        from = at + 1;
    }
}

TEST_F(ReceiverComponent, CommandsGoToThePortAsTextOrHexadecimalPairsOnlyForVariantTrue)
{
    WriteProfile();
    Create();
    StartSimulator(RoverEpoch());
    ASSERT_EQ(Start(), VARIANT_TRUE);
    // Collects all bytes the simulator has received from the port so far.
    auto receivedText = [&] {
        const tessary::sim::Bytes bytes = simulator.Received();
        return std::string(bytes.begin(), bytes.end());
    };
    struct Case {
        const char* legend;
        std::u16string command;
        VARIANT_BOOL hex;
        std::string arrives;
    } const cases[] = {
        {"text with an escaped line end", u"LOG GPGGA ONTIME 1\\r\\n", VARIANT_FALSE, "LOG GPGGA ONTIME 1\r\n"},
        {"hexadecimal pairs", u"7E 5A 31 7A", VARIANT_TRUE, "~Z1z"},
        {"1 is not VARIANT_TRUE: sent as text", u"7E5B", static_cast<VARIANT_BOOL>(1), "7E5B"},
    };
    for (const Case& c : cases) {
        // Cleared first so a match cannot come from an earlier case.
        simulator.ClearReceived();
        ASSERT_EQ(receiver->SendCommand(CComBSTR(c.command), c.hex), S_OK);
        // The bytes reach the simulator asynchronously, so the test polls. find tolerates other
        // bytes around the command.
        EXPECT_TRUE(WaitFor([&] { return receivedText().find(c.arrives) != std::string::npos; }))
            << c.legend << ": " << receivedText();
    }
    EXPECT_EQ(Stop(), VARIANT_TRUE);
}

TEST_F(ReceiverComponent, InitLoadsTheNamedDeviceOfDeviceXml)
{
    WriteProfile();
    // Two devices with distinct names, ports, bauds and OEM ids, written next to the Receiver.dat
    // profile.
    WriteFile(ProgramFile("Device.xml"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Devices>\n"
              "<Device DeviceName=\"Base\"><Nameplate/><ProductionName>Base B1</ProductionName><OEMID>2</OEMID>"
              "<Port>3</Port><Baud>9600</Baud><CorrectedSolution/></Device>\n"
              "<Device DeviceName=\"Rover\"><Nameplate/><ProductionName>Rover R2</ProductionName><OEMID>4</OEMID>"
              "<Port>5</Port><Baud>38400</Baud><CorrectedSolution/></Device>\n</Devices>\n");
    Create();
    struct Case {
        const char16_t* name;
        std::u16string product;
        ULONG port;
        OEM_TYPE board;
    } const cases[] = {
        {u"Base", u"Base B1", 3, OEM_TYPE_BD_NOVATEL},
        {u"Rover", u"Rover R2", 5, OEM_TYPE_BD_HEMISPHERE},
        {u"Nobody", u"Rover R2", 5, OEM_TYPE_BD_HEMISPHERE},  // no match: the last device
    };
    // Each Init replaces the settings loaded by the previous one, and the getters then read what
    // Init loaded.
    for (const Case& c : cases) {
        ASSERT_EQ(receiver->Init(CComBSTR(c.name)), S_OK);
        CComBSTR product;
        ULONG port = 0;
        OEM_TYPE board = OEM_TYPE_UNKONWTYPE;
        receiver->get_DeviceID(&product);
        receiver->get_CommPort(&port);
        receiver->get_GetOEMType(&board);
        EXPECT_EQ(BstrText(product), c.product) << tessary::Utf16ToUtf8(c.name);
        EXPECT_EQ(port, c.port) << tessary::Utf16ToUtf8(c.name);
        EXPECT_EQ(board, c.board) << tessary::Utf16ToUtf8(c.name);
    }
}

// ---------------------------------------------------------------------------
// The late-bound side

TEST_F(ReceiverComponent, DispatchAnswersTheTableDispidsButNotTheCallbackAddresses)
{
    WriteProfile();
    Create();
    CComQIPtr<IDispatch> dispatch(receiver);
    ASSERT_NE(dispatch, nullptr);

    CComVariant port;
    // The property comes back as VT_UI4 holding the profile's port 7.
    ASSERT_EQ(tessary::com::GetProperty(dispatch, DISPID_Receiver_CommPort, &port), S_OK);
    EXPECT_EQ(port.vt, VT_UI4);
    EXPECT_EQ(port.ulVal, 7u);
    // A put through Invoke must reach the same field the vtable getter reads.
    ASSERT_EQ(tessary::com::PutProperty(dispatch, DISPID_Receiver_MaximumHDOPMask, CComVariant(3.5)), S_OK);
    double mask = 0;
    receiver->get_MaximumHDOPMask(&mask);
    EXPECT_EQ(mask, 3.5);
    CComVariant board;
    ASSERT_EQ(tessary::com::GetProperty(dispatch, DISPID_Receiver_GetOEMType, &board), S_OK);
    EXPECT_EQ(board.vt, VT_I4);
    EXPECT_EQ(board.lVal, OEM_TYPE_BD_UNICORE);
    CComVariant stopped;
    // StopTracking before any start returns VT_BOOL false as the method result.
    ASSERT_EQ(tessary::com::InvokeMethod(dispatch, DISPID_Receiver_StopTracking, &stopped), S_OK);
    EXPECT_EQ(stopped.vt, VT_BOOL);
    EXPECT_EQ(stopped.boolVal, VARIANT_FALSE);
    double hdop = -1;
    CComVariant got;
    // HDOP is passed by reference. With no data yet, the returned flag is false.
    ASSERT_EQ(tessary::com::InvokeMethod(dispatch, DISPID_Receiver_GetHDOP, &got, tessary::com::ByRef(&hdop)), S_OK);
    EXPECT_EQ(got.boolVal, VARIANT_FALSE);

    // The two callback addresses are not reachable late-bound, whatever is passed.
    for (DISPID id : {DISPID_Receiver_SetCallBackFun, DISPID_Receiver_SetCallBackFunSglGNSS}) {
        // Method call, property put and property get must all fail as member not found.
        for (WORD flags : {WORD(DISPATCH_METHOD), WORD(DISPATCH_PROPERTYPUT), WORD(DISPATCH_PROPERTYGET)}) {
            CComVariant address(static_cast<LONG>(0x1000));
            // A property put carries the named argument DISPID_PROPERTYPUT, so it is supplied only
            // for that flag.
            DISPID named = DISPID_PROPERTYPUT;
            DISPPARAMS params{
                &address, flags == DISPATCH_PROPERTYPUT ? &named : nullptr, 1, flags == DISPATCH_PROPERTYPUT ? 1u : 0u};
            EXPECT_EQ(dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, nullptr, nullptr, nullptr),
                      DISP_E_MEMBERNOTFOUND)
                << id << " " << flags;
        }
    }
    // The names are unknown to GetIDsOfNames as well.
    for (const char16_t* name : {u"SetCallBackFun", u"SetCallBackFunSglGNSS"}) {
        LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
        DISPID id = 0;
        EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), DISP_E_UNKNOWNNAME);
    }

    // Through the interface the frame callback still works.
    g_frames = 0;
    // The function's address is passed as a raw pointer through the vtable.
    ASSERT_EQ(receiver->SetCallBackFunSglGNSS(reinterpret_cast<void*>(&CountFrame)), S_OK);
    StartSimulator(RoverEpoch());
    receiver->put_CommPort(kSimulatedPort);
    ASSERT_EQ(Start(), VARIANT_TRUE);
    // Five non-empty frames show that the callback is called during tracking.
    EXPECT_TRUE(WaitFor([] { return g_frames.load() >= 5; }));
    EXPECT_EQ(Stop(), VARIANT_TRUE);
    // The callback is cleared after Stop and before the object is released.
    receiver->SetCallBackFunSglGNSS(nullptr);
}

}  // namespace
