// The output settings page (dialog 189, tab "NMEA" of the I/O screen) on the
// offscreen platform over a recording receiver, command channel and board
// link: the stored record in the controls, the sentences each board type
// hides (still stored and sent), the NMEA box disabling the pairs, "设置"
// (refused while not tracking; stored, then programmed; the reset of the
// log/unlog board after corrections), "重置板卡" with the saved commands,
// the raw-output switch-off from another thread, and the frame with both
// tabs on board types 1, 2 and 4 (screenshots).
#include "app/dialogs/CIONmeaConfigDlg.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QTabBar>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/command/COutputCommandFile.h"
#include "app/config/CAppConfig.h"
#include "app/device/CGnssBoardControl.h"
#include "app/dialogs/CIOConfigDlg.h"
#include "app/dialogs/CMainWndDlg.h"
#include "app/dialogs/CResetBoardDlg.h"
#include "main_window_support.h"
#include "platform/text.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TabControl.h"
#include "tests/app/app_test_util.h"
#include "ui_test_util.h"

using mainwnd_test::BoardOnFakes;
using mainwnd_test::FakeBoardLink;
using mainwnd_test::FakeReceiver;
using mainwnd_test::Journal;
using mainwnd_test::JournalChannel;
using uitest::U;

namespace {

using Page = CIONmeaConfigDlg;
using Lines = std::vector<std::string>;

// Names of the record's sentences, as the check boxes show them.
const char* const kNames[Page::kSentenceCount] = {"GPGGA",
                                                  "GPGSV",
                                                  "GPRMC",
                                                  "GPGLL",
                                                  "GPVTG",
                                                  "GPZDA",
                                                  "GPGST",
                                                  "GPGRS",
                                                  "GPGSA",
                                                  "GPGNS",
                                                  "GPRRE",
                                                  "GPALM",
                                                  "GPRMB",
                                                  "PJK",
                                                  "PJT"};

int IndexOf(const std::string& name)
{
    for (int i = 0; i < Page::kSentenceCount; ++i)
        if (name == kNames[i])
            return i;
    return -1;
}

// The commands after "UNLOGALL" ... on the log/unlog board, the channel's way.
const Lines kNovatelPrepare = {"text UNLOGALL THISPORT\r\n",
                               "text RTKTIMEOUT 10\r\n",
                               "text PSRDIFFTIMEOUT 10\r\n",
                               "text LOG RANGECMPB ONTIME 5.000000\r\n"};

// A link whose board is not the log/unlog board: the reset fails.
class FailingBoardLink : public FakeBoardLink {
public:
    using FakeBoardLink::FakeBoardLink;
    int GetOEMType() override { return 1; }
};

// A link whose tracking stop runs the switch-off, as the receiver client
// does through its hook.
class HookedBoardLink : public FakeBoardLink {
public:
    HookedBoardLink(Journal& journal, Page& page) : FakeBoardLink(journal), m_page(page) {}
    BOOL StopTracking() override
    {
        FakeBoardLink::StopTracking();
        m_page.StopRawOutput();
        return TRUE;
    }

private:
    Page& m_page;
};

class NmeaPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        tessary::ui::SetScreenSize(480, 640);
        config.Load(folder.wide("Appconfig.xml").c_str());
        config.ConnectPort = 3;
        config.ConnectBaud = 115200;
        window = std::make_unique<CMainWndDlg>();
        window->SetEnvironment(U(folder.path().c_str()), &config, QRect(0, 500, 480, 140));
        window->SetReceiver(&receiver);
        window->SetCommandChannel(&channel);
        Nmea().SetSleeper([this](DWORD ms) { sleeps.push_back(ms); });
        receiver.tracking = true;
        CResetBoardDlg::SetTickInterval(5);
    }
    void TearDown() override
    {
        if (Nmea().IsOpen())
            Nmea().DestroyModeless();
        window.reset();
        CResetBoardDlg::SetTickInterval(0);
    }

    Page& Nmea() { return window->NmeaConfigDlg(); }
    void SetBoardType(int boardType)
    {
        window->SetBoardType(boardType);
        window->CreateBoardCommand();
    }
    void Store(const CNmeaOutputInfo& info)
    {
        config.NmeaOutputMap.erase(config.ConnectPort);
        config.NmeaOutputMap.emplace(config.ConnectPort, info);
        ASSERT_TRUE(config.Save());
    }
    static CNmeaOutputInfo Defaults()
    {
        CNmeaOutputInfo info{};
        InitNmeaOutputInfo(info);
        info.Port = 3;
        return info;
    }
    void Open() { ASSERT_TRUE(Nmea().CreateModeless()); }
    void Click(int id) { Nmea().ItemAs<QAbstractButton>(id)->click(); }
    void ClickSentence(const char* name) { Click(Page::SentenceAt(IndexOf(name)).check); }
    // A rate chosen as the user chooses it.
    void ChooseRate(const char* name, int row)
    {
        auto* combo = Nmea().ItemAs<QComboBox>(Page::SentenceAt(IndexOf(name)).combo);
        combo->setCurrentIndex(row);
        Q_EMIT combo->activated(row);
    }
    // The record of port 3 as Appconfig.xml holds it.
    bool StoredRecord(CNmeaOutputInfo& info)
    {
        CAppConfig file;
        if (!file.Load(folder.wide("Appconfig.xml").c_str()))
            return false;
        file.ConnectPort = 3;
        return file.GetNmeaOutputInfo(info) != FALSE;
    }
    // What reached the channel: board commands only.
    Lines Sent() const
    {
        Lines out;
        for (const std::string& call : journal.Calls())
            if (call.rfind("text ", 0) == 0 || call.rfind("hex ", 0) == 0 || call == "SendGnssUnlogData" ||
                call.rfind("SetGnssBin", 0) == 0)
                out.push_back(call);
        return out;
    }
    Lines Boxes(const tessary::ui::ScopedMessageBoxRecorder& boxes) const
    {
        Lines out;
        for (const auto& call : boxes.Calls())
            out.push_back(tessary::Utf16ToUtf8(call.text) + " / " + tessary::Utf16ToUtf8(call.caption));
        return out;
    }
    // Leaves only GGA and RMC on, both at "2Hz".
    void OnlyGgaAndRmcAt2Hz()
    {
        for (int i = 0; i < Page::kSentenceCount; ++i) {
            const bool want = i == IndexOf("GPGGA") || i == IndexOf("GPRMC");
            if (Nmea().IsChecked(Page::SentenceAt(i).check) != want)
                Click(Page::SentenceAt(i).check);
        }
        ChooseRate("GPGGA", 0);
        ChooseRate("GPRMC", 0);
    }

    AppFolder folder;
    CAppConfig config;
    Journal journal;
    FakeReceiver receiver{journal};
    JournalChannel channel{journal};
    std::unique_ptr<CMainWndDlg> window;
    std::vector<DWORD> sleeps;
};

