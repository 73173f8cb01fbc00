// The data forwarding screen (dialog 184) on the offscreen platform: start
// refused without a receiver or a port, a good start stored and the
// controls locked, stop, restart from 0, reopening while running, the
// Bluetooth type, "设置" and the stop entry of other screens.
#include "app/config/CAppConfig.h"
#include "app/dialogs/CTransportationDlg.h"
#include "app/forward/CDataForwarding.h"
#include "app/forward/CSerialOutPort.h"
#include "main_window_support.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <string>

#include "platform/pty.h"
#include "platform/registry.h"
#include "platform/serial.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Screen.h"
#include "tests/app/app_test_util.h"
#include "tests/app/forward_test_support.h"
#include "ui_test_util.h"

using mainwnd_test::FakeReceiver;
using mainwnd_test::Journal;
using uitest::U;

namespace {

using Dlg = CTransportationDlg;

// The controls that "开始" locks, and those that stay usable.
constexpr int kLocked[] = {Dlg::kListPort, Dlg::kListDataType, Dlg::kCheckAuto, Dlg::kBtnStart, Dlg::kBtnSet};
constexpr int kAlwaysOn[] = {Dlg::kBtnStop, Dlg::kBtnBack};

class TransportationScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        tessary::ui::SetScreenSize(480, 640);
        ASSERT_TRUE(line.Open());
        // COM5 is the pseudo-terminal, COM6 is missing.
        ASSERT_TRUE(forward_test::MapPort(u"COM5", line.PortPath()));
        ASSERT_TRUE(forward_test::MapPort(u"COM6", "/nonexistent/tty"));
        config.Load(folder.wide("Appconfig.xml").c_str());
        config.ConnectBaud = 115200;
        config.TransType = 0;
        config.COM = 4;  // COM5
        config.TransFormat = 0;
        config.IsAutoTrans = 0;
        receiver.tracking = true;
        dlg.SetConfig(&config);
        dlg.SetReceiver(&receiver);
        CTransportationDlg::StopForwarding();
    }
    void TearDown() override
    {
        if (dlg.IsOpen())
            dlg.DestroyModeless();
        CTransportationDlg::StopForwarding();
        CDataForwarding::GetInstance().SetSettings(0, 0);
    }

    void Open() { ASSERT_TRUE(dlg.CreateModeless()); }
    void Click(int id) { dlg.ItemAs<QAbstractButton>(id)->click(); }
    // A selection as the user makes it (reported to the screen).
    void Choose(int id, int row) { dlg.ItemAs<QComboBox>(id)->setCurrentIndex(row); }
    void ExpectLocked(bool locked)
    {
        for (int id : kLocked)
            EXPECT_EQ(dlg.IsItemEnabled(id), !locked) << id;
        for (int id : kAlwaysOn)
            EXPECT_TRUE(dlg.IsItemEnabled(id)) << id;
        EXPECT_FALSE(dlg.IsItemEnabled(Dlg::kListTransType)) << "the forwarding type is never enabled";
    }
    std::string File() const { return ReadFile(folder.file("Appconfig.xml")); }
    // What the configuration file holds after a save.
    struct TransSettings {
        int TransType, COM, TransFormat, IsAutoTrans;
    };
    TransSettings Stored() const
    {
        CAppConfig stored;
        stored.Load(folder.wide("Appconfig.xml").c_str());
        return {stored.TransType, stored.COM, stored.TransFormat, stored.IsAutoTrans};
    }
    void Frame(const std::string& bytes)
    {
        TransDataCallback(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size(), -1, nullptr);
    }

    AppFolder folder;
    tessary::PseudoTerminal line;
    CAppConfig config;
    Journal journal;
    FakeReceiver receiver{journal};
    CTransportationDlg dlg;
    CDataForwarding& forwarding = CDataForwarding::GetInstance();
};

const std::string kGga = "$GPGGA,080000.00,3113.8250,N,12128.4258,E,1,08,0.9,12.5,M,9.9,M,,*6B\r\n";
const std::string kBinary("\xAA\x44\x12\x1C\x01\x02\x03\x04", 8);

