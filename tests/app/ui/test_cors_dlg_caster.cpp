// The caster login screen over the real component, which tracks the
// simulated rover on COM7: the source table and the login against RTKLIB's
// str2str (skipped where it is missing), refused and dropped logins, a
// table that trickles in, ports the screen refuses, the program's exit
// after the fix was lost during a login, and the exit asked for while the
// screen fetches a table that comes a byte a second or logs in, against
// the scripted caster, all on 127.0.0.1.
//
// The component reads its profile from the program folder, so this program
// lives in the receiver-client tests' folder and takes turns in it.
// The component runtime first: Qt's keyword macros would rewrite names
// inside its templates.
#include "tests/app/rover_client_fixture.h"

#include "app/config/CAppConfig.h"
#include "app/dialogs/CCorsDlg.h"
#include "app/dialogs/CExitDlg.h"
#include "app/dialogs/CMainWndDlg.h"
#include "app/dialogs/CWaitForLoadDlg.h"
#include "tests/corrections/scripted_caster.h"
#include "tests/corrections/str2str_caster.h"
#include "tests/corrections/two_loopback_hosts.h"
#include "tests/platform/temp_folder.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <thread>

#include "caster_screen_support.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Screen.h"
#include "platform/ui/UiThread.h"
#include "ui_test_util.h"

using namespace client_test;

namespace {

// A password that stands out wherever it would be written in the clear.
constexpr const char* kPassword = "Pw-7f3kQz-caster";

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class CasterScreenOnTheComponent : public RoverClientFixture {
protected:
    CasterScreenOnTheComponent() : RoverClientFixture(TeardownOrder::ClientThenPump) {}
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(RoverClientFixture::SetUp());

        program = folder.path() + "/";
        config.Load(tessary::Utf8ToUtf16(program + "Appconfig.xml").c_str());
        config.ConnectPort = static_cast<int>(kSimulatedPort);  // default output record: NMEA and GGA on
        window = std::make_unique<CMainWndDlg>();
        window->SetEnvironment(tessary::Utf8ToUtf16(program), &config, QRect(0, 500, 480, 140));
        // No cellular connection: the reconnect thread only waits.
        window->SetConnectCall([] { return GPRSManagerFailed; });
        CMainWndDlg::Timing timing;
        timing.timerPeriodMs = 3600 * 1000;
        timing.reconnectWaitMs = 100;
        timing.settleWaitMs = 0;
        window->SetTiming(timing);
        ASSERT_TRUE(window->CreateModeless());
        // The rover's GGA sentences reach the main window.
        ASSERT_TRUE(uitest::WaitUntil([&] { return window->IsGgaValid() != FALSE; }, 20000));
        ASSERT_TRUE(cors().CreateModeless(window.get()));
    }
    void CloseScreens() override
    {
        if (window) {
            cors().DestroyModeless();
            window->DestroyModeless();
            window.reset();
        }
    }

    CCorsDlg& cors() { return window->CorsDlg(); }
    void Click(int id) { cors().ItemAs<QAbstractButton>(id)->click(); }
    bool WaitForMessage(const char* text, int ms = 20000)
    {
        return uitest::WaitUntil([&] { return cors().ItemText(CCorsDlg::kMessage) == uitest::U(text); }, ms);
    }
    // Logged in: "登录成功", or already "已登录" when the first block the
    // caster sent was one the progress report counts (the block counter of
    // the stream is the process's and goes on from the last login).
    bool WaitForLogin(int ms = 20000)
    {
        return uitest::WaitUntil(
            [&] {
                const std::u16string text = cors().ItemText(CCorsDlg::kMessage);
                return text == uitest::U("登录成功") || text == uitest::U("已登录");
            },
            ms);
    }
    void SetCaster(int port)
    {
        cors().SetItemText(CCorsDlg::kAddress, u"127.0.0.1");
        cors().SetItemText(CCorsDlg::kPort, tessary::FormatWide("%d", port));
    }
    void SetLogin(const char16_t* mountpoint)
    {
        cors().SetItemText(CCorsDlg::kUser, u"surveyor");
        cors().SetItemText(CCorsDlg::kPassword, tessary::Utf8ToUtf16(kPassword));
        cors().SetItemText(CCorsDlg::kMountpoint, mountpoint);
    }

