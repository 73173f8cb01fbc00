// The main window on the offscreen platform: start-up order, the correction
// source's codes, GGA freshness, the login retry, the reconnect thread, the
// board type from the registry, hide, tray and exit, the log pieces, and the
// caster login calls.
// The program's headers first: they reach the component runtime, whose
// templates name a member "slots", which Qt's keyword macro would erase.
#include "app/command/CCommandChannel.h"
#include "app/config/CAppConfig.h"
#include "app/dialogs/CCorsDlg.h"
#include "app/dialogs/CExitDlg.h"
#include "app/dialogs/CIOCommandDlg.h"
#include "app/dialogs/CIOConfigDlg.h"
#include "app/dialogs/CKeyboardHook.h"
#include "app/dialogs/CMainWndDlg.h"
#include "app/dialogs/CSkyplotDlg.h"
#include "app/dialogs/CTransportationDlg.h"
#include "app/forward/CDataForwarding.h"
#include "app/log/CRawDataFile.h"
#include "main_window_fixture.h"
#include "main_window_support.h"
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <chrono>
#include <climits>
#include <future>
#include <sstream>
#include <thread>

#include "platform/codepage.h"
#include "platform/pty.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Shell.h"
#include "tests/app/app_test_util.h"
#include "tests/app/board_command_test_util.h"
#include "tests/app/forward_test_support.h"
#include "tests/support/ScopedFileSizeLimit.h"
#include "ui_test_util.h"

using mainwnd_test::FakeBoardLink;
using mainwnd_test::FakeReceiver;
using mainwnd_test::Journal;
using mainwnd_test::JournalChannel;
using mainwnd_test::NoPowerSwitch;
using mainwnd_test::OpenScreenAndGoBack;
using mainwnd_test::WhenShown;
using uitest::U;

