// The I/O screen (dialog 188) and its command terminal (dialog 190) on the
// offscreen platform: the command list of each board type and the texts it
// collects, sending as text (CR LF kept) and as hex (all white space
// removed), the refusal while not tracking, received blocks from a reader
// thread as text and hex, the binary-log filter, stop/continue, the cut of
// the area, the save file byte for byte, the option reply opening dialog
// 107, the firmware question and the upgrade behind its box, the frame's
// tabs and the main window's "I/O".
#include "app/command/CCommandChannel.h"
#include "app/config/CAppConfig.h"
#include "app/dialogs/CIOCommandDlg.h"
#include "app/dialogs/CIOConfigDlg.h"
#include "app/dialogs/CMainWndDlg.h"
#include "app/dialogs/CReceiverOptions.h"
#include "app/dialogs/CUpgradeProgressDlg.h"
#include "app/log/CRawDataFile.h"
#include "main_window_support.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/codepage.h"
#include "platform/text.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Screen.h"
#include "platform/ui/UiText.h"
#include "tests/app/app_test_util.h"
#include "ui_test_util.h"

using mainwnd_test::FakeReceiver;
using mainwnd_test::Journal;
using mainwnd_test::WhenShown;
using uitest::U;

namespace {

using Dlg = CIOCommandDlg;

class RecordingChannel : public CCommandChannel {
public:
    std::vector<std::string> sent;
    void SendGnssUnlogData() override {}
    void SetGnssBin(BOOL) override {}
    void SendCommand(const std::u16string& text, BOOL hex) override
    {
        sent.push_back(std::string(hex ? "hex " : "text ") + tessary::Utf16ToUtf8(text));
    }
    int GetOEMType() override { return 0; }
};

class CommandTerminal : public ::testing::Test {
protected:
    void SetUp() override
    {
        tessary::ui::SetScreenSize(480, 640);
        config.Load(folder.wide("Appconfig.xml").c_str());
        config.ConnectPort = 3;
        config.ConnectBaud = 115200;
        receiver.tracking = true;
    }
    void TearDown() override
    {
        if (page && page->IsOpen())
            page->DestroyModeless();
        page.reset();
    }

    Dlg::Context Context(int boardType)
    {
        boardCommand = CBoardCommandSender::CreateBoardCommand(boardType);
        Dlg::Context c;
        c.commands.boardType = boardType;
        c.commands.boardCommand = boardCommand.get();
        c.commands.config = &config;
        c.commands.programFolder = tessary::Utf8ToUtf16(folder.path() + "/");
        c.commands.channel = &channel;
        c.boardName = u"Dovelan";
        c.receiver = &receiver;
        c.rawFile = &rawFile;
        c.terminal = &terminal;
        return c;
    }
    Dlg& Open(int boardType)
    {
        page = std::make_unique<Dlg>(Context(boardType));
        EXPECT_TRUE(page->CreateModeless());
        return *page;
    }
    std::vector<std::u16string> ComboTexts() const
    {
        std::vector<std::u16string> texts;
        for (int i = 0; i < page->ComboCount(Dlg::kComboCommand); ++i)
            texts.push_back(page->ComboText(Dlg::kComboCommand, i));
        return texts;
    }
    // A choice as the user makes it.
    void Choose(const char* text)
    {
        auto* combo = page->ItemAs<QComboBox>(Dlg::kComboCommand);
        const int row = combo->findText(QString::fromUtf8(text));
        ASSERT_GE(row, 0) << text;
        combo->setCurrentIndex(row);
        Q_EMIT combo->activated(row);
    }
    void Click(int id) { page->ItemAs<QAbstractButton>(id)->click(); }
    std::u16string Area() const { return page->ItemText(Dlg::kEditTerminal); }
    // Blocks handed to the page on a reader thread, then handled.
    void Receive(const std::vector<std::vector<BYTE>>& blocks)
    {
        std::thread reader([&] {
            for (const auto& b : blocks)
                page->OnRawData(b.data(), static_cast<UINT>(b.size()));
        });
        reader.join();
        // Posted calls run in order: a marker posted after them shows they ran.
        bool done = false;
        tessary::ui::PostToUi(page.get(), [&] { done = true; });
        ASSERT_TRUE(uitest::WaitUntil([&] { return done; }));
    }
    static std::vector<BYTE> Bytes(const std::string& s) { return std::vector<BYTE>(s.begin(), s.end()); }

