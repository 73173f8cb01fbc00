// Fixtures of the receiver-client tests: a listener that writes every call
// into a shared journal (who heard what, with which values, on which
// thread), and the simulated rover the component tracks.
//
// The programs live in a folder of their own (the component reads its
// profile from the program folder) and take turns in it.
#pragma once

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/client/CReceiverClient.h"
#include "platform/folder_lock.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "tests/com/com_test_support.h"
#include "tests/support/ReceiverObjectFixtures.h"
#include "tools/simulator/ReceiverSimulator.h"

namespace client_test {

// Listener slots as numbers, for the journal.
enum Slot : int {
    kPosition = 0,
    kConstellation = 1,
    kCourseAndSpeed = 2,
    kHDOP = 3,
    kVDOP = 4,
    kHRMS = 5,
    kVRMS = 6,
    kQualityIndicator = 7,
    kGPSStatus = 8,
    kDGPSStatus = 9,
    kGPSErrorCode = 10,
    kGPSTime = 11,
    kGPGGA = 12,
    kRawData = 13,
};

struct Heard {
    int who = 0;
    int slot = 0;
    double a = 0.0, b = 0.0, c = 0.0;
    LONG value = 0;
    std::u16string text;
    std::string bytes;
    LONG satellites = -1;  // OnConstellation: read during the call
    std::thread::id thread;
};

class Journal {
public:
    void Add(Heard h)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_entries.push_back(std::move(h));
    }
    std::vector<Heard> Entries() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_entries;
    }
    size_t Count(int who, int slot) const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        size_t n = 0;
        for (const Heard& h : m_entries)
            n += h.who == who && h.slot == slot;
        return n;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_entries.clear();
    }

private:
    mutable std::mutex m_lock;
    std::vector<Heard> m_entries;
};

using tessary::com::BstrText;

// Writes every call into the journal under its tag; `hook` runs after the
// entry is written (to throw, post, or remove listeners).
class RecordingListener : public CReceiverListener {
public:
    RecordingListener(Journal& journal, int who) : m_journal(journal), m_who(who) {}
    virtual ~RecordingListener() = default;

    std::function<void(int slot)> hook;

    void OnPosition(double b, double l, double h) override { Add(kPosition, b, l, h); }
    void OnConstellation(IDispatch* constellation) override
    {
        Heard e = Make(kConstellation);
        CComQIPtr<IGPSConstellation> c(constellation);
        if (c)
            c->get_NumberOfSatellitesInList(&e.satellites);
        Finish(std::move(e));
    }
    void OnCourseAndSpeed(double course, double speed) override { Add(kCourseAndSpeed, course, speed); }
    void OnHDOP(double v) override { Add(kHDOP, v); }
    void OnVDOP(double v) override { Add(kVDOP, v); }
    void OnHRMS(double v) override { Add(kHRMS, v); }
    void OnVRMS(double v) override { Add(kVRMS, v); }
    void OnQualityIndicator(LONG v, BSTR t) override { AddText(kQualityIndicator, v, t); }
    void OnGPSStatus(LONG v, BSTR t) override { AddText(kGPSStatus, v, t); }
    void OnDGPSStatus(LONG v, BSTR t) override { AddText(kDGPSStatus, v, t); }
    void OnGPSErrorCode(LONG v, BSTR t) override { AddText(kGPSErrorCode, v, t); }
    void OnGPSTime(DATE t) override { Add(kGPSTime, t); }
    void OnGPGGA(BSTR s) override { AddText(kGPGGA, 0, s); }
    void OnRawData(const BYTE* data, UINT length) override
    {
        Heard e = Make(kRawData);
        e.bytes.assign(reinterpret_cast<const char*>(data), length);
        Finish(std::move(e));
    }

private:
    Heard Make(int slot)
    {
        Heard e;
        e.who = m_who;
        e.slot = slot;
        e.thread = std::this_thread::get_id();
        return e;
    }
    void Finish(Heard e)
    {
        const int slot = e.slot;
        m_journal.Add(std::move(e));
        if (hook)
            hook(slot);
    }
    void Add(int slot, double a, double b = 0.0, double c = 0.0)
    {
        Heard e = Make(slot);
        e.a = a;
        e.b = b;
        e.c = c;
        Finish(std::move(e));
    }
    void AddText(int slot, LONG v, BSTR t)
    {
        Heard e = Make(slot);
        e.value = v;
        e.text = BstrText(t);
        Finish(std::move(e));
    }

    Journal& m_journal;
    int m_who;
};

// --- The simulated rover ----------------------------------------------------

constexpr ULONG kSimulatedPort = 7;

// Unicore board (NMEA only) on COM7 at 115200 baud.
inline std::string ProfileXml(bool gst)
{
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<Profile><Nameplate/><ProductionName>Field Rover</ProductionName>"
                       "<ManufacturerID>1</ManufacturerID><OEMID>6</OEMID><Port>7</Port><Baud>115200</Baud>"
                       "<GSTEnable>") +
           (gst ? "1" : "0") +
           "</GSTEnable><UseNMEA>1</UseNMEA><IsReceiver>0</IsReceiver><IsDovel>0</IsDovel><Scale>1.0</Scale>"
           "<AutonomusSolution><Item>UNLOGALL</Item></AutonomusSolution>"
           "<CorrectedSolution><Type><Name>RTCM3</Name><Item>RTCM IN</Item></Type></CorrectedSolution></Profile>\n";
}