TEST_F(NmeaPage, OpeningShowsTheStoredRecord)
{
    SetBoardType(0);
    CNmeaOutputInfo info = Defaults();
    info.IsOutputRaw = 1;
    info.IsOutputGSV = 0;
    info.IsOutputGNS = 1;
    info.OutputRateGGA = 0;
    info.OutputRateGNS = 4;
    info.OutputRatePJT = 2;
    Store(info);
    Open();
    EXPECT_TRUE(Nmea().IsChecked(Page::kCheckRaw));
    EXPECT_TRUE(Nmea().IsChecked(Page::kCheckNmea));
    EXPECT_EQ(Nmea().ItemText(Page::kEditBaud), u"115200");
    for (int i = 0; i < Page::kSentenceCount; ++i) {
        SCOPED_TRACE(kNames[i]);
        const Page::Sentence& s = Page::SentenceAt(i);
        EXPECT_EQ(Nmea().ItemText(s.check), U(kNames[i]));
        EXPECT_EQ(Nmea().IsChecked(s.check), info.*s.isOutput != 0);
        ASSERT_EQ(Nmea().ComboCount(s.combo), 5);
        EXPECT_EQ(Nmea().ComboText(s.combo, 0), u"2Hz");
        EXPECT_EQ(Nmea().ComboText(s.combo, 4), u"10s");
        EXPECT_EQ(Nmea().ComboSelected(s.combo), info.*s.rate);
        EXPECT_TRUE(Nmea().IsItemEnabled(s.check));
        EXPECT_EQ(Nmea().IsItemEnabled(s.combo), info.*s.isOutput != 0);
    }
    Nmea().DestroyModeless();
    // Not tracking: no baud rate; a port without a record: the defaults.
    receiver.tracking = false;
    config.ConnectPort = 5;
    Open();
    EXPECT_TRUE(Nmea().ItemText(Page::kEditBaud).empty());
    EXPECT_FALSE(Nmea().IsChecked(Page::kCheckRaw));
    EXPECT_TRUE(Nmea().IsChecked(Page::SentenceAt(IndexOf("GPGSV")).check));
    EXPECT_EQ(Nmea().ComboSelected(Page::SentenceAt(IndexOf("GPGSV")).combo), 3);
}

