// A receiver core on the simulated board for the correction tests: the
// simulator's pseudo-terminal stands as COM7 in a registry of the test's
// own, the core runs the NovAtel rover profile of tests/data/core with
// short timings (at the profile's 115200 baud, or at the baud a derived
// fixture gives), the board streams GGA sentences, and the DGPS settings
// object exists. What reaches the board's port is Board(); the UDP service
// and TCP sources are pointed at a scripted server with UseUdpService and
// UseTcpSource.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "corrections/CDGPSSettings.h"
#include "corrections/CQIROInternetSetting.h"
#include "corrections/CTCPDirectInternetSetting.h"
#include "service/CReceiverCore.h"
#include "tests/corrections/ntrip_test_host.h"
#include "tests/corrections/scripted_tcp_source.h"
#include "tests/corrections/scripted_udp_service.h"
#include "tests/support/RecordingEventSink.h"
#include "tests/support/SimulatedReceiver.h"
#include "tools/simulator/ReceiverSimulator.h"

class ReceiverOnSimulator : public ::testing::Test {
protected:
    // `baud`: the port's rate; 0 keeps the profile's.
    explicit ReceiverOnSimulator(uint32_t baud = 0) : m_baud(baud) {}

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
        m_sim.SetStream(
            tessary::sim::Bytes(gga.begin(), gga.end()), {tessary::sim::Pacing::Kind::BytesPerSecond, 2000.0}, true);

        m_sink = std::make_unique<tessary::test::RecordingEventSink>(m_core->State(), true);
        m_core->SetEventSink(m_sink.get());
        ASSERT_TRUE(m_receiver.LoadProfile(std::string(TESSARY_TEST_DATA) + "/core/Device.xml", u"NovatelRover"));
        if (m_baud != 0)
            m_core->Profile().baud = m_baud;
        ASSERT_TRUE(m_core->State().CreateDGPSSettings(&CDGPSSettings::CreateLink));
        dgps = CDGPSSettings::QueryLink(m_core->State().DGPSSettings());
        ASSERT_NE(dgps, nullptr);

        m_sim.Start();
        ASSERT_TRUE(m_core->StartTracking());
        unsigned baud = 0;
        ASSERT_TRUE(m_sim.PortSpeed(baud));
        ASSERT_EQ(baud, m_core->Profile().baud) << "the port runs at the profile's baud";
        ASSERT_TRUE(WaitUntil([&] { return Board().find("RTKSOURCE NONE\r\n") != std::string::npos; }, 15000));
        std::string latest;
        ASSERT_TRUE(WaitUntil(
            [&] {
                m_core->State().GetLatestGGA(latest);
                return latest.size() > 48;
            },
            10000));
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
    // A long mismatch is reported by its sizes and first differing byte.
    bool BoardGets(const std::string& from, const std::string& expected, int ms = 10000)
    {
        WaitUntil(
            [&] {
                const std::string board = Board();
                const size_t at = board.find(from);
                return at != std::string::npos && board.size() - at >= expected.size();
            },
            ms);
        const std::string board = Board();
        const size_t at = board.find(from);
        EXPECT_NE(at, std::string::npos) << board.size() << " bytes on the board";
        const std::string got = at == std::string::npos ? board : board.substr(at);
        if (got.size() + expected.size() < 400) {
            EXPECT_EQ(got, expected);
        } else if (got != expected) {
            const auto differ = std::mismatch(got.begin(), got.end(), expected.begin(), expected.end());
            ADD_FAILURE() << "the board has " << got.size() << " bytes, expected " << expected.size()
                          << "; the first difference at byte " << (differ.first - got.begin());
        }
        return at != std::string::npos && got == expected;
    }

    // DGPSStartWork's code.
    static ReceiverErrorCode StartWork(IDGPSSettings* settings)
    {
        BSTR text = nullptr;
        ReceiverErrorCode code = InvalidServerIP;
        EXPECT_EQ(settings->DGPSStartWork(&text, &code), S_OK);
        SysFreeString(text);
        return code;
    }
    // The UDP service source pointed at `service` for the RTCM3 entry
    // (stopping without the grace pause) and started; true once the service
    // has the login.
    bool StartUdpService(ScriptedUdpService& service)
    {
        CComPtr<IQIROInternetSetting> udp =
            SelectSource(QIROInternetDGPSSource, &IDGPSSettings::get_QIROInternetSettings, service.Port());
        udp->put_LocalID(CComBSTR(u"HANDHELD01"));
        udp->put_BaseID(CComBSTR(u"BASE7"));
        udp->put_SelectedMountpoint(CComBSTR(u"RTCM3"));
        static_cast<CQIROInternetSetting*>(static_cast<IQIROInternetSetting*>(udp))->SetStopGraceMs(0);
        return StartWork(dgps) == ErrorCodeSuccess && service.WaitFor(1);
    }
    // The TCP source pointed at `server` for the RTCM3 entry and started;
    // true once it is connected.
    bool StartTcpSource(ScriptedTcpSource& server)
    {
        CComPtr<ITCPDirectInternetSetting> tcp =
            SelectSource(TCPDirectInternetDGPSSource, &IDGPSSettings::get_TCPDirectInternetSettings, server.Port());
        tcp->put_SelectedMountpoint(CComBSTR(u"RTCM 3.0"));  // the RTCM3 entry
        return StartWork(dgps) == ErrorCodeSuccess && server.WaitForConnections(1);
    }
    // n bytes of a pseudo-random stream (a linear congruential sequence), so
    // that a lost, doubled or moved piece shows.
    static std::string Stream(size_t n, uint32_t seed)
    {
        std::string s(n, '\0');
        for (char& c : s) {
            seed = seed * 1103515245u + 12345u;
            c = static_cast<char>(seed >> 16);
        }
        return s;
    }

    IDGPSSettings* dgps = nullptr;
    CReceiverCore& Core() { return *m_core; }
    tessary::test::RecordingEventSink& Sink() { return *m_sink; }

private:
    // Selects a source and points its settings at 127.0.0.1:port.
    template <class Settings>
    CComPtr<Settings> SelectSource(ReceiverDGPSSource source, HRESULT (IDGPSSettings::*get)(Settings**), long port)
    {
        dgps->put_Source(source);
        CComPtr<Settings> settings;
        EXPECT_EQ((dgps->*get)(&settings), S_OK);
        settings->put_ServerName(CComBSTR(u"127.0.0.1"));
        settings->put_ServerPort(port);
        return settings;
    }

    uint32_t m_baud;
    tessary::test::SimulatedReceiver m_receiver{"tessary-corrections"};
    tessary::sim::ReceiverSimulator& m_sim = m_receiver.sim;
    std::unique_ptr<CReceiverCore>& m_core = m_receiver.core;
    // Keeps the GPS and DGPS status in the state as the Receiver object
    // does, so that the state takes the board's updates.
    std::unique_ptr<tessary::test::RecordingEventSink> m_sink;
};