    AppFolder folder;
    CAppConfig config;
    Journal journal;
    FakeReceiver receiver{journal};
    RecordingChannel channel;
    CRawDataFile rawFile;
    Dlg::TerminalState terminal;
    std::unique_ptr<CBoardCommand> boardCommand;
    std::unique_ptr<Dlg> page;
};

TEST_F(CommandTerminal, CommandListPerBoardTypeInIdOrder)
{
    const struct {
        int boardType;
        std::vector<const char*> texts;
    } cases[] = {
        {4, {"复位", "主板信息", "关闭", "修改波特率", "保存", "二进制"}},
        {2,
         {"复位",
          "主板信息",
          "关闭",
          "修改波特率",
          "保存",
          "SBAS",
          "BESTPOSB",
          "RANGECMPB",
          "PSRDOPB",
          "NMEA",
          "开启GLONASS",
          "关闭GLONASS"}},
        {1,
         {"复位",
          "主板信息",
          "关闭",
          "修改波特率",
          "修改波特率115200",
          "RT17",
          "POSTIME",
          "POS",
          "DELTA",
          "PDOP",
          "POSITION",
          "POSIGMA",
          "SCINFO",
          "INIT",
          "升级板卡固件",
          "接收机属性",
          "开启GLONASS",
          "关闭GLONASS"}},
        {0, {}},
        {3, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.boardType);
        Open(c.boardType);
        std::vector<std::u16string> expected;
        for (const char* t : c.texts)
            expected.push_back(U(t));
        EXPECT_EQ(ComboTexts(), expected);
        EXPECT_EQ(page->ItemText(Dlg::kEditDevice), u"Dovelan");
        EXPECT_EQ(page->ItemText(Dlg::kEditPort), u"COM3");
        EXPECT_EQ(page->ItemText(Dlg::kEditBaud), u"115200");
        EXPECT_TRUE(page->CommandText().empty());
        page->DestroyModeless();
    }
}

TEST_F(CommandTerminal, ChosenCommandsCollectInTheCommandText)
{
    const struct {
        int boardType;
        std::vector<const char*> choices;
        const char* text;
    } cases[] = {
        {2, {"BESTPOSB", "PSRDOPB"}, "LOG BESTPOSB ONTIME 1\r\nLOG PSRDOPB ONTIME 1\r\n"},
        {4, {"修改波特率"}, "$JBAUD,9600\r\n"},
        {1, {"复位"}, "02 00 58 07 FF 03 52 45 53 45 54 E4 03 \r\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.boardType);
        Open(c.boardType);
        for (const char* choice : c.choices)
            Choose(choice);
        EXPECT_EQ(page->CommandText(), U(c.text));
        page->DestroyModeless();
    }
    // A text that is not in the list ("板卡复位") gives nothing.
    Open(1);
    EXPECT_TRUE(page->ShowCommandText(U("板卡复位")).empty());
    Click(Dlg::kBtnClearSend);
    EXPECT_TRUE(page->CommandText().empty());
    EXPECT_TRUE(page->ItemText(Dlg::kEditCommand).empty());
}

TEST_F(CommandTerminal, SendTextKeepsCrLfAndTheCommandText)
{
    Open(2);
    Choose("BESTPOSB");
    Choose("PSRDOPB");
    Click(Dlg::kBtnSend);
    ASSERT_EQ(channel.sent.size(), 1u);
    EXPECT_EQ(channel.sent[0], "text LOG BESTPOSB ONTIME 1\r\nLOG PSRDOPB ONTIME 1\r\n");
    EXPECT_EQ(page->CommandText(), U("LOG BESTPOSB ONTIME 1\r\nLOG PSRDOPB ONTIME 1\r\n"));
    // Typed text: its line ends are sent as CR LF.
    page->ItemAs<QPlainTextEdit>(Dlg::kEditCommand)->setPlainText(QStringLiteral("log version\nunlogall"));
    Click(Dlg::kBtnSend);
    ASSERT_EQ(channel.sent.size(), 2u);
    EXPECT_EQ(channel.sent[1], "text log version\r\nunlogall");
}

TEST_F(CommandTerminal, SendHexRemovesAllWhiteSpace)
{
    Open(1);
    Choose("复位");
    Choose("主板信息");
    page->SetChecked(Dlg::kCheckHexSend, true);
    Click(Dlg::kBtnSend);
    ASSERT_EQ(channel.sent.size(), 1u);
    // 02 00 58 07 FF 03 "RESET" E4 03 and 02 28 6F 00 97 03: 19 bytes.
    EXPECT_EQ(channel.sent[0], "hex 02005807FF035245534554E40302286F009703");
    // Typed hex with tabs and line ends.
    page->ItemAs<QPlainTextEdit>(Dlg::kEditCommand)->setPlainText(QStringLiteral("02 00\t4A 01\n01 4C 03\n"));
    Click(Dlg::kBtnSend);
    ASSERT_EQ(channel.sent.size(), 2u);
    EXPECT_EQ(channel.sent[1], "hex 02004A01014C03");
}

TEST_F(CommandTerminal, NotTrackingRefusesToSend)
{
    receiver.tracking = false;
    Open(2);
    Choose("BESTPOSB");
    tessary::ui::ScopedMessageBoxRecorder boxes;
    Click(Dlg::kBtnSend);
    EXPECT_TRUE(channel.sent.empty());
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].text, U("串口未打开，请打开串口后发送数据！"));
    EXPECT_EQ(boxes.Calls()[0].caption, U("提示"));
}