TEST_F(NmeaPage, BoardTypeHidesSentencesAndTheShownOnesFillTheGrid)
{
    const struct {
        int boardType;
        std::vector<const char*> hidden;
    } cases[] = {
        {1, {"GPGNS", "GPRRE", "GPALM", "GPRMB"}},
        {2, {"GPGNS", "GPRRE", "PJK", "PJT"}},
        {4, {"GPALM", "GPRMB", "PJK", "PJT"}},
        {0, {}},
        {3, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.boardType);
        SetBoardType(c.boardType);
        Open();
        std::vector<QRect> shown;
        for (int i = 0; i < Page::kSentenceCount; ++i) {
            const Page::Sentence& s = Page::SentenceAt(i);
            bool hidden = false;
            for (const char* name : c.hidden)
                hidden = hidden || IndexOf(name) == i;
            EXPECT_EQ(Nmea().IsItemVisible(s.check), !hidden) << kNames[i];
            EXPECT_EQ(Nmea().IsItemVisible(s.combo), !hidden) << kNames[i];
            EXPECT_EQ(Page::IsHidden(c.boardType, i), hidden) << kNames[i];
            if (!hidden) {
                shown.push_back(Nmea().ItemRect(s.check));
                shown.push_back(Nmea().ItemRect(s.combo));
            }
        }
        // No control covers another, and all stay inside the page above the buttons.
        const QRect buttons = Nmea().ItemRect(Page::kBtnSet);
        for (size_t a = 0; a < shown.size(); ++a) {
            EXPECT_LT(shown[a].bottom(), buttons.top());
            EXPECT_LE(shown[a].right(), 480);
            for (size_t b = a + 1; b < shown.size(); ++b)
                EXPECT_FALSE(shown[a].intersects(shown[b])) << a << " " << b;
        }
        Nmea().DestroyModeless();
    }
}

TEST_F(NmeaPage, HiddenSentencesAreStillStoredAndSent)
{
    // The log/unlog board hides GNS and RRE; a stored GNS at "2Hz" stays on.
    SetBoardType(2);
    channel.oem_type = 2;
    CNmeaOutputInfo info = Defaults();
    for (int i = 0; i < Page::kSentenceCount; ++i)
        info.*Page::SentenceAt(i).isOutput = 0;
    info.IsOutputGGA = 1;
    info.IsOutputGNS = 1;
    info.OutputRateGNS = 0;
    Store(info);
    Open();
    ASSERT_FALSE(Nmea().IsItemVisible(Page::SentenceAt(IndexOf("GPGNS")).check));
    Click(Page::kBtnSet);
    CNmeaOutputInfo stored{};
    ASSERT_TRUE(StoredRecord(stored));
    EXPECT_EQ(stored.IsOutputGNS, 1);
    EXPECT_EQ(stored.OutputRateGNS, 0);
    Lines expected = {"SendGnssUnlogData", "SetGnssBin 0"};
    expected.insert(expected.end(), kNovatelPrepare.begin(), kNovatelPrepare.end());
    expected.push_back("text LOG GPGGA ONTIME 1.0\r\n");
    expected.push_back("text LOG GPGNS ONTIME 0.5\r\n");
    expected.push_back("text SAVECONFIG\r\n");
    EXPECT_EQ(Sent(), expected);
    // The same commands, without the receiver-side reset, in OutputCommand.xml.
    std::vector<std::u16string> kept;
    ASSERT_TRUE(COutputCommandFile::GetInstance().Load(folder.wide("OutputCommand.xml"), kept));
    ASSERT_EQ(kept.size(), expected.size() - 2);
    for (size_t i = 0; i < kept.size(); ++i)
        EXPECT_EQ("text " + tessary::Utf16ToUtf8(kept[i]), expected[i + 2]);
}

