// The live-value labels, the wait box and the board-reset box with its
// worker and the exit's request, on the offscreen platform.
// The program's headers first: they reach the component runtime, whose
// templates name a member "slots", which Qt's keyword macro would erase.
#include "app/device/CGnssBoardControl.h"
#include "app/dialogs/CGnssValueStatic.h"
#include "app/dialogs/CResetBoardDlg.h"
#include "app/dialogs/CWaitForLoadDlg.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLabel>
#include <QTimer>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <thread>

#include "platform/termination_hold.h"
#include "platform/ui/Shell.h"
#include "platform/ui/UiText.h"
#include "text_fit.h"
#include "ui_test_util.h"

using tessary::ui::FromQString;
using uitest::U;

namespace {

// ---- live-value labels -------------------------------------------------

std::u16string Text(const CGnssValueStatic& label) { return FromQString(label.text()); }

TEST(GnssValueStatic, EachIdentifierShowsItsValueInItsFormat)
{
    const struct {
        int id;
        const char* expected;  // "" : the label keeps "-"
    } cases[] = {
        {CGnssValueStatic::kLatitude, "45.123457"},
        {CGnssValueStatic::kLongitude, "7.500000"},
        {CGnssValueStatic::kHeight, "10.3"},
        {CGnssValueStatic::kHdop, "0.987"},
        {CGnssValueStatic::kVdop, "1.250"},
        {CGnssValueStatic::kHrms, "0.013"},
        {CGnssValueStatic::kVrms, "2.000"},
        {CGnssValueStatic::kCourse, "359.99"},
        {CGnssValueStatic::kSpeed, "0.05"},
        {CGnssValueStatic::kDefaultId, ""},
        {1127, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        CGnssValueStatic label(c.id);
        label.setText("-");
        label.OnPosition(45.123456789, 7.5, 10.26);
        label.OnHDOP(0.98749);
        label.OnVDOP(1.25);
        label.OnHRMS(0.0126);
        label.OnVRMS(2.0);
        label.OnCourseAndSpeed(359.994, 0.049);
        label.OnGPSTime(36526.5);
        EXPECT_EQ(Text(label), *c.expected ? U(c.expected) : u"-");
    }
}

TEST(GnssValueStatic, PdopFromTheSnapshotOnEveryHdopEvent)
{
    double snapshot = 1.8765;
    CGnssValueStatic::SetPdopReader([&snapshot](double* pdop) {
        *pdop = snapshot;
        return true;
    });
    CGnssValueStatic pdop(CGnssValueStatic::kPdop);
    pdop.OnHDOP(0.9);
    EXPECT_EQ(Text(pdop), u"1.877");
    snapshot = 2.0;
    pdop.OnVDOP(1.0);  // only HDOP events read the snapshot
    EXPECT_EQ(Text(pdop), u"1.877");
    pdop.OnHDOP(0.9);
    EXPECT_EQ(Text(pdop), u"2.000");

    // No snapshot: the label keeps what it shows.
    CGnssValueStatic::SetPdopReader([](double*) { return false; });
    pdop.OnHDOP(0.9);
    EXPECT_EQ(Text(pdop), u"2.000");
    CGnssValueStatic::SetPdopReader({});
}

class LocalZone {
public:
    explicit LocalZone(const char* tz)
    {
        const char* old = std::getenv("TZ");
        m_had = old != nullptr;
        if (old)
            m_old = old;
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    ~LocalZone()
    {
        if (m_had)
            ::setenv("TZ", m_old.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    bool m_had = false;
    std::string m_old;
};

TEST(GnssValueStatic, TimeInTheHandheldsZone)
{
    const struct {
        const char* zone;
        double date;
        const char* expected;
    } cases[] = {
        {"<+08>-8", 45658.0, "08:00:00"},  // 2025-01-01 00:00:00 UTC
        {"UTC0", 45658.0 + (13 * 3600 + 5 * 60 + 9) / 86400.0, "13:05:09"},
        {"<-05>5", 45658.25, "01:00:00"},  // 06:00 UTC, the day before locally
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        LocalZone zone(c.zone);
        CGnssValueStatic label(CGnssValueStatic::kTime);
        label.OnGPSTime(c.date);
        EXPECT_EQ(Text(label), U(c.expected));
    }
}

TEST(GnssValueStatic, TimeThatDoesNotConvertKeepsTheLabel)
{
    CGnssValueStatic label(CGnssValueStatic::kTime);
    label.setText("12:00:00");
    for (double bad : {1.0e9, -1.0e9, std::nan("")}) {
        label.OnGPSTime(bad);
        EXPECT_EQ(Text(label), u"12:00:00");
    }
}

TEST(GnssValueStatic, EventsFromAComponentThreadReachTheLabel)
{
    auto* label = new CGnssValueStatic(CGnssValueStatic::kHeight);
    std::thread component([label] { label->OnPosition(1.0, 2.0, 123.45); });
    component.join();
    EXPECT_TRUE(uitest::WaitUntil([&] { return Text(*label) == u"123.5"; }));

    // A label gone before its text arrives drops the text.
    std::thread late([label] { label->OnPosition(1.0, 2.0, 5.0); });
    late.join();
    delete label;
    QCoreApplication::processEvents();
}

// ---- wait box ----------------------------------------------------------

TEST(WaitForLoadDialog, PlacedOverItsParentWithItsText)
{
    QWidget parent;
    parent.setGeometry(100, 50, 480, 640);
    parent.show();
    CWaitForLoadDlg wait(&parent);
    ASSERT_TRUE(wait.CreateModeless(&parent));
    const QPoint origin = parent.frameGeometry().topLeft();
    EXPECT_EQ(wait.geometry(), QRect(origin + QPoint(60, 200), QSize(360, 100)));
    EXPECT_EQ(wait.ItemText(CWaitForLoadDlg::kText), U("正在连接中，请耐心等待。。。"));
    EXPECT_EQ(wait.Item(CWaitForLoadDlg::kText)->parentWidget(), &wait);
    EXPECT_TRUE(wait.windowTitle().isEmpty());
    EXPECT_TRUE(uitest::SaveScreenshot(&wait, "CWaitForLoadDlg"));
    wait.DestroyModeless();
    EXPECT_FALSE(wait.IsOpen());
    EXPECT_EQ(wait.Item(CWaitForLoadDlg::kText), nullptr);
}

// ---- board-reset box ---------------------------------------------------

TEST(ResetBoardDialog, FramesAndSecondsPerTick)
{
    const struct {
        int tick;
        int frame;
        const char* shown;
    } cases[] = {
        {1, 2, "1"},
        {2, 4, "1"},
        {3, 6, "1"},
        {4, 8, "1"},
        {5, 10, "2"},
        {6, 0, "2"},
        {7, 2, "2"},
        {10, 8, "3"},
        {50, 4, "11"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tick);
        const int elapsed = 2 * c.tick;
        EXPECT_EQ(CResetBoardDlg::FrameFor(elapsed), c.frame);
        EXPECT_EQ(CResetBoardDlg::CounterText(elapsed), U(c.shown));
    }
}

// The receiver client as the board control sees it; the events flag as it
// moves, from the box and from its worker.
class FakeLink : public IGnssBoardLink {
public:
    std::atomic<int> oem_type{2};
    std::atomic<bool> events{true};
    std::mutex mutex;
    std::vector<std::string> commands;
    // Calls to the board made without a termination hold in place.
    std::atomic<int> unheld{0};

    int GetOEMType() override { return oem_type.load(); }
    BOOL BreakBoad() override { return Held(); }
    BOOL SetCommBaud(int) override { return Held(); }
    BOOL StartTracking() override { return Held(); }
    BOOL StopTracking() override { return Held(); }
    BOOL IsTracking() override { return TRUE; }
    BOOL SendCommand(const std::string& text) override
    {
        Held();
        std::lock_guard<std::mutex> lock(mutex);
        commands.push_back(text);
        return TRUE;
    }
    void SetEventsEnabled(bool enabled) override { events.store(enabled); }
    int ConnectBaud() override { return 115200; }

private:
    BOOL Held()
    {
        if (!tessary::TerminationHold::Held())
            ++unheld;
        return TRUE;
    }
};

class NoPower : public CGnssPowerSwitch {
public:
    BOOL PowerOff() override { return FALSE; }
    BOOL PowerOn() override { return FALSE; }
};

class ResetBoardBox : public ::testing::Test {
protected:
    void SetUp() override
    {
        control.SetLink(&link);
        control.SetPowerSwitch(std::make_unique<NoPower>());
        // The worker's 2000 ms wait holds until the test opens the gate (or a
        // minute has passed, so that a test that never opens it still ends).
        control.SetSleeper([this](DWORD ms) {
            if (ms != 2000)
                return;
            tessary::test::WaitFor([this] { return gate.load(); }, std::chrono::minutes(1));
        });
        CResetBoardDlg::SetTickInterval(10);
        tessary::ui::SetShell(&shell);
    }
    void TearDown() override
    {
        tessary::ui::SetShell(nullptr);
        CResetBoardDlg::SetTickInterval(0);
        control.SetSleeper({});
        control.SetPowerSwitch(nullptr);
        control.SetLink(nullptr);
    }
    // The box's parent: the screen's size, shown.
    QWidget& ScreenParent()
    {
        parent.setGeometry(0, 0, 480, 640);
        parent.show();
        return parent;
    }

    FakeLink link;
    QWidget parent;
    std::atomic<bool> gate{true};
    tessary::ui::RecordingShell shell;
    CGnssBoardControl& control = CGnssBoardControl::GetInstance();
};

TEST_F(ResetBoardBox, EndsWithTheWorkersResult)
{
    const struct {
        const char* legend;
        int oem_type;
        int expected;
    } cases[] = {
        {"log/unlog board: reset and baud restored", 2, CResetBoardDlg::kSucceeded},
        {"other board: refused, the box reports failure", 1, CResetBoardDlg::kFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        link.oem_type = c.oem_type;
        {
            std::lock_guard<std::mutex> lock(link.mutex);
            link.commands.clear();
        }
        CResetBoardDlg box;
        EXPECT_EQ(box.RunModal(), c.expected);
        EXPECT_TRUE(CResetBoardDlg::WorkerDone());
        EXPECT_TRUE(link.events.load());
        std::lock_guard<std::mutex> lock(link.mutex);
        EXPECT_EQ(link.commands.size(), c.oem_type == 2 ? 2u : 0u);
    }
}

TEST_F(ResetBoardBox, EventsOffWhileUpAndCountingOnItsParent)
{
    gate = false;
    CResetBoardDlg box(&ScreenParent());
    bool events_off_while_working = false;
    QTimer watch;
    watch.setInterval(1);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!box.IsOpen())
            return;
        if (box.Elapsed() >= 10 && !gate.load()) {
            EXPECT_EQ(box.geometry(), QRect(parent.mapToGlobal(QPoint(216, 296)), QSize(48, 48)));
            EXPECT_FALSE(CResetBoardDlg::WorkerDone());
            events_off_while_working = !link.events.load();
            box.repaint();
            EXPECT_TRUE(uitest::SaveScreenshot(&box, "CResetBoardDlg"));
            gate = true;
        }
    });
    watch.start();
    EXPECT_EQ(box.RunModal(&ScreenParent()), CResetBoardDlg::kSucceeded);
    watch.stop();
    EXPECT_TRUE(events_off_while_working);
    EXPECT_TRUE(link.events.load());
    EXPECT_GE(box.Elapsed(), 10);
    ASSERT_FALSE(shell.Calls().empty());
    EXPECT_EQ(shell.Calls().front(), "sip off");
}

// Escape and the window's close while the worker runs leave the box up:
// only its timer ends it, with the worker's result, so it never has to wait
// for a worker in the middle of the reset.
TEST_F(ResetBoardBox, EscapeAndCloseWhileTheWorkerRunsLeaveTheBoxUp)
{
    gate = false;
    CResetBoardDlg box;
    bool asked = false;
    bool up_after_asking = false;
    QTimer watch;
    watch.setInterval(1);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!box.IsOpen() || box.Elapsed() < 4)
            return;
        if (!asked) {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(&box, &escape);
            box.close();
            asked = true;
        } else if (!gate.load()) {
            up_after_asking = box.isVisible() && !CResetBoardDlg::WorkerDone();
            gate = true;
        }
    });
    watch.start();
    EXPECT_EQ(box.RunModal(), CResetBoardDlg::kSucceeded);
    watch.stop();
    EXPECT_TRUE(asked);
    EXPECT_TRUE(up_after_asking);
}

