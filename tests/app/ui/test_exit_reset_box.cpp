// The program's exit asked for while the board-reset box runs (what a
// termination signal asks for), on the main window's fakes: the reset and
// the baud restore run whole under a termination hold, the box says that the
// program exits after this step and stays until its worker is done, the
// output page's "重置板卡成功！" box is closed by the exit, and what the page
// sends after the reset (the saved output commands of "重置板卡", the
// programming of "设置") reaches the board whole and in order before the
// exit's DGPSStopWork; the window ends with 1. Beside it, the exit's own
// reset of a board that took corrections.
// The program's headers first: they reach the component runtime, whose
// templates name a member "slots", which Qt's keyword macro would erase.
#include "app/command/CBoardCommand.h"
#include "app/command/COutputCommandFile.h"
#include "app/dialogs/CIOConfigDlg.h"
#include "app/dialogs/CIONmeaConfigDlg.h"
#include "app/dialogs/CMainWndDlg.h"
#include "app/dialogs/CResetBoardDlg.h"
#include "main_window_fixture.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "platform/termination_hold.h"
#include "platform/text.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/UiText.h"
#include "platform/ui/UiThread.h"
#include "tests/app/app_test_util.h"
#include "ui_test_util.h"

namespace {

using mainwnd_test::FakeBoardLink;
using mainwnd_test::Journal;
using mainwnd_test::JournalChannel;
using mainwnd_test::WhenShown;
using Lines = std::vector<std::string>;
using Page = CIONmeaConfigDlg;

// The reset and the baud restore on the fakes (board type 2, connection
// rate 115200, tracking at 9600), as the board control's header lays them out.
const Lines kResetAndBaudRestore = {
    "board break",
    "board break",
    "board baud 9600",
    "board start",
    "board command COM THISPORT 115200\r\n",
    "board command SAVECONFIG\r\n",
    "board stop",
    "board baud 115200",
    "board start",
};

// OutputCommand.xml of the board: nine commands, the last two those that
// went missing.
const char* const kSavedCommands[] = {
    "UNLOGALL THISPORT\r\n",
    "LOG GPGGA ONTIME 1.0\r\n",
    "LOG GPGSV ONTIME 5.0\r\n",
    "LOG GPRMC ONTIME 1.0\r\n",
    "LOG GPVTG ONTIME 1.0\r\n",
    "LOG GPZDA ONTIME 1.0\r\n",
    "LOG GPGST ONTIME 1.0\r\n",
    "LOG GPGSA ONTIME 1.0\r\n",
    "SAVECONFIG\r\n",
};

// The board link of the fakes, counting the calls made without a
// termination hold in place.
class HoldCheckingLink : public FakeBoardLink {
public:
    using FakeBoardLink::FakeBoardLink;
    std::atomic<int> unheld{0};
    std::atomic<int> calls{0};

    BOOL BreakBoad() override { return Count(), FakeBoardLink::BreakBoad(); }
    BOOL SetCommBaud(int baud) override { return Count(), FakeBoardLink::SetCommBaud(baud); }
    BOOL StartTracking() override { return Count(), FakeBoardLink::StartTracking(); }
    BOOL StopTracking() override { return Count(), FakeBoardLink::StopTracking(); }
    BOOL SendCommand(const std::string& text) override { return Count(), FakeBoardLink::SendCommand(text); }

private:
    void Count()
    {
        ++calls;
        if (!tessary::TerminationHold::Held())
            ++unheld;
    }
};

// The command channel of the fakes, counting the sends made without a hold.
class HoldCheckingChannel : public JournalChannel {
public:
    using JournalChannel::JournalChannel;
    int unheld = 0;