    // The exit without the question, asked for while the main window runs
    // the caster screen: the screen opens from the window's button, `press`
    // acts on it (it returns once the screen's steps have), and the exit is
    // asked for as soon as `ask` holds. True when the window ended with 1;
    // `took` is the time from the request to that end.
    bool ExitDuringScreen(const std::function<void(CCorsDlg&)>& press, const std::function<bool()>& ask,
                          std::chrono::milliseconds& took)
    {
        using Clock = std::chrono::steady_clock;
        cors().DestroyModeless();  // the window runs its own
        WaitBoxWatch watch(cors());
        Clock::time_point requested{};
        Clock::time_point ended{};
        int code = 0;
        const QMetaObject::Connection finished = QObject::connect(window.get(), &QDialog::finished, [&](int result) {
            ended = Clock::now();
            code = result;
        });
        // Two timers: a timer's slot is not run again while it runs.
        QTimer pressing;
        pressing.setInterval(10);
        QObject::connect(&pressing, &QTimer::timeout, [&] {
            if (cors().isVisible()) {
                pressing.stop();
                press(cors());
            }
        });
        QTimer asking;
        asking.setInterval(10);
        QObject::connect(&asking, &QTimer::timeout, [&] {
            if (cors().isVisible() && ask()) {
                asking.stop();
                requested = Clock::now();
                window->RequestExit();
            }
        });
        pressing.start();
        asking.start();
        QTimer::singleShot(0, [this] { window->ItemAs<QAbstractButton>(CMainWndDlg::kBtnNtrip)->click(); });
        const bool over = uitest::WaitUntil([&] { return !window->IsOpen(); }, 45000);
        QObject::disconnect(finished);
        took = std::chrono::duration_cast<std::chrono::milliseconds>(ended - requested);
        EXPECT_NE(requested, Clock::time_point{}) << "the exit was asked for";
        EXPECT_TRUE(watch.Closed());
        EXPECT_FALSE(watch.SeenAfterClose()) << "the wait box stayed after the screen";
        return over && code == 1;
    }

    TempFolder folder;
    std::string program;
    CAppConfig config;
    std::unique_ptr<CMainWndDlg> window;
    tessary::ui::ScopedMessageBoxRecorder boxes;
};

