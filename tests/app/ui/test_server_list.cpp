// The server list and the server dialog on the offscreen platform: columns,
// the Edit and Delete buttons following the clicked row, add, edit and
// delete each written to Appconfig.xml at once, and the name rule of the
// server dialog.
#include "app/config/CAppConfig.h"
#include "app/dialogs/CServerDetailDlg.h"
#include "app/dialogs/CServerSettingsDlg.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QHeaderView>
#include <QTreeWidget>

#include "platform/ui/MessageBox.h"
#include "platform/ui/Screen.h"
#include "tests/app/app_test_util.h"
#include "ui_test_util.h"

using uitest::U;

namespace {

// Builds a CServerInfo from its seven fields in the brace order the struct takes; mountpoint, user
// and password default to empty strings, matching what an added server stores.
CServerInfo Server(const char16_t* name, const char16_t* protocol, const char16_t* ip, const char16_t* port,
                   const char16_t* source = u"", const char16_t* user = u"", const char16_t* password = u"")
{
    return CServerInfo{name, protocol, ip, port, source, user, password};
}

// The seven fields of a stored server, in file order.
std::vector<std::u16string> Fields(const CServerInfo& s)
{
    // Putting the fields in a vector lets one EXPECT_EQ compare all seven at once and print any
    // that differ.
    return {s.Name, s.Protocol, s.IP, s.Port, s.Source, s.UserName, s.Password};
}

// Each test gets a new folder and a config loaded from its Appconfig.xml; the three servers are
// then set in memory only, so the file holds them only once a dialog step writes it.
class ServerList : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The layout test checks button bottoms against this height as 640 - 3, so changing it
        // changes that expectation.
        tessary::ui::SetScreenSize(480, 640);
        // Loading comes first so the list assigned below replaces whatever servers the file held.
        config.Load(folder.wide("Appconfig.xml").c_str());
        config.ServerList = {Server(u"Alpha", u"Ntrip", u"1.1.1.1", u"2101", u"M1", u"u1", u"p1-secret"),
                             Server(u"Beta", u"CORS", u"beta.example", u"2102", u"M2", u"u2", u"p2-secret"),
                             Server(u"Gamma", u"Ntrip", u"3.3.3.3", u"2103", u"M3", u"u3", u"p3-secret")};
    }
    void TearDown() override
    {
        if (list)
            list->DestroyModeless();
    }
    // The dialog is kept in `list` so TearDown destroys it; EXPECT rather than ASSERT lets a
    // failed create still return the dialog.
    CServerSettingsDlg& Open()
    {
        list = std::make_unique<CServerSettingsDlg>(config);
        EXPECT_TRUE(list->CreateModeless());
        return *list;
    }
    // A click on row `row` (-1: below the last row).
    void ClickRow(int row)
    {
        // With row -1 the point is 5 pixels in and 2 pixels above the viewport bottom, which with
        // three rows on a 640-high screen lies below the last row.
        auto* tree = list->ItemAs<QTreeWidget>(CServerSettingsDlg::kList);
        QPoint point(5, tree->viewport()->height() - 2);
        if (row >= 0)
            point = tree->visualItemRect(tree->topLevelItem(row)).center();
        // The selection is set before the click handler runs, as a real click selects first, so
        // the handler sees the row already chosen.
        list->ListSelect(CServerSettingsDlg::kList, row);
        list->OnClickServerList(point);
    }
    // Reads kColumns cells of every row as text, numbering column included, so a test can compare
    // the whole visible list at once.
    std::vector<std::vector<std::u16string>> Rows() const
    {
        std::vector<std::vector<std::u16string>> rows;
        for (int r = 0; r < list->ListRowCount(CServerSettingsDlg::kList); ++r) {
            std::vector<std::u16string> cells;
            for (int c = 0; c < CServerSettingsDlg::kColumns; ++c)
                cells.push_back(list->ListCell(CServerSettingsDlg::kList, r, c));
            rows.push_back(cells);
        }
        return rows;
    }
    // The servers as the file holds them.
    std::vector<CServerInfo> Stored() const
    {
        // A separate CAppConfig loaded from disk shows what was written, not what the fixture's
        // config holds in memory.
        CAppConfig stored;
        EXPECT_TRUE(stored.Load(folder.wide("Appconfig.xml").c_str()));
        return stored.ServerList;
    }

    AppFolder folder;
    CAppConfig config;
    std::unique_ptr<CServerSettingsDlg> list;
    // Records each message box, and SetAnswer chooses the button handed back to the code under
    // test.
    tessary::ui::ScopedMessageBoxRecorder boxes;
};