    void SendGnssUnlogData() override { Count(), JournalChannel::SendGnssUnlogData(); }
    void SetGnssBin(BOOL on) override { Count(), JournalChannel::SetGnssBin(on); }
    void SendCommand(const std::u16string& text, BOOL hex) override
    {
        Count();
        JournalChannel::SendCommand(text, hex);
    }

private:
    void Count() { unheld += tessary::TerminationHold::Held() ? 0 : 1; }
};

bool IsChannelLine(const std::string& call)
{
    return call.rfind("text ", 0) == 0 || call.rfind("hex ", 0) == 0 || call == "SendGnssUnlogData" ||
           call.rfind("SetGnssBin", 0) == 0;
}

// What the test saw of the reset box once the exit had asked it to go.
struct BoxSeen {
    bool exitRequested = false;
    bool textShown = false;      // text 312, visible
    bool upAfterAsking = false;  // still up, its worker still running, after the exit asked again
    bool workerDoneAtItsEnd = false;
    QRect box;            // the box with its text, global
    QRect text;           // the text, in the box
    QPoint parentCentre;  // global
};

// Asks for the exit once the reset box stands over the window; once the box
// shows its text and has been asked again for a while, lets the worker go on.
class ExitDuringTheResetBox {
public:
    ExitDuringTheResetBox(CMainWndDlg& window, Journal& journal, std::atomic<bool>& gate, BoxSeen& seen)
        : m_window(window), m_journal(journal), m_gate(gate), m_seen(seen)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Step(); });
        m_timer.start(5);
    }

private:
    // The ticks the box is watched after its text showed: some ten requests
    // of the exit, however slowly they come.
    static constexpr int kLingerTicks = 100;

    void Step()
    {
        if (!m_box) {
            m_box = dynamic_cast<CResetBoardDlg*>(QApplication::activeModalWidget());
            if (!m_box)
                return;
            QObject::connect(m_box, &QDialog::finished, [this] {
                m_seen.workerDoneAtItsEnd = CResetBoardDlg::WorkerDone();
                m_journal.Add("reset box ended");
            });
            m_journal.Add("exit requested");
            m_seen.exitRequested = true;
            m_window.RequestExit();
            return;
        }
        QWidget* text = m_box->Item(CResetBoardDlg::kExitText);
        if (!m_seen.textShown) {
            // The request asks the box at once: a box without its text by
            // now shows none, and the worker goes on.
            if (!text || !text->isVisible() ||
                m_box->ItemText(CResetBoardDlg::kExitText) != uitest::U("程序将在此步骤完成后退出")) {
                if (++m_ticks >= kLingerTicks) {
                    m_timer.stop();
                    m_gate = true;
                }
                return;
            }
            m_seen.textShown = true;
            m_ticks = 0;
            m_seen.box = m_box->geometry();
            m_seen.text = text->geometry();
            QWidget* parent = m_box->parentWidget();
            m_seen.parentCentre = parent->mapToGlobal(QPoint(parent->width() / 2, parent->height() / 2));
            return;
        }
        if (++m_ticks < kLingerTicks)
            return;
        m_seen.upAfterAsking = m_box->isVisible() && !CResetBoardDlg::WorkerDone();
        m_timer.stop();
        m_gate = true;
    }

    CMainWndDlg& m_window;
    Journal& m_journal;
    std::atomic<bool>& m_gate;
    BoxSeen& m_seen;
    QTimer m_timer;
    CResetBoardDlg* m_box = nullptr;
    int m_ticks = 0;
};