TEST_F(NmeaPage, ClearingNmeaDisablesAllPairsAndKeepsTheirValues)
{
    SetBoardType(0);
    CNmeaOutputInfo info = Defaults();
    info.OutputRateGLL = 4;
    Store(info);
    Open();
    Click(Page::kCheckNmea);
    for (int i = 0; i < Page::kSentenceCount; ++i) {
        SCOPED_TRACE(kNames[i]);
        const Page::Sentence& s = Page::SentenceAt(i);
        EXPECT_FALSE(Nmea().IsItemEnabled(s.check));
        EXPECT_FALSE(Nmea().IsItemEnabled(s.combo));
        EXPECT_EQ(Nmea().IsChecked(s.check), info.*s.isOutput != 0);
        EXPECT_EQ(Nmea().ComboSelected(s.combo), info.*s.rate);
    }
    EXPECT_TRUE(uitest::SaveScreenshot(&Nmea(), "CIONmeaConfigDlg-nmea-off"));
    Click(Page::kCheckNmea);
    for (int i = 0; i < Page::kSentenceCount; ++i) {
        const Page::Sentence& s = Page::SentenceAt(i);
        EXPECT_TRUE(Nmea().IsItemEnabled(s.check)) << kNames[i];
        EXPECT_EQ(Nmea().IsItemEnabled(s.combo), info.*s.isOutput != 0) << kNames[i];
    }
    // A sentence's own box enables its rate.
    ClickSentence("GPGLL");
    EXPECT_TRUE(Nmea().IsItemEnabled(Page::SentenceAt(IndexOf("GPGLL")).combo));
    ClickSentence("GPGLL");
    EXPECT_FALSE(Nmea().IsItemEnabled(Page::SentenceAt(IndexOf("GPGLL")).combo));
    EXPECT_EQ(Nmea().ComboSelected(Page::SentenceAt(IndexOf("GPGLL")).combo), 4);
}

TEST_F(NmeaPage, SetWithoutTrackingStoresAndSendsNothing)
{
    SetBoardType(4);
    Store(Defaults());
    const std::string before = ReadFile(folder.file("Appconfig.xml"));
    Open();
    receiver.tracking = false;
    Click(Page::kCheckRaw);
    ClickSentence("GPGGA");
    tessary::ui::ScopedMessageBoxRecorder boxes;
    Click(Page::kBtnSet);
    EXPECT_EQ(Boxes(boxes), Lines{"GPS未连接! / 提示"});
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(ReadFile(folder.file("Appconfig.xml")), before);
    EXPECT_FALSE(window->IsAutoLoginTimerKilled());
    EXPECT_TRUE(Nmea().isEnabled());
}

