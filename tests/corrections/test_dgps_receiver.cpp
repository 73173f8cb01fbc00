// The DGPS settings object against a receiver core on the simulated
// receiver: what its stop writes to the board's port, and its events
// through the registered sink.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "corrections/CDGPSSettings.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "service/CReceiverCore.h"
#include "service/DeviceProfile.h"
#include "tools/simulator/ReceiverSimulator.h"

using namespace std::chrono_literals;

namespace {

std::string DataPath(const std::string& name) { return std::string(TESSARY_TEST_DATA) + "/" + name; }

template <class Cond>
bool WaitFor(Cond cond, std::chrono::milliseconds bound = 5000ms)
{
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end)
            return cond();
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

std::string Text(const tessary::sim::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Records the DGPS status events; everything else is ignored.
class StatusSink final : public ReceiverEventSink {
public:
    void Event_Pos(double, double, double) override {}
    void Event_QualityIndicator(DWORD) override {}
    void Event_Precision(double, double) override {}
    void Event_GpsTime(Time_Str) override {}
    void Event_DOPS(Dops) override {}
    void Event_SAT_INFO(DWORD, const SATLLITE_STR*, ReceiverGNSSType&) override {}
    void Event_GPGGA(const char*) override {}
    void Event_GPSStatus(ReceiverGPSStatus) override {}
    void Event_DGPSStatus(ReceiverDGPSStatus status) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        statuses.push_back(status);
    }
    void Event_GPSErrorCode(ReceiverErrorCode, LPCWSTR) override {}
    void Event_CourseAndSpeed(double, double) override {}

    std::vector<ReceiverDGPSStatus> Statuses()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return statuses;
    }

private:
    std::mutex m_lock;
    std::vector<ReceiverDGPSStatus> statuses;
};

class DGPSOnReceiverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = std::filesystem::temp_directory_path() /
                   ("tessary-dgps-" + std::to_string(static_cast<long long>(::getpid())) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_folder);
        const char* old = std::getenv("TESSARY_REGISTRY");
        m_hadRegistry = old != nullptr;
        m_oldRegistry = old ? old : "";
        ::setenv("TESSARY_REGISTRY", (m_folder / "registry").c_str(), 1);

        std::string error;
        ASSERT_TRUE(m_sim.Open(&error)) << error;
        tessary::RegPutString(HKEY_LOCAL_MACHINE, u"Software\\Tessary\\Ports", u"COM7",
                              tessary::Utf8ToUtf16(m_sim.DevicePath()));

        m_core = std::make_unique<CReceiverCore>();
        ReceiverCoreTimings fast;
        fast.initStepMs = 10;
        fast.commandPauseMs = 10;
        fast.breakMs = 10;
        fast.afterBreakMs = 10;
        fast.ppkRepeatMs = 10;
        m_core->SetTimings(fast);
        DeviceProfileLoader::Places places{m_folder.string(), m_folder.string()};
        DeviceProfileLoader loader(m_core->Profile(), places);
        ASSERT_TRUE(loader.LoadPlainFile(DataPath("core/Device.xml"), u"NovatelRover"));

        SetCorrectionEventSink(&m_sink);
        m_settings = CDGPSSettings::Create();  // through the newest core
        ASSERT_NE(m_settings, nullptr);
    }

    void TearDown() override
    {
        if (m_settings)
            m_settings->Release();
        ClearCorrectionEventSink(&m_sink);
        if (m_core)
            m_core->StopTracking();
        m_core.reset();
        m_sim.Stop();
        if (m_hadRegistry)
            ::setenv("TESSARY_REGISTRY", m_oldRegistry.c_str(), 1);
        else
            ::unsetenv("TESSARY_REGISTRY");
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
    }

    std::filesystem::path m_folder;
    bool m_hadRegistry = false;
    std::string m_oldRegistry;
    tessary::sim::ReceiverSimulator m_sim;
    std::unique_ptr<CReceiverCore> m_core;
    StatusSink m_sink;
    CComObject<CDGPSSettings>* m_settings = nullptr;
};

// The profile's autonomous list, as its file holds it.
const std::string kAutonomous = "FIX NONE\r\nRTKSOURCE NONE\r\n";

}  // namespace