namespace {

using Lines = std::vector<std::string>;

// The lines of log.txt without their 21-character time prefix.
Lines LogLines(const std::string& path)
{
    const std::string text = ReadFile(path);
    Lines lines;
    size_t begin = 0;
    // Only lines ending in CRLF are taken: a trailing piece without CRLF is dropped, and an empty
    // file yields no lines.
    for (size_t end; (end = text.find("\r\n", begin)) != std::string::npos; begin = end + 2) {
        const std::string line = text.substr(begin, end - begin);
        // A line shorter than the prefix is kept whole instead of being cut; a 25-character line,
        // for example, yields its last 4 characters.
        lines.push_back(line.size() >= 21 ? line.substr(21) : line);
    }
    return lines;
}

bool Contains(const Lines& lines, const std::string& line)
{
    // This is an exact whole-line match, not a substring search, so expected texts must match a
    // log line after its prefix is removed.
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class MainWindow : public mainwnd_test::MainWindowOnFakes {
protected:
    // The file is read again on every call, so each call sees all lines written up to that moment.
    Lines Log() const { return LogLines(folder.file("log.txt")); }
};

// ---- opening -----------------------------------------------------------------

TEST_F(MainWindow, StartUpStepsInOrder)
{
    const std::string cors_file = "LoadNtripConfig " + folder.file("CORSConfig.xml");
    const std::string login = "SetNtripServer caster.example 2101 user secret MOUNT";
    // Each row sets the automatic connect and login switches, whether the receiver already tracks
    // or starts tracking, the stored NMEA/GGA output flags for port 3 and the cellular result. It
    // expects the exact receiver calls made at start-up and whether the auto-login timer is still
    // running.
    const struct {
        const char* legend;
        bool auto_connect;
        bool tracking_before;
        bool start_tracks;
        int stored_nmea;  // -1: no stored record (defaults: NMEA and GGA on)
        int stored_gga;
        bool auto_login;
        int connect;
        Lines calls;
        bool timer11;
    } cases[] = {
        {"no automatic connection", false, false, true, -1, -1, true, GPRSManagerSuccess, {"AddListener"}, false},
        {"no automatic connection, tracking already: login goes on, timer 11 is gone",
         false,
         true,
         true,
         -1,
         -1,
         true,
         GPRSManagerSuccess,
         {"AddListener", "ConnectSync", cors_file, "GetNtripServer", "SetDGPSSource 1", login, "DGPSStartWork"},
         false},
        {"connect, track, log in once",
         true,
         false,
         true,
         -1,
         -1,
         true,
         GPRSManagerSuccess,
         {"AddListener",
          "SetCommPort 3",
          "SetCommBaud 115200",
          "StartTracking",
          "ConnectSync",
          cors_file,
          "GetNtripServer",
          "SetDGPSSource 1",
          login,
          "DGPSStartWork"},
         true},
        {"tracking already: no second start",
         true,
         true,
         true,
         1,
         1,
         true,
         GPRSManagerSuccess,
         {"AddListener",
          "SetCommPort 3",
          "SetCommBaud 115200",
          "ConnectSync",
          cors_file,
          "GetNtripServer",
          "SetDGPSSource 1",
          login,
          "DGPSStartWork"},
         true},
        {"receiver does not track: no login",
         true,
         false,
         false,
         -1,
         -1,
         true,
         GPRSManagerSuccess,
         {"AddListener", "SetCommPort 3", "SetCommBaud 115200", "StartTracking"},
         true},
        {"GGA output off: no login, timer 11 killed",
         true,
         false,
         true,
         1,
         0,
         true,
         GPRSManagerSuccess,
         {"AddListener", "SetCommPort 3", "SetCommBaud 115200", "StartTracking"},
         false},
        {"NMEA output off: no login, timer 11 killed",
         true,
         false,
         true,
         0,
         1,
         true,
         GPRSManagerSuccess,
         {"AddListener", "SetCommPort 3", "SetCommBaud 115200", "StartTracking"},
         false},
        {"cellular connection fails: no login, timer 11 retries",
         true,
         false,
         true,
         1,
         1,
         true,
         GPRSManagerFailed,
         {"AddListener", "SetCommPort 3", "SetCommBaud 115200", "StartTracking", "ConnectSync"},
         true},
        {"no automatic login",
         true,
         false,
         true,
         1,
         1,
         false,
         GPRSManagerSuccess,
         {"AddListener", "SetCommPort 3", "SetCommBaud 115200", "StartTracking"},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        // Each row opens a fresh window and resets it at the end, so the journal holds only that
        // window's start-up calls.
        journal.Clear();
        receiver.tracking = c.tracking_before;
        receiver.start_tracks = c.start_tracks;
        config.IsAutoConnect = c.auto_connect;
        config.IsAutoLogin = c.auto_login;
        config.NmeaOutputMap.clear();
        // With no stored record the map stays empty, and the defaults given in the table comment
        // apply.
        if (c.stored_nmea >= 0) {
            CNmeaOutputInfo info{};
            info.Port = 3;
            // The record is initialised before the two flags are overwritten, so its other fields
            // hold initialised values rather than zeros.
            InitNmeaOutputInfo(info);
            info.IsOutputNMEA = c.stored_nmea;
            info.IsOutputGGA = c.stored_gga;
            config.NmeaOutputMap[3] = info;
        }
        connect_result = c.connect;
        CMainWndDlg& w = Open();
        EXPECT_EQ(journal.Calls(), c.calls);
        // In every row, the auto-login timer running and the killed flag are opposites, while the
        // GGA freshness timer always runs.
        EXPECT_EQ(w.IsTimerRunning(CMainWndDlg::kTimerAutoLogin), c.timer11);
        EXPECT_EQ(w.IsAutoLoginTimerKilled(), !c.timer11);
        EXPECT_TRUE(w.IsTimerRunning(CMainWndDlg::kTimerGgaFresh));
        EXPECT_TRUE(FileExists(folder.file("log.txt")));
        window.reset();
    }
}

// A caster that answers at once: the automatic login's success reaches the
// log, which is open before the login starts.
TEST_F(MainWindow, FirstLoginSuccessReachesTheLog)
{
    receiver.tracking = true;
    config.IsAutoConnect = 1;
    config.IsAutoLogin = 1;
    CNmeaOutputInfo info{};
    info.Port = 3;
    InitNmeaOutputInfo(info);
    info.IsOutputNMEA = 1;
    info.IsOutputGGA = 1;
    config.NmeaOutputMap[3] = info;
    // The success code is raised from inside DGPSStartWork, which is still during Open, so the log
    // must already be open when the login starts.
    receiver.on_start_work = [this] { ErrorFromComponent(LoadSuccess, u"first login"); };
    Open();
    // The hook is cleared after Open, so no later start-work call in this test raises the message
    // again.
    receiver.on_start_work = nullptr;
    EXPECT_TRUE(Contains(Log(), "first login"));
}

TEST_F(MainWindow, CoversTheScreenAndMovesTheButtonsUp)
{
    const struct {
        int height;
        QRect connect;  // 1064: (4, 34, 74, 44) dialog units = (12, 102, 222, 132) pixels
        QRect exit;     // 1071: (82, 178, 74, 44) = (246, 534, 222, 132)
    } cases[] = {
        {640, QRect(12, 52, 222, 132), QRect(246, 484, 222, 132)},
        // LayoutScale 1.25: top (102 - 50) x 1.25 = 65, height 132 x 1.25 = 165
        {800, QRect(12, 65, 222, 165), QRect(246, 605, 222, 165)},
        // LayoutScale 0.5: (534 - 50) x 0.5 = 242, 132 x 0.5 = 66
        {320, QRect(12, 26, 222, 66), QRect(246, 242, 222, 66)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        // Only the vertical position and height follow the screen height; left and width keep
        // their template pixels. At 640 high, for example, the connect button moves up 50 to top
        // 52 and keeps its height of 132.
        tessary::ui::SetScreenSize(480, c.height);
        CMainWndDlg& w = Open();
        EXPECT_EQ(w.size(), QSize(480, c.height));
        // The window carries the single-instance property as 1 and has no title, whatever the
        // screen size.
        EXPECT_EQ(w.property("KestrunSingleInstance").toInt(), 1);
        EXPECT_TRUE(w.windowTitle().isEmpty());
        EXPECT_EQ(w.ItemRect(CMainWndDlg::kBtnConnect), c.connect);
        EXPECT_EQ(w.ItemRect(CMainWndDlg::kBtnExit), c.exit);
        // The caption row stays where the template puts it.
        EXPECT_EQ(w.ItemRect(CMainWndDlg::kBtnHide), QRect(366, 3, 51, 42));
        EXPECT_EQ(w.ItemRect(CMainWndDlg::kBtnClose), QRect(423, 3, 51, 42));
        EXPECT_EQ(w.ItemText(CMainWndDlg::kTitle), u"Kestrun 3.0");
        window.reset();
    }
    // This restores a 640-high screen, so the 320-high size from the last row does not carry past
    // this test.
    tessary::ui::SetScreenSize(480, 640);
}

TEST_F(MainWindow, ScreenButtonsFollowTracking)
{
    // These item IDs are enabled only while the receiver tracks; 1064 and 1071 are the connect and
    // exit buttons named in the previous test.
    const int tracking_only[] = {1065, 1066, 1067, 1068, 1069, 1070};
    const int always[] = {1064, 1071, 1100, 1101};
    CMainWndDlg& w = Open();
    // The sequence false, true, false checks that the buttons are switched on and also switched
    // back off.
    for (bool tracking : {false, true, false}) {
        SCOPED_TRACE(tracking);
        receiver.tracking = tracking;
        // The buttons are updated while painting, so the tracking flag is read when grab paints,
        // not when it is set.
        w.grab();  // paints the window
        for (int id : tracking_only)
            EXPECT_EQ(w.IsItemEnabled(id), tracking) << id;
        for (int id : always)
            EXPECT_TRUE(w.IsItemEnabled(id)) << id;
        EXPECT_TRUE(uitest::SaveScreenshot(&w, tracking ? "CMainWndDlg-tracking" : "CMainWndDlg-not-tracking"));
    }
    // Every paint switches the input panel off.
    EXPECT_TRUE(Contains(shell.Calls(), "sip off"));
}

TEST_F(MainWindow, SkyplotButtonOpensTheSkyPlotScreen)
{
    receiver.tracking = true;
    CMainWndDlg& w = Open();
    w.grab();  // paints the window: the buttons follow the tracking state
    EXPECT_TRUE(OpenScreenAndGoBack(w, CMainWndDlg::kBtnSkyplot, w.SkyplotDlg(), CSkyplotDlg::kBtnBack));
}

TEST_F(MainWindow, ForwardButtonOpensTheForwardingScreen)
{
    receiver.tracking = true;
    CMainWndDlg& w = Open();
    w.grab();  // paints the window: the buttons follow the tracking state
    EXPECT_TRUE(OpenScreenAndGoBack(w, CMainWndDlg::kBtnForward, w.TransportationDlg(), CTransportationDlg::kBtnBack));
}

TEST_F(MainWindow, IoButtonOpensTheIoScreenWithTheTerminalState)
{
    receiver.tracking = true;
    CMainWndDlg& w = Open();
    w.grab();
    // The terminal state is set before the IO screen opens; its command page must show the kept
    // text, and the stop button must show the stopped-state label.
    w.TerminalState().text = u"kept";
    w.TerminalState().stopped = true;
    std::u16string area, stop;
    WhenShown<CIOConfigDlg> back([&](CIOConfigDlg* screen) {
        EXPECT_EQ(screen->NmeaPage(), &w.NmeaConfigDlg());
        area = screen->CommandPage()->ItemText(CIOCommandDlg::kEditTerminal);
        stop = screen->CommandPage()->ItemText(CIOCommandDlg::kBtnStop);
        screen->ItemAs<QAbstractButton>(CIOConfigDlg::kBtnBack)->click();
    });
    // The click returns only after the callback above has pressed the screen's back button.
    w.ItemAs<QAbstractButton>(CMainWndDlg::kBtnIo)->click();  // returns when the screen is closed
    EXPECT_TRUE(back.Seen());
    EXPECT_EQ(area, u"kept");
    EXPECT_EQ(stop, U("继续"));
    // Closing the IO screen returns to the main window, which stays open.
    EXPECT_TRUE(w.IsOpen());
}

// The terminal opened from the window writes its failed raw-data save to
// log.txt, as the window's other lines.
TEST_F(MainWindow, AFailedRawDataSaveReachesTheLog)
{
    receiver.tracking = true;
    CRawDataFile raw;
    // The raw file is opened and handed to the window before CreateModeless, so the terminal
    // opened later writes through it.
    ASSERT_TRUE(raw.Open(folder.wide("SortData.txt").c_str()));
    CMainWndDlg& w = Make();
    w.SetRawDataFile(&raw);
    ASSERT_TRUE(w.CreateModeless());
    w.grab();
    // The recorder captures the message box raised by the failed save, so the box does not block
    // the test.
    tessary::ui::ScopedMessageBoxRecorder boxes;
    WhenShown<CIOConfigDlg> back([&](CIOConfigDlg* screen) {
        CIOCommandDlg& page = *screen->CommandPage();
        // Saving is switched on so that the raw data below is written to the file.
        page.ItemAs<QAbstractButton>(CIOCommandDlg::kCheckSave)->click();
        {
            // 2500 bytes held; the next block writes them out, and that
            // fails, while the short log.txt can still take its line.
            tessary::test::ScopedFileSizeLimit full(2048);
            ASSERT_TRUE(full.Set());
            // Raw data is fed from a separate thread, as a reader would feed it; the thread is
            // joined inside the scope, so both writes happen under the size limit.
            std::thread reader([&] {
                const std::vector<BYTE> held(2500, 'a'), next(600, 'b');
                page.OnRawData(held.data(), static_cast<UINT>(held.size()));
                page.OnRawData(next.data(), static_cast<UINT>(next.size()));
            });
            reader.join();
        }
        // The failure's message box may appear later, so the test waits for it before leaving the
        // IO screen.
        EXPECT_TRUE(uitest::WaitUntil([&] { return !boxes.Calls().empty(); }));
        screen->ItemAs<QAbstractButton>(CIOConfigDlg::kBtnBack)->click();
    });
    w.ItemAs<QAbstractButton>(CMainWndDlg::kBtnIo)->click();  // returns when the screen is closed
    EXPECT_TRUE(back.Seen());
    // The log is written in the system's code page.
    std::string line;
    // The expected line is converted to the system code page, the same form it takes in log.txt;
    // if the conversion fails, the test stops here.
    ASSERT_TRUE(tessary::WideToCodePage(U("原始数据保存失败，已停止保存！(File too large)"), line));
    EXPECT_TRUE(Contains(Log(), line));
}

TEST_F(MainWindow, DeviceButtonShowsTheModelOfTheBoardType)
{
    // Model "Dovelix": board type 2.
    tessary::RegPutString(HKEY_LOCAL_MACHINE, u"Ident", u"Ident", u"Dovelix");
    receiver.tracking = true;
    CMainWndDlg& w = Open();
    // This model string maps to board type 2, which the device screen reports back as its model.
    ASSERT_EQ(w.GetBoardType(), 2);
    w.grab();  // paints the window: the buttons follow the tracking state
    std::u16string model;
    // The callback reads the model field while the device screen is open, before its back button
    // closes it.
    EXPECT_TRUE(OpenScreenAndGoBack<CDeviceInfoDlg>(
        w, CMainWndDlg::kBtnDevice, w.DeviceInfoDlg(), CDeviceInfoDlg::kBtnBack, [&](CDeviceInfoDlg* screen) {
            model = screen->ItemText(CDeviceInfoDlg::kEditModel);
        }));
    EXPECT_EQ(model, u"Dovelix");
}

TEST_F(MainWindow, ConnectButtonOpensTheConnectionScreen)
{
    CMainWndDlg& w = Open();
    w.grab();
    std::u16string status;
    EXPECT_TRUE(OpenScreenAndGoBack<CConnectionDlg>(
        w, CMainWndDlg::kBtnConnect, w.ConnectionDlg(), CConnectionDlg::kBtnBack, [&](CConnectionDlg* screen) {
            // The status text is read while the connection screen is still open.
            status = screen->ItemText(CConnectionDlg::kStatusText);
        }));
    EXPECT_EQ(status, U("未连接"));
}

TEST_F(MainWindow, AutomaticForwardingByTransType)
{
    // COM1 and COM3 are pseudo-terminals.
    tessary::PseudoTerminal com1, com3;
    ASSERT_TRUE(com1.Open() && com3.Open());
    ASSERT_TRUE(forward_test::MapPort(u"COM1", com1.PortPath()));
    ASSERT_TRUE(forward_test::MapPort(u"COM3", com3.PortPath()));
    // In the rows, trans_type 0 opens the serial port COM(com+1), so com 2 gives COM3 and com 0
    // gives COM1. Type 1 starts forwarding without a serial port, and type 2 is never requested.
    const struct {
        int trans_type;
        int com;
        bool requested;
        const char* port;
        bool started;
        bool port_open;
    } cases[] = {{0, 2, true, "COM3", true, true},
                 {0, 0, true, "COM1", true, true},
                 {1, 2, true, "", true, false},
                 {2, 2, false, "", false, false}};
    receiver.tracking = true;
    config.IsAutoTrans = 1;
    config.ConnectBaud = 38400;
    // Forwarding is a single instance shared by every window, so its state is checked again after
    // each window is reset.
    CDataForwarding& forwarding = CDataForwarding::GetInstance();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.trans_type);
        config.TransType = c.trans_type;
        config.COM = c.com;
        CMainWndDlg& w = Open();
        EXPECT_EQ(w.AutoForwarding().requested, c.requested);
        EXPECT_EQ(w.AutoForwarding().transType, c.trans_type);
        EXPECT_EQ(w.AutoForwarding().port, U(c.port));
        EXPECT_EQ(forwarding.IsStarted(), c.started);
        EXPECT_EQ(forwarding.SerialPort().IsOpen(), c.port_open);
        EXPECT_EQ(forwarding.TransType(), c.trans_type);
        if (c.port_open) {
            unsigned baud = 0;
            // The port speed is read back from the pseudo-terminal, so it shows the speed actually
            // set, which must be ConnectBaud.
            EXPECT_TRUE((c.com == 0 ? com1 : com3).PortSpeed(baud));
            EXPECT_EQ(baud, 38400u) << "at the receiver link's speed";
        }
        // Resetting the window must stop forwarding and close its port before the next row opens
        // another window.
        window.reset();
        EXPECT_FALSE(forwarding.IsStarted()) << "forwarding ends with the window";
        EXPECT_FALSE(forwarding.SerialPort().IsOpen());
    }
    // Not tracking: nothing starts.
    receiver.tracking = false;
    receiver.start_tracks = false;
    config.TransType = 0;
    EXPECT_FALSE(Open().AutoForwarding().requested);
    EXPECT_FALSE(forwarding.IsStarted());
}

// ---- correction source codes ------------------------------------------------

TEST_F(MainWindow, ErrorCodesChangeTheWindowsState)
{
    // In the rows, NetError starts the reconnect thread only when it arrives while corrections
    // flow. LoadSuccess and UpdataData set the flowing state and kill the auto-login timer.
    // GetMountpointsFailed leaves the flowing state as it was. LoadFailed is not written to the
    // log, and CreateNetFailed is.
    const struct {
        LONG code;
        const char* text;
        bool flowing_before;
        bool flowing_after;
        bool timer11_killed;
        bool reconnect;  // the reconnect thread runs afterwards
        bool logged;
    } cases[] = {
        {CreateNetFailed, "create failed", true, false, false, false, true},
        {LoadFailed, "load failed", true, false, false, false, false},
        {LoadSuccess, "logged in", false, true, true, false, true},
        {NetError, "lost while flowing", true, false, false, true, true},
        {NetError, "lost while not flowing", false, false, false, false, true},
        {UpdataData, "Received:10", false, true, true, false, false},
        {GetMountpointsFailed, "no table", true, true, false, false, false},
        {QIROUpdataData, "other source", false, false, false, false, false},
        {ErrorCodeSuccess, "success", false, false, false, false, false},
    };
    receiver.tracking = true;
    config.IsAutoConnect = 1;
    // Because every connect fails, a started reconnect thread is still looping when it is checked
    // below.
    connect_result = GPRSManagerFailed;  // the reconnect thread keeps trying
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CMainWndDlg& w = Open();
        ASSERT_TRUE(w.IsTimerRunning(CMainWndDlg::kTimerAutoLogin));
        w.SetCorrectionsFlowing(c.flowing_before);
        ErrorFromComponent(c.code, U(c.text));
        // The value is compared with FALSE because it is a BOOL, not a bool, and any non-zero
        // value counts as flowing.
        EXPECT_EQ(w.IsCorrectionsFlowing() != FALSE, c.flowing_after);
        EXPECT_EQ(w.IsAutoLoginTimerKilled(), c.timer11_killed);
        // The timer itself goes on the interface thread.
        EXPECT_TRUE(
            uitest::WaitUntil([&] { return w.IsTimerRunning(CMainWndDlg::kTimerAutoLogin) != c.timer11_killed; }));
        EXPECT_EQ(w.IsReconnectThreadAlive(), c.reconnect);
        EXPECT_EQ(w.IsReconnectRunning() != FALSE, c.reconnect);
        EXPECT_EQ(Contains(Log(), c.text), c.logged);
        window.reset();  // stops and joins the reconnect thread
    }
}

TEST_F(MainWindow, TimerElevenStaysKilled)
{
    receiver.tracking = true;
    config.IsAutoConnect = 1;
    config.IsAutoLogin = 1;
    CMainWndDlg& w = Open();
    journal.Clear();
    // A 60-character sentence is longer than 45, so it counts as a usable GGA.
    Gga(std::u16string(60, u'G'));
    Error(LoadSuccess, u"up");
    EXPECT_FALSE(w.IsTimerRunning(CMainWndDlg::kTimerAutoLogin));
    // A tick already queued finds it killed and logs in no more.
    w.OnTimer(CMainWndDlg::kTimerAutoLogin);
    // Failure, no corrections and a valid GGA would start a login on a live timer; the killed flag
    // must still block it.
    Error(LoadFailed, u"");
    w.SetCorrectionsFlowing(FALSE);
    w.SetGgaValid(TRUE);
    w.OnTimer(CMainWndDlg::kTimerAutoLogin);
    // The "ui" prefix marks calls made on the interface thread, and "worker" marks calls made by
    // the reconnect thread.
    EXPECT_EQ(journal.Count("ui ConnectSync"), 0u);
    EXPECT_FALSE(w.IsTimerRunning(CMainWndDlg::kTimerAutoLogin));
}

TEST_F(MainWindow, CorrectionBytesAfterTheFirstColon)
{
    const struct {
        const char* text;
        int added;
    } cases[] = {
        {"Received:1234", 1234},
        {"Received: 1234 ", 1234},
        {"Bytes:12:34", 12},  // the first colon counts
        {"1234", 1234},       // no colon: the whole text
        {"  77 bytes", 77},
        {"no number", 0},
        {"Received:", 0},
        {"Received:abc", 0},
        {"", 0},
    };
    config.IsAutoConnect = 0;
    CMainWndDlg& w = Open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Clearing the flowing state sets the count back to 0, and the 100 seeded next shows that
        // an added 0 still leaves the data flowing.
        w.SetCorrectionsFlowing(FALSE);  // count back to 0
        Error(UpdataData, U("x:100"));
        ErrorFromComponent(UpdataData, U(c.text));
        EXPECT_EQ(w.GetCorrectionByteCount(), 100 + c.added);
        EXPECT_TRUE(w.IsCorrectionsFlowing());
    }
}

