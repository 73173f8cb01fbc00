// The caster login screen on the offscreen platform over the recording
// receiver: the checks of a login in their order, the source-table request,
// the caster's reports (posted from a component thread), the saved login,
// the named save, the field rules, the fix-quality colours, the address
// check, settings changes and a settings file that could not be read.
// The program's headers first: they reach the component runtime, whose
// templates name a member "slots", which Qt's keyword macro would erase.
#include "app/config/CAppConfig.h"
#include "app/dialogs/CCorsDlg.h"
#include "app/dialogs/CMainWndDlg.h"
#include "app/dialogs/CServerSettingsDlg.h"
#include "app/dialogs/CWaitForLoadDlg.h"
#include "caster_screen_support.h"
#include "main_window_support.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>

#include "platform/ui/MessageBox.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Shell.h"
#include "platform/ui/UiThread.h"
#include "tests/app/app_test_util.h"
#include "ui_test_util.h"

using mainwnd_test::FakeBoardLink;
using mainwnd_test::FakeReceiver;
using mainwnd_test::Journal;
using mainwnd_test::WhenShown;
using uitest::U;

namespace {

using Lines = std::vector<std::string>;

// The seven fields of a stored server, in file order.
std::vector<std::u16string> Fields(const CServerInfo& s)
{
    return {s.Name, s.Protocol, s.IP, s.Port, s.Source, s.UserName, s.Password};
}

bool Contains(const Lines& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

const std::string kGga = "$GPGGA,080000.00,3113.8250,N,12128.4258,E,1,08,0.9,12.5,M,9.9,M,,*5C";

class CasterScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        tessary::ui::SetScreenSize(480, 640);
        tessary::ui::SetShell(&shell);
        config.Load(folder.wide("Appconfig.xml").c_str());
        config.ConnectPort = 3;
        config.CORSName = u"Home";
        config.CORSProtocol = u"Ntrip";

        window = std::make_unique<CMainWndDlg>();
        window->SetEnvironment(U(folder.path().c_str()), &config, QRect(0, 500, 480, 140));
        window->SetReceiver(&receiver);
        window->SetConnectCall([this] {
            journal.Add("ConnectSync");
            return GPRSManagerSuccess;
        });
        cors().SetResolver([this](const std::u16string& name, std::u16string& dotted) {
            journal.Add("resolve [" + tessary::Utf16ToUtf8(name) + "]");
            if (name != u"caster.example")
                return false;
            dotted = u"192.0.2.7";
            return true;
        });
        cors().SetLoginWait([this](DWORD ms) { journal.Add("wait " + std::to_string(ms)); });
        receiver.tracking = true;
        receiver.stored = {u"10.1.2.3", 2101, u"user", u"secret", u"MOUNT"};
        receiver.mountpoints = {u"MOUNT", u"OTHER"};
    }
    void TearDown() override
    {
        window.reset();
        tessary::ui::SetShell(nullptr);
    }

    CCorsDlg& cors() { return window->CorsDlg(); }
    CCorsDlg& Open()
    {
        EXPECT_TRUE(cors().CreateModeless(window.get()));
        // Active, so that the focus moves as a person would see it.
        cors().activateWindow();
        EXPECT_TRUE(uitest::WaitUntil([this] { return cors().isActiveWindow(); }));
        journal.Clear();
        return cors();
    }
    // A GGA sentence and the NMEA output record that lets a login go on.
    void ReadyForLogin()
    {
        SetGgaOutput(config, 3);
        window->SetGgaValid(TRUE);
    }
    // The caster's report as the receiver client fans it out: the main window
    // and the screen hear it on the component's thread.
    void Report(LONG code, const std::u16string& text = u"")
    {
        std::thread component([&] {
            CComBSTR b(text);
            window->OnGPSErrorCode(code, b);
            cors().OnGPSErrorCode(code, b);
        });
        component.join();
    }
    bool WaitForMessage(const char* text)
    {
        return uitest::WaitUntil([&] { return cors().ItemText(CCorsDlg::kMessage) == U(text); });
    }
    void Fill(const char* address, const char* port, const char* user, const char* password, const char* mountpoint)
    {
        cors().SetItemText(CCorsDlg::kAddress, U(address));
        cors().SetItemText(CCorsDlg::kPort, U(port));
        cors().SetItemText(CCorsDlg::kUser, U(user));
        cors().SetItemText(CCorsDlg::kPassword, U(password));
        cors().SetItemText(CCorsDlg::kMountpoint, U(mountpoint));
    }

    AppFolder folder;
    tessary::ui::RecordingShell shell;
    Journal journal;
    FakeReceiver receiver{journal};
    FakeBoardLink link{journal};
    mainwnd_test::BoardOnFakes board_on_fakes{link};
    CAppConfig config;
    CGnssBoardControl& board = CGnssBoardControl::GetInstance();
    std::unique_ptr<CMainWndDlg> window;
    tessary::ui::ScopedMessageBoxRecorder boxes;
};

// ---- opening -------------------------------------------------------------------

