// The device information screen (dialog 181) on the offscreen platform: the
// values from the battery, version and model sources, unknown values left
// empty, reading afresh at every opening, and the layout.
#include "app/dialogs/CDeviceInfoDlg.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTimer>
#include <optional>
#include <string>

#include "platform/ui/Screen.h"
#include "ui_test_util.h"

namespace {

using Dlg = CDeviceInfoDlg;

class DeviceInfoScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        tessary::ui::SetScreenSize(480, 640);
        // Each query is a lambda over a fixture field, so a test changes battery, version or model
        // before Open and the dialog picks up the new value when it is created; battery_reads
        // counts the battery query's calls.
        dlg.SetBatteryQuery([this] {
            ++battery_reads;
            return battery;
        });
        dlg.SetVersionQuery([this] { return version; });
        dlg.SetModelQuery([this] { return model; });
    }
    void TearDown() override
    {
        // Tests that already closed the dialog with the back button or DestroyModeless leave
        // nothing to destroy here.
        if (dlg.IsOpen())
            dlg.DestroyModeless();
    }
    void Open() { ASSERT_TRUE(dlg.CreateModeless()); }

    std::optional<int> battery = 85;
    std::optional<Dlg::Version> version = Dlg::Version{5, 2};
    std::u16string model = u"Dovelix";
    int battery_reads = 0;
    // The dialog is declared after the fields its query lambdas read, so it is destroyed before
    // them and no query can outlive the values it returns.
    Dlg dlg;
};

TEST_F(DeviceInfoScreen, ShowsTheFourValuesReadOnly)
{
    Open();
    EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8("设备信息"));
    EXPECT_EQ(dlg.ItemText(Dlg::kEditModel), u"Dovelix");
    EXPECT_EQ(dlg.ItemText(Dlg::kEditOsVersion), u"5.2");
    EXPECT_EQ(dlg.ItemText(Dlg::kEditBattery), u"85%");
    // The software version is the same in every case: none of the three queries set here feeds it.
    EXPECT_EQ(dlg.ItemText(Dlg::kEditSoftware), u"3.0.9521.10307");
    for (int id : {Dlg::kEditModel, Dlg::kEditOsVersion, Dlg::kEditBattery, Dlg::kEditSoftware}) {
        EXPECT_TRUE(dlg.IsItemVisible(id)) << id;
        EXPECT_FALSE(dlg.IsItemEnabled(id)) << id;
    }
    // The IMEI row stays hidden and empty.
    EXPECT_FALSE(dlg.IsItemVisible(Dlg::kEditImei));
    EXPECT_EQ(dlg.ItemText(Dlg::kEditImei), u"");
    EXPECT_TRUE(uitest::SaveScreenshot(&dlg, "CDeviceInfoDlg"));
}

TEST_F(DeviceInfoScreen, UnknownValuesLeaveTheirFieldsEmpty)
{
    // Each row gives the three query results and the text expected in the battery and version
    // fields; the model field is expected to show the model string unchanged.
    const struct {
        const char* what;
        std::optional<int> battery;
        std::optional<Dlg::Version> version;
        const char16_t* model;
        const char16_t* battery_text;
        const char16_t* version_text;
    } cases[] = {
        {"known", 0, Dlg::Version{0, 0}, u"Dovel", u"0%", u"0.0"},
        {"full", 100, Dlg::Version{10, 15}, u"Dovelan", u"100%", u"10.15"},
        {"unknown battery, failing version query, board type 0", std::nullopt, std::nullopt, u"", u"", u""},
        // The platform's "unknown" level and anything else outside 0-100.
        {"level 255", 255, Dlg::Version{6, 1}, u"", u"", u"6.1"},
        {"level -1", -1, Dlg::Version{6, 1}, u"", u"", u"6.1"},
        {"level 101", 101, Dlg::Version{6, 1}, u"", u"", u"6.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        battery = c.battery;
        version = c.version;
        model = c.model;
        // Opening and destroying the dialog within each row makes every row read its own values
        // afresh.
        Open();
        EXPECT_EQ(dlg.ItemText(Dlg::kEditBattery), c.battery_text);
        EXPECT_EQ(dlg.ItemText(Dlg::kEditOsVersion), c.version_text);
        EXPECT_EQ(dlg.ItemText(Dlg::kEditModel), c.model);
        EXPECT_EQ(dlg.ItemText(Dlg::kEditSoftware), u"3.0.9521.10307");
        dlg.DestroyModeless();
    }
}

TEST_F(DeviceInfoScreen, ReopeningReadsTheValuesAgain)
{
    Open();
    EXPECT_EQ(dlg.ItemText(Dlg::kEditBattery), u"85%");
    dlg.ItemAs<QAbstractButton>(Dlg::kBtnBack)->click();
    EXPECT_FALSE(dlg.IsOpen());
    battery = 42;
    version = std::nullopt;
    model = u"Dovel";
    Open();
    // Two openings give two battery reads, so the dialog queries again at each opening rather than
    // keeping the first result.
    EXPECT_EQ(battery_reads, 2);
    EXPECT_EQ(dlg.ItemText(Dlg::kEditBattery), u"42%");
    EXPECT_EQ(dlg.ItemText(Dlg::kEditOsVersion), u"");
    EXPECT_EQ(dlg.ItemText(Dlg::kEditModel), u"Dovel");
}

TEST_F(DeviceInfoScreen, BackEndsWithOkAndSitsAtTheScreenBottom)
{
    // Two heights check that the layout follows the screen: at 800 the back button's bottom edge
    // must be at 797, and its left edge stays at 6.
    for (int height : {640, 800}) {
        SCOPED_TRACE(height);
        tessary::ui::SetScreenSize(480, height);
        Open();
        EXPECT_EQ(dlg.size(), QSize(480, height));
        const QRect back = dlg.ItemRect(Dlg::kBtnBack);
        EXPECT_EQ(back.bottom() + 1, height - 3);
        EXPECT_EQ(back.left(), 2 * 3);
        dlg.DestroyModeless();
    }
    int code = -2;
    // The zero-delay timer queues the click, so it runs inside RunModal's event loop and ends that
    // loop with its result.
    QTimer::singleShot(0, [&] { dlg.ItemAs<QAbstractButton>(Dlg::kBtnBack)->click(); });
    code = dlg.RunModal();
    EXPECT_EQ(code, tessary::ui::IDOK);
}

TEST_F(DeviceInfoScreen, PlatformQueriesGiveALevelOrNothing)
{
    // Whatever the machine has: a level from 0 to 100 or nothing; a version
    // is read from the running kernel.
    const std::optional<int> level = Dlg::SystemBattery();
    // The range is checked only when a level exists, since a machine may report no battery at all.
    if (level) {
        EXPECT_GE(*level, 0);
        EXPECT_LE(*level, 100);
    }
    EXPECT_TRUE(Dlg::SystemVersion().has_value());
}

}  // namespace
