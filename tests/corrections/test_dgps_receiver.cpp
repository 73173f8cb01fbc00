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
#include "tests/support/RecordingEventSink.h"
#include "tests/support/SimulatedReceiver.h"
#include "tests/support/Wait.h"
#include "tools/simulator/ReceiverSimulator.h"

using namespace std::chrono_literals;

namespace {

std::string DataPath(const std::string& name) { return std::string(TESSARY_TEST_DATA) + "/" + name; }

using tessary::test::WaitFor;

std::string Text(const tessary::sim::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Records the events; the tests read the DGPS statuses.
class StatusSink final : public tessary::test::RecordingEventSink {
public:
    std::vector<ReceiverDGPSStatus> Statuses() const
    {
        std::vector<ReceiverDGPSStatus> out;
        for (const auto& e : Named("DGPSStatus"))
            out.push_back(static_cast<ReceiverDGPSStatus>(e.values.at(0)));
        return out;
    }
};

class DGPSOnReceiverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(m_receiver.Open(&error)) << error;
        ASSERT_TRUE(m_receiver.LoadProfile(DataPath("core/Device.xml"), u"NovatelRover"));

        SetCorrectionEventSink(&m_sink);
        m_settings = CDGPSSettings::Create();  // through the newest core
        ASSERT_NE(m_settings, nullptr);
    }

    void TearDown() override
    {
        if (m_settings)
            m_settings->Release();
        ClearCorrectionEventSink(&m_sink);
        m_receiver.Stop();
    }

    tessary::test::SimulatedReceiver m_receiver{"tessary-dgps"};
    tessary::sim::ReceiverSimulator& m_sim = m_receiver.sim;
    std::unique_ptr<CReceiverCore>& m_core = m_receiver.core;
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