TEST_F(CasterScreen, OpensWithTheStoredLoginAndTheComponentsSettings)
{
    config.ServerList = {{u"Home", u"Ntrip", u"10.1.2.3", u"2101", u"MOUNT", u"user", u"secret"},
                         {u"Work", u"CORS", u"caster.example", u"2102", u"", u"", u""}};
    config.IsAutoLogin = 1;
    CCorsDlg& c = cors();
    ASSERT_TRUE(c.CreateModeless(window.get()));
    EXPECT_EQ(journal.Calls(),
              (Lines{"LoadNtripConfig " + folder.file("CORSConfig.xml"), "GetNtripServer", "AddListener"}));
    EXPECT_EQ(c.windowTitle(), QStringLiteral("Ntrip"));
    EXPECT_EQ(c.size(), QSize(480, 640));
    EXPECT_EQ(c.ComboCount(CCorsDlg::kServerName), 2);
    EXPECT_EQ(c.ItemText(CCorsDlg::kServerName), u"Home");
    EXPECT_EQ(c.ItemText(CCorsDlg::kAddress), u"10.1.2.3");
    EXPECT_EQ(c.ItemText(CCorsDlg::kPort), u"2101");
    EXPECT_EQ(c.ItemText(CCorsDlg::kUser), u"user");
    EXPECT_EQ(c.ItemText(CCorsDlg::kMountpoint), u"MOUNT");
    EXPECT_EQ(c.ComboCount(CCorsDlg::kMountpoint), 2);
    EXPECT_TRUE(c.IsChecked(CCorsDlg::kAutoLogin));
    EXPECT_EQ(c.ItemText(CCorsDlg::kBytes), u"0");
    EXPECT_TRUE(c.ItemText(CCorsDlg::kMessage).empty());
    // The password is masked.
    auto* password = c.ItemAs<QLineEdit>(CCorsDlg::kPassword);
    ASSERT_NE(password, nullptr);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(password->text(), QStringLiteral("secret"));
    EXPECT_NE(password->displayText(), QStringLiteral("secret"));
    // The bottom buttons stand 3 pixels above the screen's bottom.
    for (int id : {CCorsDlg::kBtnBack, CCorsDlg::kBtnLogin, CCorsDlg::kBtnLogout, CCorsDlg::kBtnSave})
        EXPECT_EQ(c.ItemRect(id).bottom() + 1, 640 - 3) << id;
    EXPECT_TRUE(uitest::SaveScreenshot(&c, "CCorsDlg-logged-out"));
    c.DestroyModeless();
    EXPECT_EQ(journal.Calls().back(), "RemoveListener");
}

TEST_F(CasterScreen, ASettingsChangePutsTheScreensValuesBackIntoItsFields)
{
    config.IsAutoLogin = 1;
    CCorsDlg& c = Open();
    // The values the screen holds (the stored login's name, the component's
    // settings), against texts in the fields that the screen has not taken.
    const struct {
        int id;
        const char* held;
    } fields[] = {
        {CCorsDlg::kServerName, "Home"},
        {CCorsDlg::kAddress, "10.1.2.3"},
        {CCorsDlg::kPort, "2101"},
        {CCorsDlg::kUser, "user"},
        {CCorsDlg::kPassword, "secret"},
        {CCorsDlg::kMountpoint, "MOUNT"},
        {CCorsDlg::kGga, ""},
    };
    const struct {
        const char* legend;
        std::function<void()> change;
    } changes[] = {
        {"language", uitest::AnnounceLanguageChange},
        {"screen", [] { uitest::AnnounceScreenChange(); }},
    };
    for (const auto& k : changes) {
        SCOPED_TRACE(k.legend);
        for (const auto& field : fields)
            c.SetItemText(field.id, u"typed, not taken");
        c.SetChecked(CCorsDlg::kAutoLogin, false);
        k.change();
        ASSERT_TRUE(uitest::WaitUntil([&] { return c.ItemText(CCorsDlg::kAddress) == u"10.1.2.3"; }));
        for (const auto& field : fields)
            EXPECT_EQ(c.ItemText(field.id), U(field.held)) << field.id;
        EXPECT_TRUE(c.IsChecked(CCorsDlg::kAutoLogin));
    }
    EXPECT_TRUE(journal.Calls().empty()) << "nothing asked of the receiver";
    EXPECT_TRUE(uitest::SaveScreenshot(&c, "CCorsDlg-after-setting-change"));
}

// ---- log-in checks ----------------------------------------------------------------