TEST_F(CasterScreenOnTheComponent, SourceTableAndLoginAgainstStr2str)
{
    if (!HaveStr2str())
        GTEST_SKIP() << "str2str not found: install the Debian package rtklib to run the real-caster test";
    const std::string rtcm = ReadAll(std::string(TESSARY_TEST_DATA) + "/ntrip/base_station.rtcm3");
    ASSERT_GT(rtcm.size(), 1000u);
    Str2StrCaster str2str("RTCM 3.2", "surveyor", kPassword);
    Poco::Net::StreamSocket input;
    ASSERT_TRUE(str2str.ConnectInput(input));
    CCorsDlg& c = cors();

    // Nothing listens on the port: no table, no mountpoint.
    SetCaster(FreePort());
    c.SetItemText(CCorsDlg::kMountpoint, u"OLD");
    Click(CCorsDlg::kBtnGetSources);
    EXPECT_EQ(c.ItemText(CCorsDlg::kMessage), uitest::U("获取源列表失败"));
    EXPECT_TRUE(c.ItemText(CCorsDlg::kMountpoint).empty());
    EXPECT_EQ(c.ComboCount(CCorsDlg::kMountpoint), 0);

    // The caster's table; its first mountpoint is chosen.
    SetCaster(str2str.caster);
    Click(CCorsDlg::kBtnGetSources);
    EXPECT_EQ(c.ItemText(CCorsDlg::kMessage), uitest::U("获取源列表成功"));
    ASSERT_EQ(c.ComboCount(CCorsDlg::kMountpoint), 1);
    EXPECT_EQ(c.ComboText(CCorsDlg::kMountpoint, 0), u"BASE1");
    EXPECT_EQ(c.ItemText(CCorsDlg::kMountpoint), u"BASE1");

    c.SetItemText(CCorsDlg::kServerName, u"Lab caster");
    SetLogin(u"BASE1");
    c.SetChecked(CCorsDlg::kAutoLogin, true);
    Click(CCorsDlg::kBtnLogin);
    ASSERT_TRUE(WaitForLogin()) << tessary::Utf16ToUtf8(c.ItemText(CCorsDlg::kMessage));
    EXPECT_TRUE(boxes.Calls().empty());
    EXPECT_TRUE(window->IsCorrectionsFlowing());
    for (int id : {1004, 1026, 1025, 1030, 1031, 1003, 1028, 1069, 1071, 1070})
        EXPECT_FALSE(c.IsItemEnabled(id)) << id;
    EXPECT_TRUE(c.IsItemEnabled(CCorsDlg::kBtnLogout));

    // Both files: the component's settings and the program's login.
    const std::string corsFile = ReadAll(program + "CORSConfig.xml");
    EXPECT_NE(corsFile.find("BASE1"), std::string::npos);
    CAppConfig stored;
    ASSERT_TRUE(stored.Load(tessary::Utf8ToUtf16(program + "Appconfig.xml").c_str()));
    EXPECT_EQ(stored.CORSName, u"Lab caster");
    EXPECT_EQ(stored.CORSIP, u"127.0.0.1");
    EXPECT_EQ(stored.CORSPort, str2str.caster);
    EXPECT_EQ(stored.CORSUserName, u"surveyor");
    EXPECT_EQ(stored.CORSPassword, tessary::Utf8ToUtf16(kPassword));
    EXPECT_EQ(stored.CORSSource, u"BASE1");
    EXPECT_EQ(stored.IsAutoLogin, 1);
    EXPECT_EQ(stored.CORSProtocol, u"Ntrip");

    // Corrections flow: "已登录" and the bytes received.
    bool counted = false;
    for (int round = 0; round < 20 && !counted; ++round) {
        input.sendBytes(rtcm.data(), static_cast<int>(rtcm.size()));
        counted = uitest::WaitUntil(
            [&] {
                return c.ItemText(CCorsDlg::kMessage) == uitest::U("已登录") && !c.ItemText(CCorsDlg::kBytes).empty() &&
                       c.ItemText(CCorsDlg::kBytes) != u"0";
            },
            500);
    }
    ASSERT_TRUE(counted);
    EXPECT_GT(tessary::ParseInt(tessary::Utf16ToUtf8(c.ItemText(CCorsDlg::kBytes))), 0);
    EXPECT_TRUE(uitest::SaveScreenshot(&c, "CCorsDlg-logged-in-caster"));

    // The password in the clear nowhere: files of the program folder, the
    // message line, boxes, and the masked edit shows dots.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path())) {
        if (!entry.is_regular_file())
            continue;
        EXPECT_EQ(ReadAll(entry.path().string()).find(kPassword), std::string::npos) << entry.path();
    }
    EXPECT_EQ(tessary::Utf16ToUtf8(c.ItemText(CCorsDlg::kMessage)).find(kPassword), std::string::npos);
    for (const auto& box : boxes.Calls())
        EXPECT_EQ(tessary::Utf16ToUtf8(box.text).find(kPassword), std::string::npos);
    auto* password = c.ItemAs<QLineEdit>(CCorsDlg::kPassword);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(password->displayText().toStdString().find(kPassword), std::string::npos);

    // "退出" ends the stream.
    Click(CCorsDlg::kBtnLogout);
    EXPECT_FALSE(client->IsDGPSWorking());
    EXPECT_FALSE(window->IsCorrectionsFlowing());
    EXPECT_TRUE(c.IsItemEnabled(CCorsDlg::kBtnLogin));
    input.close();
}