TEST_F(CommandTerminal, ReceivedBlocksAsTextAndHex)
{
    Open(2);
    Receive({Bytes(std::string("$GPGGA,1\r\n\0junk", 16)), Bytes("OK")});
    EXPECT_EQ(terminal.text, U("$GPGGA,1\r\nOK"));
    EXPECT_EQ(Area(), U("$GPGGA,1\nOK"));
    EXPECT_TRUE(uitest::SaveScreenshot(page.get(), "CIOCommandDlg-text"));
    // Hex: every byte as it is (5C 72 stays 5C 72), zero bytes included.
    Click(Dlg::kBtnClearReceive);
    page->ItemAs<QAbstractButton>(Dlg::kCheckHexShow)->click();
    EXPECT_TRUE(terminal.hexShow);
    Receive({{0x41, 0x5C, 0x72, 0x00, 0x42}});
    EXPECT_EQ(terminal.text, u"41 5C 72 00 42 ");
    EXPECT_EQ(Area(), u"41 5C 72 00 42 ");
    EXPECT_TRUE(uitest::SaveScreenshot(page.get(), "CIOCommandDlg-hex"));
}

TEST_F(CommandTerminal, TextFromTheSystemCodePage)
{
    tessary::SetSystemCodePage(936);
    Open(2);
    Receive({{0xC4, 0xE3, 0xBA, 0xC3, 0x00}});  // "你好" in GBK
    EXPECT_EQ(terminal.text, U("你好"));
    tessary::SetSystemCodePage(0);
}