TEST_F(CasterScreen, LoginChecksInOrderEachWithItsTextAndFocusNoneStartsTheCorrections)
{
    const struct {
        const char* legend;
        bool tracking;
        bool logged_in;
        bool gga_output;
        bool gga_valid;
        const char* address;
        const char* port;
        const char* user;
        const char* password;
        const char* mountpoint;
        const char* text;
        int focus;  // 0: the focus is not moved
    } cases[] = {
        {"not tracking", false, false, true, true, "10.0.0.1", "2101", "u", "p", "M", "GPS未连接!", 0},
        {"logged in", true, true, true, true, "10.0.0.1", "2101", "u", "p", "M", "已登录", 0},
        {"no GGA output", true, false, false, true, "10.0.0.1", "2101", "u", "p", "M", "请先设置输出GGA数据", 1026},
        {"no usable GGA", true, false, true, false, "10.0.0.1", "2101", "u", "p", "M", "请先设置输出GGA数据", 1026},
        {"part above 255", true, false, true, true, "256.1.1.1", "2101", "u", "p", "M", "IP地址无效，请重新输入", 1026},
        {"empty address", true, false, true, true, "", "2101", "u", "p", "M", "IP地址无效，请重新输入", 1026},
        {"empty port", true, false, true, true, "10.0.0.1", "", "u", "p", "M", "请输入端口号", 1025},
        {"empty user", true, false, true, true, "10.0.0.1", "2101", "", "p", "M", "请输入用户名", 1030},
        {"empty password", true, false, true, true, "10.0.0.1", "2101", "u", "", "M", "请输入密码", 1031},
        {"empty mountpoint", true, false, true, true, "10.0.0.1", "2101", "u", "p", "", "请选择源列表", 0},
    };
    CCorsDlg& c = Open();
    for (const auto& k : cases) {
        SCOPED_TRACE(k.legend);
        receiver.tracking = k.tracking;
        window->SetCorrectionsFlowing(k.logged_in);
        ReadyForLogin();
        config.NmeaOutputMap[3].IsOutputGGA = k.gga_output;
        window->SetGgaValid(k.gga_valid);
        // The focus first: a field losing it applies its rules.
        c.ItemAs<QWidget>(CCorsDlg::kBtnBack)->setFocus();
        QWidget* before = c.focusWidget();
        Fill(k.address, k.port, k.user, k.password, k.mountpoint);
        c.SetItemText(CCorsDlg::kMessage, U("获取源列表成功"));  // an earlier request's result
        journal.Clear();
        const size_t seen = boxes.Calls().size();
        c.OnLogin();
        ASSERT_EQ(boxes.Calls().size(), seen + 1);
        EXPECT_EQ(boxes.Calls().back().text, U(k.text));
        EXPECT_EQ(boxes.Calls().back().caption, U("提示"));
        // Past the receiver's state and the GGA output, a field refused it:
        // the earlier result leaves the message line.
        const bool fieldRefused = k.tracking && !k.logged_in && k.gga_output && k.gga_valid;
        EXPECT_EQ(c.ItemText(CCorsDlg::kMessage), fieldRefused ? u"" : U("获取源列表成功"));
        if (k.focus)
            EXPECT_EQ(c.focusWidget(), c.Item(k.focus));
        else
            EXPECT_EQ(c.focusWidget(), before);
        for (const std::string& call : journal.Calls())
            EXPECT_EQ(call.find("DGPSStartWork"), std::string::npos) << call;
        EXPECT_EQ(window->IsCorrectionsFlowing(), k.logged_in ? TRUE : FALSE);
        EXPECT_TRUE(c.isEnabled());  // enabled again at every end
        EXPECT_EQ(cors().findChildren<CWaitForLoadDlg*>().size(), 0);
    }
}

// A port outside 1-65535 is refused as an empty one before anything goes to
// the caster, by "获取" and by "登陆" (the component would keep its previous
// port for a 0), and the earlier result leaves the message line; 1 and
// 65535 are ports.
TEST_F(CasterScreen, APortOutsideTheRangeIsRefusedBeforeTheCasterIsAsked)
{
    const struct {
        const char* port;
        int value;  // handed to the component; 0: refused
    } cases[] = {
        {"", 0},
        {"0", 0},
        {"00000", 0},
        {"65536", 0},
        {"70000", 0},
        {"99999999999", 0},
        {"1", 1},
        {"65535", 65535},
        {"02101", 2101},
    };
    const struct {
        const char* legend;
        std::function<void(CCorsDlg&)> press;
    } buttons[] = {
        {"获取", [](CCorsDlg& c) { c.OnGetSourceList(); }},
        {"登陆", [](CCorsDlg& c) { c.OnLogin(); }},
    };
    CCorsDlg& c = Open();
    ReadyForLogin();
    for (const auto& button : buttons) {
        for (const auto& k : cases) {
            SCOPED_TRACE(std::string(button.legend) + " [" + k.port + "]");
            Fill("10.0.0.1", k.port, "u", "p", "M");
            c.SetItemText(CCorsDlg::kMessage, U("获取源列表成功"));
            journal.Clear();
            const size_t seen = boxes.Calls().size();
            button.press(c);
            const std::string asked = "SetNtripServer 10.0.0.1 " + std::to_string(k.value) + " ";
            bool sent = false;
            for (const std::string& call : journal.Calls())
                sent = sent || call.rfind("SetNtripServer", 0) == 0 || call == "LoadMountpoints" ||
                       call == "DGPSStartWork";
            if (k.value) {
                EXPECT_EQ(boxes.Calls().size(), seen);
                EXPECT_EQ(journal.Count("worker " + asked + (button.legend == buttons[0].legend ? "  " : "u p M")), 1u);
            } else {
                ASSERT_EQ(boxes.Calls().size(), seen + 1);
                EXPECT_EQ(boxes.Calls().back().text, U("请输入端口号"));
                EXPECT_EQ(c.focusWidget(), c.Item(CCorsDlg::kPort));
                EXPECT_FALSE(sent);
                EXPECT_TRUE(c.ItemText(CCorsDlg::kMessage).empty());
            }
            EXPECT_TRUE(c.isEnabled());
        }
    }
}

