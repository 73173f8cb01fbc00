// The connection screen over the real receiver client and component, with
// the simulated board on a pseudo-terminal mapped to COM4: a good
// connection (the receiver tracks, the choice and the port's output record
// stored, the board type following the model, the output programming on
// the board's wire), a port that cannot be opened (nothing stored, nothing
// sent), and the disconnect.
//
// The component reads its profile from the program folder, so this program
// lives in the receiver-client tests' folder and takes turns in it.
// The component runtime first: Qt's keyword macros would rewrite names
// inside its templates.
#include "tests/app/rover_client_fixture.h"

#include "app/config/CAppConfig.h"
#include "app/dialogs/CConnectionDlg.h"
#include "app/dialogs/CMainWndDlg.h"
#include "tests/app/ui/connection_dlg_support.h"
#include "tests/platform/temp_folder.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QTimer>
#include <fstream>
#include <iterator>

#include "platform/ui/MessageBox.h"
#include "platform/ui/Screen.h"
#include "platform/ui/UiThread.h"
#include "ui_test_util.h"

using namespace client_test;
using Dlg = CConnectionDlg;
using tessary::sim::Bytes;

namespace {

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool MapPort(const char16_t* name, const std::string& device)
{
    return tessary::RegPutString(HKEY_LOCAL_MACHINE, u"Software\\Tessary\\Ports", name, tessary::Utf8ToUtf16(device)) ==
           ERROR_SUCCESS;
}

// The default output record on the dollar-J board, worked out by hand from
// the record (GGA, RMC, VTG, GST and GSA at rate 1 = 1 Hz, GSV at rate 3 =
// 0.2 Hz) in the composer's sentence order, then the save.
const std::string kDefaultProgramming = "$JASC,GPGGA,1.0\r\n"
                                        "$JASC,GPGSV,0.2\r\n"
                                        "$JASC,GPRMC,1.0\r\n"
                                        "$JASC,GPVTG,1.0\r\n"
                                        "$JASC,GPGST,1.0\r\n"
                                        "$JASC,GPGSA,1.0\r\n"
                                        "$JSAVE\r\n";

class ConnectionOnTheSimulator : public RoverClientFixture {
protected:
    ConnectionOnTheSimulator()
        : RoverClientFixture(TeardownOrder::PumpThenClient, RoverBoard::Playing, ClientTracking::NotStarted)
    {
    }
    void MapPorts() override
    {
        ASSERT_TRUE(MapPort(u"COM4", rover.simulator.DevicePath()));
        // COM5 names a device that is not there.
        ASSERT_TRUE(MapPort(u"COM5", folder.path() + "/no-such-tty"));
    }
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(RoverClientFixture::SetUp());
        ASSERT_FALSE(client->IsTracking());

        program = folder.path() + "/";
        config.Load(tessary::Utf8ToUtf16(program + "Appconfig.xml").c_str());
        config.ConnectPort = 1;
        config.ConnectBaud = 115200;
        config.ConnectDeviceType = 0;
        config.NmeaOutputMap.clear();
        ASSERT_TRUE(config.Save());
        window = std::make_unique<CMainWndDlg>();
        window->SetEnvironment(tessary::Utf8ToUtf16(program), &config, QRect(0, 500, 480, 140));
        window->SetBoardType(2);
        dlg.SetMainWindow(window.get());
    }
    void CloseScreens() override
    {
        if (dlg.IsOpen())
            dlg.DestroyModeless();
    }
    // The screen's main window outlives the last pump.
    void ReleaseBeforeClient() override { window.reset(); }
    void Open() { ASSERT_TRUE(dlg.CreateModeless()); }
    void Choose(int id, const char* text)
    {
        QComboBox* box = dlg.ItemAs<QComboBox>(id);
        const int row = box->findText(QString::fromUtf8(text));
        ASSERT_GE(row, 0) << text;
        box->setCurrentIndex(row);
        Q_EMIT box->activated(row);
    }
    void Click(int id) { dlg.ItemAs<QAbstractButton>(id)->click(); }
    std::string Selected(int id) const { return tessary::Utf16ToUtf8(dlg.ComboText(id, dlg.ComboSelected(id))); }
    void ExpectConnectedState(bool connected) { connection_test::ExpectConnectedState(dlg, connected); }
    std::string Wire() const
    {
        const Bytes bytes = rover.simulator.Received();
        return std::string(bytes.begin(), bytes.end());
    }

    TempFolder folder;
    std::string program;
    CAppConfig config;
    std::unique_ptr<CMainWndDlg> window;
    tessary::ui::ScopedMessageBoxRecorder boxes;
    Dlg dlg;
};