class ExitDuringBoardReset : public mainwnd_test::MainWindowOnFakes {
protected:
    void SetUp() override
    {
        MainWindowOnFakes::SetUp();
        receiver.oem_type = 2;
        receiver.tracking = true;  // the I/O screen's button is enabled
        board.SetLink(&checkedLink);
        // The worker's 2000 ms wait (between the reset and the baud restore)
        // holds until the test opens the gate, or a minute has passed.
        board.SetSleeper([this](DWORD ms) {
            if (tessary::ui::IsUiThread())
                return;
            if (!tessary::TerminationHold::Held())
                ++unheldWaits;
            if (ms == 2000)
                tessary::test::WaitFor([this] { return gate.load(); }, std::chrono::minutes(1));
        });
        CResetBoardDlg::SetTickInterval(5);
        // Questions answered OK; every other box is a real one, which only
        // the exit closes.
        tessary::ui::SetMessageBoxInterceptor([this](const tessary::ui::MessageBoxCall& call) {
            const std::string text = tessary::Utf16ToUtf8(call.text);
            journal.Add("box " + text);
            if (call.buttons != tessary::ui::MessageButtons::Ok)
                return static_cast<int>(tessary::ui::IDOK);
            QMessageBox box(QMessageBox::NoIcon,
                            tessary::ui::ToQString(call.caption),
                            tessary::ui::ToQString(call.text),
                            QMessageBox::Ok,
                            window.get());
            box.exec();
            journal.Add("box closed " + text);
            return static_cast<int>(tessary::ui::IDOK);
        });
    }
    void TearDown() override
    {
        tessary::ui::SetMessageBoxInterceptor({});
        CResetBoardDlg::SetTickInterval(0);
        MainWindowOnFakes::TearDown();
    }
    CMainWndDlg& Window()
    {
        CMainWndDlg& w = Make();
        w.SetCommandChannel(&channel);
        w.SetBoardType(2);
        w.CreateBoardCommand();
        w.NmeaConfigDlg().SetSleeper([](DWORD) {});
        return w;
    }
    void SaveOutputCommands()
    {
        CmdList saved;
        for (const char* text : kSavedCommands)
            CBoardCommand::AppendText(saved, text, 50);
        ASSERT_TRUE(COutputCommandFile::GetInstance().Save(folder.wide("OutputCommand.xml"), saved, 2));
    }
    // The commands OutputCommand.xml holds, as the channel journals them.
    Lines SavedCommandLines()
    {
        std::vector<std::u16string> kept;
        EXPECT_TRUE(COutputCommandFile::GetInstance().Load(folder.wide("OutputCommand.xml"), kept));
        Lines lines;
        for (const std::u16string& text : kept)
            lines.push_back("text " + tessary::Utf16ToUtf8(text));
        return lines;
    }

    HoldCheckingLink checkedLink{journal};
    HoldCheckingChannel channel{journal};
    std::atomic<bool> gate{false};
    std::atomic<int> unheldWaits{0};
};

// The position of `call` in `calls` (its first), or the end.
long At(const Lines& calls, const std::string& call)
{
    return std::find(calls.begin(), calls.end(), call) - calls.begin();
}

}  // namespace

