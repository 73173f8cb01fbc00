// The I/O screen (dialog 188) and its command terminal (dialog 190) on the
// offscreen platform: the command list of each board type and the texts it
// collects, sending as text (CR LF kept) and as hex (all white space
// removed), the refusal while not tracking, received blocks from a reader
// thread as text and hex, the binary-log filter, stop/continue, the cut of
// the area, the save file byte for byte, a save that fails and a tick of
// "保存" without an open file, the option reply opening dialog 107, the
// firmware question and the upgrade behind its box, the frame's tabs and the
// main window's "I/O".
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
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/codepage.h"
#include "platform/text.h"
#include "platform/thread.h"
#include "platform/ui/FileChooser.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TabControl.h"
#include "platform/ui/UiText.h"
#include "tests/app/app_test_util.h"
#include "tests/support/ScopedFileSizeLimit.h"
#include "tests/support/Wait.h"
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
        // Every call of the interface thread shows what waits; the tests of
        // a fast source set an interval of their own.
        c.displayIntervalMs = 0;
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
    // Blocks handed to the page on a reader thread, while this thread
    // handles nothing.
    void FromReader(Dlg& target, const std::vector<std::vector<BYTE>>& blocks)
    {
        std::thread reader([&] {
            for (const auto& b : blocks)
                target.OnRawData(b.data(), static_cast<UINT>(b.size()));
        });
        reader.join();
    }
    void FromReader(const std::vector<std::vector<BYTE>>& blocks) { FromReader(*page, blocks); }
    // Blocks handed to the page on a reader thread, then handled.
    void Receive(Dlg& target, const std::vector<std::vector<BYTE>>& blocks)
    {
        FromReader(target, blocks);
        // Posted calls run in order: a marker posted after them shows they ran.
        bool done = false;
        tessary::ui::PostToUi(&target, [&] { done = true; });
        ASSERT_TRUE(uitest::WaitUntil([&] { return done; }));
    }
    void Receive(const std::vector<std::vector<BYTE>>& blocks) { Receive(*page, blocks); }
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

// A write of the raw-data file that fails (as on a full disk) stops the
// saving: the save flag and "保存" are cleared, a line goes to the program log
// and a box says so; later blocks are saved again only once "保存" is ticked.
TEST_F(CommandTerminal, AFailedSaveClearsTheTickAndIsLoggedAndShown)
{
    ASSERT_TRUE(rawFile.Open(folder.wide("SortData.txt").c_str()));
    std::vector<std::u16string> logged;
    Dlg::Context context = Context(2);
    context.log = [&logged](const std::u16string& line) { logged.push_back(line); };
    page = std::make_unique<Dlg>(context);
    ASSERT_TRUE(page->CreateModeless());
    Click(Dlg::kCheckSave);
    ASSERT_TRUE(terminal.save.load());
    tessary::ui::ScopedMessageBoxRecorder boxes;
    {
        // 2500 bytes held; the next block writes them out, and that fails.
        tessary::test::ScopedFileSizeLimit full(0);
        ASSERT_TRUE(full.Set());
        FromReader({std::vector<BYTE>(2500, 'a'), std::vector<BYTE>(600, 'b')});
    }
    EXPECT_FALSE(terminal.save.load()) << "stopped on the reader thread";
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0], U("原始数据保存失败，已停止保存！(File too large)"));
    ASSERT_TRUE(uitest::WaitUntil([&] { return !boxes.Calls().empty(); }));
    EXPECT_EQ(boxes.Calls()[0].text, U("原始数据保存失败，已停止保存！"));
    EXPECT_EQ(boxes.Calls()[0].caption, U("提示"));
    EXPECT_FALSE(page->IsChecked(Dlg::kCheckSave));

    Receive({Bytes("not saved")});
    Click(Dlg::kCheckSave);
    Receive({Bytes("saved again")});
    ASSERT_TRUE(rawFile.Close());
    EXPECT_EQ(ReadFile(folder.file("SortData.txt")), "saved again");
    EXPECT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(logged.size(), 1u);
}

