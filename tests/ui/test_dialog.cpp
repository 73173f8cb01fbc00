// Dialog base: controls from a table, modal and modeless runs, end codes,
// timers by id, control notifications, settings changes.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <vector>

#include "platform/ui/Dialog.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TabControl.h"
#include "platform/ui/UiText.h"
#include "ui_test_util.h"

using namespace tessary::ui;
using uitest::U;
using uitest::WaitUntil;

namespace {

const ControlSpec kControls[] = {
    {IDOK, ControlKind::PushButton, QRect(5, 80, 40, 14), "OK", 0, kDefaultButton},
    {IDCANCEL, ControlKind::PushButton, QRect(50, 80, 40, 14), "Cancel", 0, 0},
    {kNoId, ControlKind::StaticText, QRect(5, 5, 40, 10), "first", 0, 0},
    {kNoId, ControlKind::StaticText, QRect(5, 15, 40, 10), "second", 0, kBorder},
    {1001, ControlKind::StaticText, QRect(50, 5, 40, 10), "", 218, 0},  // from the string table
    {1002, ControlKind::Edit, QRect(5, 30, 40, 12), "abc", 0, kReadOnly},
    {1003, ControlKind::PasswordEdit, QRect(50, 30, 40, 12), "", 0, 0},
    {1004, ControlKind::DigitsEdit, QRect(5, 45, 40, 12), "", 0, 0},
    {1005, ControlKind::MultiLineEdit, QRect(50, 45, 40, 24), "", 0, kHidden},
    {1006, ControlKind::ComboList, QRect(5, 60, 40, 50), "", 0, 0},
    {1007, ControlKind::ComboEdit, QRect(50, 60, 40, 50), "", 0, kDisabled},
    {1008, ControlKind::CheckBox, QRect(95, 5, 40, 10), "auto", 0, 0},
    {1009, ControlKind::ListReport, QRect(95, 20, 60, 40), "", 0, 0},
    {1010, ControlKind::Tab, QRect(95, 65, 60, 12), "", 0, 0},
    {1011, ControlKind::CustomArea, QRect(95, 80, 20, 10), "", 0, 0},
};

const DialogTemplate kTemplate = {
    900, "Test", Units::DialogUnits, QSize(160, 100), kControls, sizeof(kControls) / sizeof(kControls[0])};

// Records what the base reports to a screen.
class ProbeDialog : public Dialog {
public:
    ProbeDialog() : Dialog(kTemplate) {}
    int init_count = 0;
    int destroy_count = 0;
    int end_in_init = 0;  // non-zero: End(code) from OnInitDialog
    bool visible_at_init = true;
    int controls_at_init = 0;
    std::vector<std::pair<int, Notify>> commands;
    std::vector<int> timer_ticks;
    int area_paints = 0;
    std::vector<QPoint> taps;
    int setting_changes = 0;

protected:
    bool OnInitDialog() override
    {
        ++init_count;
        visible_at_init = isVisible();
        controls_at_init = Item(1006) ? 1 : 0;
        if (end_in_init)
            End(end_in_init);
        return true;
    }
    void OnDestroy() override { ++destroy_count; }
    void OnCommand(int id, Notify code) override
    {
        commands.emplace_back(id, code);
        Dialog::OnCommand(id, code);
    }
    void OnTimer(int id) override { timer_ticks.push_back(id); }
    void OnPaintArea(int id, QPainter& painter) override
    {
        if (id == 1011)
            ++area_paints;
        painter.fillRect(QRect(0, 0, 10, 10), Qt::red);
    }
    void OnLButtonDown(const QPoint& point) override { taps.push_back(point); }
    void OnSettingChange() override { ++setting_changes; }
};

// Runs `during` inside the modal loop of `dialog`, then gives RunModal's result.
int RunModalWith(Dialog& dialog, std::function<void()> during)
{
    QTimer::singleShot(0, &dialog, [during] { during(); });
    return dialog.RunModal();
}

TEST(DialogControls, TableCreatesEachKindAtItsRectangle)
{
    ProbeDialog dialog;
    RunModalWith(dialog, [&] {
        EXPECT_EQ(dialog.size(), QSize(480, 300));  // 160 x 100 units at 3 px
        EXPECT_NE(dialog.ItemAs<QPushButton>(IDOK), nullptr);
        EXPECT_NE(dialog.ItemAs<QLineEdit>(1002), nullptr);
        EXPECT_NE(dialog.ItemAs<QPlainTextEdit>(1005), nullptr);
        EXPECT_NE(dialog.ItemAs<QComboBox>(1006), nullptr);
        EXPECT_NE(dialog.ItemAs<QCheckBox>(1008), nullptr);
        EXPECT_NE(dialog.ItemAs<QTreeWidget>(1009), nullptr);
        EXPECT_NE(dialog.ItemAs<TabControl>(1010), nullptr);
        EXPECT_EQ(dialog.Item(4242), nullptr);
        EXPECT_EQ(dialog.Item(1002)->geometry(), QRect(15, 90, 120, 36));
        EXPECT_EQ(dialog.ItemAs<QLineEdit>(1003)->echoMode(), QLineEdit::Password);
        EXPECT_TRUE(dialog.ItemAs<QLineEdit>(1002)->isReadOnly());
        EXPECT_FALSE(dialog.IsItemVisible(1005));
        EXPECT_FALSE(dialog.IsItemEnabled(1007));
        EXPECT_TRUE(dialog.ItemAs<QComboBox>(1007)->isEditable());
        EXPECT_FALSE(dialog.ItemAs<QComboBox>(1006)->isEditable());
        // Texts from the table and from the string table.
        EXPECT_EQ(dialog.ItemText(kNoId), u"first");  // first of the id-less ones
        EXPECT_EQ(dialog.ItemText(1001), U("未连接"));
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Test"));
        dialog.End(IDOK);
    });
}

TEST(DialogControls, DigitsEditAcceptsDigitsOnly)
{
    ProbeDialog dialog;
    RunModalWith(dialog, [&] {
        auto* edit = dialog.ItemAs<QLineEdit>(1004);
        edit->setFocus();
        for (const char* key : {"1", "a", "2", "-", "3"}) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromLatin1(key));
            QCoreApplication::sendEvent(edit, &press);
        }
        EXPECT_EQ(dialog.ItemText(1004), u"123");
        dialog.End(IDOK);
    });
}