TEST_F(CommandTerminal, BinaryLogsOnlyOfTheShownIds)
{
    Open(2);
    page->ItemAs<QAbstractButton>(Dlg::kCheckHexShow)->click();
    const struct {
        int id;
        bool shown;
    } cases[] = {{42, true}, {43, true}, {1047, true}, {7, true}, {99, false}, {8, false}, {0x2A00, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        Click(Dlg::kBtnClearReceive);
        Receive({{0xAA, 0x44, 0x12, 0x1C, static_cast<BYTE>(c.id & 0xFF), static_cast<BYTE>(c.id >> 8), 0x00}});
        EXPECT_EQ(terminal.text.empty(), !c.shown);
    }
    // Shorter than 6 bytes, or another sync: shown.
    Click(Dlg::kBtnClearReceive);
    Receive({{0xAA, 0x44, 0x12, 0x1C, 0x63}, {0xAA, 0x44, 0x13, 0x1C, 0x63, 0x00}});
    EXPECT_EQ(terminal.text, u"AA 44 12 1C 63 AA 44 13 1C 63 00 ");
}

TEST_F(CommandTerminal, StopKeepsTheAreaAndContinueCatchesUp)
{
    Open(2);
    Receive({Bytes("one ")});
    Click(Dlg::kBtnStop);
    EXPECT_TRUE(terminal.stopped);
    EXPECT_EQ(page->ItemText(Dlg::kBtnStop), U("继续"));
    Receive({Bytes("two "), Bytes("three ")});
    EXPECT_EQ(terminal.text, u"one two three ");
    EXPECT_EQ(Area(), u"one ");
    Click(Dlg::kBtnStop);
    EXPECT_EQ(page->ItemText(Dlg::kBtnStop), U("停止"));
    EXPECT_EQ(Area(), u"one ");  // nothing until the next block
    Receive({Bytes("four")});
    EXPECT_EQ(Area(), u"one two three four");
    Receive({Bytes("!")});
    EXPECT_EQ(Area(), u"one two three four!");
}

TEST_F(CommandTerminal, AreaCutBeyondTwentyThousandAndRestart)
{
    Open(2);
    Receive({Bytes(std::string(20000, 'a'))});
    EXPECT_EQ(Area().size(), 20000u);
    Receive({Bytes("b")});  // the 20001st character
    EXPECT_EQ(Area(), std::u16string(9999, u'a') + u"b");
    EXPECT_EQ(terminal.text, Area());
    // While stopped the text grows; beyond 0x1FFFFF it starts again.
    Click(Dlg::kBtnStop);
    terminal.text.assign(Dlg::kTextRestart + 1, u'x');
    Receive({Bytes("new")});
    EXPECT_EQ(terminal.text, u"new");
    EXPECT_EQ(terminal.lastChunk, u"new");
}

TEST_F(CommandTerminal, SaveWritesTheBytesAsReceived)
{
    ASSERT_TRUE(rawFile.Open(folder.wide("SortData.txt").c_str()));
    Open(2);
    Receive({Bytes("not saved")});
    page->ItemAs<QAbstractButton>(Dlg::kCheckSave)->click();
    EXPECT_TRUE(terminal.save.load());
    Click(Dlg::kBtnStop);  // stopped: still saved
    const std::string a("AB\0C", 4), b("\0\0\xAA\x44\x12\x1C\x63\x00", 8), c("end\r\n");
    Receive({Bytes(a), Bytes(b), Bytes(c)});
    ASSERT_TRUE(rawFile.Close());
    EXPECT_EQ(ReadFile(folder.file("SortData.txt")), a + b + c);
}

TEST_F(CommandTerminal, StateComesBackWhenThePageReopens)
{
    Open(2);
    page->ItemAs<QAbstractButton>(Dlg::kCheckHexShow)->click();
    Receive({Bytes("Z")});
    Click(Dlg::kBtnStop);
    page->DestroyModeless();
    Open(2);
    EXPECT_TRUE(page->IsChecked(Dlg::kCheckHexShow));
    EXPECT_EQ(page->ItemText(Dlg::kBtnStop), U("继续"));
    EXPECT_EQ(Area(), u"5A ");
    EXPECT_EQ(journal.Count("ui AddListener"), 2u);
    EXPECT_EQ(journal.Count("ui RemoveListener"), 1u);
}

// The option reply of the hand-worked example: Glonass (bit 32) and cmr input (bit 0).
std::vector<BYTE> OptionReply(size_t length)
{
    std::vector<BYTE> r = {0x02, 0x00, 0x4B, 0x15, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                           0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x64, 0x03};
    r.resize(length);
    return r;
}

TEST_F(CommandTerminal, OptionReplyOpensTheListOnTheUiThread)
{
    Open(1);
    std::u16string shown;
    bool onUi = false;
    {
        WhenShown<CReceiverOptions> ok([&](CReceiverOptions* dialog) {
            onUi = tessary::ui::IsUiThread();
            shown = dialog->ItemText(CReceiverOptions::kText);
            EXPECT_TRUE(uitest::SaveScreenshot(dialog, "CReceiverOptions"));
            dialog->ItemAs<QAbstractButton>(tessary::ui::IDOK)->click();
        });
        Receive({OptionReply(26)});
        EXPECT_TRUE(ok.Seen());
    }
    EXPECT_TRUE(onUi);
    // The edit shows the lines with LF.
    EXPECT_NE(shown.find(u"cmr input:enable\n"), std::u16string::npos);
    EXPECT_NE(shown.find(u"Glonass:enable\n"), std::u16string::npos);
    EXPECT_NE(shown.find(u"Qzss:disable\n"), std::u16string::npos);
    // 25 bytes: no list.
    WhenShown<CReceiverOptions> none([&](CReceiverOptions* dialog) { dialog->End(tessary::ui::IDOK); });
    Receive({OptionReply(25)});
    EXPECT_FALSE(none.Seen());
}

TEST_F(CommandTerminal, FirmwareUpgradeAsksFirst)
{
    std::vector<std::u16string> upgraded;
    std::u16string chosen = u"  /media/card/board.timg \n";
    std::u16string filter;
    int port = 0;
    DWORD baud = 0;
    auto context = Context(1);
    context.chooseFile = [&](const std::u16string& f) { return filter = f, chosen; };
    context.upgrade = [&](const std::u16string& path, int link, DWORD rate, const Dlg::UpgradeProgress&) {
        port = link;
        baud = rate;
        return upgraded.push_back(path), std::u16string(u"done");
    };
    page = std::make_unique<Dlg>(context);
    ASSERT_TRUE(page->CreateModeless());
    tessary::ui::ScopedMessageBoxRecorder boxes(tessary::ui::IDCANCEL);
    Choose("升级板卡固件");
    EXPECT_EQ(filter, u"Timg Files (*.timg)|*.timg|All Files (*.*)|*.*||");
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].text,
              U("升级固件将耗时几十分钟，期间不能进行其他操作，升级完必须重启手簿，是否确认要升级?"));
    EXPECT_TRUE(upgraded.empty());
    boxes.SetAnswer(tessary::ui::IDOK);
    Choose("升级板卡固件");
    ASSERT_EQ(upgraded.size(), 1u);
    EXPECT_EQ(upgraded[0], u"/media/card/board.timg");
    EXPECT_EQ(port, 3) << "the connection's port";
    EXPECT_EQ(baud, 115200u) << "the connection's baud rate";
    ASSERT_EQ(boxes.Calls().size(), 3u);
    EXPECT_EQ(boxes.Calls()[2].text, u"done");
    EXPECT_EQ(boxes.Calls()[2].caption, U("提示"));
    EXPECT_TRUE(page->CommandText().empty());
    // No file chosen: no question.
    chosen = u"  ";
    Choose("升级板卡固件");
    EXPECT_EQ(boxes.Calls().size(), 3u);
}