TEST_F(CasterScreenOnTheComponent, RefusedAndDroppedLoginsEndLoggedOut)
{
    const std::string table = "SOURCETABLE 200 OK\r\n\r\n"
                              "STR;ZULU;Z;RTCM 3.2;1005(10);2;GPS;NET;PRT;38.7;-9.1;0;0;gen;none;B;N;9600;\r\n"
                              "STR;REFUSE;R;RTCM 3.2;1005(10);2;GPS;NET;PRT;38.7;-9.1;0;0;gen;none;B;N;9600;\r\n"
                              "STR;DROP;D;RTCM 3.2;1005(10);2;GPS;NET;PRT;38.7;-9.1;0;0;gen;none;B;N;9600;\r\n"
                              "ENDSOURCETABLE\r\n";
    ScriptedCaster caster([&](ScriptedCaster::Connection& connection, const std::string& request, int) {
        if (request.rfind("GET /REFUSE", 0) == 0) {
            connection.Send("HTTP/1.0 401 Unauthorized\r\n\r\n");
        } else if (request.rfind("GET /DROP", 0) == 0) {
            connection.Send("ICY 200 OK\r\n");
            // Holds the stream until the rover's GGA sentence came, then drops it.
            connection.ReadUntil([](const std::string& after) { return after.find("$GPGGA") != std::string::npos; },
                                 10000);
        } else {
            connection.Send(table);
        }
    });
    CCorsDlg& c = cors();
    SetCaster(caster.Port());
    Click(CCorsDlg::kBtnGetSources);
    ASSERT_EQ(c.ItemText(CCorsDlg::kMessage), uitest::U("获取源列表成功"));
    ASSERT_EQ(c.ComboCount(CCorsDlg::kMountpoint), 3);
    EXPECT_EQ(c.ComboText(CCorsDlg::kMountpoint, 0), u"ZULU");  // the caster's order
    EXPECT_EQ(c.ComboText(CCorsDlg::kMountpoint, 1), u"REFUSE");
    EXPECT_EQ(c.ComboText(CCorsDlg::kMountpoint, 2), u"DROP");
    EXPECT_EQ(c.ItemText(CCorsDlg::kMountpoint), u"ZULU");

    // Refused (LoadFailed): logged out, the message line emptied.
    SetLogin(u"REFUSE");
    Click(CCorsDlg::kBtnLogin);
    ASSERT_TRUE(WaitForMessage(""));
    EXPECT_FALSE(window->IsCorrectionsFlowing());
    EXPECT_TRUE(c.IsItemEnabled(CCorsDlg::kBtnLogin));
    EXPECT_FALSE(uitest::WaitUntil([&] { return window->IsCorrectionsFlowing() != FALSE; }, 300));

    // Accepted, then dropped (NetError): "未登录", logged out.
    SetLogin(u"DROP");
    Click(CCorsDlg::kBtnLogin);
    ASSERT_TRUE(WaitForMessage("未登录")) << tessary::Utf16ToUtf8(c.ItemText(CCorsDlg::kMessage));
    EXPECT_FALSE(window->IsCorrectionsFlowing());
    EXPECT_TRUE(c.IsItemEnabled(CCorsDlg::kBtnLogin));
    EXPECT_TRUE(c.ItemText(CCorsDlg::kBytes).empty());
    EXPECT_TRUE(boxes.Calls().empty());
    // The caster saw both logins.
    size_t logins = 0;
    for (const std::string& request : caster.Requests())
        logins += request.rfind("GET /REFUSE", 0) == 0 || request.rfind("GET /DROP", 0) == 0;
    EXPECT_EQ(logins, 2u);
    window->CloseReconnectThread();
}