TEST_F(ServerList, ShowsEveryServerInFiveEqualColumns)
{
    CServerSettingsDlg& l = Open();
    EXPECT_EQ(l.windowTitle(), QStringLiteral("服务器列表"));
    auto* tree = l.ItemAs<QTreeWidget>(CServerSettingsDlg::kList);
    ASSERT_NE(tree, nullptr);
    const char* titles[] = {"序号", "名称", "协议", "地址", "端口"};
    ASSERT_EQ(tree->columnCount(), 5);
    for (int c = 0; c < 5; ++c) {
        EXPECT_EQ(tree->headerItem()->text(c), QString::fromUtf8(titles[c]));
        // Integer division: a content width of 478 pixels gives 95 per column.
        EXPECT_EQ(tree->columnWidth(c), tree->contentsRect().width() / 5) << c;
    }
    // The first column numbers rows from 1 by position; it is not a stored field.
    EXPECT_EQ(Rows(),
              (std::vector<std::vector<std::u16string>>{{u"1", u"Alpha", u"Ntrip", u"1.1.1.1", u"2101"},
                                                        {u"2", u"Beta", u"CORS", u"beta.example", u"2102"},
                                                        {u"3", u"Gamma", u"Ntrip", u"3.3.3.3", u"2103"}}));
    // The list fills the screen above the buttons, which stand 3 pixels above its bottom.
    for (int id : {1068, 1083, 1082, 1085})
        EXPECT_EQ(l.ItemRect(id).bottom() + 1, 640 - 3) << id;
    // The list's bottom edge must not reach below the top of button 1068.
    EXPECT_LE(l.ItemRect(CServerSettingsDlg::kList).bottom(), l.ItemRect(1068).top());
    EXPECT_TRUE(uitest::SaveScreenshot(&l, "CServerSettingsDlg"));
}

TEST_F(ServerList, EditAndDeleteFollowTheClickedRow)
{
    CServerSettingsDlg& l = Open();
    // Each call also checks that Edit and Delete are enabled together, so one result covers both.
    const auto enabled = [&] {
        EXPECT_EQ(l.IsItemEnabled(CServerSettingsDlg::kBtnEdit), l.IsItemEnabled(CServerSettingsDlg::kBtnDelete));
        return l.IsItemEnabled(CServerSettingsDlg::kBtnEdit);
    };
    EXPECT_FALSE(enabled());  // at opening
    ClickRow(1);
    EXPECT_TRUE(enabled());
    // A click on empty space below the rows clears the selection and disables both buttons.
    ClickRow(-1);
    EXPECT_FALSE(enabled());
    ClickRow(0);
    EXPECT_TRUE(enabled());
    // Without a selected row, Edit and Delete do nothing.
    l.ListSelect(CServerSettingsDlg::kList, -1);
    l.OnEdit();
    l.OnDelete();
    EXPECT_TRUE(boxes.Calls().empty());
    EXPECT_EQ(config.ServerList.size(), 3u);
}

TEST_F(ServerList, DeletingTheSecondOfThreeRenumbersAndWritesTheFile)
{
    CServerSettingsDlg& l = Open();
    ClickRow(1);
    // Cancel first: the confirmation is shown once and the list keeps all three servers.
    boxes.SetAnswer(tessary::ui::IDCANCEL);
    l.ItemAs<QAbstractButton>(CServerSettingsDlg::kBtnDelete)->click();
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].text, U("确定删除?"));
    EXPECT_EQ(boxes.Calls()[0].caption, U("提示"));
    EXPECT_EQ(boxes.Calls()[0].buttons, tessary::ui::MessageButtons::OkCancel);
    EXPECT_EQ(config.ServerList.size(), 3u);  // cancelled

    boxes.SetAnswer(tessary::ui::IDOK);
    l.ItemAs<QAbstractButton>(CServerSettingsDlg::kBtnDelete)->click();
    // Gamma moves up and is renumbered from 3 to 2.
    EXPECT_EQ(Rows(),
              (std::vector<std::vector<std::u16string>>{{u"1", u"Alpha", u"Ntrip", u"1.1.1.1", u"2101"},
                                                        {u"2", u"Gamma", u"Ntrip", u"3.3.3.3", u"2103"}}));
    // After a delete no row is selected, so both buttons go back to disabled.
    EXPECT_FALSE(l.IsItemEnabled(CServerSettingsDlg::kBtnEdit));
    EXPECT_FALSE(l.IsItemEnabled(CServerSettingsDlg::kBtnDelete));
    const std::vector<CServerInfo> stored = Stored();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].Name, u"Alpha");
    EXPECT_EQ(stored[1].Name, u"Gamma");
    EXPECT_EQ(stored[1].Password, u"p3-secret");
    const std::string file = ReadFile(folder.file("Appconfig.xml"));
    size_t elements = 0;
    // The ++at after each match moves the search past that match's first character, so each
    // element is counted once.
    for (size_t at = 0; (at = file.find("<CORSInfo>", at)) != std::string::npos; ++at)
        ++elements;
    EXPECT_EQ(elements, 2u);
    // The password comes back through Load yet never appears in plain text in the file.
    EXPECT_EQ(file.find("p3-secret"), std::string::npos);  // sealed
}