TEST_F(MainWindow, CorrectionBytesKeptByOtherCodesClearedByStops)
{
    CMainWndDlg& w = Open();
    const struct {
        LONG code;
        const char* text;
        int count;
    } steps[] = {
        {UpdataData, "x:1000", 1000},
        {UpdataData, "x:234", 1234},
        {GetMountpointsFailed, "", 1234},
        {LoadSuccess, "ok", 1234},
        {LoadFailed, "", 0},
        {UpdataData, "x:5", 5},
        {CreateNetFailed, "", 0},
        {UpdataData, "x:2147483647", INT_MAX},
        {UpdataData, "x:1", INT_MAX},  // saturates instead of wrapping
        {UpdataData, "x:99999999999", INT_MAX},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.text);
        Error(s.code, U(s.text));
        EXPECT_EQ(w.GetCorrectionByteCount(), s.count);
    }
    // Clearing the flowing state also clears the count.
    w.SetCorrectionsFlowing(FALSE);
    EXPECT_EQ(w.GetCorrectionByteCount(), 0);
}

// ---- GGA freshness and the login retry ----------------------------------------

TEST_F(MainWindow, UsableGgaIsLongerThanFortyFiveCharacters)
{
    CMainWndDlg& w = Open();
    const struct {
        size_t length;
        bool usable;
    } cases[] = {{0, false}, {45, false}, {46, true}, {82, true}, {44, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        // The sentence arrives from another thread, as it would from a parser, and the thread is
        // joined before the flag is read.
        std::thread parser([&] { Gga(std::u16string(c.length, u'x')); });
        parser.join();
        EXPECT_EQ(w.IsGgaValid() != FALSE, c.usable);
        // The sentence is stored whatever its length; only the flag depends on the length.
        EXPECT_EQ(w.LatestGga().size(), c.length);
    }
    // While corrections flow the flag stays as it is; the sentence is kept.
    w.SetCorrectionsFlowing(TRUE);
    w.SetGgaValid(FALSE);
    Gga(std::u16string(60, u'y'));
    EXPECT_FALSE(w.IsGgaValid());
    w.SetGgaValid(TRUE);
    Gga(u"short");
    EXPECT_TRUE(w.IsGgaValid());
    EXPECT_EQ(w.LatestGga(), u"short");
}

TEST_F(MainWindow, TimerTwentyTwoClearsTheFlagWhenTheSentenceStops)
{
    const std::u16string a(60, u'a');
    const std::u16string b(60, u'b');
    receiver.tracking = true;
    CMainWndDlg& w = Open();
    Gga(a);
    // The flag is cleared at a tick only when the sentence is the same as at the previous tick.
    // Sentence a differs from the empty start, and b differs from a.
    w.OnTimer(CMainWndDlg::kTimerGgaFresh);  // new since the last tick: kept
    EXPECT_TRUE(w.IsGgaValid());
    Gga(b);
    w.OnTimer(CMainWndDlg::kTimerGgaFresh);
    EXPECT_TRUE(w.IsGgaValid());
    w.OnTimer(CMainWndDlg::kTimerGgaFresh);  // unchanged since the last tick
    EXPECT_FALSE(w.IsGgaValid());
    // A usable sentence sets the flag again, but for the timer the same text still counts as
    // unchanged, so the next tick clears it.
    Gga(b);  // the same text again counts as unchanged
    EXPECT_TRUE(w.IsGgaValid());
    w.OnTimer(CMainWndDlg::kTimerGgaFresh);
    EXPECT_FALSE(w.IsGgaValid());

    // Not tracking: the timer does nothing.
    Gga(a);
    w.OnTimer(CMainWndDlg::kTimerGgaFresh);
    receiver.tracking = false;
    w.OnTimer(CMainWndDlg::kTimerGgaFresh);
    EXPECT_TRUE(w.IsGgaValid());
}

TEST_F(MainWindow, TimerElevenRetriesTheLogin)
{
    const std::string login = "ui SetNtripServer caster.example 2101 user secret MOUNT";
    const struct {
        const char* legend;
        bool auto_login;
        bool gga;
        bool tracking;
        int connect;
        bool asks_cellular;
        bool logs_in;
    } cases[] = {
        {"all there: connect and log in", true, true, true, GPRSManagerSuccess, true, true},
        {"cellular down: no login", true, true, true, GPRSManagerFailed, true, false},
        {"no usable GGA", true, false, true, GPRSManagerSuccess, false, false},
        {"no automatic login", false, true, true, GPRSManagerSuccess, false, false},
        {"not tracking", true, true, false, GPRSManagerSuccess, false, false},
    };
    config.IsAutoConnect = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        // The window opens with automatic login off and tracking on, so start-up neither logs in
        // nor kills the timer; only then are the row's values applied.
        receiver.tracking = true;
        config.IsAutoLogin = 0;
        CMainWndDlg& w = Open();
        config.IsAutoLogin = c.auto_login;
        receiver.tracking = c.tracking;
        w.SetGgaValid(c.gga);
        connect_result = c.connect;
        // The journal is cleared, so only the calls made by this single tick are counted.
        journal.Clear();
        w.OnTimer(CMainWndDlg::kTimerAutoLogin);
        // A cellular connect is asked for only when automatic login, a usable GGA and tracking are
        // all present; the login then also needs the connect to succeed.
        EXPECT_EQ(journal.Count("ui ConnectSync"), c.asks_cellular ? 1u : 0u);
        EXPECT_EQ(journal.Count(login), c.logs_in ? 1u : 0u);
        // The settings file is read only at start.
        EXPECT_EQ(journal.Count("ui GetNtripServer"), 0u);
        window.reset();
    }
}

