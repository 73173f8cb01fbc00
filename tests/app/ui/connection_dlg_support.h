// Checks shared by the connection screen's tests: the two visible states
// and the choice stored in Appconfig.xml.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <string>
#include <vector>

#include "app/config/CAppConfig.h"
#include "app/dialogs/CConnectionDlg.h"
#include "platform/text.h"

namespace connection_test {

// Lists, "自动" and "连接" enabled only while not connected; "断开" always;
// the status text.
inline void ExpectConnectedState(const CConnectionDlg& dlg, bool connected)
{
    using Dlg = CConnectionDlg;
    for (int id : {Dlg::kListDeviceType, Dlg::kListPort, Dlg::kListBaud, Dlg::kCheckAuto, Dlg::kBtnConnect})
        EXPECT_EQ(dlg.IsItemEnabled(id), !connected) << id;
    EXPECT_TRUE(dlg.IsItemEnabled(Dlg::kBtnDisconnect));
    EXPECT_TRUE(dlg.IsItemEnabled(Dlg::kBtnBack));
    EXPECT_EQ(dlg.ItemText(Dlg::kStatusText), tessary::Utf8ToUtf16(connected ? "已连接" : "未连接"));
}

// The file at `path` holds the device-type row, port and baud, and an output
// record of that port with the same port and baud.
inline void ExpectStoredConnection(const std::u16string& path, int deviceRow, int port, int baud)
{
    CAppConfig stored;
    ASSERT_TRUE(stored.Load(path.c_str()));
    EXPECT_EQ(stored.ConnectDeviceType, deviceRow);
    EXPECT_EQ(stored.ConnectPort, port);
    EXPECT_EQ(stored.ConnectBaud, baud);
    ASSERT_EQ(stored.NmeaOutputMap.count(port), 1u);
    EXPECT_EQ(stored.NmeaOutputMap.at(port).Port, port);
    EXPECT_EQ(stored.NmeaOutputMap.at(port).Baud, baud);
}

// What the screen offered while its stop of tracking ran.
struct Offered {
    std::vector<int> enabled;  // the controls found enabled, in the order used
    bool closed = false;       // its close ended the screen
};

// Uses everything the screen offers, as a user would: each enabled control
// (a button is clicked, which may offer more, so again until nothing new is
// left, at most three rounds; "后退" last), then its close (the window's
// close button, Escape and the exit's request all come to that).
inline Offered UseWhatIsOffered(CConnectionDlg& dlg)
{
    using Dlg = CConnectionDlg;
    Offered offered;
    for (int round = 0; round < 3; ++round) {
        bool more = false;
        for (int id : {Dlg::kListDeviceType,
                       Dlg::kListPort,
                       Dlg::kListBaud,
                       Dlg::kCheckAuto,
                       Dlg::kBtnDisconnect,
                       Dlg::kBtnConnect,
                       Dlg::kBtnBack}) {
            if (!dlg.IsOpen() || !dlg.isVisible() || !dlg.IsItemEnabled(id))
                continue;
            offered.enabled.push_back(id);
            more = true;
            if (auto* button = dlg.ItemAs<QAbstractButton>(id))
                button->click();
        }
        if (!more)
            break;
    }
    if (dlg.IsOpen() && dlg.isVisible())
        offered.closed = dlg.close();
    return offered;
}

}  // namespace connection_test
