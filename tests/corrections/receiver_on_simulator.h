// A receiver core on the simulated board for the correction tests: the
// simulator's pseudo-terminal stands as COM7 in a registry of the test's
// own, the core runs the NovAtel rover profile of tests/data/core with
// short timings, the board streams GGA sentences, and the DGPS settings
// object exists. What reaches the board's port is Board().
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "corrections/CDGPSSettings.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "service/CReceiverCore.h"
#include "service/DeviceProfile.h"
#include "tests/corrections/ntrip_test_host.h"
#include "tests/platform/temp_folder.h"
#include "tools/simulator/ReceiverSimulator.h"

class ReceiverOnSimulator : public ::testing::Test {
protected:
    // The commands of the profile's RTCM3 entry and its autonomous list,
    // as they reach the port.
    static constexpr const char* kRtcm3Commands = "INTERFACEMODE THISPORT RTCMV3 NOVATEL\r\nRTKSOURCE RTCMV3 ANY\r\n";
    static constexpr const char* kAutonomous = "FIX NONE\r\nRTKSOURCE NONE\r\n";
    static constexpr const char* kGga = "$GPGGA,092750.000,5321.6802,N,00630.3372,W,1,8,1.03,61.7,M,55.2,M,,*76\r\n";

    void SetUp() override
    {
        const char* old = std::getenv("TESSARY_REGISTRY");
        m_hadRegistry = old != nullptr;
        m_oldRegistry = old ? old : "";
        ::setenv("TESSARY_REGISTRY", (m_folder.path() + "/registry").c_str(), 1);
        std::string error;
        ASSERT_TRUE(m_sim.Open(&error)) << error;
        tessary::RegPutString(HKEY_LOCAL_MACHINE, u"Software\\Tessary\\Ports", u"COM7",
                              tessary::Utf8ToUtf16(m_sim.DevicePath()));
        std::string gga;
        for (int i = 0; i < 20; ++i)
            gga += kGga;
        m_sim.SetStream(tessary::sim::Bytes(gga.begin(), gga.end()), {tessary::sim::Pacing::Kind::BytesPerSecond, 2000.0},
                        true);

        m_core = std::make_unique<CReceiverCore>();
        ReceiverCoreTimings fast;
        fast.initStepMs = 10;
        fast.commandPauseMs = 10;
        fast.breakMs = 10;
        fast.afterBreakMs = 10;
        fast.ppkRepeatMs = 10;
        m_core->SetTimings(fast);
        m_sink = std::make_unique<StatusKeepingSink>(m_core->State());
        m_core->SetEventSink(m_sink.get());
        DeviceProfileLoader::Places places{m_folder.path(), m_folder.path()};
        DeviceProfileLoader loader(m_core->Profile(), places);
        ASSERT_TRUE(loader.LoadPlainFile(std::string(TESSARY_TEST_DATA) + "/core/Device.xml", u"NovatelRover"));
        ASSERT_TRUE(m_core->State().CreateDGPSSettings(&CDGPSSettings::CreateLink));
        dgps = CDGPSSettings::QueryLink(m_core->State().DGPSSettings());
        ASSERT_NE(dgps, nullptr);

        m_sim.Start();
        ASSERT_TRUE(m_core->StartTracking());
        ASSERT_TRUE(WaitUntil([&] { return Board().find("RTKSOURCE NONE\r\n") != std::string::npos; }, 15000));
        std::string latest;
        ASSERT_TRUE(WaitUntil([&] {
            m_core->State().GetLatestGGA(latest);
            return latest.size() > 48;
        }, 10000));
        m_sim.ClearReceived();
    }
    void TearDown() override
    {
        if (dgps) {
            dgps->DGPSStopWork();
            dgps->Release();
        }
        if (m_core) {
            m_core->State().ReleaseDGPSSettings();
            m_core->StopTracking();
            m_core.reset();
        }
        m_sim.Stop();
        if (m_hadRegistry)
            ::setenv("TESSARY_REGISTRY", m_oldRegistry.c_str(), 1);
        else
            ::unsetenv("TESSARY_REGISTRY");
    }

    std::string Board() const
    {
        const tessary::sim::Bytes b = m_sim.Received();
        return std::string(b.begin(), b.end());
    }
    // Waits until the board's bytes from the first `from` on equal `expected`.
    bool BoardGets(const std::string& from, const std::string& expected, int ms = 10000)
    {
        WaitUntil([&] {
            const std::string board = Board();
            const size_t at = board.find(from);
            return at != std::string::npos && board.size() - at >= expected.size();
        }, ms);
        const std::string board = Board();
        const size_t at = board.find(from);
        EXPECT_NE(at, std::string::npos) << board;
        EXPECT_EQ(at == std::string::npos ? board : board.substr(at), expected);
        return at != std::string::npos && board.substr(at) == expected;
    }

    IDGPSSettings* dgps = nullptr;

private:
    // Keeps the GPS and DGPS status in the state as the Receiver object
    // does, so that the state takes the board's updates.
    class StatusKeepingSink final : public ReceiverEventSink {
    public:
        explicit StatusKeepingSink(CReceiverState& state) : m_state(state) {}
        void Event_Pos(double, double, double) override {}
        void Event_QualityIndicator(DWORD) override {}
        void Event_Precision(double, double) override {}
        void Event_GpsTime(Time_Str) override {}
        void Event_DOPS(Dops) override {}
        void Event_SAT_INFO(DWORD, const SATLLITE_STR*, ReceiverGNSSType&) override {}
        void Event_GPGGA(const char*) override {}
        void Event_GPSStatus(ReceiverGPSStatus status) override { m_state.SetGPSStatus(status); }
        void Event_DGPSStatus(ReceiverDGPSStatus status) override { m_state.SetDGPSStatus(status); }
        void Event_GPSErrorCode(ReceiverErrorCode, LPCWSTR) override {}
        void Event_CourseAndSpeed(double, double) override {}

    private:
        CReceiverState& m_state;
    };

    TempFolder m_folder;
    bool m_hadRegistry = false;
    std::string m_oldRegistry;
    tessary::sim::ReceiverSimulator m_sim;
    std::unique_ptr<CReceiverCore> m_core;
    std::unique_ptr<StatusKeepingSink> m_sink;
};