TEST(DialogControls, TextCheckEnableShowAndLists)
{
    ProbeDialog dialog;
    RunModalWith(dialog, [&] {
        dialog.SetItemText(1001, u"已连接");
        EXPECT_EQ(dialog.ItemText(1001), u"已连接");
        dialog.SetChecked(1008, true);
        EXPECT_TRUE(dialog.IsChecked(1008));
        dialog.SetChecked(IDOK, true);  // a push button has no check mark
        EXPECT_FALSE(dialog.IsChecked(IDOK));
        dialog.EnableItem(IDOK, false);
        EXPECT_FALSE(dialog.IsItemEnabled(IDOK));
        dialog.ShowItem(1005, true);
        EXPECT_TRUE(dialog.IsItemVisible(1005));

        for (const char16_t* baud : {u"9600", u"19200", u"115200"})
            dialog.ComboAdd(1006, baud);
        EXPECT_EQ(dialog.ComboCount(1006), 3);
        EXPECT_EQ(dialog.ComboSelected(1006), -1);  // no selection until one is made
        EXPECT_EQ(dialog.ComboSelectText(1006, u"115200"), 2);
        EXPECT_EQ(dialog.ComboSelectText(1006, u"1152"), -1);  // exact text only
        EXPECT_EQ(dialog.ComboSelected(1006), 2);
        EXPECT_EQ(dialog.ItemText(1006), u"115200");

        dialog.ListSetColumns(1009, {{u"名称", 60}, {u"地址", 80}});
        dialog.ListAddRow(1009, {u"a", u"1.2.3.4"});
        dialog.ListAddRow(1009, {u"b", u"5.6.7.8"});
        dialog.ListSelect(1009, 1);
        EXPECT_EQ(dialog.ListRowCount(1009), 2);
        EXPECT_EQ(dialog.ListSelected(1009), 1);
        EXPECT_EQ(dialog.ListCell(1009, 1, 1), u"5.6.7.8");

        EXPECT_EQ(dialog.TabAdd(1010, u"NMEA"), 0);
        EXPECT_EQ(dialog.TabAdd(1010, u"命令"), 1);
        dialog.TabSelect(1010, 1);
        EXPECT_EQ(dialog.TabSelected(1010), 1);
        dialog.End(IDOK);
    });
    // Programmatic changes are not reported as the user's.
    for (const auto& command : dialog.commands)
        EXPECT_NE(command.second, Notify::SelChange);
}