TEST_F(TransportationScreen, ShowsTheListsAndTheStoredSelectionsWhenStopped)
{
    config.COM = 2;
    config.TransFormat = 1;
    config.IsAutoTrans = 1;
    Open();
    EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8("数据转发"));
    EXPECT_EQ(dlg.ComboCount(Dlg::kListTransType), 2);
    EXPECT_EQ(dlg.ComboText(Dlg::kListTransType, 0), U("串口"));
    EXPECT_EQ(dlg.ComboText(Dlg::kListTransType, 1), U("蓝牙"));
    ASSERT_EQ(dlg.ComboCount(Dlg::kListPort), 12);
    EXPECT_EQ(dlg.ComboText(Dlg::kListPort, 0), U("COM1"));
    EXPECT_EQ(dlg.ComboText(Dlg::kListPort, 11), U("COM12"));
    EXPECT_EQ(dlg.ComboText(Dlg::kListDataType, 0), U("NMEA_数据"));
    EXPECT_EQ(dlg.ComboText(Dlg::kListDataType, 1), U("二进制数据"));
    EXPECT_EQ(dlg.ComboSelected(Dlg::kListPort), 2);
    EXPECT_EQ(dlg.ComboSelected(Dlg::kListDataType), 1);
    EXPECT_TRUE(dlg.IsChecked(Dlg::kCheckAuto));
    EXPECT_FALSE(dlg.IsItemVisible(Dlg::kCountText)) << "the counter is hidden";
    ExpectLocked(false);
    // The bottom buttons stand 3 pixels above the screen's bottom.
    EXPECT_EQ(dlg.ItemRect(Dlg::kBtnStart).bottom() + 1, 640 - 3);
    EXPECT_TRUE(uitest::SaveScreenshot(&dlg, "CTransportationDlg-stopped"));
}

TEST_F(TransportationScreen, StartWithoutTheReceiverOpensAndSavesNothing)
{
    receiver.tracking = false;
    Open();
    Choose(Dlg::kListDataType, 1);
    const std::string before = File();
    tessary::ui::ScopedMessageBoxRecorder boxes;
    Click(Dlg::kBtnStart);
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].text, U("GPS未连接!"));
    EXPECT_EQ(boxes.Calls()[0].caption, U("提示"));
    EXPECT_FALSE(forwarding.IsStarted());
    EXPECT_FALSE(forwarding.SerialPort().IsOpen());
    EXPECT_EQ(File(), before) << "nothing saved";
    ExpectLocked(false);
}

TEST_F(TransportationScreen, APortThatCannotBeOpenedSavesNothingAndKeepsTheControls)
{
    CSerialOutPort holder;  // COM5 busy
    ASSERT_TRUE(holder.Open(0, u"COM5:", 115200, NOPARITY, 8, ONESTOPBIT));
    const struct {
        const char* legend;
        int row;
    } cases[] = {{"missing", 5}, {"busy", 4}};
    Open();
    const std::string before = File();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        Choose(Dlg::kListPort, c.row);
        tessary::ui::ScopedMessageBoxRecorder boxes;
        Click(Dlg::kBtnStart);
        ASSERT_EQ(boxes.Calls().size(), 1u);
        EXPECT_EQ(boxes.Calls()[0].text, U("串口打开失败"));
        EXPECT_EQ(boxes.Calls()[0].caption, U("提示"));
        EXPECT_FALSE(forwarding.IsStarted());
        EXPECT_EQ(File(), before) << "nothing saved";
        ExpectLocked(false);
    }
}

TEST_F(TransportationScreen, AGoodStartStoresTheSettingsLocksTheControlsAndForwards)
{
    Open();
    Choose(Dlg::kListDataType, 1);  // everything but NMEA
    dlg.ItemAs<QAbstractButton>(Dlg::kCheckAuto)->click();
    tessary::ui::ScopedMessageBoxRecorder boxes;
    Click(Dlg::kBtnStart);
    EXPECT_TRUE(boxes.Calls().empty());
    EXPECT_TRUE(forwarding.IsStarted());
    EXPECT_TRUE(forwarding.SerialPort().IsOpen());
    ExpectLocked(true);
    const TransSettings stored = Stored();
    EXPECT_EQ(stored.TransType, 0);
    EXPECT_EQ(stored.COM, 4);
    EXPECT_EQ(stored.TransFormat, 1);
    EXPECT_EQ(stored.IsAutoTrans, 1);

    // The callback filters by the new selection from the first frame.
    Frame(kGga);
    Frame(kBinary);
    EXPECT_EQ(line.Receive(kBinary.size(), 5000), kBinary);
    EXPECT_EQ(forwarding.Count(), kBinary.size());
    EXPECT_EQ(dlg.OnUpdateCount(), 1);
    EXPECT_EQ(dlg.ItemText(Dlg::kCountText), U("8"));
    EXPECT_TRUE(uitest::SaveScreenshot(&dlg, "CTransportationDlg-running"));

    // "结束": port closed, counter 0, controls back.
    Click(Dlg::kBtnStop);
    EXPECT_FALSE(forwarding.IsStarted());
    EXPECT_FALSE(forwarding.SerialPort().IsOpen());
    EXPECT_EQ(forwarding.Count(), 0u);
    EXPECT_EQ(dlg.ItemText(Dlg::kCountText), U("0"));
    ExpectLocked(false);
    Frame(kBinary);
    EXPECT_EQ(forwarding.Count(), 0u) << "stopped";

    // "开始" again counts from 0 on the reopened port.
    Click(Dlg::kBtnStart);
    ASSERT_TRUE(forwarding.SerialPort().IsOpen());
    Frame(kBinary);
    EXPECT_EQ(forwarding.Count(), kBinary.size());
    EXPECT_EQ(line.Receive(kBinary.size(), 5000), kBinary);
}