TEST_F(MainWindow, RetryTimerRunsOnItsOwnUntilTheCasterAnswers)
{
    receiver.tracking = true;
    config.IsAutoConnect = 1;
    config.IsAutoLogin = 1;
    connect_result = GPRSManagerFailed;  // no login at start
    CMainWndDlg& w = Make();
    // Short periods let the timers run many times during the test; they are set before
    // CreateModeless, so the timers start with them.
    CMainWndDlg::Timing timing;
    timing.timerPeriodMs = 5;
    timing.reconnectWaitMs = 2;
    timing.settleWaitMs = 0;
    w.SetTiming(timing);
    ASSERT_TRUE(w.CreateModeless());
    // The single failed connect at start-up means no login was made then.
    EXPECT_EQ(journal.Count("ui ConnectSync"), 1u);
    connect_result = GPRSManagerSuccess;
    int sentence = 0;
    // The receiver keeps sending fresh GGA sentences; the timer logs in again.
    EXPECT_TRUE(uitest::WaitUntil([&] {
        // A counter makes each sentence different, so the freshness timer never clears the flag;
        // 50 characters plus digits is more than 45.
        Gga(std::u16string(50, u'a') + tessary::Utf8ToUtf16(std::to_string(++sentence)));
        // Two logins show that the timer keeps retrying on its own while no LoadSuccess arrives.
        return journal.Count("ui DGPSStartWork") >= 2;
    }));
    // LoadSuccess stops only the auto-login timer; the GGA freshness timer keeps running.
    ErrorFromComponent(LoadSuccess, u"up");
    EXPECT_TRUE(uitest::WaitUntil([&] { return !w.IsTimerRunning(CMainWndDlg::kTimerAutoLogin); }));
    EXPECT_TRUE(w.IsTimerRunning(CMainWndDlg::kTimerGgaFresh));
}