// One epoch of a rover, 8 GPS satellites all used:
//   31 deg 13.8250' N, 121 deg 28.4258' E, height 12.5 + 9.9 m
//   PDOP 1.8, HDOP 0.9, VDOP 1.5; course 45.0 deg; 2026-03-14 08:00:00
// With `gst`, a GST sentence first: latitude error 0.6 m, longitude error
// 0.8 m (horizontal 1.0 m), height error 1.2 m.
inline std::string RoverEpoch(bool gst)
{
    using receiver_test::Sentence;
    std::string out;
    if (gst)
        out += Sentence("GPGST,080000.00,0.5,0.9,0.7,45.0,0.6,0.8,1.2");
    return out + Sentence("GPGGA,080000.00,3113.8250,N,12128.4258,E,1,08,0.9,12.5,M,9.9,M,,") +
           Sentence("GPGSA,A,3,02,05,12,15,18,24,25,29,,,,,1.8,0.9,1.5") +
           Sentence("GPGSV,2,1,08,02,62,045,52,05,35,130,41,12,71,210,55,15,28,300,39") +
           Sentence("GPGSV,2,2,08,18,15,095,38,24,44,260,48,25,22,020,37,29,19,170,37") +
           Sentence("GPRMC,080000.00,A,3113.8250,N,12128.4258,E,0.5,45.0,140326,,,A");
}
constexpr double kLatitude = 31.0 + 13.8250 / 60.0;
constexpr double kLongitude = 121.0 + 28.4258 / 60.0;
constexpr double kHeight = 22.4;
constexpr double kHdop = 0.9;
constexpr double kVdop = 1.5;
constexpr double kOleDate = 46095.0 + 8.0 / 24.0;  // days from 1899-12-30 to 2026-03-14 08:00

inline std::string ProgramFile(const char* name) { return tessary::ProgramFolder() + "/" + name; }

inline void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline void RemoveProgramFiles()
{
    for (const char* name : {"Receiver.dat", "Device.dat", "Device.xml", "Config.xml"})
        ::remove(ProgramFile(name).c_str());
}

// The component registered in a temporary store, its profile in the program
// folder and the simulated rover on COM7. The programs of this folder take
// turns in it: each holds the folder from its rover's making to its end, so
// that copies started side by side never read each other's profile.
class SimulatedRover {
public:
    // `epoch`: what the rover plays, looped (RoverEpoch when empty).
    bool Prepare(const std::u16string& rovinaPath, bool gst, const std::string& epoch = std::string())
    {
        RemoveProgramFiles();
        if (tessary::com::CallServerRegistration(rovinaPath) != S_OK)
            return false;
        WriteFile(ProgramFile("Receiver.dat"), receiver_test::ScrambleProfile(ProfileXml(gst)));
        if (!simulator.Open())
            return false;
        if (tessary::RegPutString(HKEY_LOCAL_MACHINE,
                                  u"Software\\Tessary\\Ports",
                                  u"COM7",
                                  tessary::Utf8ToUtf16(simulator.DevicePath())) != ERROR_SUCCESS)
            return false;
        const std::string stream = epoch.empty() ? RoverEpoch(gst) : epoch;
        simulator.SetStream(tessary::sim::Bytes(stream.begin(), stream.end()),
                            {tessary::sim::Pacing::Kind::EpochsPerSecond, 20.0},
                            true);
        simulator.Start();
        return true;
    }
    ~SimulatedRover()
    {
        simulator.Stop();
        RemoveProgramFiles();
    }

    tessary::FolderLock turn{tessary::ProgramFolder(), true};
    TemporaryRegistry registry;
    tessary::sim::ReceiverSimulator simulator;
};

// Declared right after a test's listeners: whichever way the test leaves
// (its end or a failed assertion), the listeners are removed before they
// go. A removal waits for a fan-out in progress, so no component thread
// reaches a listener that is gone while the fixture's client lives on.
class ListenersRemovedAtScopeEnd {
public:
    ListenersRemovedAtScopeEnd(std::unique_ptr<CReceiverClient>& client,
                               std::initializer_list<CReceiverListener*> listeners)
        : m_client(client), m_listeners(listeners)
    {
    }
    ~ListenersRemovedAtScopeEnd()
    {
        if (m_client)
            for (CReceiverListener* listener : m_listeners)
                m_client->RemoveListener(listener);
    }
    ListenersRemovedAtScopeEnd(const ListenersRemovedAtScopeEnd&) = delete;
    ListenersRemovedAtScopeEnd& operator=(const ListenersRemovedAtScopeEnd&) = delete;

private:
    std::unique_ptr<CReceiverClient>& m_client;
    std::vector<CReceiverListener*> m_listeners;
};

}  // namespace client_test