// A slow upgrade: the interface thread runs its timers and shows the
// progress meanwhile; the box has no buttons, shows the wait cursor and
// stays through Escape.
TEST_F(CommandTerminal, UpgradeRunsOnAWorkerWhileTheInterfaceKeepsRunning)
{
    std::atomic<bool> release{false};
    std::thread::id worker;
    auto context = Context(1);
    context.chooseFile = [](const std::u16string&) { return std::u16string(u"/media/card/board.timg"); };
    context.upgrade = [&](const std::u16string&, int, DWORD, const Dlg::UpgradeProgress& progress) {
        worker = std::this_thread::get_id();
        progress(480, 960);
        // Bounded: a box that never lets the interface run fails the test below.
        tessary::test::WaitFor([&] { return release.load(); }, std::chrono::minutes(1));
        return std::u16string(u"failed");
    };
    page = std::make_unique<Dlg>(context);
    ASSERT_TRUE(page->CreateModeless());
    tessary::ui::ScopedMessageBoxRecorder boxes(tessary::ui::IDOK);

    int ticksWithBox = 0;
    bool buttons = true, waitCursor = false, escaped = false, stayed = false;
    std::u16string caption = u"?", progress;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        CUpgradeProgressDlg* box = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* b = dynamic_cast<CUpgradeProgressDlg*>(w); b && b->isVisible())
                box = b;
        if (!box)
            return;
        ++ticksWithBox;
        buttons = !box->findChildren<QAbstractButton*>().isEmpty();
        waitCursor = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
        caption = tessary::ui::FromQString(box->windowTitle());
        progress = box->ItemText(CUpgradeProgressDlg::kProgress);
        if (!escaped) {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(box, &escape);
            box->close();
            escaped = true;
            stayed = box->isVisible();
        }
        if (ticksWithBox >= 10 && progress == u"50%") {
            EXPECT_TRUE(uitest::SaveScreenshot(box, "CUpgradeProgressDlg"));
            release = true;
        }
    });
    timer.start();
    Choose("升级板卡固件");
    timer.stop();

    EXPECT_TRUE(release.load()) << "the timer ran " << ticksWithBox << " times while the box was up";
    EXPECT_NE(worker, std::thread::id());
    EXPECT_NE(worker, std::this_thread::get_id()) << "the upgrade runs on a worker";
    EXPECT_FALSE(buttons);
    EXPECT_TRUE(waitCursor);
    EXPECT_TRUE(caption.empty());
    EXPECT_TRUE(stayed) << "Escape and close leave the box up";
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    ASSERT_EQ(boxes.Calls().size(), 2u);
    EXPECT_EQ(boxes.Calls()[1].text, u"failed");
    EXPECT_EQ(boxes.Calls()[1].caption, U("提示"));
}

