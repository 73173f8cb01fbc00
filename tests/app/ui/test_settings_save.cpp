// Every screen that writes the program's settings tells the user when the
// file could not be written (a full disk, a program folder that cannot be
// written, a folder where the file should be), and the file stays whole:
// the connection screen's "连接", a login the caster accepted on the caster
// screen (Appconfig.xml and the component's CORSConfig.xml), the forwarding
// screen's "设置" and "开始", the server list's "添加", and the output page's
// "设置". A save that works says nothing of the kind.
// The program's headers first: they reach the component runtime, whose
// templates name a member "slots", which Qt's keyword macro would erase.
#include "app/config/CAppConfig.h"
#include "app/dialogs/CConnectionDlg.h"
#include "app/dialogs/CCorsDlg.h"
#include "app/dialogs/CIONmeaConfigDlg.h"
#include "app/dialogs/CMainWndDlg.h"
#include "app/dialogs/CServerDetailDlg.h"
#include "app/dialogs/CServerSettingsDlg.h"
#include "app/dialogs/CTransportationDlg.h"
#include "main_window_support.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/MessageBox.h"
#include "platform/ui/Screen.h"
#include "tests/app/app_test_util.h"
#include "tests/app/failing_saves.h"
#include "ui_test_util.h"

using mainwnd_test::FakeReceiver;
using mainwnd_test::Journal;
using mainwnd_test::JournalChannel;
using uitest::U;

namespace {

const char* const kNotSaved = "设置保存失败!";

class SettingsSave : public ::testing::Test {
protected:
    void SetUp() override
    {
        tessary::ui::SetScreenSize(480, 640);
        ASSERT_TRUE(config.Load(folder.wide("Appconfig.xml").c_str()));
        config.ConnectPort = 3;
        config.ConnectBaud = 115200;
        window = mainwnd_test::MainWindowOnFakes(folder.path(), config, fakes);
        window->SetConnectCall([] { return GPRSManagerSuccess; });
        window->SetBoardType(4);
        window->CreateBoardCommand();
        channel.oem_type = 4;
        window->NmeaConfigDlg().SetSleeper([](DWORD) {});
        receiver.stored = {u"10.1.2.3", 2101, u"user", u"secret", u"MOUNT"};
    }
    void TearDown() override
    {
        CTransportationDlg::StopForwarding();
        window.reset();
    }

    // A screen of the program and the step of it that saves.
    struct Screen {
        const char* legend;
        std::function<void()> open;
        std::function<void()> save;
        std::function<void()> close;
    };
    std::vector<Screen> Screens()
    {
        return {
            {"连接 on the connection screen",
             [this] {
                 receiver.tracking = false;
                 connection = std::make_unique<CConnectionDlg>();
                 connection->SetMainWindow(window.get());
                 connection->SetReceiver(&receiver);
                 connection->SetSettleWait(0);
                 ASSERT_TRUE(connection->CreateModeless());
             },
             [this] {
                 connection->ItemAs<QAbstractButton>(CConnectionDlg::kBtnConnect)->click();
                 // Connected either way.
                 EXPECT_EQ(connection->ItemText(CConnectionDlg::kStatusText), U("已连接"));
             },
             [this] { connection.reset(); }},
            {"a login the caster accepted, on the caster screen",
             [this] { ASSERT_TRUE(window->CorsDlg().CreateModeless(window.get())); },
             [this] {
                 CCorsDlg& cors = window->CorsDlg();
                 std::thread component([&cors] { cors.OnGPSErrorCode(LoadSuccess, CComBSTR(u"")); });
                 component.join();
                 // The reaction runs whole once the message line shows.
                 EXPECT_TRUE(uitest::WaitUntil([&cors] { return cors.ItemText(CCorsDlg::kMessage) == U("登录成功"); }));
             },
             [this] {
                 window->CorsDlg().DestroyModeless();
                 window->SetCorrectionsFlowing(FALSE);
             }},
            {"设置 on the forwarding screen",
             [this] {
                 receiver.tracking = true;
                 config.COM = 3;  // in memory only: the save changes the file
                 forwarding = std::make_unique<CTransportationDlg>();
                 forwarding->SetConfig(&config);
                 forwarding->SetReceiver(&receiver);
                 ASSERT_TRUE(forwarding->CreateModeless());
             },
             [this] { forwarding->ItemAs<QAbstractButton>(CTransportationDlg::kBtnSet)->click(); },
             [this] { forwarding.reset(); }},
            {"添加 on the server list",
             [this] {
                 servers = std::make_unique<CServerSettingsDlg>(config);
                 servers->SetDetailRun([](CServerDetailDlg& detail) {
                     detail.name = u"Added";
                     detail.protocol = u"Ntrip";
                     detail.address = u"10.0.0.9";
                     detail.port = u"2101";
                     return tessary::ui::IDOK;
                 });
                 ASSERT_TRUE(servers->CreateModeless());
             },
             [this] { servers->ItemAs<QAbstractButton>(CServerSettingsDlg::kBtnAdd)->click(); },
             [this] { servers.reset(); }},
            {"设置 on the output page",
             [this] {
                 receiver.tracking = true;
                 ASSERT_TRUE(window->NmeaConfigDlg().CreateModeless());
             },
             [this] {
                 window->NmeaConfigDlg().ItemAs<QAbstractButton>(CIONmeaConfigDlg::kBtnSet)->click();
                 EXPECT_TRUE(window->NmeaConfigDlg().isEnabled());
             },
             [this] { window->NmeaConfigDlg().DestroyModeless(); }},
        };
    }
    size_t NotSavedBoxesSince(size_t seen) const
    {
        size_t count = 0;
        for (size_t i = seen; i < boxes.Calls().size(); ++i) {
            const auto& box = boxes.Calls()[i];
            if (box.text == U(kNotSaved)) {
                EXPECT_EQ(box.caption, U("提示"));
                ++count;
            }
        }
        return count;
    }