TEST_F(ServerList, AddAppendsAServerWithoutMountpointUserOrPassword)
{
    CServerSettingsDlg& l = Open();
    // SetDetailRun stands in for running the detail dialog: the lambda checks the opening fields,
    // fills them as a user would and returns the button pressed.
    l.SetDetailRun([](CServerDetailDlg& detail) {
        EXPECT_TRUE(detail.addMode);
        EXPECT_TRUE(detail.name.empty());
        EXPECT_EQ(detail.protocol, u"Ntrip");
        detail.name = u"Delta";
        detail.protocol = u"CORS";
        detail.address = u"delta.example";
        detail.port = u"2104";
        return int(tessary::ui::IDOK);
    });
    l.OnAdd();
    ASSERT_EQ(Rows().size(), 4u);
    EXPECT_EQ(Rows()[3], (std::vector<std::u16string>{u"4", u"Delta", u"CORS", u"delta.example", u"2104"}));
    const std::vector<CServerInfo> stored = Stored();
    ASSERT_EQ(stored.size(), 4u);
    // The add path leaves mountpoint, user and password empty.
    EXPECT_EQ(Fields(stored[3]),
              (std::vector<std::u16string>{u"Delta", u"CORS", u"delta.example", u"2104", u"", u"", u""}));
    // Back out of the dialog: nothing changes.
    l.SetDetailRun([](CServerDetailDlg&) { return int(tessary::ui::IDCANCEL); });
    l.OnAdd();
    EXPECT_EQ(Stored().size(), 4u);
}

TEST_F(ServerList, EditKeepsMountpointUserAndPassword)
{
    CServerSettingsDlg& l = Open();
    ClickRow(1);
    l.SetDetailRun([](CServerDetailDlg& detail) {
        EXPECT_FALSE(detail.addMode);
        EXPECT_EQ(detail.name, u"Beta");
        EXPECT_EQ(detail.protocol, u"CORS");
        EXPECT_EQ(detail.address, u"beta.example");
        EXPECT_EQ(detail.port, u"2102");
        detail.name = u"Beta2";
        detail.protocol = u"Ntrip";
        detail.address = u"2.2.2.2";
        detail.port = u"2202";
        return int(tessary::ui::IDOK);
    });
    // Clicking the button rather than calling OnEdit also tests that Edit is wired to its handler.
    l.ItemAs<QAbstractButton>(CServerSettingsDlg::kBtnEdit)->click();
    EXPECT_EQ(Rows()[1], (std::vector<std::u16string>{u"2", u"Beta2", u"Ntrip", u"2.2.2.2", u"2202"}));
    const std::vector<CServerInfo> stored = Stored();
    ASSERT_EQ(stored.size(), 3u);
    // Mountpoint, user and password stay.
    EXPECT_EQ(Fields(stored[1]),
              (std::vector<std::u16string>{u"Beta2", u"Ntrip", u"2.2.2.2", u"2202", u"M2", u"u2", u"p2-secret"}));
    // After the edit, focus is back on the list.
    EXPECT_EQ(l.focusWidget(), l.Item(CServerSettingsDlg::kList));
}

// ---- the server dialog -----------------------------------------------------------

