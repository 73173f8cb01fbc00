// The NTRIP property dialog through the NTRIP source's ShowPropertyDialog:
// it opens with the source's settings, loads the mountpoints from the
// scripted caster, follows the mountpoint's login need, connects and
// disconnects the stream on the source, and shows failures with the code's
// text under string 135 and the stop icon. Without a Qt application or off
// its thread nothing is shown. A test plays the user once the dialog is up.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <future>

#include "corrections/CInternetSettings.h"
#include "dialog_test_app.h"
#include "platform/folders.h"
#include "platform/text.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/MessageBox.h"
#include "tests/corrections/ntrip_source_fixture.h"
#include "tests/corrections/ntrip_test_host.h"
#include "tests/corrections/scripted_caster.h"
#include "text_fit.h"
#include "ui_test_util.h"

namespace {

using tessary::ui::Dialog;
constexpr int kAddress = 1279, kPort = 1280, kMountpoints = 1085, kLoad = 1084, kUser = 1082, kPassword = 1083,
              kConnect = 1386, kDisconnect = 1087;

const std::string kGga = "$GPGGA,092750.000,5321.6802,N,00630.3372,W,1,8,1.03,61.7,M,55.2,M,,*76\r\n";
// OPEN needs no login ("N"), LOCKED does ("B").
const char kTable[] = "SOURCETABLE 200 OK\r\n\r\n"
                      "STR;OPEN;Lisbon;RTCM 3.0;1004(1);2;GPS;NET;PRT;38.72;-9.14;1;0;gen;none;N;N;9600;misc\r\n"
                      "STR;LOCKED;Porto;RTCM 3.2;1005(10);2;GPS;NET;PRT;41.1;-8.6;0;0;gen;none;B;N;9600;misc\r\n"
                      "ENDSOURCETABLE\r\n";

std::u16string Take(BSTR b)
{
    std::u16string text = tessary::com::BstrText(b);
    SysFreeString(b);
    return text;
}

void Press(Dialog& dialog, int id) { dialog.ItemAs<QPushButton>(id)->click(); }
void Type(Dialog& dialog, int id, const char16_t* text)
{
    dialog.ItemAs<QLineEdit>(id)->setText(QString::fromStdU16String(text));
}
// A person choosing row `row` of the mountpoint list.
void Choose(Dialog& dialog, int row)
{
    auto* list = dialog.ItemAs<QComboBox>(kMountpoints);
    list->setCurrentIndex(row);
    list->activated(row);
}

class NtripDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        object = CreateTestNtripSource(host, kGga);
        ASSERT_NE(object, nullptr);
    }
    void TearDown() override { ReleaseTestNtripSource(object); }
    void Put(HRESULT (CInternetSettings::*put)(BSTR), const std::u16string& text)
    {
        BSTR b = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        (object->*put)(b);
        SysFreeString(b);
    }
    std::u16string Get(HRESULT (CInternetSettings::*get)(BSTR*))
    {
        BSTR b = nullptr;
        (object->*get)(&b);
        return Take(b);
    }
    // The table loaded, LOCKED chosen, with its login.
    void LoadTableWithLogin(ScriptedCaster& caster)
    {
        LoadTable(caster);
        Put(&CInternetSettings::put_NTRIPSelectedMountpoint, u"LOCKED");
        Put(&CInternetSettings::put_UserID, u"surveyor");
        Put(&CInternetSettings::put_Password, u"Pw-secret");
    }
    // The two mountpoints of the table, loaded from `caster`.
    void LoadTable(ScriptedCaster& caster)
    {
        Put(&CInternetSettings::put_NTRIPServerName, u"127.0.0.1");
        object->put_NTRIPServerPort(caster.Port());
        ReceiverErrorCode code = InvalidServerIP;
        ASSERT_EQ(object->LoadMountpoints(&code), S_OK);
        ASSERT_EQ(code, ErrorCodeSuccess);
    }
    // Runs ShowPropertyDialog; `act` plays the user on the dialog once it is
    // shown. A dialog still open after `act` is cancelled, so that a failed
    // check never leaves the run waiting.
    VARIANT_BOOL Run(const std::function<void(Dialog&)>& act)
    {
        bool seen = false;
        QTimer timer;
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<Dialog*>(w);
                if (!dialog || !dialog->isVisible() || dialog->Layout().template_id != 110)
                    continue;
                timer.stop();
                seen = true;
                act(*dialog);
                if (dialog->IsOpen())
                    dialog->End(tessary::ui::IDCANCEL);
                return;
            }
        });
        timer.start();
        VARIANT_BOOL answer = VARIANT_TRUE;
        EXPECT_EQ(object->ShowPropertyDialog(&answer), S_OK);
        EXPECT_TRUE(seen);
        return answer;
    }

    RecordingHost host;
    CComObject<CInternetSettings>* object = nullptr;
};