    AppFolder folder;
    mainwnd_test::ScreenFakes fakes;
    Journal& journal = fakes.journal;
    FakeReceiver& receiver = fakes.receiver;
    JournalChannel& channel = fakes.channel;
    CAppConfig config;
    std::unique_ptr<CMainWndDlg> window;
    std::unique_ptr<CConnectionDlg> connection;
    std::unique_ptr<CTransportationDlg> forwarding;
    std::unique_ptr<CServerSettingsDlg> servers;
    tessary::ui::ScopedMessageBoxRecorder boxes;
};

TEST_F(SettingsSave, EveryScreenThatSavesTellsAFailedSaveAndTheFileStaysWhole)
{
    const std::string path = folder.file("Appconfig.xml");
    for (const Screen& screen : Screens()) {
        SCOPED_TRACE(screen.legend);
        // A save that works writes the file and says nothing of it.
        ASSERT_NO_FATAL_FAILURE(screen.open());
        std::string before = ReadFile(path);
        size_t seen = boxes.Calls().size();
        screen.save();
        EXPECT_EQ(NotSavedBoxesSince(seen), 0u);
        EXPECT_NE(ReadFile(path), before) << "the step saves";
        screen.close();

        for (SaveFailure way : kSaveFailures) {
            SCOPED_TRACE(NameOf(way));
            ASSERT_NO_FATAL_FAILURE(screen.open());
            before = ReadFile(path);
            seen = boxes.Calls().size();
            {
                FailingSaves failing(way, path);
                if (!failing.Possible()) {
                    std::printf("%s: not tried (the superuser writes into read-only folders)\n", NameOf(way));
                    screen.close();
                    continue;
                }
                screen.save();
            }
            EXPECT_EQ(NotSavedBoxesSince(seen), 1u);
            EXPECT_EQ(ReadFile(path), before);
            screen.close();
        }
    }
}

// The component's settings file, written when the caster accepts a login,
// is told the same way; the program's own login is saved all the same.
TEST_F(SettingsSave, ACasterSettingsFileTheComponentCouldNotWriteIsTold)
{
    CCorsDlg& cors = window->CorsDlg();
    ASSERT_TRUE(cors.CreateModeless(window.get()));
    receiver.ntrip_saved = FALSE;
    std::thread component([&cors] { cors.OnGPSErrorCode(LoadSuccess, CComBSTR(u"")); });
    component.join();
    ASSERT_TRUE(uitest::WaitUntil([&cors] { return cors.ItemText(CCorsDlg::kMessage) == U("登录成功"); }));
    EXPECT_EQ(NotSavedBoxesSince(0), 1u);
    EXPECT_EQ(journal.Count("ui SaveNtripConfig " + folder.file("CORSConfig.xml")), 1u);
    CAppConfig stored;
    ASSERT_TRUE(stored.Load(folder.wide("Appconfig.xml").c_str()));
    EXPECT_EQ(stored.CORSIP, u"10.1.2.3");
    EXPECT_TRUE(window->IsCorrectionsFlowing());
    cors.DestroyModeless();
}

// "开始" on the forwarding screen stores the settings too: a failed save is
// told after the start, and the forwarding runs.
TEST_F(SettingsSave, AForwardingStartWhoseSettingsAreNotSavedStillStarts)
{
    receiver.tracking = true;
    config.TransType = 1;  // Bluetooth: no serial port needed
    CTransportationDlg screen;
    screen.SetConfig(&config);
    screen.SetReceiver(&receiver);
    ASSERT_TRUE(screen.CreateModeless());
    const std::string path = folder.file("Appconfig.xml");
    const std::string before = ReadFile(path);
    {
        FailingSaves failing(SaveFailure::DiskFull, path);
        ASSERT_TRUE(failing.Possible());
        screen.ItemAs<QAbstractButton>(CTransportationDlg::kBtnStart)->click();
    }
    EXPECT_EQ(NotSavedBoxesSince(0), 1u);
    EXPECT_TRUE(screen.IsStarted());
    EXPECT_EQ(ReadFile(path), before);
    screen.DestroyModeless();
}

}  // namespace
