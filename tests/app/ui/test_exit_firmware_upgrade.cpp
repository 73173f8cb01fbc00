// The program's exit while the board firmware upgrade runs: the progress
// box asked to go says that the program exits after this step, asks its
// worker to stop and stays until the worker has returned; from the main
// window, a request during the image transfer lets the board get the whole
// image and ends the window right after it.
// The program's headers first: they reach the component runtime, whose
// templates name a member "slots", which Qt's keyword macro would erase.
#include "app/dialogs/CIOCommandDlg.h"
#include "app/dialogs/CIOConfigDlg.h"
#include "app/dialogs/CMainWndDlg.h"
#include "app/dialogs/CUpgradeProgressDlg.h"
#include "app/upgrade/CFirmwareUpgrade.h"
#include "main_window_fixture.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/pty.h"
#include "platform/registry.h"
#include "platform/termination_hold.h"
#include "platform/thread.h"
#include "platform/ui/FileChooser.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/StringTable.h"
#include "platform/ui/TabControl.h"
#include "platform/ui/UiThread.h"
#include "tests/app/firmware_board.h"
#include "tests/app/forward_test_support.h"
#include "ui_test_util.h"

using mainwnd_test::WhenShown;

namespace {

using namespace firmware_test;

// The visible progress box, or null.
CUpgradeProgressDlg* ShownProgressBox()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = dynamic_cast<CUpgradeProgressDlg*>(w); box && box->isVisible())
            return box;
    return nullptr;
}

void PressEscape(QWidget* widget)
{
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(widget, &escape);
}

// The lines of a program log that hold `text` (UTF-8), which the log keeps
// in the system's code page.
std::vector<std::string> LogLinesWith(const std::string& path, const char* text)
{
    std::string wanted;
    EXPECT_TRUE(tessary::WideToCodePage(tessary::Utf8ToUtf16(text), wanted));
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (line.find(wanted) != std::string::npos)
            lines.push_back(line);
    return lines;
}

constexpr const char* kCutText = "程序退出中断了板卡固件升级";

}  // namespace

// The exit asks the box to go while the upgrade runs: the note comes, the
// worker is asked to stop, and the box stays, through Escape and the close
// too; once the worker returns the box ends with its result.
TEST(UpgradeProgressBoxExit, AskedToGoItTellsTheUserStopsTheWorkerAndStaysUntilItEnds)
{
    std::atomic<bool> stopSeen{false}, release{false};
    CUpgradeProgressDlg box([&](const CUpgradeProgressDlg::Progress&) {
        stopSeen = tessary::WaitForStopHere(tessary::test::kDefaultWaitMs);
        // Bounded: a box that never lets the interface run fails below.
        tessary::test::WaitFor([&] { return release.load(); });
        return std::u16string(u"unconfirmed");
    });
    std::u16string noteBefore = u"?", noteAfter;
    bool stayedAfterExit = false, stayedAfterEscape = false;
    WhenShown<CUpgradeProgressDlg> shown([&](CUpgradeProgressDlg* b) {
        noteBefore = b->ItemText(CUpgradeProgressDlg::kNote);
        b->CloseForExit();
        noteAfter = b->ItemText(CUpgradeProgressDlg::kNote);
        stayedAfterExit = b->isVisible();
        EXPECT_TRUE(uitest::SaveScreenshot(b, "CUpgradeProgressDlg-exit"));
        EXPECT_TRUE(uitest::WaitUntil([&] { return stopSeen.load(); })) << "the worker was asked to stop";
        b->CloseForExit();  // the exit asks again every 50 ms
        PressEscape(b);
        b->close();
        stayedAfterEscape = b->isVisible();
        release = true;
    });
    EXPECT_EQ(box.RunModal(), tessary::ui::IDOK);
    EXPECT_TRUE(shown.Seen());
    EXPECT_TRUE(noteBefore.empty());
    EXPECT_EQ(noteAfter, tessary::ui::LoadUiString(312));
    EXPECT_TRUE(stayedAfterExit);
    EXPECT_TRUE(stayedAfterEscape);
    EXPECT_TRUE(stopSeen.load());
    EXPECT_EQ(box.Result(), u"unconfirmed");
}