TEST_F(DGPSOnReceiverTest, StopWritesTheAutonomousCommandsOnlyWhileThePortIsOpen)
{
    m_sim.Start();
    ASSERT_TRUE(m_core->StartTracking());
    ASSERT_TRUE(m_core->IsPortOpen());
    // The start writes the board's initialisation, and the writer thread's
    // re-initialisation after the mode switch's reset writes it again and
    // ends with the autonomous list; on a loaded machine the two may come in
    // either order, so wait for all of it.
    const std::string initEnd = "nmeatalker auto\r\n";  // last line of the NovAtel initialisation
    ASSERT_TRUE(WaitFor(
        [&] {
            const std::string all = Text(m_sim.Received());
            const size_t first = all.find(initEnd);
            return all.find(kAutonomous) != std::string::npos && first != std::string::npos &&
                   all.find(initEnd, first + initEnd.size()) != std::string::npos;
        },
        15000ms))
        << Text(m_sim.Received());

    for (ReceiverDGPSSource source : {NoneDGPSSource, TCPDirectInternetDGPSSource}) {
        SCOPED_TRACE(source);
        m_settings->put_Source(source);
        m_sim.ClearReceived();
        ASSERT_EQ(m_settings->DGPSStopWork(), S_OK);
        EXPECT_TRUE(WaitFor([&] { return Text(m_sim.Received()) == kAutonomous; })) << Text(m_sim.Received());
    }

    ASSERT_TRUE(m_core->StopTracking());
    ASSERT_FALSE(m_core->IsPortOpen());
    m_sim.ClearReceived();
    ASSERT_EQ(m_settings->DGPSStopWork(), S_OK);
    EXPECT_FALSE(m_sim.WaitForReceived(1, 300ms));
    EXPECT_EQ(m_sim.ReceivedCount(), 0u);
}

TEST_F(DGPSOnReceiverTest, SelectionAndStartCheckReachTheReceiver)
{
    // Status events reach the registered sink.
    m_settings->put_Source(QIROInternetDGPSSource);
    m_settings->put_Source(NoneDGPSSource);
    auto statuses = m_sink.Statuses();
    ASSERT_EQ(statuses.size(), 2u);
    EXPECT_EQ(statuses[0], DGPSNotOperating);
    EXPECT_EQ(statuses[1], NoDGPSSource);

    // An older receiver going does not take a newer one's registration.
    StatusSink older;
    ClearCorrectionEventSink(&older);
    m_settings->put_Source(InternetDGPSSource);
    EXPECT_EQ(m_sink.Statuses().size(), 3u);

    // The port is not open before tracking: the start answers that first.
    m_settings->put_Source(TCPDirectInternetDGPSSource);
    BSTR text = nullptr;
    ReceiverErrorCode code = ErrorCodeSuccess;
    ASSERT_EQ(m_settings->DGPSStartWork(&text, &code), S_OK);
    SysFreeString(text);
    EXPECT_EQ(code, GPSDisconnected);
}

TEST_F(DGPSOnReceiverTest, SourcesAskTheReceiverStateForTheSelection)
{
    // The receiver state holds its own object, made through the hook the
    // Receiver object uses; the sources ask the state which is selected.
    ASSERT_TRUE(m_core->State().CreateDGPSSettings(&CDGPSSettings::CreateLink));
    CComPtr<IDGPSSettings> held;
    held.Attach(CDGPSSettings::QueryLink(m_core->State().DGPSSettings()));
    ASSERT_TRUE(held);

    m_sim.Start();
    ASSERT_TRUE(m_core->StartTracking());
    ASSERT_TRUE(m_core->IsPortOpen());

    struct Case {
        ReceiverDGPSSource heldSelection;
        ReceiverErrorCode code;
    } cases[] = {
        {QIROInternetDGPSSource, InternetDGSPSourceNoSelected},
        {TCPDirectInternetDGPSSource, InvalidServerIP},  // passed the selection, stopped at the empty server
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heldSelection);
        held->put_Source(c.heldSelection);
        BSTR text = nullptr;
        ReceiverErrorCode code = ErrorCodeSuccess;
        ASSERT_EQ(held->DGPSStartWork(&text, &code), S_OK);
        SysFreeString(text);
        EXPECT_EQ(code, InvalidServerIP);  // its own selection passes; the server is empty
        // The other object's TCP source asks the same state: it runs only
        // when the state's object has selected TCP.
        m_settings->put_Source(TCPDirectInternetDGPSSource);
        ASSERT_EQ(m_settings->DGPSStartWork(&text, &code), S_OK);
        SysFreeString(text);
        EXPECT_EQ(code, c.code);
    }
    held.Release();
    m_core->State().ReleaseDGPSSettings();
}