TEST(DialogControls, ClicksAndUserSelectionsReachOnCommand)
{
    ProbeDialog dialog;
    RunModalWith(dialog, [&] {
        dialog.ItemAs<QCheckBox>(1008)->click();
        dialog.ComboAdd(1006, u"x");
        dialog.ComboAdd(1006, u"y");
        emit dialog.ItemAs<QComboBox>(1006)->activated(1);
        dialog.End(IDOK);
    });
    ASSERT_GE(dialog.commands.size(), 2u);
    EXPECT_EQ(dialog.commands[0], std::make_pair(1008, Notify::Clicked));
    EXPECT_EQ(dialog.commands[1], std::make_pair(1006, Notify::SelChange));
}

// End codes: which action ends the run with which code.
struct EndCase {
    const char* legend;
    std::function<void(ProbeDialog&)> action;
    int expected;
};

TEST(DialogModal, EndCodes)
{
    const EndCase cases[] = {
        {"OK button", [](ProbeDialog& d) { d.ItemAs<QPushButton>(IDOK)->click(); }, IDOK},
        {"Cancel button", [](ProbeDialog& d) { d.ItemAs<QPushButton>(IDCANCEL)->click(); }, IDCANCEL},
        {"Escape key",
         [](ProbeDialog& d) {
             QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QCoreApplication::sendEvent(&d, &escape);
         },
         IDCANCEL},
        {"window closed", [](ProbeDialog& d) { d.close(); }, IDCANCEL},
        {"End with 8", [](ProbeDialog& d) { d.End(8); }, 8},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.legend);
        ProbeDialog dialog;
        EXPECT_EQ(RunModalWith(dialog, [&] { c.action(dialog); }), c.expected);
        EXPECT_FALSE(dialog.IsOpen());
        EXPECT_FALSE(dialog.isVisible());
    }
}

TEST(DialogModal, InitRunsOnceBeforeShowEachOpening)
{
    ProbeDialog dialog;
    for (int opening = 1; opening <= 2; ++opening) {
        RunModalWith(dialog, [&] {
            EXPECT_EQ(dialog.init_count, opening);
            dialog.End(IDOK);
        });
        EXPECT_FALSE(dialog.visible_at_init);
        EXPECT_EQ(dialog.controls_at_init, 1);  // controls exist when it runs
        EXPECT_EQ(dialog.destroy_count, opening);
        EXPECT_EQ(dialog.Item(1006), nullptr);  // gone after closing
    }
}

TEST(DialogModal, EndFromInitDialogNeverShows)
{
    ProbeDialog dialog;
    dialog.end_in_init = IDCANCEL;
    bool shown = false;
    QTimer::singleShot(0, &dialog, [&] { shown = dialog.isVisible(); });
    EXPECT_EQ(dialog.RunModal(), IDCANCEL);
    QCoreApplication::processEvents();
    EXPECT_FALSE(shown);
    EXPECT_EQ(dialog.destroy_count, 1);
}

TEST(DialogModeless, CreateShowAndDestroy)
{
    ProbeDialog dialog;
    ASSERT_TRUE(dialog.CreateModeless());
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.CreateModeless());  // open already
    EXPECT_EQ(dialog.init_count, 1);
    dialog.SetItemText(1001, u"x");
    dialog.EnableDialog(false);
    EXPECT_FALSE(dialog.isEnabled());
    dialog.EnableDialog(true);
    dialog.DestroyModeless();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.destroy_count, 1);
    EXPECT_EQ(dialog.Item(1001), nullptr);
}