// A raw-data file that is not open (it could not be opened at start) saves
// nothing: ticking "保存" takes the path of a failed write at once (the tick
// cleared before the click returns, the box, the log line with the open's
// reason), and a block that arrives afterwards is not appended.
TEST_F(CommandTerminal, TickingSaveWithoutAnOpenFileIsRefusedAtOnce)
{
    ASSERT_FALSE(rawFile.Open(folder.wide("ReceiveData/SortData.txt").c_str()));  // the folder is missing
    std::vector<std::u16string> logged;
    Dlg::Context context = Context(2);
    context.log = [&logged](const std::u16string& line) { logged.push_back(line); };
    page = std::make_unique<Dlg>(context);
    ASSERT_TRUE(page->CreateModeless());
    tessary::ui::ScopedMessageBoxRecorder boxes;
    Click(Dlg::kCheckSave);
    EXPECT_FALSE(page->IsChecked(Dlg::kCheckSave));
    EXPECT_FALSE(terminal.save.load());
    ASSERT_EQ(logged, std::vector<std::u16string>{U("原始数据保存失败，已停止保存！(No such file or directory)")});
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].text, U("原始数据保存失败，已停止保存！"));
    EXPECT_EQ(boxes.Calls()[0].caption, U("提示"));

    Receive({Bytes("not saved")});
    EXPECT_EQ(rawFile.BufferedCount(), 0);
    EXPECT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(logged.size(), 1u);
    EXPECT_FALSE(FileExists(folder.file("ReceiveData/SortData.txt")));
}

// ---- a source faster than the screen ---------------------------------------

// Counts the calls posted to an object that it runs (Qt's queued calls).
class PostedCalls : public QObject {
public:
    explicit PostedCalls(QObject* target) : m_target(target) { target->installEventFilter(this); }
    ~PostedCalls() override { m_target->removeEventFilter(this); }
    int count = 0;
    std::function<void()> onCall;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MetaCall) {
            ++count;
            if (onCall)
                onCall();
        }
        return false;
    }

private:
    QObject* m_target;
};

// A replayed stream: `blocks` blocks of 100 bytes, zeros and 0x0A among them.
std::vector<std::vector<BYTE>> FastStream(size_t blocks)
{
    std::vector<std::vector<BYTE>> out(blocks, std::vector<BYTE>(100));
    for (size_t b = 0; b < blocks; ++b)
        for (size_t i = 0; i < 100; ++i)
            out[b][i] = static_cast<BYTE>((b * 100 + i) * 31 + 7);
    return out;
}

// The hex display of the bytes, worked out here byte by byte.
std::u16string HexOf(const std::vector<std::vector<BYTE>>& blocks)
{
    std::string hex;
    char pair[4];
    for (const auto& block : blocks)
        for (BYTE b : block) {
            std::snprintf(pair, sizeof pair, "%02X ", b);
            hex += pair;
        }
    return tessary::Utf8ToUtf16(hex);
}

std::u16string Last(const std::u16string& text, size_t n)
{
    return text.substr(text.size() - std::min(n, text.size()));
}

// 2 MB from the reader thread while the interface thread does nothing: the
// blocks wait as one bounded text and one call; the area ends with the
// stream's last characters; the save file holds every byte.
TEST_F(CommandTerminal, AFastSourceWaitsAsOneBoundedCallAndEveryByteIsSaved)
{
    ASSERT_TRUE(rawFile.Open(folder.wide("SortData.txt").c_str()));
    Open(2);
    Click(Dlg::kCheckHexShow);
    Click(Dlg::kCheckSave);
    PostedCalls calls(page.get());
    const auto stream = FastStream(20000);
    FromReader(stream);
    EXPECT_LE(page->PendingTextSize(), Dlg::kPendingLimit);
    bool done = false;
    tessary::ui::PostToUi([&] { done = true; });
    ASSERT_TRUE(uitest::WaitUntil([&] { return done; }));
    EXPECT_EQ(calls.count, 1) << "one call for all the blocks";
    EXPECT_EQ(page->PendingTextSize(), 0u);
    const std::u16string hex = HexOf(stream);
    EXPECT_EQ(Area(), Last(hex, Dlg::kAreaKeep));
    EXPECT_EQ(terminal.text, Area());
    ASSERT_TRUE(rawFile.Close());
    std::string bytes;
    for (const auto& block : stream)
        bytes.append(block.begin(), block.end());
    EXPECT_EQ(ReadFile(folder.file("SortData.txt")), bytes);
}

