// A receiver core on the simulated board for the correction tests: the
// simulator's pseudo-terminal stands as COM7 in a registry of the test's
// own, the core runs the NovAtel rover profile of tests/data/core with
// short timings, the board streams GGA sentences, and the DGPS settings
// object exists. What reaches the board's port is Board().
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "corrections/CDGPSSettings.h"
#include "service/CReceiverCore.h"
#include "tests/corrections/ntrip_test_host.h"
#include "tests/support/RecordingEventSink.h"
#include "tests/support/SimulatedReceiver.h"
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
        std::string error;
        ASSERT_TRUE(m_receiver.Open(&error)) << error;
        std::string gga;
        for (int i = 0; i < 20; ++i)
            gga += kGga;
        m_sim.SetStream(tessary::sim::Bytes(gga.begin(), gga.end()), {tessary::sim::Pacing::Kind::BytesPerSecond, 2000.0},
                        true);

        m_sink = std::make_unique<tessary::test::RecordingEventSink>(m_core->State(), true);
        m_core->SetEventSink(m_sink.get());
        ASSERT_TRUE(m_receiver.LoadProfile(std::string(TESSARY_TEST_DATA) + "/core/Device.xml", u"NovatelRover"));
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
        if (m_core)
            m_core->State().ReleaseDGPSSettings();
        m_receiver.Stop();
    }

    std::string Board() const { return m_receiver.Received(); }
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
    tessary::test::SimulatedReceiver m_receiver{"tessary-corrections"};
    tessary::sim::ReceiverSimulator& m_sim = m_receiver.sim;
    std::unique_ptr<CReceiverCore>& m_core = m_receiver.core;
    // Keeps the GPS and DGPS status in the state as the Receiver object
    // does, so that the state takes the board's updates.
    std::unique_ptr<tessary::test::RecordingEventSink> m_sink;
};