ScriptedCaster::Script TableAndStream()
{
    return [](ScriptedCaster::Connection& c, const std::string& request, int) {
        if (request.rfind("GET / ", 0) == 0) {
            c.Send(kTable);
            return;
        }
        c.Send("ICY 200 OK\r\n");
        c.HoldUntilClosed();
    };
}

TEST_F(NtripDialog, OpensWithTheSourcesSettingsAndOkKeepsWhatWasPut)
{
    TestApplication app;
    ScriptedCaster caster(TableAndStream());
    LoadTableWithLogin(caster);
    const VARIANT_BOOL answer = Run([&](Dialog& d) {
        EXPECT_EQ(d.ItemText(kAddress), u"127.0.0.1");
        EXPECT_EQ(d.ItemText(kPort), tessary::FormatWide("%d", static_cast<int>(caster.Port())));
        ASSERT_EQ(d.ComboCount(kMountpoints), 2);
        EXPECT_EQ(d.ComboText(kMountpoints, 0), u"OPEN");
        EXPECT_EQ(d.ComboText(kMountpoints, 1), u"LOCKED");
        EXPECT_EQ(d.ComboSelected(kMountpoints), 1);
        EXPECT_TRUE(d.IsItemEnabled(kUser));
        EXPECT_TRUE(d.IsItemEnabled(kPassword));
        EXPECT_EQ(d.ItemText(kUser), u"surveyor");
        EXPECT_EQ(d.ItemAs<QLineEdit>(kPassword)->echoMode(), QLineEdit::Password);
        EXPECT_TRUE(uitest::SaveScreenshot(&d, "CNtripPropertyDlg"));
        // Load puts the fields into the source and empties the selection.
        Type(d, kAddress, u"127.0.0.1");
        Press(d, kLoad);
        EXPECT_EQ(d.ComboCount(kMountpoints), 2);
        EXPECT_EQ(Get(&CInternetSettings::get_NTRIPSelectedMountpoint), u"");
        Press(d, tessary::ui::IDOK);
    });
    EXPECT_EQ(answer, VARIANT_TRUE);
    EXPECT_EQ(Get(&CInternetSettings::get_NTRIPServerName), u"127.0.0.1");
    EXPECT_FALSE(object->IsWorking());
}

// In the settings program, on its 480 x 640 screen: the dialog lies on the
// screen and its texts fit their controls in the program's font.
TEST_F(NtripDialog, TextsFitTheirControlsOnTheScreen)
{
    TestApplication app;
    tessary::ui::AddProgramFont(tessary::ProgramFolder());
    Run([](Dialog& d) {
        EXPECT_LE(d.width(), 480);
        EXPECT_LE(d.height(), 640);
        for (const uitest::TextMisfit& misfit : uitest::TextsThatDoNotFit(&d))
            ADD_FAILURE() << uitest::Describe("NTRIP property dialog", misfit);
        Press(d, tessary::ui::IDCANCEL);
    });
}