// A tap on "停止" behind a flood of blocks is handled after one call at
// most; from then on the area does not change, while the terminal text
// keeps the data; "继续" and the next block bring the area up to date.
TEST_F(CommandTerminal, StopAnswersBeforeTheWaitingBlocksAndShowsNothingMore)
{
    Open(2);
    Click(Dlg::kCheckHexShow);
    Receive({Bytes("start")});
    PostedCalls calls(page.get());
    int callsBeforeStop = -1;
    std::u16string areaAtStop;
    auto* stop = page->ItemAs<QAbstractButton>(Dlg::kBtnStop);
    QObject::connect(stop, &QAbstractButton::clicked, [&] {
        callsBeforeStop = calls.count;
        areaAtStop = Area();
    });
    const auto flood = FastStream(5000);
    FromReader(flood);
    // The user's tap, queued behind what the reader posted.
    const QPointF at = stop->rect().center();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
        QCoreApplication::postEvent(stop,
                                    new QMouseEvent(type,
                                                    at,
                                                    stop->mapToGlobal(at),
                                                    Qt::LeftButton,
                                                    type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                                    Qt::NoModifier));
    ASSERT_TRUE(uitest::WaitUntil([&] { return terminal.stopped; }));
    EXPECT_LE(callsBeforeStop, 1);
    FromReader(flood);
    Receive({Bytes("stopped")});
    EXPECT_EQ(Area(), areaAtStop) << "nothing shown once stopped";
    EXPECT_EQ(Last(terminal.text, 21), u"73 74 6F 70 70 65 64 ") << "the text keeps growing";
    Click(Dlg::kBtnStop);
    Receive({Bytes("!")});
    EXPECT_EQ(Last(Area(), 24), u"73 74 6F 70 70 65 64 21 ");
}

// With a display interval the blocks of the meantime wait and come up
// together, as soon as the interval allows.
TEST_F(CommandTerminal, ADisplayIntervalDelaysButLosesNothing)
{
    auto context = Context(2);
    context.displayIntervalMs = 200;
    page = std::make_unique<Dlg>(context);
    ASSERT_TRUE(page->CreateModeless());
    Receive({Bytes("one ")});
    Receive({Bytes("two ")});
    Receive({Bytes("three")});
    EXPECT_TRUE(uitest::WaitUntil([&] { return Area() == u"one two three"; }));
    EXPECT_EQ(terminal.text, u"one two three");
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
    tessary::ui::ScopedFileChooserRecorder chooser(u"  /media/card/board.timg \n");
    int port = 0;
    DWORD baud = 0;
    auto context = Context(1);
    context.upgrade = [&](const std::u16string& path, int link, DWORD rate, const Dlg::UpgradeProgress&) {
        port = link;
        baud = rate;
        return upgraded.push_back(path), std::u16string(u"done");
    };
    page = std::make_unique<Dlg>(context);
    ASSERT_TRUE(page->CreateModeless());
    tessary::ui::ScopedMessageBoxRecorder boxes(tessary::ui::IDCANCEL);
    Choose("升级板卡固件");
    ASSERT_EQ(chooser.Calls().size(), 1u);
    EXPECT_EQ(chooser.Calls()[0].filter, u"Timg Files (*.timg)|*.timg|All Files (*.*)|*.*||");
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
    chooser.SetAnswer(u"  ");
    Choose("升级板卡固件");
    EXPECT_EQ(boxes.Calls().size(), 3u);
}

// Without a stand-in the user chooses the image in the layer's chooser,
// which takes the screen; Cancel there asks nothing more.
TEST_F(CommandTerminal, UpgradeImageChosenOnTheWholeScreen)
{
    Open(1);
    tessary::ui::ScopedMessageBoxRecorder boxes(tessary::ui::IDOK);
    QSize size;
    QTimer poller;
    QObject::connect(&poller, &QTimer::timeout, [&] {
        auto* chooser = dynamic_cast<tessary::ui::FileChooser*>(QApplication::activeModalWidget());
        if (!chooser || !chooser->isVisible())
            return;
        poller.stop();
        size = chooser->size();
        chooser->reject();
    });
    poller.start(1);
    Choose("升级板卡固件");
    EXPECT_EQ(size, QSize(480, 640));
    EXPECT_TRUE(boxes.Calls().empty());
}