TEST_F(ServerList, ServerDialogRefusesAnEmptyOrTakenName)
{
    // Each case gives the add flag and opening name the list would pass, the name typed into the
    // box, and whether Save should accept it.
    const struct {
        const char* legend;
        bool add;
        const char16_t* opening;
        const char16_t* entered;
        bool accepted;
    } cases[] = {
        {"new name", true, u"", u"Delta", true},
        {"add with a taken name", true, u"", u"Beta", false},
        {"add without a name", true, u"", u"", false},
        {"letter case counts", true, u"", u"beta", true},
        {"edit, name unchanged", false, u"Beta", u"Beta", true},
        {"edit, renamed onto another", false, u"Beta", u"Gamma", false},
        {"edit, renamed to a new name", false, u"Beta", u"Beta2", true},
        {"edit, name emptied", false, u"Beta", u"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        CServerDetailDlg detail(config);
        detail.addMode = c.add;
        detail.name = c.opening;
        detail.protocol = u"CORS";
        ASSERT_TRUE(detail.CreateModeless());
        EXPECT_EQ(detail.ComboCount(CServerDetailDlg::kProtocol), 2);
        EXPECT_EQ(detail.ComboText(CServerDetailDlg::kProtocol, 0), u"CORS");
        EXPECT_EQ(detail.ComboText(CServerDetailDlg::kProtocol, 1), u"Ntrip");
        // The protocol set before creation picks the combo entry: CORS is index 0 of the two.
        EXPECT_EQ(detail.ComboSelected(CServerDetailDlg::kProtocol), 0);
        detail.SetItemText(CServerDetailDlg::kName, c.entered);
        detail.SetItemText(CServerDetailDlg::kAddress, u"9.9.9.9");
        detail.SetItemText(CServerDetailDlg::kPort, u"2999");
        // Switching to Ntrip shows, in the accepted cases, that the combo choice is copied back to
        // the protocol field.
        detail.ComboSelect(CServerDetailDlg::kProtocol, 1);
        // Only boxes raised after this mark count for the current case.
        const size_t seen = boxes.Calls().size();
        detail.ItemAs<QAbstractButton>(CServerDetailDlg::kBtnSave)->click();
        // An accepted Save closes the dialog; a refused one keeps it open.
        EXPECT_EQ(detail.IsOpen(), !c.accepted);
        if (c.accepted) {
            EXPECT_EQ(detail.name, c.entered);
            EXPECT_EQ(detail.protocol, u"Ntrip");
            EXPECT_EQ(detail.address, u"9.9.9.9");
            EXPECT_EQ(detail.port, u"2999");
            EXPECT_EQ(boxes.Calls().size(), seen);
        } else {
            ASSERT_EQ(boxes.Calls().size(), seen + 1);
            EXPECT_EQ(boxes.Calls().back().text, U("名称为空或已存在!"));
            EXPECT_EQ(boxes.Calls().back().caption, U("提示"));
            // What was entered stays.
            EXPECT_EQ(detail.ItemText(CServerDetailDlg::kName), c.entered);
            // Of the refused cases only "add with a taken name" is an add with something typed, so
            // it alone takes the screenshot.
            if (c.add && *c.entered) {
                EXPECT_TRUE(uitest::SaveScreenshot(&detail, "CServerDetailDlg"));
            }
            // A refused dialog is still open and is destroyed here; an accepted one has already
            // closed.
            detail.DestroyModeless();
        }
    }
    // The detail dialog alone never changes the server list, even when it accepts.
    EXPECT_EQ(config.ServerList.size(), 3u);
}

TEST_F(ServerList, AddingATakenNameThroughTheListKeepsTheDialogOpen)
{
    CServerSettingsDlg& l = Open();
    bool refused = false;
    // Here the run creates the dialog itself as a child of the list, presses Save and then Back,
    // and returns the dialog's own result, so the list sees whatever Back leaves.
    l.SetDetailRun([&](CServerDetailDlg& detail) {
        // The person's view: the dialog open, a taken name typed, "保存", then "后退".
        EXPECT_TRUE(detail.CreateModeless(&l));
        detail.SetItemText(CServerDetailDlg::kName, u"Alpha");
        detail.ItemAs<QAbstractButton>(CServerDetailDlg::kBtnSave)->click();
        // Captured before Back: whether Save with the taken name "Alpha" left the dialog open.
        refused = detail.IsOpen();
        detail.ItemAs<QAbstractButton>(CServerDetailDlg::kBtnBack)->click();
        return detail.result();
    });
    l.OnAdd();
    EXPECT_TRUE(refused);
    // Backing out after the refusal adds nothing, in memory or on screen.
    EXPECT_EQ(config.ServerList.size(), 3u);
    EXPECT_EQ(Rows().size(), 3u);
}

}  // namespace