TEST_F(NmeaPage, SetOnTheDollarJBoardStoresTheRecordThenProgramsTheBoard)
{
    SetBoardType(4);
    // The record is in the file by the time the board is told anything.
    bool storedFirst = false;
    class CheckingChannel : public JournalChannel {
    public:
        using JournalChannel::JournalChannel;
        std::function<void()> onUnlog;
        void SendGnssUnlogData() override
        {
            if (onUnlog)
                onUnlog();
            JournalChannel::SendGnssUnlogData();
        }
    } checking(journal);
    checking.onUnlog = [&] {
        CNmeaOutputInfo info{};
        storedFirst = StoredRecord(info) && info.IsOutputGSV == 0;
    };
    checking.oem_type = 4;
    window->SetCommandChannel(&checking);
    Open();
    OnlyGgaAndRmcAt2Hz();
    tessary::ui::ScopedMessageBoxRecorder boxes;
    Click(Page::kBtnSet);
    EXPECT_TRUE(boxes.Calls().empty());
    EXPECT_TRUE(storedFirst);
    EXPECT_EQ(Sent(),
              (Lines{"SendGnssUnlogData",
                     "SetGnssBin 0",
                     "text $JASC,GPGGA,2.0\r\n",
                     "text $JASC,GPRMC,2.0\r\n",
                     "text $JSAVE\r\n"}));
    EXPECT_EQ(sleeps, (std::vector<DWORD>{200, 300}));

    CNmeaOutputInfo expected = Defaults();
    expected.Baud = 115200;
    for (int i = 0; i < Page::kSentenceCount; ++i)
        expected.*Page::SentenceAt(i).isOutput = 0;
    expected.IsOutputGGA = 1;
    expected.IsOutputRMC = 1;
    expected.OutputRateGGA = 0;
    expected.OutputRateRMC = 0;
    CNmeaOutputInfo stored{};
    ASSERT_TRUE(StoredRecord(stored));
    for (const CNmeaOutputField& f : kNmeaOutputFields)
        EXPECT_EQ(stored.*f.field, expected.*f.field) << tessary::Utf16ToUtf8(f.element);
    EXPECT_TRUE(window->IsAutoLoginTimerKilled());
    EXPECT_TRUE(Nmea().isEnabled());
    // Only the log/unlog board's commands are kept.
    EXPECT_FALSE(FileExists(folder.file("OutputCommand.xml")));
    Nmea().DestroyModeless();
    window->SetCommandChannel(&channel);
}