// The exit's request while the worker runs: the box refuses it, grows
// downwards to show text 312 in a line under the wheel, stays centred on its
// parent (a second request changes nothing, Escape still does nothing) and
// ends with the worker's result once the worker is done; the worker's calls
// to the board all come under a termination hold.
TEST_F(ResetBoardBox, TheExitsRequestShowsItsTextUnderTheWheelUntilTheWorkerIsDone)
{
    gate = false;
    CResetBoardDlg box(&ScreenParent());
    bool asked = false;
    bool up_after_asking = false;
    QRect grown;
    QRect text;
    QTimer watch;
    watch.setInterval(1);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!box.IsOpen() || box.Elapsed() < 4)
            return;
        QWidget* label = box.Item(CResetBoardDlg::kExitText);
        if (!asked) {
            EXPECT_FALSE(label && label->isVisible()) << "no text before the exit asks";
            EXPECT_EQ(box.size(), QSize(48, 48));
            box.CloseForExit();
            asked = true;
            grown = box.geometry();
            EXPECT_TRUE(label && label->isVisible());
            EXPECT_EQ(box.ItemText(CResetBoardDlg::kExitText), U("程序将在此步骤完成后退出"));
            if (label) {
                text = label->geometry();
                for (const uitest::TextMisfit& misfit : uitest::TextMisfitsOf(&box, label))
                    ADD_FAILURE() << uitest::Describe("CResetBoardDlg", misfit);
            }
            box.repaint();
            EXPECT_TRUE(uitest::SaveScreenshot(&box, "CResetBoardDlg-exit"));
            box.CloseForExit();
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(&box, &escape);
            box.close();
            EXPECT_EQ(box.geometry(), grown);
        } else if (box.Elapsed() >= 20 && !gate.load()) {
            // Ticks later (the box centres itself on every tick), still up.
            up_after_asking = box.isVisible() && !CResetBoardDlg::WorkerDone() && box.geometry() == grown;
            gate = true;
        }
    });
    watch.start();
    EXPECT_EQ(box.RunModal(&ScreenParent()), CResetBoardDlg::kSucceeded);
    watch.stop();
    ASSERT_TRUE(asked);
    EXPECT_TRUE(up_after_asking);
    EXPECT_EQ(link.unheld.load(), 0) << "the reset and the baud restore hold the termination signals";
    EXPECT_FALSE(tessary::TerminationHold::Held());
    EXPECT_GT(grown.width(), 48);
    EXPECT_LE(grown.width(), 480);
    EXPECT_GE(grown.height(), 48 + text.height());
    const QPoint centre = parent.mapToGlobal(QPoint(240, 320));
    EXPECT_LE(std::abs(grown.center().x() - centre.x()), 1) << "centred on its parent";
    EXPECT_LE(std::abs(grown.center().y() - centre.y()), 1) << "centred on its parent";
    EXPECT_EQ(text.top(), 48) << "under the wheel";
    EXPECT_TRUE(QRect(QPoint(0, 0), grown.size()).contains(text));
}

}  // namespace