// The screen and the component read an address the one way: "127.0.0.010"
// fetches the table from and logs in at 127.0.0.10, never at 127.0.0.8 (the
// octal reading of its last part); "127.0.0.0010", which the resolver alone
// would read as 127.0.0.8, is an invalid address.
TEST_F(CasterScreenOnTheComponent, AnAddressWithLeadingZerosReachesTheHostOfItsDecimalReading)
{
    const std::string table = "SOURCETABLE 200 OK\r\n\r\n"
                              "STR;TEN;T;RTCM 3.2;1005(10);2;GPS;NET;PRT;38.7;-9.1;0;0;gen;none;B;N;9600;\r\n"
                              "ENDSOURCETABLE\r\n";
    auto hosts = OnTwoLoopbackHosts<ScriptedCaster>([&](const Poco::Net::SocketAddress& at) {
        return std::make_unique<ScriptedCaster>(
            [&](ScriptedCaster::Connection& connection, const std::string& request, int) {
                if (request.rfind("GET / ", 0) == 0) {
                    connection.Send(table);
                } else {
                    connection.Send("ICY 200 OK\r\n");
                    connection.HoldUntilClosed();
                }
            },
            at);
    });
    CCorsDlg& c = cors();
    c.SetItemText(CCorsDlg::kPort, tessary::FormatWide("%d", hosts.Port()));

    c.SetItemText(CCorsDlg::kAddress, u"127.0.0.0010");
    Click(CCorsDlg::kBtnGetSources);
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls().back().text, uitest::U("IP地址无效，请重新输入"));

    c.SetItemText(CCorsDlg::kAddress, u"127.0.0.010");
    Click(CCorsDlg::kBtnGetSources);
    ASSERT_EQ(c.ItemText(CCorsDlg::kMessage), uitest::U("获取源列表成功"));
    EXPECT_EQ(c.ItemText(CCorsDlg::kMountpoint), u"TEN");
    SetLogin(u"TEN");
    Click(CCorsDlg::kBtnLogin);
    ASSERT_TRUE(WaitForLogin()) << tessary::Utf16ToUtf8(c.ItemText(CCorsDlg::kMessage));
    // The component keeps the address it was given, as the check read it.
    EXPECT_NE(ReadAll(program + "CORSConfig.xml").find("<ServerIP>127.0.0.10</ServerIP>"), std::string::npos);
    Click(CCorsDlg::kBtnLogout);
    EXPECT_FALSE(client->IsDGPSWorking());

    const std::vector<std::string> requests = hosts.ten->Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].rfind("GET / HTTP/1.0\r\n", 0), 0u);
    EXPECT_EQ(requests[1].rfind("GET /TEN HTTP/1.0\r\n", 0), 0u);
    EXPECT_TRUE(hosts.eight->Requests().empty());
    EXPECT_EQ(boxes.Calls().size(), 1u);
}

// A caster that sends its table a byte at a time: "获取" waits for it with
// the window alive, disabled and showing the wait box (the caster sends the
// second half only once the interface thread was seen going on meanwhile),
// then lists the table.
TEST_F(CasterScreenOnTheComponent, ATricklingCastersTableIsAwaitedWithTheWindowAlive)
{
    const std::string table = "SOURCETABLE 200 OK\r\n\r\n"
                              "STR;SLOW;S;RTCM 3.2;1005(10);2;GPS;NET;PRT;38.7;-9.1;0;0;gen;none;B;N;9600;\r\n"
                              "ENDSOURCETABLE\r\n";
    std::atomic<bool> seenWaiting{false};
    ScriptedCaster caster([&](ScriptedCaster::Connection& connection, const std::string& request, int) {
        if (request.rfind("GET / ", 0) != 0)
            return;
        const size_t half = table.size() / 2;
        if (!connection.SendSplit(table.substr(0, half)))
            return;
        tessary::test::WaitFor([&] { return seenWaiting.load() || connection.Stopping(); });
        connection.SendSplit(table.substr(half));
    });
    CCorsDlg& c = cors();
    QTimer probe;
    probe.setInterval(10);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const QList<CWaitForLoadDlg*> waits = c.findChildren<CWaitForLoadDlg*>();
        if (!caster.Requests().empty() && !c.isEnabled() && !c.IsItemEnabled(CCorsDlg::kBtnBack) && waits.size() == 1 &&
            waits.front()->isVisible() &&
            waits.front()->ItemText(CWaitForLoadDlg::kText) == uitest::U("正在连接中，请耐心等待。。。"))
            seenWaiting = true;
    });
    probe.start();
    SetCaster(caster.Port());
    Click(CCorsDlg::kBtnGetSources);
    probe.stop();
    EXPECT_TRUE(seenWaiting) << "the window answered while the table came";
    EXPECT_EQ(c.ItemText(CCorsDlg::kMessage), uitest::U("获取源列表成功"));
    ASSERT_EQ(c.ComboCount(CCorsDlg::kMountpoint), 1);
    EXPECT_EQ(c.ItemText(CCorsDlg::kMountpoint), u"SLOW");
    EXPECT_TRUE(c.isEnabled());
    EXPECT_TRUE(c.findChildren<CWaitForLoadDlg*>().empty());
    EXPECT_EQ(caster.Requests().size(), 1u);
}