// A slow upgrade: the interface thread runs its timers and shows the
// progress meanwhile; the box has no buttons, shows the wait cursor and
// stays through Escape.
TEST_F(CommandTerminal, UpgradeRunsOnAWorkerWhileTheInterfaceKeepsRunning)
{
    std::atomic<bool> release{false};
    std::thread::id worker;
    tessary::ui::ScopedFileChooserRecorder chooser(u"/media/card/board.timg");
    auto context = Context(1);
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

// An upgrade that the program's exit cut short leaves a line in the program
// log: the box and its result go with the exit, and the board may hold part
// of an image. The line names the result and how much of the image the
// board acknowledged (the image's size from the file when no chunk was).
// An upgrade that ended by itself, or that the board finished while the
// exit asked, leaves none.
TEST_F(CommandTerminal, UpgradeCutByTheExitIsALineOfTheProgramLog)
{
    const struct {
        const char* legend;
        bool exit;
        const char16_t* result;
        uint64_t done;         // the last progress (0: none reported)
        const char* expected;  // the line (null: none)
    } cases[] = {
        {"transfer ended, board not asked",
         true,
         u"unconfirmed",
         48000,
         "程序退出中断了板卡固件升级(unconfirmed, 48000/48000 B, 100%)"},
        {"board gone at a tenth", true, u"failed", 4800, "程序退出中断了板卡固件升级(failed, 4800/48000 B, 10%)"},
        {"before the board accepted the start",
         true,
         u"stopped",
         0,
         "程序退出中断了板卡固件升级(stopped, 0/48000 B, 0%)"},
        {"done just as the exit asked", true, u"done", 48000, nullptr},
        {"failed without an exit", false, u"failed", 4800, nullptr},
        {"done without an exit", false, u"done", 48000, nullptr},
    };
    std::ofstream(folder.file("board.timg"), std::ios::binary) << std::string(48000, '\x5A');
    tessary::ui::ScopedFileChooserRecorder chooser(folder.wide("board.timg"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        std::vector<std::u16string> logged;
        auto context = Context(1);
        context.log = [&logged](const std::u16string& line) { logged.push_back(line); };
        context.upgrade = [&](const std::u16string&, int, DWORD, const Dlg::UpgradeProgress& progress) {
            if (c.done)
                progress(c.done, 48000);
            if (c.exit) {
                EXPECT_TRUE(tessary::WaitForStopHere(tessary::test::kDefaultWaitMs)) << "the exit asked the worker";
            }
            return std::u16string(c.result);
        };
        page = std::make_unique<Dlg>(context);
        ASSERT_TRUE(page->CreateModeless());
        tessary::ui::ScopedMessageBoxRecorder boxes(tessary::ui::IDOK);
        WhenShown<CUpgradeProgressDlg> shown([&](CUpgradeProgressDlg* box) {
            if (c.exit)
                box->CloseForExit();
        });
        Choose("升级板卡固件");
        if (c.exit) {
            EXPECT_TRUE(shown.Seen()) << "the box was there for the exit's request";
        }
        if (c.expected) {
            EXPECT_EQ(logged, std::vector<std::u16string>{U(c.expected)});
        } else {
            EXPECT_TRUE(logged.empty());
        }
        page->DestroyModeless();
    }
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
    tessary::ui::ScopedFileChooserRecorder chooser(folder.wide("missing.timg"));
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
    auto* control = screen.ItemAs<tessary::ui::TabControl>(CIOConfigDlg::kTab);
    ASSERT_NE(control, nullptr);
    QTabBar* tabs = control->Bar();
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("NMEA"));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("命令"));
    // Without a page of the main window the screen shows one of its own.
    ASSERT_NE(screen.NmeaPage(), nullptr);
    EXPECT_TRUE(screen.NmeaPage()->isVisible());
    ASSERT_NE(screen.CommandPage(), nullptr);
    EXPECT_FALSE(screen.CommandPage()->isVisible());
    EXPECT_TRUE(uitest::SaveScreenshot(&screen, "CIOConfigDlg-nmea"));
    tabs->setCurrentIndex(1);
    EXPECT_FALSE(screen.NmeaPage()->isVisible());
    EXPECT_TRUE(screen.CommandPage()->isVisible());
    EXPECT_EQ(screen.CommandPage()->ItemText(Dlg::kEditDevice), u"Dovelan");
    EXPECT_EQ(screen.CommandPage()->ItemText(Dlg::kEditPort), u"COM3");
    EXPECT_EQ(screen.CommandPage()->ItemText(Dlg::kEditBaud), u"115200");
    Receive(*screen.CommandPage(),
            {Bytes("$GPGGA,031500.00,3957.1234,N,11623.5678,E,4,12,0.8,52.1,M,-8.2,M,1.0,0000*5C\r\n"),
             Bytes("$GPRMC,031500.00,A,3957.1234,N,11623.5678,E,0.02,45.1,151226,,,D*6A\r\n")});
    EXPECT_TRUE(uitest::SaveScreenshot(&screen, "CIOConfigDlg-command-text"));
    screen.ItemAs<QAbstractButton>(CIOConfigDlg::kBtnBack)->click();
    EXPECT_FALSE(screen.IsOpen());
    EXPECT_EQ(journal.Count("ui RemoveListener"), 1u);
}