// ---- reconnect thread ----------------------------------------------------------

TEST_F(MainWindow, ReconnectLoopUntilTheStreamIsBack)
{
    CMainWndDlg& w = Open();
    // The data is set flowing first, because a loss starts the reconnect thread only while
    // corrections flow.
    Error(UpdataData, u"x:1");
    // The journal is cleared, so it holds only the calls that the reconnect thread makes from here
    // on.
    journal.Clear();
    ErrorFromComponent(NetError, u"net down");
    ASSERT_TRUE(w.IsReconnectRunning());
    // Two rounds of connect, stop, start.
    ASSERT_TRUE(uitest::WaitUntil([&] { return journal.Count("worker DGPSStartWork") >= 2; }));
    // A second loss while the thread runs starts none.
    ErrorFromComponent(NetError, u"net down again");
    ErrorFromComponent(UpdataData, u"x:5");  // the stream is back
    EXPECT_TRUE(uitest::WaitUntil([&] { return !w.IsReconnectThreadAlive(); }));
    EXPECT_FALSE(w.IsReconnectRunning());

    const Lines lines = journal.Lines();
    ASSERT_GE(lines.size(), 6u);
    const Lines round = {"worker ConnectSync", "worker DGPSStopWork", "worker DGPSStartWork"};
    EXPECT_EQ(Lines(lines.begin(), lines.begin() + 3), round);
    EXPECT_EQ(Lines(lines.begin() + 3, lines.begin() + 6), round);
    // Each round writes one reconnect line to the log, so their number equals the reconnect
    // thread's start-work calls.
    size_t reconnects = 0;
    for (const std::string& line : Log())
        reconnects += line == "NTRIP ReConnect Source:MOUNT";
    EXPECT_EQ(reconnects, journal.Count("worker DGPSStartWork"));
    EXPECT_TRUE(Contains(Log(), "net down"));
}