// Logged in on the caster screen while the receiver loses its fix during
// the login (it plays GGA without a position once the caster has the
// request, and the caster answers once the screen shows that): the session
// waits for a usable GGA, and the main window's "退出" ("确定") still ends
// within seconds.
TEST_F(CasterScreenOnTheComponent, ExitAfterTheFixIsLostDuringALoginEnds)
{
    const std::string noFix = "$GPGGA,,,,,,0,00,99.99,,,,,,*48\r\n";
    std::atomic<bool> asked{false};
    std::atomic<bool> fixLost{false};
    ScriptedCaster caster([&](ScriptedCaster::Connection& connection, const std::string& request, int) {
        if (request.rfind("GET /BASE", 0) != 0)
            return;
        asked = true;
        tessary::test::WaitFor([&] { return fixLost.load() || connection.Stopping(); });
        connection.Send("ICY 200 OK\r\n");
        connection.HoldUntilClosed();
    });
    CCorsDlg& c = cors();
    bool switched = false;
    QTimer probe;
    probe.setInterval(10);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (asked && !switched) {
            switched = true;
            rover.simulator.Stop();
            rover.simulator.SetStream(tessary::sim::Bytes(noFix.begin(), noFix.end()),
                                      {tessary::sim::Pacing::Kind::EpochsPerSecond, 20.0},
                                      true);
            rover.simulator.Start();
        }
        // The sentence the receiver sent (the edit keeps its own line end).
        if (switched &&
            tessary::Utf16ToUtf8(c.ItemText(CCorsDlg::kGga)).rfind(noFix.substr(0, noFix.size() - 2), 0) == 0)
            fixLost = true;
    });
    probe.start();
    SetCaster(caster.Port());
    SetLogin(u"BASE");
    Click(CCorsDlg::kBtnLogin);
    ASSERT_TRUE(WaitForLogin()) << tessary::Utf16ToUtf8(c.ItemText(CCorsDlg::kMessage));
    probe.stop();
    EXPECT_TRUE(fixLost);
    EXPECT_TRUE(window->IsCorrectionsFlowing());
    EXPECT_TRUE(client->IsDGPSWorking());

    // Should the exit never return, the program ends with a message rather
    // than at the test's time-out.
    std::promise<void> exited;
    std::thread watchdog([ended = exited.get_future()] {
        if (ended.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            std::fprintf(stderr, "the exit did not return within 60 s\n");
            std::_Exit(3);
        }
    });
    window->SetExitQuestion([](QWidget*) { return CExitDlg::kButtonOk; });
    const auto start = std::chrono::steady_clock::now();
    window->ItemAs<QAbstractButton>(CMainWndDlg::kBtnExit)->click();
    const auto took = std::chrono::steady_clock::now() - start;
    exited.set_value();
    watchdog.join();
    EXPECT_LT(took, std::chrono::seconds(10));
    EXPECT_FALSE(client->IsDGPSWorking());
    EXPECT_FALSE(window->IsOpen());
}

