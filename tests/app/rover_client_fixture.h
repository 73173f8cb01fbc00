// The fixture of the programs that run the receiver client on the interface
// thread (Qt offscreen) against the real component: the interface pump
// installed, the simulated rover playing on COM7 and the process's client,
// tracking when a program asks for it.
//
// What a program shows on top (a screen, the main window) is its own; its
// teardown closes them first (CloseScreens), while the rover is still
// tracked. Where the last pump of the interface thread stands against the
// client's release is the program's choice, given to the constructor.
//
// The programs live in the receiver-client tests' folder (the component
// reads its profile from the program folder) and take turns in it.
#pragma once

// The component runtime first: Qt's keyword macros would rewrite names
// inside its templates.
#include "tests/app/test_receiver_client_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/ui/Screen.h"
#include "platform/ui/UiThread.h"

namespace client_test {

enum class TeardownOrder {
    // The client goes, then the last pump runs whatever was left posted,
    // the calls of the client's own going included.
    ClientThenPump,
    // The last pump runs what the screens posted while the client still
    // lives (what they call may reach the process's client); then whatever
    // held the screens (ReleaseBeforeClient), then the client.
    PumpThenClient,
};

enum class RoverBoard {
    Playing,
    // The board says nothing unless a test makes it: every block the
    // client gets is one the test sent.
    Quiet,
};

enum class ClientTracking {
    // On COM7 at 115200 baud.
    Started,
    NotStarted,
};

class RoverClientFixture : public ::testing::Test {
protected:
    explicit RoverClientFixture(TeardownOrder order, RoverBoard board = RoverBoard::Playing,
                                ClientTracking tracking = ClientTracking::Started)
        : m_order(order), m_board(board), m_tracking(tracking)
    {
    }

    // The handheld's screen size (480 x 640), the interface pump, the rover
    // playing RoverStream() looped, then the process's client with a
    // receiver object, tracking where the program asks for it.
    void SetUp() override
    {
        tessary::ui::SetScreenSize(480, 640);
        ASSERT_TRUE(tessary::ui::InstallUiPump());
        ASSERT_TRUE(rover.Prepare(tessary::Utf8ToUtf16(TEST_ROVINA_LIBRARY), false, RoverStream()));
        if (m_board == RoverBoard::Quiet) {
            rover.simulator.Stop();
            rover.simulator.SetStream(tessary::sim::Bytes(), {}, false);
            rover.simulator.Start();
        }
        ASSERT_NO_FATAL_FAILURE(MapPorts());
        client.reset(CReceiverClient::CreateInstance());
        ASSERT_TRUE(client && client->HasReceiver());
        if (m_tracking == ClientTracking::Started) {
            client->SetCommPort(kSimulatedPort);
            client->SetCommBaud(115200);
            ASSERT_TRUE(client->StartTracking());
        }
    }
    // What the rover plays (RoverEpoch when empty).
    virtual std::string RoverStream() const { return std::string(); }
    // More ports in the registry store, before the client is made.
    virtual void MapPorts() {}

    void TearDown() override
    {
        CloseScreens();
        if (client)
            client->StopTracking();
        if (m_order == TeardownOrder::ClientThenPump) {
            client.reset();
            tessary::ui::PumpUiEvents();
        } else {
            tessary::ui::PumpUiEvents();
            ReleaseBeforeClient();
            client.reset();
        }
        tessary::ui::RemoveUiPump();
        CoFreeUnusedLibraries();
    }
    // The program's screens close (and go, unless ReleaseBeforeClient
    // takes them) while the rover is still tracked.
    virtual void CloseScreens() {}
    // After the last pump, what must outlive it but not the client
    // (PumpThenClient only).
    virtual void ReleaseBeforeClient() {}

    SimulatedRover rover;
    std::unique_ptr<CReceiverClient> client;

private:
    TeardownOrder m_order;
    RoverBoard m_board;
    ClientTracking m_tracking;
};

}  // namespace client_test