TEST(DialogModeless, ButtonEndsAndDestroys)
{
    ProbeDialog dialog;
    ASSERT_TRUE(dialog.CreateModeless());
    dialog.ItemAs<QPushButton>(IDOK)->click();
    EXPECT_FALSE(dialog.IsOpen());
    EXPECT_EQ(dialog.destroy_count, 1);
    QCoreApplication::processEvents();  // deferred deletions run safely
}

TEST(DialogTimers, TicksCarryTheirIdsAndStopWhenKilled)
{
    ProbeDialog dialog;
    ASSERT_TRUE(dialog.CreateModeless());
    dialog.StartTimer(11, 5);
    dialog.StartTimer(22, 5);
    ASSERT_TRUE(WaitUntil([&] {
        int a = 0, b = 0;
        for (int id : dialog.timer_ticks)
            (id == 11 ? a : b)++;
        return a >= 2 && b >= 2;
    }));
    EXPECT_TRUE(dialog.StopTimer(11));
    EXPECT_FALSE(dialog.StopTimer(11));
    EXPECT_FALSE(dialog.IsTimerRunning(11));
    EXPECT_TRUE(dialog.IsTimerRunning(22));
    dialog.timer_ticks.clear();
    ASSERT_TRUE(WaitUntil([&] { return dialog.timer_ticks.size() >= 3; }));
    for (int id : dialog.timer_ticks)
        EXPECT_EQ(id, 22);
    dialog.DestroyModeless();  // closing kills the rest
    EXPECT_FALSE(dialog.IsTimerRunning(22));
}

TEST(DialogTimers, SecondStartOfAnIdRestartsIt)
{
    ProbeDialog dialog;
    ASSERT_TRUE(dialog.CreateModeless());
    dialog.StartTimer(1, 100000);
    dialog.StartTimer(1, 5);  // the same timer with a new period
    ASSERT_TRUE(WaitUntil([&] { return !dialog.timer_ticks.empty(); }));
    dialog.DestroyModeless();
}

TEST(DialogPainting, CustomAreaPaintsThroughTheDialog)
{
    ProbeDialog dialog;
    ASSERT_TRUE(dialog.CreateModeless());
    const QImage picture = dialog.Item(1011)->grab().toImage();
    EXPECT_GT(dialog.area_paints, 0);
    EXPECT_EQ(picture.pixelColor(2, 2), QColor(Qt::red));
    dialog.DestroyModeless();
}

TEST(DialogLayout, PixelRectanglesScaleByLayoutScaleWhenAsked)
{
    const ControlSpec scaled[] = {
        {1, ControlKind::StaticText, QRect(10, 100, 50, 40), "", 0, kScaleY},
        {2, ControlKind::StaticText, QRect(10, 100, 50, 40), "", 0, 0},
    };
    const DialogTemplate layout = {901, "", Units::Pixels, QSize(480, 800), scaled, 2};
    SetScreenSize(480, 800);
    EXPECT_DOUBLE_EQ(LayoutScale(), 1.25);
    Dialog dialog(layout);
    ASSERT_TRUE(dialog.CreateModeless());
    EXPECT_EQ(dialog.Item(1)->geometry(), QRect(10, 125, 50, 50));
    EXPECT_EQ(dialog.Item(2)->geometry(), QRect(10, 100, 50, 40));
    dialog.DestroyModeless();
    SetScreenSize(kDefaultScreenWidth, kDefaultScreenHeight);
    EXPECT_DOUBLE_EQ(LayoutScale(), 1.0);
}

}  // namespace