// Port 0 is refused at the start with the answer a port above 65535 gets
// (no worker runs to fail later). The component keeps its previous port for
// a 0 in a source-table request, so the screen refuses a port outside
// 1-65535 itself, as an empty one, before anything reaches a caster: the
// table of the port the field no longer shows is never fetched.
TEST_F(CasterScreenOnTheComponent, APortOutsideTheRangeIsRefusedBeforeAnythingIsSent)
{
    CCorsDlg& c = cors();
    for (int port : {0, 70000}) {
        SCOPED_TRACE(port);
        EXPECT_EQ(c.Login(u"127.0.0.1", port, u"surveyor", tessary::Utf8ToUtf16(kPassword), u"ANY"), InvalidServerPort);
        EXPECT_FALSE(client->IsDGPSWorking());
    }

    const std::string table = "SOURCETABLE 200 OK\r\n\r\n"
                              "STR;PREV;P;RTCM 3.2;1005(10);2;GPS;NET;PRT;38.7;-9.1;0;0;gen;none;B;N;9600;\r\n"
                              "ENDSOURCETABLE\r\n";
    ScriptedCaster caster([&](ScriptedCaster::Connection& connection, const std::string& request, int) {
        if (request.rfind("GET / ", 0) == 0) {
            connection.Send(table);
        } else {
            connection.Send("ICY 200 OK\r\n");
            connection.HoldUntilClosed();
        }
    });
    // The component now holds the caster's port.
    SetCaster(caster.Port());
    Click(CCorsDlg::kBtnGetSources);
    ASSERT_EQ(c.ItemText(CCorsDlg::kMessage), uitest::U("获取源列表成功"));
    ASSERT_EQ(caster.Requests().size(), 1u);

    // Each refusal empties the message line of the earlier result.
    for (const char16_t* port : {u"0", u"00000", u"65536", u"70000", u"99999999999"}) {
        SCOPED_TRACE(tessary::Utf16ToUtf8(port));
        c.SetItemText(CCorsDlg::kPort, port);
        c.SetItemText(CCorsDlg::kMountpoint, u"PREV");
        const size_t seen = boxes.Calls().size();
        Click(CCorsDlg::kBtnGetSources);
        ASSERT_EQ(boxes.Calls().size(), seen + 1);
        EXPECT_EQ(boxes.Calls().back().text, uitest::U("请输入端口号"));
        EXPECT_TRUE(c.ItemText(CCorsDlg::kMessage).empty());
        EXPECT_TRUE(c.ItemText(CCorsDlg::kMountpoint).empty());
        EXPECT_EQ(c.focusWidget(), c.Item(CCorsDlg::kPort));

        SetLogin(u"PREV");
        Click(CCorsDlg::kBtnLogin);
        ASSERT_EQ(boxes.Calls().size(), seen + 2);
        EXPECT_EQ(boxes.Calls().back().text, uitest::U("请输入端口号"));
        EXPECT_FALSE(client->IsDGPSWorking());
        EXPECT_TRUE(c.isEnabled());
    }
    EXPECT_EQ(caster.Requests().size(), 1u) << "nothing more reached the caster";
    EXPECT_FALSE(window->IsCorrectionsFlowing());
}

TEST_F(CasterScreenOnTheComponent, ADamagedSettingsFileIsKeptAsBadAndTheNextLoginWritesANewOne)
{
    const std::string table = "SOURCETABLE 200 OK\r\n\r\n"
                              "STR;BASE;B;RTCM 3.2;1005(10);2;GPS;NET;PRT;38.7;-9.1;0;0;gen;none;B;N;9600;\r\n"
                              "ENDSOURCETABLE\r\n";
    ScriptedCaster caster([&](ScriptedCaster::Connection& connection, const std::string& request, int) {
        if (request.rfind("GET /BASE", 0) == 0) {
            connection.Send("ICY 200 OK\r\n");
            connection.HoldUntilClosed();
        } else {
            connection.Send(table);
        }
    });
    // A file cut off in the middle of a save, holding an earlier login.
    const std::string damaged = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<CORS>\r\n"
                                "<ServerIP>10.9.8.7</ServerIP>\r\n<UserID>earlier-user</Us";
    const std::string path = program + "CORSConfig.xml";
    CCorsDlg& c = cors();
    c.DestroyModeless();
    {
        std::ofstream out(path, std::ios::binary);
        out << damaged;
    }
    ASSERT_TRUE(c.CreateModeless(window.get()));
    // The component could not read it and kept it aside.
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(ReadAll(path + ".bad"), damaged);

    SetCaster(caster.Port());
    Click(CCorsDlg::kBtnGetSources);
    ASSERT_EQ(c.ItemText(CCorsDlg::kMessage), uitest::U("获取源列表成功"));
    SetLogin(u"BASE");
    Click(CCorsDlg::kBtnLogin);
    // The accepted login is written to a new file ("登录成功" may give way
    // to "已登录" at once, so the file is what is awaited).
    ASSERT_TRUE(
        uitest::WaitUntil([&] { return ReadAll(path).find("<UserID>surveyor</UserID>") != std::string::npos; }, 20000))
        << tessary::Utf16ToUtf8(c.ItemText(CCorsDlg::kMessage));
    EXPECT_TRUE(window->IsCorrectionsFlowing());
    EXPECT_NE(ReadAll(path).find("<SelectedMountpoint>BASE</SelectedMountpoint>"), std::string::npos);
    // The earlier login stays in the copy.
    EXPECT_EQ(ReadAll(path + ".bad"), damaged);
    EXPECT_FALSE(std::filesystem::exists(path + ".bad.1"));
    Click(CCorsDlg::kBtnLogout);
    EXPECT_FALSE(window->IsCorrectionsFlowing());
    window->CloseReconnectThread();
}