TEST_F(MainWindow, OneReconnectThreadAtATime)
{
    connect_result = GPRSManagerFailed;
    // How many reconnect threads are inside the connect call at once, and the
    // most ever seen. (A thread that ends after UpdataData may be followed by
    // a new one at the next loss; never two at a time.)
    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    std::atomic<int> calls{0};
    CMainWndDlg& w = Open();
    w.SetConnectCall([&] {
        // This is a lock-free maximum: compare_exchange_weak reloads seen when it fails, and the
        // loop stops once now is no longer above the stored value.
        const int now = ++inside;
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        // The yield keeps the thread inside the call a little longer, giving a second thread a
        // chance to overlap if one were ever started.
        std::this_thread::yield();
        --inside;
        ++calls;
        return GPRSManagerFailed;
    });
    // Losses from two component threads at once, each after flowing data.
    for (int round = 0; round < 20; ++round) {
        // Each round makes the data flow again, so each pair of losses is able to start a thread.
        Error(UpdataData, u"x:1");
        std::thread a([&] { Error(NetError, u"a"); });
        std::thread b([&] { Error(NetError, u"b"); });
        a.join();
        b.join();
        EXPECT_TRUE(w.IsReconnectThreadAlive());
    }
    ASSERT_TRUE(uitest::WaitUntil([&] { return calls.load() > 0; }));
    // StartReconnectThread refuses while a thread is alive, returning FALSE.
    EXPECT_FALSE(w.StartReconnectThread());  // one is alive
    EXPECT_EQ(most.load(), 1) << "two reconnect threads ran at once";
    // Ended by LoadSuccess; a later loss starts a new one.
    Error(LoadSuccess, u"ok");
    ASSERT_TRUE(uitest::WaitUntil([&] { return !w.IsReconnectThreadAlive(); }));
    Error(NetError, u"c");
    EXPECT_TRUE(w.IsReconnectThreadAlive());
    // The thread calls this test's connect: it ends before the test's locals.
    w.CloseReconnectThread();
    EXPECT_FALSE(w.IsReconnectThreadAlive());
}

TEST_F(MainWindow, ExitStopsTheReconnectThreadBeforeTheCorrections)
{
    CMainWndDlg& w = Make();
    // The exit question is answered with OK without showing a dialog.
    w.SetExitQuestion([](QWidget*) { return CExitDlg::kButtonOk; });
    // Installed before the reconnect thread exists: that thread calls the
    // receiver too, and the hook is not changed while it runs.
    receiver.on_stop_work = [&] {
        // Only stop-work calls made on the interface thread are recorded, that is, the one made by
        // the exit, not the reconnect thread's.
        if (tessary::ui::IsUiThread())
            journal.Add(w.IsReconnectThreadAlive() ? "thread alive" : "thread gone");
    };
    int code = -1;
    // This runs inside the modal loop started below, so the exit button is clicked while the
    // window runs.
    QTimer::singleShot(0, [&] {
        Error(UpdataData, u"x:1");
        Error(NetError, u"lost");
        // The test waits until the reconnect thread has reached start-work, so the thread is alive
        // when exit is clicked.
        EXPECT_TRUE(uitest::WaitUntil([&] { return journal.Count("worker DGPSStartWork") >= 1; }));
        w.ItemAs<QAbstractButton>(CMainWndDlg::kBtnExit)->click();
    });
    code = w.RunModal();
    EXPECT_EQ(code, 1);
    const Lines lines = journal.Lines();
    const auto stop = std::find(lines.begin(), lines.end(), "ui DGPSStopWork");
    ASSERT_NE(stop, lines.end());
    // Right after the interface thread stops the corrections, the reconnect thread is already
    // gone, so exit joins the thread before stopping the corrections.
    EXPECT_EQ(*(stop + 1), "ui thread gone");
    // No worker call may appear after the interface thread's stop.
    for (auto it = stop; it != lines.end(); ++it)
        EXPECT_NE(it->rfind("worker", 0), 0u) << *it;
    // No thread starts after the exit.
    Error(UpdataData, u"x:1");
    Error(NetError, u"late");
    EXPECT_FALSE(w.IsReconnectThreadAlive());
}