TEST_F(ConnectionOnTheSimulator, Com4DovelAt9600TracksStoresTheChoiceAndProgramsTheBoard)
{
    Open();
    EXPECT_EQ(Selected(Dlg::kListPort), "COM1");
    EXPECT_EQ(Selected(Dlg::kListDeviceType), "Dovelix");
    Choose(Dlg::kListPort, "COM4(Virtual)");
    Choose(Dlg::kListDeviceType, "Dovel");
    Choose(Dlg::kListBaud, "9600");
    rover.simulator.ClearReceived();
    Click(Dlg::kBtnConnect);

    EXPECT_TRUE(boxes.Calls().empty());
    EXPECT_TRUE(client->IsTracking());
    unsigned baud = 0;
    EXPECT_TRUE(rover.simulator.PortSpeed(baud));
    EXPECT_EQ(baud, 9600u) << "the port runs at the chosen baud";
    EXPECT_EQ(window->GetBoardType(), 4);
    ASSERT_NE(window->BoardCommand(), nullptr);
    ExpectConnectedState(true);

    // The board got the port's output programming, whole and in order.
    ASSERT_TRUE(
        tessary::ui::WaitWithUiPump([&] { return Wire().find(kDefaultProgramming) != std::string::npos; }, 10000))
        << "the board received: " << Wire();
    const std::string wire = Wire();
    EXPECT_EQ(wire.find("$JASC,GPGGA,1.0\r\n"), wire.find(kDefaultProgramming)) << "sent once";

    // The choice and the port's record in the file.
    connection_test::ExpectStoredConnection(tessary::Utf8ToUtf16(program + "Appconfig.xml"), 1, 4, 9600);
    const std::string file = ReadAll(program + "Appconfig.xml");
    EXPECT_NE(file.find("<ConnectPort>4</ConnectPort>"), std::string::npos) << file;

    // The board's sentences reach the client.
    Journal journal;
    RecordingListener listener(journal, 1);
    ListenersRemovedAtScopeEnd removal(client, {&listener});
    client->AddListener(&listener);
    EXPECT_TRUE(tessary::ui::WaitWithUiPump([&] { return journal.Count(1, kGPGGA) >= 2; }, 10000));
    client->RemoveListener(&listener);

    // Opened again while tracking: the connected state.
    dlg.DestroyModeless();
    Open();
    ExpectConnectedState(true);
    EXPECT_EQ(Selected(Dlg::kListPort), "COM4(Virtual)");
    EXPECT_EQ(Selected(Dlg::kListDeviceType), "Dovel");
    EXPECT_EQ(Selected(Dlg::kListBaud), "9600");

    // "断开" stops the receiver.
    Click(Dlg::kBtnDisconnect);
    EXPECT_FALSE(client->IsTracking());
    ExpectConnectedState(false);
}

TEST_F(ConnectionOnTheSimulator, APortThatCannotBeOpenedStoresAndSendsNothing)
{
    const std::string before = ReadAll(program + "Appconfig.xml");
    ASSERT_FALSE(before.empty());
    Open();
    Choose(Dlg::kListPort, "COM5(Virtual)");
    Choose(Dlg::kListDeviceType, "Dovel");
    rover.simulator.ClearReceived();
    Click(Dlg::kBtnConnect);

    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].text, uitest::U("当前端口不存在或已打开！"));
    EXPECT_EQ(boxes.Calls()[0].caption, uitest::U("提示"));
    EXPECT_FALSE(client->IsTracking());
    ExpectConnectedState(false);
    EXPECT_EQ(ReadAll(program + "Appconfig.xml"), before);
    EXPECT_EQ(window->GetBoardType(), 2) << "the board type stays";
    EXPECT_EQ(window->BoardCommand(), nullptr);
    // Whatever was under way has arrived by now; the board heard nothing.
    tessary::ui::PumpUiEvents();
    EXPECT_TRUE(rover.simulator.Received().empty()) << Wire();

    // The same screen then connects on the board's port.
    Choose(Dlg::kListPort, "COM4(Virtual)");
    Click(Dlg::kBtnConnect);
    EXPECT_EQ(boxes.Calls().size(), 1u);
    EXPECT_TRUE(client->IsTracking());
    ExpectConnectedState(true);
}

// "断开" with commands still queued for the board: the component's stop
// writes them first (100 ms each), the interface pumping meanwhile, and lets
// the port go only then. What the screen offers while the port is held
// (tracking has ended, the click not yet) is used once; it offers nothing,
// so no connect fails on the held port, and the screen stays. Afterwards
// "连接" connects again on the same port.
TEST_F(ConnectionOnTheSimulator, WhileTheStopWritesWhatIsQueuedTheScreenOffersNothing)
{
    Open();
    Choose(Dlg::kListPort, "COM4(Virtual)");
    Choose(Dlg::kListDeviceType, "Dovel");
    Choose(Dlg::kListBaud, "9600");
    Click(Dlg::kBtnConnect);
    ASSERT_TRUE(client->IsTracking());
    ASSERT_TRUE(
        tessary::ui::WaitWithUiPump([&] { return Wire().find(kDefaultProgramming) != std::string::npos; }, 10000))
        << "the board received: " << Wire();
    rover.simulator.ClearReceived();
    const std::string queued = "$JASC,GPGSV,0.2\r\n";
    constexpr int kQueued = 10;
    for (int i = 0; i < kQueued; ++i)
        client->SendCommand(tessary::Utf8ToUtf16(queued), FALSE);

    bool clicking = false;
    int probes = 0;
    connection_test::Offered during;
    QTimer probe;
    probe.setInterval(10);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (!clicking || probes > 0 || client->IsTracking())
            return;
        ++probes;
        during = connection_test::UseWhatIsOffered(dlg);
    });
    probe.start();
    clicking = true;
    Click(Dlg::kBtnDisconnect);
    clicking = false;
    probe.stop();

    ASSERT_EQ(probes, 1) << "the stop held the port for at least one pump";
    EXPECT_EQ(during.enabled, std::vector<int>{});
    EXPECT_FALSE(during.closed);
    EXPECT_TRUE(boxes.Calls().empty());
    EXPECT_FALSE(client->IsTracking());
    ASSERT_TRUE(dlg.IsOpen());
    ExpectConnectedState(false);
    std::string all;
    for (int i = 0; i < kQueued; ++i)
        all += queued;
    EXPECT_NE(Wire().find(all), std::string::npos) << "the queue went out before the port closed: " << Wire();

    Click(Dlg::kBtnConnect);
    EXPECT_TRUE(boxes.Calls().empty());
    EXPECT_TRUE(client->IsTracking());
    ExpectConnectedState(true);
}

}  // namespace