// The exit asked for while "获取" waits for a caster that sends its table a
// byte a second: the fetch ends at once (left alone it would run to its
// 60 s bound), and the window with it; no box comes, the component keeps
// its list, and no fall-back request follows.
TEST_F(CasterScreenOnTheComponent, AnExitDuringATricklingSourceTableEndsTheWindowAtOnce)
{
    const std::string table = "SOURCETABLE 200 OK\r\n\r\n"
                              "STR;SLOW;S;RTCM 3.2;1005(10);2;GPS;NET;PRT;38.7;-9.1;0;0;gen;none;B;N;9600;\r\n"
                              "ENDSOURCETABLE\r\n";
    ScriptedCaster caster(
        [&](ScriptedCaster::Connection& connection, const std::string&, int) { connection.SendTrickling(table); });
    const ULONG listed = client->GetMountpointCount();
    std::chrono::milliseconds took{};
    ASSERT_TRUE(ExitDuringScreen(
        [&](CCorsDlg& screen) {
            SetCaster(caster.Port());
            screen.ItemAs<QAbstractButton>(CCorsDlg::kBtnGetSources)->click();
        },
        [&] { return !caster.Requests().empty(); },
        took));
    EXPECT_LT(took.count(), 15000);
    RecordProperty("exit_ms", static_cast<int>(took.count()));
    EXPECT_TRUE(boxes.Calls().empty());
    EXPECT_EQ(client->GetMountpointCount(), listed);
    EXPECT_EQ(caster.Requests().size(), 1u);
}

// The exit asked for while "登陆" starts the corrections (the caster has the
// login request and keeps it unanswered; the start may still pause the
// receiver's reading, or the screen waits for the caster): the window ends
// at once, the receiver reads again, and no correction session is left.
TEST_F(CasterScreenOnTheComponent, AnExitDuringALoginLeavesTheReceiverReadingAndNoSession)
{
    ScriptedCaster caster([&](ScriptedCaster::Connection& connection, const std::string& request, int) {
        if (request.rfind("GET /BASE", 0) == 0)
            connection.HoldUntilClosed();
    });
    Journal heard;
    RecordingListener listener(heard, 1);
    ASSERT_TRUE(client->AddListener(&listener));
    ListenersRemovedAtScopeEnd removed(client, {&listener});
    std::chrono::milliseconds took{};
    ASSERT_TRUE(ExitDuringScreen(
        [&](CCorsDlg& screen) {
            SetCaster(caster.Port());
            SetLogin(u"BASE");
            screen.ItemAs<QAbstractButton>(CCorsDlg::kBtnLogin)->click();
        },
        [&] { return !caster.Requests().empty(); },
        took));
    EXPECT_LT(took.count(), 15000);
    RecordProperty("exit_ms", static_cast<int>(took.count()));
    EXPECT_TRUE(boxes.Calls().empty());
    EXPECT_FALSE(client->IsDGPSWorking());
    heard.Clear();
    EXPECT_TRUE(uitest::WaitUntil([&] { return heard.Count(1, kGPGGA) > 0; }, 10000)) << "the receiver reads again";
}

}  // namespace