// The I/O screen is laid out on the screen's size (no LayoutScale): the tab
// control the screen's width by its height less 50 with tabs of 95 x 38,
// the output page 43 below the top and 107 above the bottom, the terminal
// from the same top down to 3 pixels above "后退", "后退" 3 above the
// bottom; both pages children of the tab control, every control of the
// terminal on its page.
TEST_F(CommandTerminal, IoScreenLayoutFollowsTheScreenSize)
{
    const struct {
        QSize screen;
        QRect tab, nmea, command, back;  // in the screen's pixels
        const char* screenshot;
    } cases[] = {
        {{480, 640}, {0, 0, 480, 590}, {0, 43, 480, 490}, {0, 43, 480, 546}, {6, 592, 111, 45}, nullptr},
        {{480, 800}, {0, 0, 480, 750}, {0, 43, 480, 650}, {0, 43, 480, 706}, {6, 752, 111, 45}, "CIOConfigDlg-480x800"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen.height());
        tessary::ui::SetScreenSize(c.screen.width(), c.screen.height());
        CIOConfigDlg screen(Context(1));
        ASSERT_TRUE(screen.CreateModeless());
        auto* tabs = screen.ItemAs<tessary::ui::TabControl>(CIOConfigDlg::kTab);
        ASSERT_NE(tabs, nullptr);
        EXPECT_EQ(screen.size(), c.screen);
        EXPECT_EQ(tabs->geometry(), c.tab);
        EXPECT_EQ(tabs->TabRect(0), QRect(0, 0, 95, 38));
        EXPECT_EQ(tabs->TabRect(1), QRect(95, 0, 95, 38));
        EXPECT_EQ(screen.ItemRect(CIOConfigDlg::kBtnBack), c.back);
        const auto onScreen = [&](QWidget* w) { return QRect(w->mapTo(&screen, QPoint(0, 0)), w->size()); };
        CIONmeaConfigDlg* nmea = screen.NmeaPage();
        CIOCommandDlg* command = screen.CommandPage();
        ASSERT_TRUE(nmea && command);
        EXPECT_EQ(nmea->parentWidget(), tabs);
        EXPECT_EQ(command->parentWidget(), tabs);
        EXPECT_EQ(onScreen(nmea), c.nmea);
        EXPECT_EQ(onScreen(command), c.command);
        for (QWidget* control : command->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            SCOPED_TRACE(control->metaObject()->className());
            EXPECT_TRUE(command->rect().contains(control->geometry()));
        }
        if (c.screenshot) {
            tabs->Bar()->setCurrentIndex(CIOConfigDlg::kTabCommand);
            EXPECT_TRUE(uitest::SaveScreenshot(&screen, c.screenshot));
        }
        screen.DestroyModeless();
    }
    tessary::ui::SetScreenSize(480, 640);
}

}  // namespace