// The slow steps of "获取" and "登陆" (the cellular connection, a name's
// resolution, the source-table request, the start of the corrections) run
// off the interface thread, in their order, while the screen is disabled,
// shows the wait box and goes on answering; both are gone at the end.
TEST_F(CasterScreen, SlowStepsRunOffTheInterfaceThreadWhileTheScreenShowsItWaits)
{
    struct PumpInstalled {
        PumpInstalled() { EXPECT_TRUE(tessary::ui::InstallUiPump()); }
        ~PumpInstalled() { tessary::ui::RemoveUiPump(); }
    } pump;
    receiver.caster_table = {u"ZULU"};
    CCorsDlg& c = Open();
    ReadyForLogin();
    // The screen as the interface thread sees it while a step runs.
    std::atomic<bool> seenWaiting{false};
    QTimer probe;
    probe.setInterval(5);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const QList<CWaitForLoadDlg*> waits = c.findChildren<CWaitForLoadDlg*>();
        if (!c.isEnabled() && waits.size() == 1 && waits.front()->isVisible() &&
            waits.front()->ItemText(CWaitForLoadDlg::kText) == U("正在连接中，请耐心等待。。。"))
            seenWaiting = true;
    });
    probe.start();
    // The name's resolution lasts until the interface thread has seen it.
    std::atomic<bool> resolvedWhileSeen{false};
    cors().SetResolver([&](const std::u16string& name, std::u16string& dotted) {
        journal.Add("resolve [" + tessary::Utf16ToUtf8(name) + "]");
        resolvedWhileSeen = tessary::test::WaitFor([&] { return seenWaiting.load(); });
        dotted = u"192.0.2.7";
        return true;
    });
    const struct {
        const char* legend;
        std::function<void()> press;
        Lines steps;
    } buttons[] = {
        {"获取",
         [&] { c.ItemAs<QAbstractButton>(CCorsDlg::kBtnGetSources)->click(); },
         {"worker ConnectSync",
          "worker resolve [caster.example]",
          "worker SetNtripServer 192.0.2.7 2101   ",
          "worker LoadMountpoints"}},
        {"登陆",
         [&] { c.ItemAs<QAbstractButton>(CCorsDlg::kBtnLogin)->click(); },
         {"worker ConnectSync",
          "worker resolve [caster.example]",
          "worker SetDGPSSource 1",
          "worker SetNtripServer 192.0.2.7 2101 user secret MOUNT",
          "worker DGPSStartWork",
          "ui wait 2000"}},
    };
    for (const auto& button : buttons) {
        SCOPED_TRACE(button.legend);
        Fill("caster.example", "2101", "user", "secret", "MOUNT");
        seenWaiting = false;
        resolvedWhileSeen = false;
        journal.Clear();
        button.press();
        EXPECT_TRUE(resolvedWhileSeen);
        EXPECT_EQ(journal.Lines(), button.steps);
        EXPECT_TRUE(c.isEnabled());
        EXPECT_TRUE(c.findChildren<CWaitForLoadDlg*>().empty());
        EXPECT_TRUE(boxes.Calls().empty());
    }
}

TEST_F(CasterScreen, LoginResolvesNamesTrimmedAndStartsTheCorrectionsWithTheFields)
{
    const struct {
        const char* address;
        const char* host;      // handed to the component; empty: refused
        const char* resolved;  // what the resolver was asked, "" when not asked
    } cases[] = {
        {"10.0.0.1", "10.0.0.1", ""},
        {" 10.0.0.1 ", "10.0.0.1", ""},
        {"caster.example", "192.0.2.7", "caster.example"},
        {"  caster.example\t", "192.0.2.7", "caster.example"},
        // Every part decimal: the component gets the address as the check
        // read it, never the text whose "010" a socket would read as octal.
        {"192.168.001.010", "192.168.1.10", ""},
        {" 127.0.0.08 ", "127.0.0.8", ""},
        // Not dotted addresses: the resolver decides (and refuses them here).
        {"1.2.3.4abc", "", "1.2.3.4abc"},
        {"-5.1.1.1", "", "-5.1.1.1"},
        {"1.2.3.4.5", "", "1.2.3.4.5"},
    };
    CCorsDlg& c = Open();
    ReadyForLogin();
    for (const auto& k : cases) {
        SCOPED_TRACE(k.address);
        Fill(k.address, "2101", "user", "secret", "MOUNT");
        journal.Clear();
        c.OnLogin();
        Lines expected = {"ConnectSync"};
        if (*k.resolved)
            expected.push_back(std::string("resolve [") + k.resolved + "]");
        if (*k.host) {
            expected.insert(expected.end(),
                            {"SetDGPSSource 1",
                             std::string("SetNtripServer ") + k.host + " 2101 user secret MOUNT",
                             "DGPSStartWork",
                             "wait 2000"});
        }
        EXPECT_EQ(journal.Calls(), expected);
        EXPECT_FALSE(window->IsReconnectRunning());
    }
}