namespace {

class ExitDuringFirmwareUpgrade : public mainwnd_test::MainWindowOnFakes {
protected:
    void SetUp() override
    {
        MainWindowOnFakes::SetUp();
        ASSERT_TRUE(line.Open());
        ASSERT_TRUE(forward_test::MapPort(u"COM3", line.PortPath()));
        // The binary-packet board, whose terminal offers the upgrade.
        ASSERT_EQ(tessary::RegPutString(HKEY_LOCAL_MACHINE, u"Ident", u"Ident", u"Dovelan"), ERROR_SUCCESS);
        receiver.tracking = true;
        // The program's upgrade with a reply time-out no busy machine runs
        // out: the board holds an acknowledgement back below.
        CFirmwareUpgrade::Timing timing;
        timing.replyTimeoutMs = 30000;
        CFirmwareUpgrade::GetInstance().SetTiming(timing);
    }
    void TearDown() override
    {
        board.Stop();
        CFirmwareUpgrade::GetInstance().SetTiming(CFirmwareUpgrade::Timing());
        MainWindowOnFakes::TearDown();
    }

    // Opens the I/O screen, chooses "升级板卡固件" on its terminal and runs
    // the window until it ends; true when the upgrade was chosen.
    bool UpgradeFromTheTerminal(CMainWndDlg& w)
    {
        bool upgradeChosen = false;
        WhenShown<CIOConfigDlg> io([&](CIOConfigDlg* screen) {
            screen->ItemAs<tessary::ui::TabControl>(CIOConfigDlg::kTab)
                ->Bar()
                ->setCurrentIndex(CIOConfigDlg::kTabCommand);
            auto* combo = screen->CommandPage()->ItemAs<QComboBox>(CIOCommandDlg::kComboCommand);
            const int row = combo->findText(QString::fromUtf8("升级板卡固件"));
            ASSERT_GE(row, 0);
            combo->setCurrentIndex(row);
            upgradeChosen = true;
            Q_EMIT combo->activated(row);  // returns once the upgrade and its result box are over
        });
        QTimer::singleShot(0, [&] { w.ItemAs<QAbstractButton>(CMainWndDlg::kBtnIo)->click(); });
        EXPECT_EQ(w.RunModal(), 1);
        return upgradeChosen;
    }
    std::string LogPath() const { return folder.path() + "/log.txt"; }

    tessary::PseudoTerminal line;
    FakeBoard board{line};
};

}  // namespace

// A termination signal during the image transfer: the board gets every
// chunk, the last one included, further signals are held meanwhile, and
// the window ends with 1 right after the transfer, without the two minutes
// of the flash wait and without asking the board for its status.
TEST_F(ExitDuringFirmwareUpgrade, ARequestDuringTheTransferEndsTheWindowRightAfterIt)
{
    const Bytes image = Image(5000);
    const std::string file = folder.path() + "/board.bin";
    std::ofstream(file, std::ios::binary) << image;
    tessary::ui::ScopedFileChooserRecorder chooser(tessary::Utf8ToUtf16(file));
    tessary::ui::ScopedMessageBoxRecorder boxes(tessary::ui::IDOK);  // the question; the result
    CMainWndDlg& w = Make();

    using Steady = std::chrono::steady_clock;
    Steady::time_point requested;
    std::atomic<bool> asked{false};
    std::u16string note;
    std::vector<bool> heldAfterRequest;
    constexpr uint32_t kRequestAt = 256 + 480;  // the second chunk of the image
    board.onData = [&](uint32_t offset) {
        if (asked)
            heldAfterRequest.push_back(tessary::TerminationHold::Held());
        if (offset != kRequestAt)
            return;
        // The exit comes while this chunk waits for its acknowledgement.
        tessary::ui::PostToUi(&w, [&] {
            requested = Steady::now();
            w.RequestExit();
            if (CUpgradeProgressDlg* box = ShownProgressBox())
                note = box->ItemText(CUpgradeProgressDlg::kNote);
            asked = true;
        });
        EXPECT_TRUE(tessary::test::WaitFor([&] { return asked.load(); }));
    };
    board.Start();

    const bool upgradeChosen = UpgradeFromTheTerminal(w);
    const Steady::time_point ended = Steady::now();
    board.Stop();

    ASSERT_TRUE(upgradeChosen);
    ASSERT_TRUE(asked.load());
    const long long took = std::chrono::duration_cast<std::chrono::milliseconds>(ended - requested).count();
    std::printf("the window ended %lld ms after the request\n", took);
    EXPECT_LT(took, 20000);
    EXPECT_EQ(note, tessary::ui::LoadUiString(312)) << "the box said the program exits after this step";
    // Byte for byte against the file, the closing chunk included, and no
    // status request after it.
    EXPECT_TRUE(SameBytes(board.Received(), kStart + ExpectedTransfer(image, false)));
    EXPECT_EQ(board.StatusRequests(), 0);
    ASSERT_FALSE(heldAfterRequest.empty());
    EXPECT_EQ(heldAfterRequest, std::vector<bool>(heldAfterRequest.size(), true));
    EXPECT_FALSE(tessary::TerminationHold::Held());
    ASSERT_FALSE(boxes.Calls().empty());
    EXPECT_EQ(boxes.Calls().back().text, u"unconfirmed") << "never \"done\" for a board not asked";
    EXPECT_FALSE(w.IsOpen());
    // The program log keeps what the gone box said: the board was not asked.
    EXPECT_EQ(LogLinesWith(LogPath(), kCutText).size(), 1u);
    EXPECT_EQ(LogLinesWith(LogPath(), "程序退出中断了板卡固件升级(unconfirmed, 5000/5000 B, 100%)").size(), 1u);
}