namespace {

TEST(DialogLayout, FullScreenWithBottomButtonsThreePixelsAboveTheBottom)
{
    SetScreenSize(480, 800);
    ProbeDialog dialog;
    ASSERT_TRUE(dialog.CreateModeless());
    dialog.CoverScreen();
    EXPECT_EQ(dialog.geometry().size(), QSize(480, 800));
    const QRect before = dialog.ItemRect(IDOK);  // 120 x 42 at (15, 240)
    dialog.PlaceAtScreenBottom({IDOK, IDCANCEL, 4242});
    EXPECT_EQ(dialog.ItemRect(IDOK), QRect(before.x(), 800 - 42 - 3, 120, 42));
    EXPECT_EQ(dialog.ItemRect(IDCANCEL).bottom() + 1, 797);
    dialog.MoveItem(1001, RectLTRB(10, 20, 30, 40));
    EXPECT_EQ(dialog.ItemRect(1001), QRect(10, 20, 20, 20));
    EXPECT_TRUE(dialog.ItemRect(4242).isEmpty());
    dialog.DestroyModeless();
    SetScreenSize(kDefaultScreenWidth, kDefaultScreenHeight);
}

TEST(DialogModeless, PageInsideAnotherWindow)
{
    QWidget host;
    host.resize(480, 640);
    host.show();
    ProbeDialog page;
    ASSERT_TRUE(page.CreateAsChild(&host, QRect(0, 40, 480, 500)));
    EXPECT_EQ(page.parentWidget(), &host);
    EXPECT_FALSE(page.isWindow());
    EXPECT_TRUE(page.isVisible());
    EXPECT_EQ(page.geometry(), QRect(0, 40, 480, 500));
    EXPECT_EQ(page.init_count, 1);
    page.DestroyModeless();
    EXPECT_EQ(page.destroy_count, 1);
    page.setParent(nullptr);
}

}  // namespace