TEST_F(MainWindow, StoppingInterruptsTheEightSecondWait)
{
    CMainWndDlg& w = Open();
    CMainWndDlg::Timing timing;
    timing.settleWaitMs = 0;
    // A ten-minute wait is set, so the thread is still waiting when the close is requested.
    timing.reconnectWaitMs = 600 * 1000;
    w.SetTiming(timing);
    connect_result = GPRSManagerFailed;
    Error(UpdataData, u"x:1");
    Error(NetError, u"lost");
    ASSERT_TRUE(uitest::WaitUntil([&] { return journal.Count("worker ConnectSync") == 1; }));
    // The thread now waits its long period; the window goes at once anyway.
    auto closed = std::async(std::launch::async, [&] { w.CloseReconnectThread(); });
    // Closing returns well within 20 seconds, so stopping interrupts the wait instead of sitting
    // it out.
    EXPECT_EQ(closed.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_FALSE(w.IsReconnectThreadAlive());
    EXPECT_EQ(journal.Count("worker ConnectSync"), 1u);
    window.reset();
}

// ---- board type ----------------------------------------------------------------

TEST_F(MainWindow, BoardTypeFromTheHandheldModel)
{
    const struct {
        // Matching is exact and case-sensitive: a lowercase first letter, a trailing space, an
        // empty value or an over-long value all give type 0 and an empty name.
        const char* model;  // nullptr: no key
        int board_type;
        const char* name;
    } cases[] = {
        {"Dovel", 4, "Dovel"},
        {"Dovelix", 2, "Dovelix"},
        {"Dovelan", 1, "Dovelan"},
        {"dovelix", 0, ""},
        {"Dovelix ", 0, ""},
        {"", 0, ""},
        {"DovelixDovelixDovelixDovelix", 0, ""},  // longer than the value may be
        {nullptr, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model ? c.model : "(no key)");
        // Each row gets its own AppFolder for its registry key.
        AppFolder registry;
        if (c.model)
            tessary::RegPutString(HKEY_LOCAL_MACHINE, u"Ident", u"Ident", U(c.model));
        CMainWndDlg& w = Open();
        EXPECT_EQ(w.GetBoardType(), c.board_type);
        EXPECT_EQ(w.GetBoardName(), U(c.name));
        // A board command object exists only for a known board type.
        EXPECT_EQ(w.BoardCommand() != nullptr, c.board_type != 0);
        window.reset();
    }
}

// The binary board's default output: the reset calls, then GGA, GSV, RMC,
// VTG, GST and GSA (message types 06 12 28 0C 0D 26) at 1 Hz, GSV every 5 s,
// on board port 0, one packet each as hex digits.
Lines BinaryOutputCalls()
{
    // The calls start with the unlog and binary-mode calls; then each pair yields one packet 07
    // 04, type, 00, second value, 00, written by AppFile with its spaces removed.
    Lines calls = {"SendGnssUnlogData", "SetGnssBin 0"};
    const uint8_t sentences[][2] = {{0x06, 3}, {0x12, 5}, {0x28, 3}, {0x0C, 3}, {0x0D, 3}, {0x26, 3}};
    for (const auto& s : sentences) {
        std::string hex = AppFile({0x07, 4, s[0], 0, s[1], 0});
        hex.erase(std::remove(hex.begin(), hex.end(), ' '), hex.end());
        calls.push_back("hex " + hex);
    }
    return calls;
}

TEST_F(MainWindow, AutomaticConnectionProgramsTheBoardsOutputs)
{
    const struct {
        const char* model;
        bool auto_connect;
        Lines calls;  // after StartTracking
        // For the text-command model the output commands are written and the command file is
        // created. The binary board gets packets and no file. Without automatic connection,
        // tracking is never started and no output is programmed.
        bool command_file;
    } cases[] = {
        {"Dovelix",
         true,
         {"SendGnssUnlogData",
          "SetGnssBin 0",
          "text UNLOGALL THISPORT\r\n",
          "text RTKTIMEOUT 10\r\n",
          "text PSRDIFFTIMEOUT 10\r\n",
          "text LOG RANGECMPB ONTIME 5.000000\r\n",
          "text LOG GPGGA ONTIME 1.0\r\n",
          "text LOG GPGSV ONTIME 5.0\r\n",
          "text LOG GPRMC ONTIME 1.0\r\n",
          "text LOG GPVTG ONTIME 1.0\r\n",
          "text LOG GPGST ONTIME 1.0\r\n",
          "text LOG GPGSA ONTIME 1.0\r\n",
          "text SAVECONFIG\r\n"},
         true},
        {"Dovelan", true, BinaryOutputCalls(), false},
        {"Dovel", false, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        AppFolder registry;
        tessary::RegPutString(HKEY_LOCAL_MACHINE, u"Ident", u"Ident", U(c.model));
        // The command file is removed first, so its existence afterwards reflects only this row.
        std::remove(folder.file("OutputCommand.xml").c_str());
        journal.Clear();
        receiver.tracking = false;
        config.IsAutoConnect = c.auto_connect;
        config.IsAutoLogin = 0;
        config.NmeaOutputMap.clear();
        // The channel records sent commands into the journal; it is attached before
        // CreateModeless, so start-up commands go through it.
        JournalChannel channel(journal);
        Make().SetCommandChannel(&channel);
        EXPECT_TRUE(window->CreateModeless());
        Lines calls = journal.Calls();
        const auto started = std::find(calls.begin(), calls.end(), "StartTracking");
        if (c.auto_connect) {
            ASSERT_NE(started, calls.end());
            // Everything up to and including StartTracking is dropped, leaving only the board
            // output programming.
            calls.erase(calls.begin(), started + 1);
            EXPECT_EQ(calls, c.calls);
        } else {
            EXPECT_EQ(started, calls.end());
            EXPECT_EQ(journal.Count("ui SendGnssUnlogData"), 0u);
        }
        EXPECT_EQ(FileExists(folder.file("OutputCommand.xml")), c.command_file);
        window.reset();
    }
}

// ---- hide, tray, exit ----------------------------------------------------------

TEST_F(MainWindow, HideButtonAndHideMessageStepAside)
{
    // Stepping aside shows the taskbar and input panel button, places the input panel rectangle,
    // selects an input method, then switches the panel and its button off.
    const Lines step_aside = {"taskbar show",
                              "sipbutton show",
                              "sip rect set 0,500,480,140",
                              "im get",
                              "im select 1",
                              "sip off",
                              "sipbutton hide"};
    // Round 0 uses the hide button and round 1 the hide message; both must produce the same shell
    // calls.
    for (int way = 0; way < 2; ++way) {
        SCOPED_TRACE(way);
        CMainWndDlg& w = Open();
        // The shell record is cleared, so only the calls made by hiding are compared.
        shell.Clear();
        if (way == 0)
            w.ItemAs<QAbstractButton>(CMainWndDlg::kBtnHide)->click();
        else
            EXPECT_EQ(w.OnHideMessage(), 0);
        EXPECT_EQ(shell.Calls(), step_aside);
        EXPECT_FALSE(w.isVisible());
        // Hiding only hides the window; the window stays open.
        EXPECT_TRUE(w.IsOpen());
        window.reset();
    }
}

TEST_F(MainWindow, TrayTapShowsTheWindowAgain)
{
    CMainWndDlg& w = Open();
    w.OnBtnMinimize();
    ASSERT_FALSE(w.isVisible());
    shell.Clear();
    // A notification for another icon returns 1 and does nothing.
    EXPECT_EQ(w.OnTrayNotify(4000, tessary::ui::kMessageLeftButtonDown), 1);  // not our icon
    EXPECT_EQ(w.OnTrayNotify(CMainWndDlg::kTrayIconId, 0x202), 0);            // not a tap
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(shell.Calls().empty());
    // A left-button-down on the window's own icon shows the window again; the first shell calls
    // hide the taskbar and input panel button, the reverse of stepping aside.
    EXPECT_EQ(w.Tray().Notify(tessary::ui::kMessageLeftButtonDown), 0);
    EXPECT_TRUE(w.isVisible());
    const Lines shown = shell.Calls();
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(Lines(shown.begin(), shown.begin() + 2), (Lines{"taskbar hide", "sipbutton hide"}));
}

TEST_F(MainWindow, HidingDoesNotEndTheProgram)
{
    CMainWndDlg& w = Make();
    bool hidden_while_running = false;
    // This runs inside the modal run, so the check 20 ms later sees a window that is hidden while
    // its run goes on.
    QTimer::singleShot(0, [&] {
        w.OnBtnMinimize();
        QTimer::singleShot(20, [&] {
            hidden_while_running = w.IsOpen() && !w.isVisible();
            w.ShowMainWindow();
            w.OnBtnMinimize();
            // ExitProgram ends the run even while the window is hidden, and RunModal then returns
            // 1.
            w.ExitProgram();  // ends the run from hidden as well
        });
    });
    EXPECT_EQ(w.RunModal(), 1);
    EXPECT_TRUE(hidden_while_running);
    EXPECT_FALSE(w.IsOpen());
}

TEST_F(MainWindow, WindowsKeyHidesAndShowsWithoutEndingTheRun)
{
    CMainWndDlg& w = Make();
    CKeyboardHook::SetMainWindow(&w);
    // With the flag reset, the first release hides the window and the second shows it, as in the
    // keyboard hook tests.
    CKeyboardHook::ResetToggleFlag();
    bool hidden = false;
    bool shown_again = false;
    QTimer::singleShot(0, [&] {
        CKeyboardHook::HookProc(CKeyboardHook::kAction, CKeyboardHook::kMessageKeyUp, CKeyboardHook::kLeftWindowsKey);
        QTimer::singleShot(10, [&] {
            hidden = w.IsOpen() && !w.isVisible();
            CKeyboardHook::HookProc(
                CKeyboardHook::kAction, CKeyboardHook::kMessageKeyUp, CKeyboardHook::kLeftWindowsKey);
            QTimer::singleShot(10, [&] {
                shown_again = w.IsOpen() && w.isVisible();
                w.ExitProgram();
            });
        });
    });
    EXPECT_EQ(w.RunModal(), 1);
    // The hook is cleared after the run, so it no longer points at this window once the test ends.
    CKeyboardHook::SetMainWindow(nullptr);
    CKeyboardHook::ResetToggleFlag();
    EXPECT_TRUE(hidden);
    EXPECT_TRUE(shown_again);
}

TEST_F(MainWindow, ExitQuestionOutcomes)
{
    const struct {
        const char* legend;
        int button;  // 0: the question is closed (Escape)
        bool ends;
        bool hidden;
    } cases[] = {
        {"确定: the program ends", CExitDlg::kButtonOk, true, false},
        {"隐藏: the window steps aside", CExitDlg::kButtonHide, false, true},
        {"closed: nothing happens", 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        CMainWndDlg& w = Make();
        bool hidden = false;
        WhenShown<CExitDlg> answer([&](CExitDlg* question) {
            // Only the OK row saves a screenshot of the question, so the picture is taken once.
            if (c.button == CExitDlg::kButtonOk) {
                EXPECT_TRUE(uitest::SaveScreenshot(question, "CExitDlg"));
            }
            EXPECT_EQ(question->parentWidget(), &w);
            if (c.button)
                question->ItemAs<QAbstractButton>(c.button)->click();
            else
                question->close();  // the window's close request: IDCANCEL
        });
        size_t stops_after_answer = 0;
        QTimer::singleShot(0, [&] {
            journal.Clear();
            // The click blocks until the question is answered by the callback above.
            w.ItemAs<QAbstractButton>(CMainWndDlg::kBtnClose)->click();  // returns after the answer
            // Corrections are stopped only when the answer ends the program.
            stops_after_answer = journal.Count("ui DGPSStopWork");
            hidden = !w.isVisible();
            // Rows that do not end the program must still end the modal run themselves.
            if (c.button != CExitDlg::kButtonOk)
                w.ExitProgram();
        });
        EXPECT_EQ(w.RunModal(), 1);
        EXPECT_TRUE(answer.Seen());
        EXPECT_EQ(stops_after_answer, c.ends ? 1u : 0u);
        if (c.button != CExitDlg::kButtonOk) {
            EXPECT_EQ(hidden, c.hidden);
        }
        window.reset();
    }
}

TEST_F(MainWindow, ExitResetsTheLogUnlogBoardAfterCorrections)
{
    const struct {
        const char* legend;
        int oem_type;
        bool corrections_used;
        // The board is reset only when it is oem_type 2 and corrections were used: that gives two
        // "board break" calls, the baud rate set back to 115200 and the used flag cleared.
        bool reset;
    } cases[] = {
        {"log/unlog board after corrections", 2, true, true},
        {"log/unlog board, no corrections", 2, false, false},
        {"other board after corrections", 1, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        receiver.oem_type = c.oem_type;
        board.SetCorrectionsUsed(c.corrections_used);
        CMainWndDlg& w = Make();
        w.SetExitQuestion([](QWidget*) { return CExitDlg::kButtonOk; });
        QTimer::singleShot(0, [&] {
            journal.Clear();
            w.OnClose();
            journal.Add("window ended");  // End only leaves the run after this handler
        });
        EXPECT_EQ(w.RunModal(), 1);
        const Lines calls = journal.Calls();
        ASSERT_FALSE(calls.empty());
        // Stopping the corrections is the first call the close makes.
        EXPECT_EQ(calls.front(), "DGPSStopWork");
        EXPECT_EQ(calls.back(), "window ended");
        const bool breaks = std::count(calls.begin(), calls.end(), "board break") == 2;
        EXPECT_EQ(breaks, c.reset);
        // The baud rate is brought back to the connection rate after the reset.
        EXPECT_EQ(Contains(calls, "board baud 115200"), c.reset);
        if (c.reset) {
            EXPECT_FALSE(board.CorrectionsUsed());
        }
        // The tray icon is removed on exit in every row.
        EXPECT_FALSE(w.Tray().IsShown());
        window.reset();
    }
}

TEST_F(MainWindow, LauncherStartHidesAtTheFirstPaint)
{
    // CloseApp is saved as 1 before opening; the window then hides itself at the first paint and
    // writes 0 back to the settings file.
    config.CloseApp = 1;
    ASSERT_TRUE(config.Save());
    CMainWndDlg& w = Open();
    EXPECT_TRUE(uitest::WaitUntil([&] { return !w.isVisible(); }));
    EXPECT_TRUE(w.IsOpen());
    EXPECT_EQ(config.CloseApp, 0);
    EXPECT_NE(ReadFile(folder.file("Appconfig.xml")).find("<CloseApp>0</CloseApp>"), std::string::npos);
    EXPECT_TRUE(Contains(shell.Calls(), "taskbar show"));
    EXPECT_TRUE(Contains(shell.Calls(), "sip rect set 0,500,480,140"));
    // Shown again, it stays.
    w.ShowMainWindow();
    w.grab();  // paints the window
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.isVisible());
}

// ---- log -----------------------------------------------------------------------

TEST_F(MainWindow, LogTextInPiecesOfFiveHundred)
{
    const struct {
        size_t length;
        std::vector<size_t> lines;
    } cases[] = {
        {0, {0}},
        {10, {10}},
        {499, {499}},
        {500, {500, 0}},
        {501, {500, 1}},
        {1001, {500, 500, 1}},
    };
    CMainWndDlg& w = Open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        // OpenLog empties log.txt, so each row's lines stand alone.
        w.OpenLog();  // emptied
        std::u16string text;
        for (size_t i = 0; i < c.length; ++i)
            text += static_cast<char16_t>(u'a' + i % 26);
        w.LogText(text);
        const Lines lines = Log();
        ASSERT_EQ(lines.size(), c.lines.size());
        std::string rebuilt;
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].size(), c.lines[i]);
            rebuilt += lines[i];
        }
        EXPECT_EQ(rebuilt, tessary::Utf16ToUtf8(text));
    }
}