// A termination signal during the image transfer to a board whose port is
// then lost (the simulator ended, the cable pulled): the board cannot take
// the rest, so the transfer ends at once with "failed" instead of sending
// every chunk twenty times, the window ends right after, and the program
// log says how far the image went.
TEST_F(ExitDuringFirmwareUpgrade, ABoardGoneDuringTheTransferEndsTheWindowAtOnce)
{
    CFirmwareUpgrade::Timing timing;
    timing.replyTimeoutMs = 5000;  // twenty sends: 95 s after the loss
    CFirmwareUpgrade::GetInstance().SetTiming(timing);
    const Bytes image = Image(5000);
    const std::string file = folder.path() + "/board.bin";
    std::ofstream(file, std::ios::binary) << image;
    tessary::ui::ScopedFileChooserRecorder chooser(tessary::Utf8ToUtf16(file));
    tessary::ui::ScopedMessageBoxRecorder boxes(tessary::ui::IDOK);
    CMainWndDlg& w = Make();

    using Steady = std::chrono::steady_clock;
    Steady::time_point requested;
    std::atomic<bool> asked{false};
    constexpr uint32_t kRequestAt = 256 + 480;
    board.hangUpAt = kRequestAt + 480;  // the line closes at the next chunk
    board.onData = [&](uint32_t offset) {
        if (offset != kRequestAt)
            return;
        tessary::ui::PostToUi(&w, [&] {
            requested = Steady::now();
            w.RequestExit();
            asked = true;
        });
        EXPECT_TRUE(tessary::test::WaitFor([&] { return asked.load(); }));
    };
    board.Start();

    ASSERT_TRUE(UpgradeFromTheTerminal(w));
    const Steady::time_point ended = Steady::now();
    board.Stop();

    ASSERT_TRUE(asked.load());
    const long long took = std::chrono::duration_cast<std::chrono::milliseconds>(ended - requested).count();
    std::printf("the window ended %lld ms after the request\n", took);
    EXPECT_LT(took, 20000) << "where twenty sends of the chunk took 95 s";
    EXPECT_TRUE(SameBytes(board.Received(),
                          kStart + ExpectedData(0, image, 256) + ExpectedData(256, image, 480) +
                              ExpectedData(kRequestAt, image, 480) + ExpectedData(kRequestAt + 480, image, 480)));
    EXPECT_FALSE(tessary::TerminationHold::Held());
    ASSERT_FALSE(boxes.Calls().empty());
    EXPECT_EQ(boxes.Calls().back().text, u"failed");
    EXPECT_FALSE(w.IsOpen());
    // The last chunk the board acknowledged ended at 1216 of 5000 bytes.
    EXPECT_EQ(LogLinesWith(LogPath(), "程序退出中断了板卡固件升级(failed, 1216/5000 B, 24%)").size(), 1u);
}