TEST_F(ExitDuringBoardReset, TheResetAndWhatFollowsItReachTheBoardWholeBeforeTheExit)
{
    const struct {
        const char* legend;
        int button;
        // What the page sends after the reset before the commands it keeps
        // in OutputCommand.xml: the programming switches the outputs off
        // and sets the binary output first.
        Lines before;
        bool prepared;  // the commands are the board's saved ones (else the programming writes them)
    } cases[] = {
        {"重置板卡: the saved output commands", Page::kBtnResetBoard, {}, true},
        {"设置 on a board that took corrections: the programming",
         Page::kBtnSet,
         {"SendGnssUnlogData", "SetGnssBin 0"},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        SaveOutputCommands();
        board.SetCorrectionsUsed(true);
        gate = false;
        CMainWndDlg& w = Window();
        BoxSeen seen;
        ExitDuringTheResetBox exit(w, journal, gate, seen);
        QTimer::singleShot(0, [&] {
            journal.Clear();
            WhenShown<CIOConfigDlg> io([&](CIOConfigDlg*) {
                w.NmeaConfigDlg().ItemAs<QAbstractButton>(c.button)->click();  // returns when the handler is done
                journal.Add("page handler returned");
            });
            w.ItemAs<QAbstractButton>(CMainWndDlg::kBtnIo)->click();  // returns when the screen has closed
            journal.Add("screen closed");
        });
        EXPECT_EQ(w.RunModal(), 1);
        const Lines calls = journal.Calls();
        SCOPED_TRACE(::testing::PrintToString(calls));

        // The box: asked while its worker ran, said so, stayed until the
        // worker was done, and the worker held the termination signals.
        EXPECT_TRUE(seen.exitRequested);
        EXPECT_TRUE(seen.textShown);
        EXPECT_TRUE(seen.upAfterAsking);
        EXPECT_TRUE(seen.workerDoneAtItsEnd);
        EXPECT_GT(seen.box.width(), CResetBoardDlg::kSide);
        EXPECT_GT(seen.box.height(), CResetBoardDlg::kSide);
        EXPECT_LE(std::abs(seen.box.center().x() - seen.parentCentre.x()), 1) << "centred on the page";
        EXPECT_LE(std::abs(seen.box.center().y() - seen.parentCentre.y()), 1) << "centred on the page";
        EXPECT_GE(seen.text.top(), CResetBoardDlg::kSide) << "the text under the wheel";
        EXPECT_TRUE(QRect(QPoint(0, 0), seen.box.size()).contains(seen.text));
        EXPECT_EQ(checkedLink.unheld.load(), 0);
        EXPECT_EQ(unheldWaits.load(), 0);
        EXPECT_FALSE(tessary::TerminationHold::Held()) << "no hold outlives the sequence";

        // The reset and the baud restore whole, the exit asked for in the
        // middle of them.
        const long requested = At(calls, "exit requested");
        const long boxEnded = At(calls, "reset box ended");
        Lines boardCalls;
        for (const std::string& call : calls)
            if (call.rfind("board ", 0) == 0)
                boardCalls.push_back(call);
        EXPECT_EQ(boardCalls, kResetAndBaudRestore) << "once: the exit does not reset the board again";
        EXPECT_LT(requested, At(calls, "board baud 9600"));
        EXPECT_LT(At(calls, "board start"), boxEnded);

        // The success box closed by the exit, then everything the page
        // sends, in order and whole, then the exit.
        Lines expected = c.before;
        if (c.prepared) {
            for (const char* text : kSavedCommands)
                expected.push_back(std::string("text ") + text);
        } else {
            const Lines kept = SavedCommandLines();
            ASSERT_GE(kept.size(), 2u);
            EXPECT_EQ(kept.back(), "text SAVECONFIG\r\n");
            expected.insert(expected.end(), kept.begin(), kept.end());
        }
        Lines sent;
        long firstSent = -1;
        long lastSent = -1;
        for (size_t i = 0; i < calls.size(); ++i) {
            if (!IsChannelLine(calls[i]))
                continue;
            sent.push_back(calls[i]);
            firstSent = firstSent < 0 ? static_cast<long>(i) : firstSent;
            lastSent = static_cast<long>(i);
        }
        EXPECT_EQ(sent, expected);
        EXPECT_LT(boxEnded, At(calls, "box closed 重置板卡成功！"));
        EXPECT_LT(At(calls, "box closed 重置板卡成功！"), firstSent);
        EXPECT_LT(lastSent, At(calls, "page handler returned"));
        EXPECT_LT(At(calls, "screen closed"), At(calls, "DGPSStopWork"));
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "DGPSStopWork"), 1);
        EXPECT_EQ(channel.unheld, 0) << "the sends after the reset are held too";
        EXPECT_FALSE(w.IsOpen());

        window.reset();
        checkedLink.unheld = 0;
        channel.unheld = 0;
    }
}

// The exit's own reset of a board that took corrections (no box): the
// reset and the baud restore whole after the corrections' stop, under a
// hold, then the window ends with 1.
TEST_F(ExitDuringBoardReset, TheExitsOwnResetRunsWholeUnderAHold)
{
    board.SetCorrectionsUsed(true);
    CMainWndDlg& w = Window();
    QTimer::singleShot(0, [&] {
        journal.Clear();
        w.RequestExit();
    });
    EXPECT_EQ(w.RunModal(), 1);
    const Lines calls = journal.Calls();
    const auto stop = std::find(calls.begin(), calls.end(), "DGPSStopWork");
    ASSERT_NE(stop, calls.end());
    Lines boardCalls;
    for (auto it = stop; it != calls.end(); ++it)
        if (it->rfind("board ", 0) == 0)
            boardCalls.push_back(*it);
    EXPECT_EQ(boardCalls, kResetAndBaudRestore);
    EXPECT_EQ(checkedLink.calls.load(), static_cast<int>(kResetAndBaudRestore.size()));
    EXPECT_EQ(checkedLink.unheld.load(), 0);
    EXPECT_FALSE(tessary::TerminationHold::Held());
}