// ---- caster login calls ----------------------------------------------------------

TEST_F(MainWindow, CasterSettingsFileFillsTheLoginFields)
{
    receiver.stored = {u"rtk.example", 2102, u"me", u"pw", u"RTCM3"};
    receiver.mountpoints = {u"RTCM3", u"CMR"};
    CCorsDlg cors;
    cors.SetReceiver(&receiver);
    // The folder is given with a trailing slash, so the loaded file path matches
    // folder.file("CORSConfig.xml").
    cors.SetProgramFolder(U((folder.path() + "/").c_str()));
    EXPECT_TRUE(cors.LoadCorsConfig());
    // Loading reads the settings file and then the stored server, and the login fields are filled
    // from that server; the port is also given as text.
    EXPECT_EQ(journal.Calls(), (Lines{"LoadNtripConfig " + folder.file("CORSConfig.xml"), "GetNtripServer"}));
    EXPECT_EQ(cors.Address(), u"rtk.example");
    EXPECT_EQ(cors.PortNumber(), 2102);
    EXPECT_EQ(cors.PortText(), u"2102");
    EXPECT_EQ(cors.User(), u"me");
    EXPECT_EQ(cors.Password(), u"pw");
    EXPECT_EQ(cors.Mountpoint(), u"RTCM3");
    EXPECT_EQ(cors.Mountpoints(), (std::vector<std::u16string>{u"RTCM3", u"CMR"}));
}

TEST_F(MainWindow, CasterLoginMarksCorrectionsUsedOnSuccessOnly)
{
    const struct {
        int result;
        bool used;
    } cases[] = {{ErrorCodeSuccess, true}, {LoadFailed, false}, {CreateThreadFailed, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        journal.Clear();
        // The flag is cleared in each row, so a success in an earlier row cannot carry over.
        board.SetCorrectionsUsed(false);
        receiver.start_result = c.result;
        CCorsDlg cors;
        cors.SetReceiver(&receiver);
        EXPECT_EQ(cors.Login(u"10.0.0.1", 2101, u"u", u"p", u"M"), c.result);
        // The same three calls are made whatever the result; only the corrections-used flag
        // depends on it, being set only on ErrorCodeSuccess.
        EXPECT_EQ(journal.Calls(), (Lines{"SetDGPSSource 1", "SetNtripServer 10.0.0.1 2101 u p M", "DGPSStartWork"}));
        EXPECT_EQ(board.CorrectionsUsed(), c.used);
    }
}

}  // namespace