TEST_F(NtripDialog, ConnectFailuresShowTheCodesTextUnderTheErrorCaptionWithTheStopIcon)
{
    TestApplication app;
    tessary::ui::ScopedMessageBoxRecorder boxes;
    const struct {
        const char* legend;
        ReceiverDGPSSource selected;
        const char16_t* address;
        const char* text;  // the component's text of the code
    } cases[] = {
        {"no source selected: 23", NoneDGPSSource, u"127.0.0.1", "未选择该差分源"},
        {"empty address: 0", InternetDGPSSource, u"", "服务器IP地址无效"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        host.source = c.selected;
        Put(&CInternetSettings::put_NTRIPSelectedMountpoint, u"OPEN");
        const size_t before = boxes.Calls().size();
        const VARIANT_BOOL answer = Run([&](Dialog& d) {
            Type(d, kAddress, c.address);
            Type(d, kPort, u"2101");
            Press(d, kConnect);
            Press(d, tessary::ui::IDCANCEL);
        });
        EXPECT_EQ(answer, VARIANT_FALSE);
        ASSERT_EQ(boxes.Calls().size(), before + 1);
        EXPECT_EQ(boxes.Calls().back().text, uitest::U(c.text));
        EXPECT_EQ(boxes.Calls().back().caption, uitest::U("错误"));
        EXPECT_EQ(boxes.Calls().back().icon, tessary::ui::MessageIcon::Stop);
        EXPECT_FALSE(object->IsWorking());
        EXPECT_TRUE(host.Events().empty());  // nothing started
    }
}

TEST_F(NtripDialog, LoadFromASilentCasterKeepsTheOldEntries)
{
    TestApplication app;
    ScriptedCaster tableCaster(TableAndStream());
    LoadTable(tableCaster);
    ScriptedCaster silent([](ScriptedCaster::Connection& c, const std::string&, int) { c.HoldUntilClosed(); });
    object->SetSourceTableTimings(kSilentCasterTimings);
    tessary::ui::ScopedMessageBoxRecorder boxes;
    Run([&](Dialog& d) {
        Type(d, kPort, tessary::FormatWide("%d", static_cast<int>(silent.Port())).c_str());
        Press(d, kLoad);
        ASSERT_EQ(boxes.Calls().size(), 1u);
        EXPECT_EQ(boxes.Calls()[0].text, uitest::U("获取源列表失败"));  // code 6
        EXPECT_EQ(boxes.Calls()[0].caption, uitest::U("错误"));
        EXPECT_EQ(boxes.Calls()[0].icon, tessary::ui::MessageIcon::Stop);
        ASSERT_EQ(d.ComboCount(kMountpoints), 2);
        EXPECT_EQ(d.ComboText(kMountpoints, 0), u"OPEN");
    });
    LONG port = 0;
    object->get_NTRIPServerPort(&port);
    EXPECT_EQ(port, silent.Port());  // the port was put before the load
}

TEST_F(NtripDialog, AMountpointWithoutLoginDisablesAndEmptiesUserAndPassword)
{
    TestApplication app;
    ScriptedCaster caster(TableAndStream());
    LoadTableWithLogin(caster);
    Run([&](Dialog& d) {
        ASSERT_TRUE(d.IsItemEnabled(kUser));
        Choose(d, 0);  // OPEN: "N"
        EXPECT_EQ(Get(&CInternetSettings::get_NTRIPSelectedMountpoint), u"OPEN");
        EXPECT_FALSE(d.IsItemEnabled(kUser));
        EXPECT_FALSE(d.IsItemEnabled(kPassword));
        EXPECT_TRUE(d.ItemText(kUser).empty());
        EXPECT_TRUE(d.ItemText(kPassword).empty());
        Choose(d, 1);  // LOCKED again: enabled, the texts stay empty
        EXPECT_EQ(Get(&CInternetSettings::get_NTRIPSelectedMountpoint), u"LOCKED");
        EXPECT_TRUE(d.IsItemEnabled(kUser));
        EXPECT_TRUE(d.IsItemEnabled(kPassword));
    });
}

TEST_F(NtripDialog, CancelAfterConnectAnswersFalseAndTheStreamGoesOn)
{
    TestApplication app;
    ScriptedCaster caster(TableAndStream());
    LoadTable(caster);
    Put(&CInternetSettings::put_NTRIPSelectedMountpoint, u"LOCKED");
    tessary::ui::ScopedMessageBoxRecorder boxes;
    const VARIANT_BOOL answer = Run([&](Dialog& d) {
        Type(d, kUser, u"surveyor");
        Type(d, kPassword, u"Pw-secret");
        Press(d, kConnect);
        EXPECT_TRUE(host.WaitFor("error 8"));  // LoadSuccess
        Press(d, tessary::ui::IDCANCEL);
    });
    EXPECT_EQ(answer, VARIANT_FALSE);
    EXPECT_TRUE(boxes.Calls().empty());
    EXPECT_TRUE(object->IsWorking());
    EXPECT_EQ(Get(&CInternetSettings::get_UserID), u"surveyor");
    // Disconnect in a second run ends it.
    Run([&](Dialog& d) { Press(d, kDisconnect); });
    EXPECT_FALSE(object->IsWorking());
}

TEST_F(NtripDialog, NothingShownWithoutAnApplicationOrOffItsThread)
{
    VARIANT_BOOL answer = VARIANT_TRUE;
    EXPECT_EQ(object->ShowPropertyDialog(&answer), S_OK);
    EXPECT_EQ(answer, VARIANT_FALSE);
    EXPECT_EQ(object->ShowPropertyDialog(nullptr), E_POINTER);
    TestApplication app;
    tessary::ui::ScopedMessageBoxRecorder boxes;
    auto other = std::async(std::launch::async, [this] {
        VARIANT_BOOL shown = VARIANT_TRUE;
        object->ShowPropertyDialog(&shown);
        return shown;
    });
    EXPECT_EQ(other.get(), VARIANT_FALSE);
    EXPECT_TRUE(boxes.Calls().empty());
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible());
}

}  // namespace