TEST(CasterAddress, IsValidIPTakesExactlyFourDecimalPartsUpTo255)
{
    const struct {
        const char16_t* text;
        bool valid;
    } cases[] = {
        {u"0.0.0.0", false},        {u"255.255.255.255", true}, {u"192.168.1.10", true}, {u"10.0.0.1", true},
        {u"256.1.1.1", false},      {u"1.2.3.256", false},      {u"1.2.3", false},       {u"1.2.3.4.5", false},
        {u"1.2.3.4abc", false},     {u"-5.1.1.1", false},       {u"1..2.3", false},      {u"1.2.3.", false},
        {u".1.2.3", false},         {u" 1.2.3.4", false},       {u"1.2.3.4 ", false},    {u"", false},
        {u"caster.example", false}, {u"1.2.3.0004", false},     {u"+1.2.3.4", false},    {u"1.2.3.４", false},
        {u"192.168.001.010", true}, {u"127.0.0.08", true},      {u"1.2.3.0256", false},  {u"000.000.000.000", false},
        {u"0.0.0.1", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CCorsDlg::IsValidIP(c.text), c.valid) << tessary::Utf16ToUtf8(c.text);
}

TEST(CasterAddress, ResolvesTheLocalHostAndRefusesAnEmptyName)
{
    std::u16string dotted;
    EXPECT_TRUE(CCorsDlg::ResolveHostName(u"localhost", dotted));
    EXPECT_EQ(dotted.rfind(u"127.", 0), 0u) << tessary::Utf16ToUtf8(dotted);
    EXPECT_FALSE(CCorsDlg::ResolveHostName(u"", dotted));
    EXPECT_FALSE(CCorsDlg::ResolveHostName(u"no such host.invalid", dotted));
    // Numbers are never the resolver's to read: the forms it alone would
    // take for 127.0.0.1, 127.0.0.8 and 127.0.0.174 are no host.
    // Nor is the unspecified address, which a socket takes for this machine.
    for (const char16_t* number :
         {u"127.1", u"0x7f.0.0.1", u"127.0.0.0010", u"127.0.0.0256", u"0.0.0.0", u"000.000.000.000"})
        EXPECT_FALSE(CCorsDlg::ResolveHostName(number, dotted)) << tessary::Utf16ToUtf8(number);
}

// ---- the caster's reports ------------------------------------------------------------

TEST_F(CasterScreen, LoadSuccessLogsInAndSavesTheLoginOnTheInterfaceThread)
{
    CCorsDlg& c = Open();
    c.SetItemText(CCorsDlg::kServerName, u"Home");
    Fill("caster.example", "2102", "me", "pw-123456", "RTCM3");
    c.SetChecked(CCorsDlg::kAutoLogin, true);
    Report(LoadSuccess, u"ok");
    // Nothing changes on the component's thread.
    EXPECT_TRUE(c.ItemText(CCorsDlg::kMessage).empty());
    ASSERT_TRUE(WaitForMessage("登录成功"));
    EXPECT_EQ(journal.Calls(), (Lines{"SaveNtripConfig " + folder.file("CORSConfig.xml")}));
    EXPECT_TRUE(window->IsCorrectionsFlowing());
    EXPECT_TRUE(window->IsAutoLoginTimerKilled());
    EXPECT_TRUE(board.CorrectionsUsed());
    for (int id : {1004, 1026, 1025, 1030, 1031, 1003, 1028, 1069, 1071, 1070})
        EXPECT_FALSE(c.IsItemEnabled(id)) << id;
    for (int id : {1072, 1068})
        EXPECT_TRUE(c.IsItemEnabled(id)) << id;

    // Appconfig.xml holds the screen's login, the password sealed.
    CAppConfig stored;
    ASSERT_TRUE(stored.Load(folder.wide("Appconfig.xml").c_str()));
    EXPECT_EQ(stored.CORSName, u"Home");
    EXPECT_EQ(stored.CORSIP, u"caster.example");
    EXPECT_EQ(stored.CORSPort, 2102);
    EXPECT_EQ(stored.CORSUserName, u"me");
    EXPECT_EQ(stored.CORSPassword, u"pw-123456");
    EXPECT_EQ(stored.CORSSource, u"RTCM3");
    EXPECT_EQ(stored.IsAutoLogin, 1);
    EXPECT_EQ(stored.CORSProtocol, u"Ntrip");
    const std::string file = ReadFile(folder.file("Appconfig.xml"));
    EXPECT_NE(file.find("<CORSIP>caster.example</CORSIP>"), std::string::npos);
    EXPECT_EQ(file.find("pw-123456"), std::string::npos);

    // Progress reports: "已登录" and the main window's byte count.
    Report(UpdataData, u"Received:120");
    ASSERT_TRUE(WaitForMessage("已登录"));
    EXPECT_EQ(c.ItemText(CCorsDlg::kBytes), u"120");
    Report(UpdataData, u"Received:30");
    ASSERT_TRUE(uitest::WaitUntil([&] { return c.ItemText(CCorsDlg::kBytes) == u"150"; }));
    // The component's own progress text, with its full-width colon.
    Report(UpdataData, U("已接收差分数据：50字节"));
    ASSERT_TRUE(uitest::WaitUntil([&] { return c.ItemText(CCorsDlg::kBytes) == u"200"; }));
    EXPECT_TRUE(uitest::SaveScreenshot(&c, "CCorsDlg-logged-in"));

    // "退出" stops the stream and returns to logged out.
    journal.Clear();
    window->SetReconnectRunning(TRUE);
    c.ItemAs<QAbstractButton>(CCorsDlg::kBtnLogout)->click();
    EXPECT_EQ(journal.Calls(), (Lines{"DGPSStopWork"}));
    EXPECT_FALSE(window->IsCorrectionsFlowing());
    EXPECT_FALSE(window->IsReconnectRunning());
    EXPECT_TRUE(c.ItemText(CCorsDlg::kMessage).empty());
    EXPECT_TRUE(c.ItemText(CCorsDlg::kBytes).empty());
    for (int id : {1004, 1026, 1025, 1030, 1031, 1003, 1028, 1069, 1071, 1070})
        EXPECT_TRUE(c.IsItemEnabled(id)) << id;
    // Logged out, "退出" does nothing.
    journal.Clear();
    c.OnLogout();
    EXPECT_TRUE(journal.Calls().empty());
}

TEST_F(CasterScreen, ASettingsFileTheComponentCouldNotReadIsNeverWrittenOver)
{
    const std::string path = folder.file("CORSConfig.xml");
    const std::string damaged = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<CORS>\r\n<UserID>earl";
    const struct {
        const char* legend;
        BOOL loaded;     // the component's answer to LoadNtripConfig
        bool fileThere;  // a file at the path after the load
        bool saved;      // a login the caster accepts writes the file
    } cases[] = {
        // Damaged and kept aside by the component, or a first start.
        {"not read, nothing left at the path", FALSE, false, true},
        // Damaged, and the component could not keep it aside.
        {"not read, still there", FALSE, true, false},
        // Read again later: the saves go ahead.
        {"read", TRUE, true, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.legend);
        std::remove(path.c_str());
        if (k.fileThere)
            WriteFile(path, damaged);
        receiver.ntrip_loaded = k.loaded;
        CCorsDlg& c = cors();
        journal.Clear();
        ASSERT_TRUE(c.CreateModeless(window.get()));
        c.SetItemText(CCorsDlg::kServerName, u"Home");
        Report(LoadSuccess);
        ASSERT_TRUE(WaitForMessage("登录成功"));
        EXPECT_EQ(Contains(journal.Calls(), "SaveNtripConfig " + path), k.saved);
        if (k.fileThere) {
            EXPECT_EQ(ReadFile(path), damaged);
        }
        // The program's own login is saved either way.
        EXPECT_EQ(config.CORSIP, u"10.1.2.3");
        Report(LoadFailed);
        ASSERT_TRUE(WaitForMessage(""));
        c.DestroyModeless();
        config.CORSIP.clear();
    }
}

TEST_F(CasterScreen, RefusedOrLostLoginsEndLoggedOut)
{
    const struct {
        LONG code;
        const char* message;
    } cases[] = {{NetError, "未登录"}, {CreateNetFailed, "未登录"}, {LoadFailed, ""}};
    CCorsDlg& c = Open();
    for (const auto& k : cases) {
        SCOPED_TRACE(k.code);
        Report(LoadSuccess);
        ASSERT_TRUE(WaitForMessage("登录成功"));
        Report(k.code, u"text");
        ASSERT_TRUE(WaitForMessage(k.message));
        EXPECT_FALSE(window->IsCorrectionsFlowing());
        EXPECT_TRUE(c.IsItemEnabled(CCorsDlg::kBtnLogin));
        EXPECT_TRUE(c.ItemText(CCorsDlg::kBytes).empty());
    }
    // Other codes leave the screen alone.
    c.SetItemText(CCorsDlg::kMessage, u"kept");
    Report(GetMountpointsFailed);
    Report(ErrorCodeSuccess);
    uitest::WaitUntil([] { return false; }, 50);
    EXPECT_EQ(c.ItemText(CCorsDlg::kMessage), u"kept");
}

TEST_F(CasterScreen, AReportAfterTheScreenClosedTouchesNothing)
{
    CCorsDlg& c = Open();
    Report(LoadSuccess);  // posted while the screen is open
    c.DestroyModeless();  // closed before the interface thread takes it
    journal.Clear();
    uitest::WaitUntil([] { return false; }, 100);
    EXPECT_TRUE(journal.Calls().empty());  // no settings file saved, no login stored
    EXPECT_EQ(config.CORSIP, u"");
    // Opened again, the old report stays dropped.
    Report(NetError);
    ASSERT_TRUE(c.CreateModeless(window.get()));
    uitest::WaitUntil([] { return false; }, 100);
    EXPECT_TRUE(c.ItemText(CCorsDlg::kMessage).empty());
}

TEST_F(CasterScreen, FixQualityTextAndColour)
{
    const QColor amber(255, 185, 15);
    const struct {
        LONG value;
        const char* text;
        QColor colour;
    } cases[] = {
        {2, "单点", QColor(255, 0, 0)},
        {7, "固定", QColor(0, 255, 0)},
        {1, "搜星", amber},
        {3, "伪差分", amber},
        {4, "差分", amber},
        {5, "浮动", amber},
        {6, "WAAS", amber},
        {0, "未知", amber},
        // Outside the table: "未知", the colour stays the last one (amber).
        {99, "未知", amber},
    };
    CCorsDlg& c = Open();
    for (const auto& k : cases) {
        SCOPED_TRACE(k.value);
        std::thread component([&] {
            CComBSTR text(u"ignored");
            c.OnQualityIndicator(k.value, text);
        });
        component.join();
        ASSERT_TRUE(uitest::WaitUntil([&] { return c.ItemText(CCorsDlg::kStatus) == U(k.text); }));
        EXPECT_EQ(c.ItemAs<QLabel>(CCorsDlg::kStatus)->palette().color(QPalette::WindowText), k.colour);
        EXPECT_EQ(c.LastQuality(), k.value);
    }
    // After green, an unknown value keeps green.
    c.OnQualityIndicator(7, nullptr);
    c.OnQualityIndicator(42, nullptr);
    ASSERT_TRUE(uitest::WaitUntil([&] { return c.LastQuality() == 42 && c.ItemText(CCorsDlg::kStatus) == U("未知"); }));
    uitest::WaitUntil([] { return false; }, 20);
    EXPECT_EQ(c.ItemAs<QLabel>(CCorsDlg::kStatus)->palette().color(QPalette::WindowText), QColor(0, 255, 0));
}

TEST_F(CasterScreen, GgaSentenceShownAndItsLengthSetsTheUsableFlagWhileLoggedOut)
{
    CCorsDlg& c = Open();
    const std::u16string shortGga = u"$GPGGA,,,,,,0,,,,,,,,*66";
    std::thread component([&] { c.OnGPGGA(CComBSTR(U(kGga.c_str()))); });
    component.join();
    EXPECT_TRUE(window->IsGgaValid());
    ASSERT_TRUE(uitest::WaitUntil([&] { return c.ItemText(CCorsDlg::kGga) == U(kGga.c_str()); }));
    c.OnGPGGA(CComBSTR(shortGga));
    EXPECT_FALSE(window->IsGgaValid());
    // Logged in, the flag stays as it is.
    window->SetCorrectionsFlowing(TRUE);
    window->SetGgaValid(TRUE);
    c.OnGPGGA(CComBSTR(shortGga));
    EXPECT_TRUE(window->IsGgaValid());
    ASSERT_TRUE(uitest::WaitUntil([&] { return c.ItemText(CCorsDlg::kGga) == shortGga; }));
}

// ---- source table -----------------------------------------------------------------------

TEST_F(CasterScreen, SourceTableFillsTheListInTheCastersOrder)
{
    receiver.caster_table = {u"ZULU", u"ALPHA", u"MIKE"};
    CCorsDlg& c = Open();
    Fill(" caster.example ", "2105", "", "", "OLD");
    c.ItemAs<QAbstractButton>(CCorsDlg::kBtnGetSources)->click();
    EXPECT_EQ(
        journal.Calls(),
        (Lines{"ConnectSync", "resolve [caster.example]", "SetNtripServer 192.0.2.7 2105   ", "LoadMountpoints"}));
    EXPECT_EQ(c.ItemText(CCorsDlg::kMessage), U("获取源列表成功"));
    ASSERT_EQ(c.ComboCount(CCorsDlg::kMountpoint), 3);
    EXPECT_EQ(c.ComboText(CCorsDlg::kMountpoint, 0), u"ZULU");
    EXPECT_EQ(c.ComboText(CCorsDlg::kMountpoint, 1), u"ALPHA");
    EXPECT_EQ(c.ComboText(CCorsDlg::kMountpoint, 2), u"MIKE");
    EXPECT_EQ(c.ItemText(CCorsDlg::kMountpoint), u"ZULU");

    // A failed request empties the mountpoint and the list.
    receiver.load_result = GetMountpointsFailed;
    c.OnGetSourceList();
    EXPECT_EQ(c.ItemText(CCorsDlg::kMessage), U("获取源列表失败"));
    EXPECT_TRUE(c.ItemText(CCorsDlg::kMountpoint).empty());
    EXPECT_EQ(c.ComboCount(CCorsDlg::kMountpoint), 0);

    // Without a port nothing is asked.
    journal.Clear();
    c.SetItemText(CCorsDlg::kPort, u"");
    c.SetItemText(CCorsDlg::kMountpoint, u"X");
    c.OnGetSourceList();
    EXPECT_EQ(boxes.Calls().back().text, U("请输入端口号"));
    EXPECT_EQ(c.focusWidget(), c.Item(CCorsDlg::kPort));
    EXPECT_TRUE(c.ItemText(CCorsDlg::kMountpoint).empty());
    EXPECT_EQ(journal.Calls(), (Lines{"ConnectSync", "resolve [caster.example]"}));
    // An address that does not resolve; the earlier result goes.
    c.SetItemText(CCorsDlg::kAddress, u"256.1.1.1");
    c.SetItemText(CCorsDlg::kMessage, U("获取源列表失败"));
    c.OnGetSourceList();
    EXPECT_EQ(boxes.Calls().back().text, U("IP地址无效，请重新输入"));
    EXPECT_EQ(c.focusWidget(), c.Item(CCorsDlg::kAddress));
    EXPECT_TRUE(c.ItemText(CCorsDlg::kMessage).empty());
    // A numeric address goes to the component as the check reads it.
    journal.Clear();
    c.SetItemText(CCorsDlg::kAddress, u"192.168.001.010");
    c.SetItemText(CCorsDlg::kPort, u"2105");
    c.OnGetSourceList();
    EXPECT_EQ(journal.Calls(), (Lines{"ConnectSync", "SetNtripServer 192.168.1.10 2105   ", "LoadMountpoints"}));
}

TEST_F(CasterScreen, ChosenMountpointBecomesTheMountpointText)
{
    CCorsDlg& c = Open();
    auto* list = c.ItemAs<QComboBox>(CCorsDlg::kMountpoint);
    ASSERT_EQ(list->count(), 2);
    list->setCurrentIndex(1);
    c.OnSelChangeSource();
    EXPECT_EQ(c.Mountpoint(), u"OTHER");
    EXPECT_EQ(c.ItemText(CCorsDlg::kMountpoint), u"OTHER");
}

// ---- stored servers ------------------------------------------------------------------------

TEST_F(CasterScreen, SaveNamesANamelessServerAfterTheNamesInUse)
{
    config.ServerList = {{u"NewServer", u"Ntrip", u"1.1.1.1", u"1", u"", u"", u""},
                         {u"NewServer(1)", u"Ntrip", u"2.2.2.2", u"2", u"", u"", u""}};
    CCorsDlg& c = Open();
    c.SetItemText(CCorsDlg::kServerName, u"");
    Fill("3.3.3.3", "2103", "u3", "p3", "M3");
    c.OnSave();
    ASSERT_EQ(config.ServerList.size(), 3u);
    // Appended without a protocol.
    EXPECT_EQ(Fields(config.ServerList[2]),
              (std::vector<std::u16string>{u"NewServer(2)", u"", u"3.3.3.3", u"2103", u"M3", u"u3", u"p3"}));
    EXPECT_EQ(c.ItemText(CCorsDlg::kServerName), u"NewServer(2)");
    EXPECT_EQ(c.ComboCount(CCorsDlg::kServerName), 3);
    EXPECT_EQ(boxes.Calls().back().text, U("保存成功!"));
    EXPECT_EQ(boxes.Calls().back().caption, U("提示"));
    // The file waits for the next save.
    EXPECT_EQ(ReadFile(folder.file("Appconfig.xml")).find("NewServer"), std::string::npos);
}

TEST_F(CasterScreen, SaveUpdatesAServerOfTheSameNameInPlaceLetterCaseCounting)
{
    config.ServerList = {{u"Alpha", u"CORS", u"1.1.1.1", u"1", u"S", u"U", u"P"},
                         {u"Beta", u"Ntrip", u"2.2.2.2", u"2", u"", u"", u""}};
    CCorsDlg& c = Open();
    c.SetItemText(CCorsDlg::kServerName, u"Alpha");
    Fill("9.9.9.9", "2109", "u9", "p9", "M9");
    c.OnSave();
    ASSERT_EQ(config.ServerList.size(), 2u);
    // Updated in place, with the screen's protocol.
    EXPECT_EQ(Fields(config.ServerList[0]),
              (std::vector<std::u16string>{u"Alpha", u"Ntrip", u"9.9.9.9", u"2109", u"M9", u"u9", u"p9"}));
    EXPECT_EQ(config.ServerList[1].Name, u"Beta");
    // "alpha" is another name.
    c.SetItemText(CCorsDlg::kServerName, u"alpha");
    c.OnSave();
    ASSERT_EQ(config.ServerList.size(), 3u);
    EXPECT_EQ(config.ServerList[2].Name, u"alpha");
    EXPECT_EQ(config.ServerList[0].IP, u"9.9.9.9");
}

TEST_F(CasterScreen, ChoosingAStoredServerFillsTheFields)
{
    config.ServerList = {{u"Alpha", u"CORS", u"1.1.1.1", u"2101", u"S1", u"U1", u"P1"},
                         {u"Beta", u"Ntrip", u"beta.example", u"2102", u"S2", u"U2", u"P2"}};
    config.IsAutoLogin = 1;
    CCorsDlg& c = Open();
    auto* names = c.ItemAs<QComboBox>(CCorsDlg::kServerName);
    names->setCurrentIndex(1);
    c.OnSelChangeServerName();
    EXPECT_EQ(c.ItemText(CCorsDlg::kServerName), u"Beta");
    EXPECT_EQ(c.ItemText(CCorsDlg::kAddress), u"beta.example");
    EXPECT_EQ(c.ItemText(CCorsDlg::kPort), u"2102");
    EXPECT_EQ(c.ItemText(CCorsDlg::kMountpoint), u"S2");
    EXPECT_EQ(c.ItemText(CCorsDlg::kUser), u"U2");
    EXPECT_EQ(c.ItemText(CCorsDlg::kPassword), u"P2");
    EXPECT_EQ(c.Protocol(), u"Ntrip");
    EXPECT_EQ(c.ComboCount(CCorsDlg::kMountpoint), 0);
    EXPECT_FALSE(c.IsChecked(CCorsDlg::kAutoLogin));
}

TEST_F(CasterScreen, ChangedFieldsEmptyWhatDependsOnThem)
{
    CCorsDlg& c = Open();
    const auto reset = [&] {
        // The screen's members and texts agree again, the list refilled.
        c.LoadCorsConfig();
        Fill("10.1.2.3", "2101", "user", "secret", "MOUNT");
    };
    reset();
    // Unchanged: nothing emptied.
    c.OnKillFocusIP();
    c.OnKillFocusUser();
    EXPECT_EQ(c.ItemText(CCorsDlg::kPort), u"2101");
    EXPECT_EQ(c.ItemText(CCorsDlg::kPassword), u"secret");
    // Address: port, mountpoint and list.
    c.SetItemText(CCorsDlg::kAddress, u"10.9.9.9");
    c.OnKillFocusIP();
    EXPECT_TRUE(c.ItemText(CCorsDlg::kPort).empty());
    EXPECT_TRUE(c.ItemText(CCorsDlg::kMountpoint).empty());
    EXPECT_EQ(c.ComboCount(CCorsDlg::kMountpoint), 0);
    EXPECT_EQ(c.ItemText(CCorsDlg::kUser), u"user");
    reset();
    // Port: mountpoint and list.
    c.SetItemText(CCorsDlg::kPort, u"2999");
    c.OnKillFocusPort();
    EXPECT_TRUE(c.ItemText(CCorsDlg::kMountpoint).empty());
    EXPECT_EQ(c.ComboCount(CCorsDlg::kMountpoint), 0);
    EXPECT_EQ(c.ItemText(CCorsDlg::kAddress), u"10.1.2.3");
    reset();
    // User: the password.
    c.SetItemText(CCorsDlg::kUser, u"other");
    c.OnKillFocusUser();
    EXPECT_TRUE(c.ItemText(CCorsDlg::kPassword).empty());
    EXPECT_EQ(c.ItemText(CCorsDlg::kMountpoint), u"MOUNT");
    EXPECT_TRUE(Contains(shell.Calls(), "sip off"));
}

// ---- main window ----------------------------------------------------------------------------

TEST_F(CasterScreen, MainWindowButtonsOpenTheCasterScreenAndTheServerList)
{
    receiver.tracking = true;
    ASSERT_TRUE(window->CreateModeless());
    window->grab();
    {
        WhenShown<CCorsDlg> back(
            [](CCorsDlg* screen) { screen->ItemAs<QAbstractButton>(CCorsDlg::kBtnBack)->click(); });
        window->ItemAs<QAbstractButton>(CMainWndDlg::kBtnNtrip)->click();
        EXPECT_TRUE(back.Seen());
    }
    {
        WhenShown<CServerSettingsDlg> back(
            [](CServerSettingsDlg* list) { list->ItemAs<QAbstractButton>(CServerSettingsDlg::kBtnBack)->click(); });
        window->ItemAs<QAbstractButton>(CMainWndDlg::kBtnServers)->click();
        EXPECT_TRUE(back.Seen());
    }
    EXPECT_TRUE(window->IsOpen());
}

}  // namespace