TEST_F(NmeaPage, SetStopsFlowingCorrectionsWithoutGgaOrOnTheLogUnlogBoard)
{
    const struct {
        const char* what;
        int boardType;
        bool ggaOn;
        bool flowing;
        bool stopped;
    } cases[] = {
        {"GGA cleared", 4, false, true, true},
        {"GGA kept", 4, true, true, false},
        {"log/unlog board", 2, true, true, true},
        {"nothing flowing", 4, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        journal.Clear();
        SetBoardType(c.boardType);
        window->SetCorrectionsFlowing(c.flowing ? TRUE : FALSE);
        Open();
        if (Nmea().IsChecked(Page::SentenceAt(0).check) != c.ggaOn)
            ClickSentence("GPGGA");
        Click(Page::kBtnSet);
        EXPECT_EQ(journal.Count("ui DGPSStopWork"), c.stopped ? 1u : 0u);
        EXPECT_EQ(window->IsCorrectionsFlowing() != FALSE, c.flowing && !c.stopped);
        Nmea().DestroyModeless();
    }
}

class NmeaPageReset : public NmeaPage {
protected:
    void SetUp() override
    {
        NmeaPage::SetUp();
        SetBoardType(2);
        channel.oem_type = 2;
        receiver.oem_type = 2;
    }
    // The reset box's own journal lines.
    size_t BoardBreaks() const { return journal.Count("worker board break"); }
};

TEST_F(NmeaPageReset, SetAfterCorrectionsAsksThenResetsTheBoardFirst)
{
    FakeBoardLink link(journal);
    BoardOnFakes board(link);
    Store(Defaults());
    const std::string before = ReadFile(folder.file("Appconfig.xml"));

    // Cancel: nothing changes.
    CGnssBoardControl::GetInstance().SetCorrectionsUsed(true);
    Open();
    Click(Page::kCheckRaw);
    {
        tessary::ui::ScopedMessageBoxRecorder boxes(tessary::ui::IDCANCEL);
        Click(Page::kBtnSet);
        EXPECT_EQ(Boxes(boxes), Lines{"软件将复位板卡，确定继续吗？ / 提示"});
    }
    EXPECT_EQ(BoardBreaks(), 0u);
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(ReadFile(folder.file("Appconfig.xml")), before);
    EXPECT_TRUE(Nmea().isEnabled());

    // OK with corrections running: they stop, the board is reset, then the
    // settings are stored, sent and kept in OutputCommand.xml.
    receiver.dgps_working = true;
    window->SetCorrectionsFlowing(TRUE);
    {
        tessary::ui::ScopedMessageBoxRecorder boxes(tessary::ui::IDOK);
        Click(Page::kBtnSet);
        EXPECT_EQ(Boxes(boxes),
                  (Lines{"软件将复位板卡，确定继续吗？ / 提示", "CORS将会断开！ / 提示", "重置板卡成功！ / 提示"}));
    }
    const Lines calls = journal.Calls();
    const auto at = [&](const std::string& call) {
        return std::find(calls.begin(), calls.end(), call) - calls.begin();
    };
    EXPECT_LT(at("DGPSStopWork"), at("board break"));
    EXPECT_LT(at("board baud 115200"), at("SendGnssUnlogData"));
    EXPECT_FALSE(window->IsCorrectionsFlowing());
    EXPECT_FALSE(CGnssBoardControl::GetInstance().CorrectionsUsed());
    CNmeaOutputInfo stored{};
    ASSERT_TRUE(StoredRecord(stored));
    EXPECT_EQ(stored.IsOutputRaw, 1);
    const Lines sent = Sent();
    ASSERT_GE(sent.size(), 2u + kNovatelPrepare.size());
    EXPECT_EQ((Lines{sent[0], sent[1]}), (Lines{"SendGnssUnlogData", "SetGnssBin 1"}));
    EXPECT_EQ(sent.back(), "text SAVECONFIG\r\n");
    std::vector<std::u16string> kept;
    ASSERT_TRUE(COutputCommandFile::GetInstance().Load(folder.wide("OutputCommand.xml"), kept));
    ASSERT_EQ(kept.size(), sent.size() - 2);
    EXPECT_EQ(tessary::Utf16ToUtf8(kept.front()), "UNLOGALL THISPORT\r\n");
}

TEST_F(NmeaPageReset, SetStopsBeforeStoringWhenTheResetFails)
{
    FailingBoardLink link(journal);
    BoardOnFakes board(link);
    CGnssBoardControl::GetInstance().SetCorrectionsUsed(true);
    Store(Defaults());
    const std::string before = ReadFile(folder.file("Appconfig.xml"));
    Open();
    Click(Page::kCheckRaw);
    tessary::ui::ScopedMessageBoxRecorder boxes(tessary::ui::IDOK);
    Click(Page::kBtnSet);
    EXPECT_EQ(Boxes(boxes), (Lines{"软件将复位板卡，确定继续吗？ / 提示", "重置板卡失败！ / 提示"}));
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(ReadFile(folder.file("Appconfig.xml")), before);
    EXPECT_FALSE(FileExists(folder.file("OutputCommand.xml")));
    EXPECT_FALSE(window->IsAutoLoginTimerKilled());
    EXPECT_TRUE(Nmea().isEnabled());
}

TEST_F(NmeaPageReset, ResetBoardSendsTheSavedCommandsInFileOrder)
{
    FakeBoardLink link(journal);
    BoardOnFakes board(link);
    CmdList saved;
    for (const char* text : {"LOG GPZDA ONTIME 1.0\r\n", "LOG GPGGA ONTIME 0.5\r\n", "SAVECONFIG\r\n"})
        CBoardCommand::AppendText(saved, text, 50);
    ASSERT_TRUE(COutputCommandFile::GetInstance().Save(folder.wide("OutputCommand.xml"), saved, 2));
    Open();

    // Another board in the component: nothing at all.
    receiver.oem_type = 4;
    {
        tessary::ui::ScopedMessageBoxRecorder boxes(tessary::ui::IDOK);
        Click(Page::kBtnResetBoard);
        EXPECT_TRUE(boxes.Calls().empty());
    }
    EXPECT_EQ(BoardBreaks(), 0u);
    EXPECT_TRUE(Nmea().isEnabled());

    // Cancelled question: nothing.
    receiver.oem_type = 2;
    {
        tessary::ui::ScopedMessageBoxRecorder boxes(tessary::ui::IDCANCEL);
        Click(Page::kBtnResetBoard);
        EXPECT_EQ(boxes.Calls().size(), 1u);
    }
    EXPECT_EQ(BoardBreaks(), 0u);

    // Reset with corrections running: the product caption after the question.
    receiver.dgps_working = true;
    {
        tessary::ui::ScopedMessageBoxRecorder boxes(tessary::ui::IDOK);
        Click(Page::kBtnResetBoard);
        EXPECT_EQ(Boxes(boxes),
                  (Lines{"软件将复位板卡，确定继续吗？ / 提示",
                         "CORS将会断开！ / Kestrun 3.0",
                         "重置板卡成功！ / Kestrun 3.0"}));
    }
    EXPECT_EQ(BoardBreaks(), 2u);
    EXPECT_EQ(journal.Count("ui DGPSStopWork"), 1u);
    EXPECT_EQ(Sent(), (Lines{"text LOG GPZDA ONTIME 1.0\r\n", "text LOG GPGGA ONTIME 0.5\r\n", "text SAVECONFIG\r\n"}));
    EXPECT_TRUE(Nmea().isEnabled());

    // No file: the reset alone.
    journal.Clear();
    receiver.dgps_working = false;
    ASSERT_EQ(::remove(folder.file("OutputCommand.xml").c_str()), 0);
    {
        tessary::ui::ScopedMessageBoxRecorder boxes(tessary::ui::IDOK);
        Click(Page::kBtnResetBoard);
        EXPECT_EQ(boxes.Calls().back().text, U("重置板卡成功！"));
    }
    EXPECT_EQ(BoardBreaks(), 2u);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(NmeaPageReset, ResetBoardFailureSendsNothing)
{
    FailingBoardLink link(journal);
    BoardOnFakes board(link);
    CmdList saved;
    CBoardCommand::AppendText(saved, "SAVECONFIG\r\n", 50);
    ASSERT_TRUE(COutputCommandFile::GetInstance().Save(folder.wide("OutputCommand.xml"), saved, 2));
    Open();
    tessary::ui::ScopedMessageBoxRecorder boxes(tessary::ui::IDOK);
    Click(Page::kBtnResetBoard);
    EXPECT_EQ(Boxes(boxes), (Lines{"软件将复位板卡，确定继续吗？ / 提示", "重置板卡失败！ / Kestrun 3.0"}));
    EXPECT_TRUE(Sent().empty());
    EXPECT_TRUE(Nmea().isEnabled());
}

TEST_F(NmeaPageReset, RawOutputSwitchOffOnAnotherThread)
{
    // The stored record says one thing, the open page's box another; the
    // box counts while the page is open, the record when it is closed.
    const struct {
        const char* what;
        int boardType;
        bool open;
        int storedRaw;
        bool tickBox;  // the box after opening: ticked (else clear)
        bool sends;
    } cases[] = {
        {"closed, stored off", 2, false, 0, false, true},
        {"closed, stored on", 2, false, 1, false, false},
        {"open, box clear, stored on", 2, true, 1, false, true},
        {"open, box ticked, stored off", 2, true, 0, true, false},
        {"dollar-J board", 4, false, 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetBoardType(c.boardType);
        CNmeaOutputInfo info = Defaults();
        info.IsOutputRaw = c.storedRaw;
        Store(info);
        if (c.open) {
            Open();
            if (Nmea().IsChecked(Page::kCheckRaw) != c.tickBox)
                Click(Page::kCheckRaw);
        }
        journal.Clear();
        sleeps.clear();
        std::thread worker([&] { Nmea().StopRawOutput(); });
        worker.join();
        const Lines lines = journal.Lines();
        if (!c.sends) {
            EXPECT_TRUE(lines.empty());
        } else {
            Lines expected = {"worker SendGnssUnlogData",
                              std::string("worker SetGnssBin ") + (c.storedRaw ? "1" : "0")};
            for (const std::string& line : kNovatelPrepare)
                expected.push_back("worker " + line);
            ASSERT_GE(lines.size(), expected.size() + 2);
            EXPECT_EQ(Lines(lines.begin(), lines.begin() + static_cast<long>(expected.size())), expected);
            EXPECT_EQ(lines[lines.size() - 2], "worker text SAVECONFIG\r\n");
            EXPECT_EQ(lines.back(), "worker text UNLOG RANGECMPB\r\n");
            EXPECT_EQ(sleeps, (std::vector<DWORD>{200, 300, 100}));
        }
        if (Nmea().IsOpen())
            Nmea().DestroyModeless();
    }
}

TEST_F(NmeaPageReset, RawOutputSwitchOffDuringTheBoardReset)
{
    // The reset worker stops tracking while it brings the baud rate back;
    // the receiver client then runs the switch-off on that worker.
    HookedBoardLink link(journal, Nmea());
    BoardOnFakes board(link);
    Open();
    tessary::ui::ScopedMessageBoxRecorder boxes(tessary::ui::IDOK);
    Click(Page::kBtnResetBoard);
    EXPECT_EQ(boxes.Calls().back().text, U("重置板卡成功！"));
    EXPECT_EQ(journal.Count("worker text UNLOG RANGECMPB\r\n"), 1u);
    EXPECT_EQ(journal.Count("ui text UNLOG RANGECMPB\r\n"), 0u);
}

// ---- the frame -------------------------------------------------------------

TEST_F(NmeaPage, FrameShowsThePageInItsAreaAndTheTerminalOnTab1)
{
    CNmeaOutputInfo info = Defaults();
    info.IsOutputZDA = 1;
    info.IsOutputGNS = 1;
    info.IsOutputALM = 1;
    info.IsOutputPJK = 1;
    Store(info);
    for (int boardType : {1, 2, 4}) {
        SCOPED_TRACE(boardType);
        SetBoardType(boardType);
        {
            CIOConfigDlg screen(window->IoContext());
            screen.SetNmeaPage(&Nmea());
            ASSERT_TRUE(screen.CreateModeless());
            ASSERT_EQ(screen.NmeaPage(), &Nmea());
            EXPECT_TRUE(Nmea().IsOpen());
            EXPECT_EQ(Nmea().parentWidget(), screen.Item(CIOConfigDlg::kTab));
            EXPECT_EQ(Nmea().geometry(), QRect(0, 43, 480, 640 - 43 - 107));
            EXPECT_TRUE(Nmea().isVisible());
            EXPECT_FALSE(screen.CommandPage()->isVisible());
            const std::string type = std::to_string(boardType);
            EXPECT_TRUE(uitest::SaveScreenshot(&screen, "CIOConfigDlg-nmea-type" + type));
            screen.ItemAs<tessary::ui::TabControl>(CIOConfigDlg::kTab)
                ->Bar()
                ->setCurrentIndex(CIOConfigDlg::kTabCommand);
            EXPECT_FALSE(Nmea().isVisible());
            EXPECT_TRUE(screen.CommandPage()->isVisible());
            EXPECT_TRUE(uitest::SaveScreenshot(&screen, "CIOConfigDlg-command-type" + type));
            screen.ItemAs<tessary::ui::TabControl>(CIOConfigDlg::kTab)->Bar()->setCurrentIndex(CIOConfigDlg::kTabNmea);
            EXPECT_TRUE(Nmea().isVisible());
            screen.ItemAs<QAbstractButton>(CIOConfigDlg::kBtnBack)->click();
            EXPECT_FALSE(screen.IsOpen());
        }
        // The main window's page outlives the screen.
        EXPECT_FALSE(Nmea().IsOpen());
        EXPECT_EQ(Nmea().parentWidget(), nullptr);
    }
    // A screen that goes while still open leaves the page behind as well.
    {
        CIOConfigDlg screen(window->IoContext());
        screen.SetNmeaPage(&Nmea());
        ASSERT_TRUE(screen.CreateModeless());
    }
    EXPECT_EQ(Nmea().parentWidget(), nullptr);
    ASSERT_TRUE(Nmea().CreateModeless());
}

}  // namespace