namespace {

void Click(QWidget* w, QPoint at)
{
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
    QMouseEvent release(
        QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &release);
}

TEST(DialogTaps, TapsOnThePageAndOnPaintedAreasReachTheDialog)
{
    ProbeDialog dialog;
    ASSERT_TRUE(dialog.CreateModeless());
    Click(&dialog, QPoint(400, 10));
    ASSERT_EQ(dialog.taps.size(), 1u);
    EXPECT_EQ(dialog.taps[0], QPoint(400, 10));
    // A painted area passes its taps on, in the dialog's coordinates.
    QWidget* area = dialog.Item(1011);
    Click(area, QPoint(3, 4));
    ASSERT_EQ(dialog.taps.size(), 2u);
    EXPECT_EQ(dialog.taps[1], area->geometry().topLeft() + QPoint(3, 4));
    dialog.DestroyModeless();
}

// Runs what was posted to the interface thread so far, and what that posted.
void RunPostedTwice()
{
    for (int round = 0; round < 2; ++round) {
        bool ran = false;
        QTimer::singleShot(0, [&ran] { ran = true; });
        ASSERT_TRUE(WaitUntil([&ran] { return ran; }));
    }
}

TEST(DialogSettings, LanguageLocaleAndScreenChangesReachAnOpenDialogOncePerBurst)
{
    ProbeDialog dialog;
    ProbeDialog closed;
    ASSERT_TRUE(dialog.CreateModeless());
    const struct {
        const char* legend;
        std::function<void()> change;
    } changes[] = {
        {"language", uitest::AnnounceLanguageChange},
        {"locale",
         [&dialog] {
             QEvent event(QEvent::LocaleChange);
             QCoreApplication::sendEvent(&dialog, &event);
         }},
        {"screen geometry", [] { uitest::AnnounceScreenChange(); }},
        // A burst: one call.
        {"burst",
         [&dialog] {
             QEvent language(QEvent::LanguageChange);
             QEvent locale(QEvent::LocaleChange);
             QCoreApplication::sendEvent(&dialog, &language);
             QCoreApplication::sendEvent(&dialog, &locale);
             QCoreApplication::sendEvent(&dialog, &language);
             uitest::AnnounceScreenChange(QRect(0, 0, 640, 480));
         }},
    };
    int expected = 0;
    for (const auto& c : changes) {
        SCOPED_TRACE(c.legend);
        c.change();
        ++expected;
        ASSERT_TRUE(WaitUntil([&] { return dialog.setting_changes >= expected; }));
        RunPostedTwice();
        EXPECT_EQ(dialog.setting_changes, expected);
        EXPECT_EQ(closed.setting_changes, 0) << "a dialog that is not open hears nothing";
    }
    // Closed, it hears nothing more, from the screen either.
    dialog.DestroyModeless();
    QEvent language(QEvent::LanguageChange);
    QCoreApplication::sendEvent(&dialog, &language);
    uitest::AnnounceScreenChange(QRect(0, 0, 480, 640));
    RunPostedTwice();
    EXPECT_EQ(dialog.setting_changes, expected);
}

// Tabs of a fixed size, or of the style's with a minimum width, whether
// the sizes are set before the tabs are added or once they are shown.
TEST(DialogTabs, TabsOfTheGivenSizeAndAtLeastTheMinimumWidth)
{
    const struct {
        const char* legend;
        QSize item;
        int minWidth;
        bool sizesFirst;
        std::vector<const char16_t*> texts;
        std::vector<QRect> expected;  // empty height: the style's
    } cases[] = {
        {"fixed, set after", {95, 38}, 95, false, {u"NMEA", u"命令"}, {{0, 0, 95, 38}, {95, 0, 95, 38}}},
        {"fixed, set before", {95, 38}, 95, true, {u"NMEA", u"命令"}, {{0, 0, 95, 38}, {95, 0, 95, 38}}},
        {"long text stays fixed", {95, 38}, 0, false, {u"a tab text much wider than its tab"}, {{0, 0, 95, 38}}},
        {"narrower than the minimum", {60, 30}, 95, false, {u"A", u"B"}, {{0, 0, 95, 30}, {95, 0, 95, 30}}},
        {"style's height, minimum width", {}, 95, false, {u"A"}, {{0, 0, 95, 0}}},
        {"only the width changes", {}, 120, false, {u"A", u"B"}, {{0, 0, 120, 0}, {120, 0, 120, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        TabControl tabs;
        tabs.resize(480, 590);
        if (c.sizesFirst) {
            tabs.SetItemSize(c.item);
            tabs.SetMinTabWidth(c.minWidth);
        }
        for (const char16_t* text : c.texts)
            tabs.Bar()->addTab(ToQString(text));
        tabs.show();
        if (!c.sizesFirst) {
            tabs.SetItemSize(c.item);
            tabs.SetMinTabWidth(c.minWidth);
        }
        for (size_t i = 0; i < c.expected.size(); ++i) {
            QRect expected = c.expected[i];
            if (expected.height() == 0)
                expected.setHeight(tabs.TabRect(static_cast<int>(i)).height());
            EXPECT_EQ(tabs.TabRect(static_cast<int>(i)), expected) << i;
            EXPECT_GT(expected.height(), 0);
        }
        EXPECT_TRUE(tabs.TabRect(static_cast<int>(c.texts.size())).isEmpty());
        // The strip along the top edge, the rest for the pages.
        EXPECT_EQ(tabs.Bar()->geometry().topLeft(), QPoint(0, 0));
        EXPECT_EQ(tabs.Bar()->width(), 480);
    }
}

TEST(DialogTabs, ATapOnATabSelectsItAndReachesOnCommand)
{
    ProbeDialog dialog;
    ASSERT_TRUE(dialog.CreateModeless());
    dialog.TabAdd(1010, u"NMEA");
    dialog.TabAdd(1010, u"命令");
    dialog.TabSetItemSize(1010, QSize(80, 30));
    dialog.TabSetMinWidth(1010, 60);
    auto* tabs = dialog.ItemAs<TabControl>(1010);
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->TabRect(1), QRect(80, 0, 80, 30));
    dialog.commands.clear();
    Click(tabs->Bar(), tabs->TabRect(1).center());
    EXPECT_EQ(dialog.TabSelected(1010), 1);
    ASSERT_EQ(dialog.commands.size(), 1u);
    EXPECT_EQ(dialog.commands[0], std::make_pair(1010, Notify::SelChange));
    dialog.DestroyModeless();
}

}  // namespace