TEST_F(TransportationScreen, ReopenedWhileRunningItShowsTheStoredRowsLocked)
{
    config.COM = 4;
    config.TransFormat = 1;
    Open();
    Click(Dlg::kBtnStart);
    ASSERT_TRUE(forwarding.IsStarted());
    Click(Dlg::kBtnBack);
    EXPECT_FALSE(dlg.IsOpen());
    EXPECT_TRUE(forwarding.IsStarted()) << "forwarding goes on after the screen closed";
    Frame(kBinary);
    EXPECT_EQ(line.Receive(kBinary.size(), 5000), kBinary);

    Open();
    EXPECT_EQ(dlg.ComboSelected(Dlg::kListPort), 4);
    EXPECT_EQ(dlg.ComboSelected(Dlg::kListDataType), 1);
    EXPECT_EQ(dlg.ComboSelected(Dlg::kListTransType), 0);
    ExpectLocked(true);
}

TEST_F(TransportationScreen, BluetoothTypeStartsWithoutAPortAndKeepsThePortListOff)
{
    config.TransType = 1;
    Open();
    EXPECT_EQ(dlg.ComboSelected(Dlg::kListTransType), 1);
    EXPECT_FALSE(dlg.IsItemEnabled(Dlg::kListPort)) << "the port list serves the serial type only";
    EXPECT_TRUE(dlg.IsItemEnabled(Dlg::kListDataType));
    Click(Dlg::kBtnStart);
    EXPECT_TRUE(forwarding.IsStarted());
    EXPECT_FALSE(forwarding.SerialPort().IsOpen());
    EXPECT_EQ(forwarding.TransType(), CDataForwarding::kTransBluetooth);
    ExpectLocked(true);
    // No Bluetooth host in this program: frames are still counted.
    Frame(kGga);
    EXPECT_EQ(forwarding.Count(), kGga.size());
    Click(Dlg::kBtnStop);
    EXPECT_FALSE(dlg.IsItemEnabled(Dlg::kListPort));
    EXPECT_TRUE(dlg.IsItemEnabled(Dlg::kBtnStart));
}

TEST_F(TransportationScreen, SetStoresTheSettingsAndSaysSo)
{
    Open();
    Choose(Dlg::kListPort, 7);
    Choose(Dlg::kListDataType, 1);
    tessary::ui::ScopedMessageBoxRecorder boxes;
    Click(Dlg::kBtnSet);
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].text, U("设置成功!"));
    EXPECT_EQ(boxes.Calls()[0].caption, U("提示"));
    const TransSettings stored = Stored();
    EXPECT_EQ(stored.COM, 7);
    EXPECT_EQ(stored.TransFormat, 1);
    EXPECT_EQ(forwarding.TransFormat(), 1) << "the callback filters by the stored setting";
    EXPECT_FALSE(forwarding.IsStarted());
}

TEST_F(TransportationScreen, TheStopEntryOfOtherScreensLeavesTheControlsAlone)
{
    Open();
    Click(Dlg::kBtnStart);
    Frame(kGga);
    ASSERT_GT(forwarding.Count(), 0u);
    CTransportationDlg::StopForwarding();
    EXPECT_FALSE(forwarding.IsStarted());
    EXPECT_FALSE(forwarding.SerialPort().IsOpen());
    EXPECT_EQ(forwarding.Count(), 0u);
    ExpectLocked(true);  // untouched
}

}  // namespace