// The main window's context hands the image to the firmware upgrade, over
// the connection's port; a missing image ends it before anything else.
TEST_F(CommandTerminal, TheProgramsUpgradeReportsAMissingImage)
{
    CMainWndDlg window;
    window.SetEnvironment(tessary::Utf8ToUtf16(folder.path() + "/"), &config, QRect(0, 500, 480, 140));
    window.SetReceiver(&receiver);
    window.SetCommandChannel(&channel);
    window.SetBoardType(1);
    window.CreateBoardCommand();
    auto context = window.IoContext();
    EXPECT_FALSE(context.upgrade) << "the program's own upgrade";
    context.chooseFile = [&](const std::u16string&) { return folder.wide("missing.timg"); };
    page = std::make_unique<Dlg>(context);
    ASSERT_TRUE(page->CreateModeless());
    tessary::ui::ScopedMessageBoxRecorder boxes(tessary::ui::IDOK);
    Choose("升级板卡固件");
    ASSERT_EQ(boxes.Calls().size(), 2u);
    EXPECT_EQ(boxes.Calls()[1].text, U("文件打开失败"));
    EXPECT_EQ(boxes.Calls()[1].caption, U("提示"));
    EXPECT_EQ(journal.Count("ui StopTracking") + journal.Count("worker StopTracking"), 0u);
}

TEST(UpgradeProgressBox, PercentOfTheAcknowledgedBytes)
{
    EXPECT_EQ(CUpgradeProgressDlg::PercentText(0, 960), u"0%");
    EXPECT_EQ(CUpgradeProgressDlg::PercentText(480, 960), u"50%");
    EXPECT_EQ(CUpgradeProgressDlg::PercentText(959, 960), u"99%");
    EXPECT_EQ(CUpgradeProgressDlg::PercentText(960, 960), u"100%");
    EXPECT_EQ(CUpgradeProgressDlg::PercentText(2000, 960), u"100%");
    EXPECT_EQ(CUpgradeProgressDlg::PercentText(0, 0), u"");
    // Large images: no overflow of the share.
    EXPECT_EQ(CUpgradeProgressDlg::PercentText(3ull << 32, 4ull << 32), u"75%");
}

TEST_F(CommandTerminal, FrameHasTheTwoTabsAndBack)
{
    CIOConfigDlg screen(Context(1));
    ASSERT_TRUE(screen.CreateModeless());
    EXPECT_EQ(screen.windowTitle(), QStringLiteral("I/O Config"));
    auto* tabs = screen.ItemAs<QTabBar>(CIOConfigDlg::kTab);
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("NMEA"));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("命令"));
    // Without a page of the main window the screen shows one of its own.
    ASSERT_NE(screen.NmeaPage(), nullptr);
    EXPECT_TRUE(screen.NmeaPage()->isVisible());
    EXPECT_EQ(screen.NmeaPage()->geometry(), QRect(0, 43, 480, 490));
    ASSERT_NE(screen.CommandPage(), nullptr);
    EXPECT_FALSE(screen.CommandPage()->isVisible());
    EXPECT_TRUE(uitest::SaveScreenshot(&screen, "CIOConfigDlg-nmea"));
    tabs->setCurrentIndex(1);
    EXPECT_FALSE(screen.NmeaPage()->isVisible());
    EXPECT_TRUE(screen.CommandPage()->isVisible());
    EXPECT_EQ(screen.CommandPage()->ItemText(Dlg::kEditDevice), u"Dovelan");
    EXPECT_EQ(screen.CommandPage()->ItemText(Dlg::kEditPort), u"COM3");
    EXPECT_EQ(screen.CommandPage()->ItemText(Dlg::kEditBaud), u"115200");
    for (const char* line : {"$GPGGA,031500.00,3957.1234,N,11623.5678,E,4,12,0.8,52.1,M,-8.2,M,1.0,0000*5C\r\n",
                             "$GPRMC,031500.00,A,3957.1234,N,11623.5678,E,0.02,45.1,151226,,,D*6A\r\n"})
        screen.CommandPage()->HandleBlock(std::vector<BYTE>(line, line + std::strlen(line)));
    EXPECT_TRUE(uitest::SaveScreenshot(&screen, "CIOConfigDlg-command-text"));
    screen.ItemAs<QAbstractButton>(CIOConfigDlg::kBtnBack)->click();
    EXPECT_FALSE(screen.IsOpen());
    EXPECT_EQ(journal.Count("ui RemoveListener"), 1u);
}

}  // namespace
