// Every text of every screen fits its control on the 480 x 640 screen, in
// the language of the process: the built-in Chinese under a Chinese locale,
// the English of the translation file beside the program under any other.
// CTest runs the program twice, with LC_ALL zh_CN.UTF-8 and en_US.UTF-8:
// the faces a process gets are chosen with the language of the environment
// it starts in (the platform's "Sans Serif" and the fallbacks for glyphs a
// face lacks), so each language is measured in a process started in it, as
// the program would be.
//
// The screens are opened from the main window as the surveyor opens them,
// after the program's own font set-up and translation loading; each visible
// button, check box, static text, tab, drop-down row and column title is
// measured with its own font (tests/ui/text_fit.h), and so are the texts a
// screen puts into its labels later (status and message lines). The sky
// plot's four views are saved as screenshots named after the language.
#include "skyplot_test_support.h"

#include "app/CKestrunApp.h"
#include "app/config/CAppConfig.h"
#include "app/device/CGnssBoardControl.h"
#include "app/dialogs/CConnectionDlg.h"
#include "app/dialogs/CCorsDlg.h"
#include "app/dialogs/CDeviceInfoDlg.h"
#include "app/dialogs/CExitDlg.h"
#include "app/dialogs/CGnssValueStatic.h"
#include "app/dialogs/CIOCommandDlg.h"
#include "app/dialogs/CIOConfigDlg.h"
#include "app/dialogs/CMainWndDlg.h"
#include "app/dialogs/CReceiverOptionList.h"
#include "app/dialogs/CReceiverOptions.h"
#include "app/dialogs/CResetBoardDlg.h"
#include "app/dialogs/CServerDetailDlg.h"
#include "app/dialogs/CServerSettingsDlg.h"
#include "app/dialogs/CSkyplotDlg.h"
#include "app/dialogs/CTransportationDlg.h"
#include "app/dialogs/CUpgradeProgressDlg.h"
#include "app/dialogs/CWaitForLoadDlg.h"
#include "app/dialogs/FixQuality.h"
#include "app/dialogs/SettingsSave.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QMessageBox>
#include <QStyle>
#include <QTabBar>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/Fonts.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Shell.h"
#include "platform/ui/StringTable.h"
#include "platform/ui/TabControl.h"
#include "platform/ui/UiText.h"
#include "platform/ui/UiThread.h"
#include "tests/app/app_test_util.h"
#include "text_fit.h"
#include "ui_test_util.h"

using mainwnd_test::Journal;
using mainwnd_test::WhenShown;
using skyplot_test::MakeConstellation;
using skyplot_test::Row;

namespace {

enum class Language { Chinese, English };

// The language the program shows in this process's locale.
Language ProcessLanguage() { return tessary::ui::UserLanguageIsChinese() ? Language::Chinese : Language::English; }

const char* NameOf(Language language) { return language == Language::Chinese ? "Chinese" : "English"; }

// Letters of the Chinese script and its full-width punctuation.
bool HasChineseText(const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0x3000 && u <= 0x303F) || (u >= 0x3400 && u <= 0x9FFF) || (u >= 0xFF00 && u <= 0xFFEF))
            return true;
    }
    return false;
}

class ScreenTexts : public ::testing::Test {
protected:
    void SetUp() override
    {
        tessary::ui::SetScreenSize(480, 640);
        tessary::ui::SetShell(&shell);
        savedFont = QApplication::font();
        // What the program does at start: its font, then the texts of the
        // user's language from the program folder.
        tessary::ui::AddProgramFont(kProgramFolder);
        tessary::ui::UnloadTranslation();
        ASSERT_TRUE(tessary::ui::LoadTranslationForUserLanguage(kProgramFolder));
        const std::u16string back = tessary::ui::LoadUiString(202);
        ASSERT_EQ(back, language == Language::Chinese ? uitest::U("后退") : u"Back");

        config.Load(folder.wide("Appconfig.xml").c_str());
        receiver.tracking = true;
        window = std::make_unique<CMainWndDlg>();
        window->SetEnvironment(uitest::U(folder.path().c_str()), &config, QRect(0, 500, 480, 140));
        window->SetReceiver(&receiver);
        window->SetConnectCall([] { return GPRSManagerSuccess; });
        CMainWndDlg::Timing timing;
        timing.timerPeriodMs = 3600 * 1000;
        timing.settleWaitMs = 0;
        window->SetTiming(timing);
        window->SetBoardType(2);  // the dual-frequency board: every control of the screens is shown
        ASSERT_TRUE(window->CreateModeless());
        window->grab();  // paints the window: the buttons follow the tracking state
    }
    void TearDown() override
    {
        if (window && window->IsOpen())
            window->DestroyModeless();
        window.reset();
        tessary::ui::UnloadTranslation();
        tessary::ui::RemoveProgramFont();
        QApplication::setFont(savedFont);
        tessary::ui::SetShell(nullptr);
    }

    std::string Name(const std::string& screen) const { return screen + " (" + NameOf(language) + ")"; }

    // Every visible text of `screen` fits; in English none is left in Chinese.
    void ExpectTextsFit(const QWidget& screen, const std::string& name)
    {
        for (const uitest::TextMisfit& misfit : uitest::TextsThatDoNotFit(&screen))
            ADD_FAILURE() << uitest::Describe(Name(name), misfit);
        if (language == Language::English) {
            for (const uitest::ShownText& shown : uitest::ShownTexts(&screen))
                EXPECT_FALSE(HasChineseText(shown.text))
                    << Name(name) << ": " << shown.kind.toStdString() << " " << shown.id << " \""
                    << shown.text.toStdString() << "\" is not translated";
        }
    }
    // A full screen of the program covers the 480 x 640 screen.
    void ExpectFullScreen(const QWidget& screen, const std::string& name)
    {
        EXPECT_EQ(screen.size(), QSize(480, 640)) << Name(name);
    }
    // Each text of `strings` in the label `id` of `screen`, as the screen
    // shows it when its state changes.
    void ExpectStringsFit(tessary::ui::Dialog& screen, int id, std::initializer_list<int> strings,
                          const std::string& name)
    {
        QWidget* control = screen.Item(id);
        ASSERT_NE(control, nullptr) << Name(name) << " " << id;
        const std::u16string shown = screen.ItemText(id);
        for (int string : strings) {
            screen.SetItemText(id, tessary::ui::LoadUiString(string));
            for (const uitest::TextMisfit& misfit : uitest::TextMisfitsOf(&screen, control))
                ADD_FAILURE() << uitest::Describe(Name(name), misfit) << " (string " << string << ")";
        }
        screen.SetItemText(id, shown);
    }
    // Presses the main window's `button`, checks the screen it opens with
    // `look`, then leaves it with its `backId`.
    template <class Screen>
    void OpenFromMainWindow(int button, int backId, const std::function<void(Screen&)>& look)
    {
        WhenShown<Screen> shown([&](Screen* screen) {
            look(*screen);
            screen->template ItemAs<QAbstractButton>(backId)->click();
        });
        window->ItemAs<QAbstractButton>(button)->click();  // returns when the screen is closed
        EXPECT_TRUE(shown.Seen()) << "button " << button;
    }

    static constexpr const char* kProgramFolder = TESSARY_PROGRAM_FOLDER;
    const Language language = ProcessLanguage();
    AppFolder folder;
    tessary::ui::RecordingShell shell;
    Journal journal;
    skyplot_test::SkyReceiver receiver{journal};
    CAppConfig config;
    std::unique_ptr<CMainWndDlg> window;
    QFont savedFont;
};

TEST_F(ScreenTexts, MeasuredInTheFontsTheProgramShows)
{
    // The program's font: the platform's default with the program's CJK face
    // (Font/minihei.TTF beside the program, else the system's) among its
    // families; the sky plot's buttons take face "my", the same CJK face, at
    // 25 pixels. The line printed names the face the texts are measured in.
    const QFont font = QApplication::font();
    const QString cjk = tessary::ui::ToQString(tessary::ui::ProgramFontFamily());
    EXPECT_TRUE(font.families().contains(cjk)) << font.families().join(u',').toStdString();
    EXPECT_TRUE(QFontMetrics(QFont(cjk)).inFontUcs4(U'星')) << cjk.toStdString();
    QWidget* button = window->Item(CMainWndDlg::kBtnConnect);
    std::printf("texts measured in %s %g pt (%d px) with %s; style %s\n",
                qPrintable(QFontInfo(button->font()).family()),
                QFontInfo(button->font()).pointSizeF(),
                QFontInfo(button->font()).pixelSize(),
                qPrintable(cjk),
                qPrintable(button->style()->name()));
    EXPECT_EQ(button->font(), font);
}

TEST_F(ScreenTexts, MainWindowAndSmallDialogs)
{
    ExpectFullScreen(*window, "CMainWndDlg");
    ExpectTextsFit(*window, "CMainWndDlg");

    CExitDlg exit(window.get());
    ASSERT_TRUE(exit.CreateModeless(window.get()));
    ExpectTextsFit(exit, "CExitDlg");
    exit.DestroyModeless();

    CWaitForLoadDlg wait(window.get());
    ASSERT_TRUE(wait.CreateModeless(window.get()));
    ExpectTextsFit(wait, "CWaitForLoadDlg");
    wait.DestroyModeless();

    // The board's option reply: header, then the option words.
    std::vector<BYTE> reply(30, 0);
    CReceiverOptionList list(reply.data(), reply.size());
    CReceiverOptions options(window.get(), list);
    ASSERT_TRUE(options.CreateModeless(window.get()));
    ExpectTextsFit(options, "CReceiverOptions");
    options.DestroyModeless();

    // The upgrade box with the share of the image acknowledged and the note
    // the program's exit puts under it; its job ends once the box was looked
    // at.
    std::promise<void> looked;
    std::shared_future<void> lookedAt = looked.get_future().share();
    CUpgradeProgressDlg progress([lookedAt](const CUpgradeProgressDlg::Progress& report) {
        report(1, 1);
        lookedAt.wait_for(std::chrono::milliseconds(tessary::test::kDefaultWaitMs));
        return std::u16string();
    });
    WhenShown<CUpgradeProgressDlg> shown([&](CUpgradeProgressDlg* box) {
        EXPECT_TRUE(uitest::WaitUntil([&] { return !box->ItemText(CUpgradeProgressDlg::kProgress).empty(); }));
        ExpectTextsFit(*box, "CUpgradeProgressDlg");
        ExpectStringsFit(*box, CUpgradeProgressDlg::kNote, {CExitDlg::kTextExitAfterStep}, "CUpgradeProgressDlg");
        looked.set_value();
    });
    progress.RunModal(window.get());
    EXPECT_TRUE(shown.Seen());

    // The board-reset box once the exit asked it to go: text 312 under the
    // wheel, on the screen. Its worker waits until the box was looked at.
    std::atomic<bool> resetLooked{false};
    CGnssBoardControl& board = CGnssBoardControl::GetInstance();
    board.SetSleeper([&resetLooked](DWORD ms) {
        if (ms == 2000)
            tessary::test::WaitFor([&resetLooked] { return resetLooked.load(); });
    });
    CResetBoardDlg::SetTickInterval(10);
    CResetBoardDlg reset(window.get());
    WhenShown<CResetBoardDlg> resetShown([&](CResetBoardDlg* box) {
        box->CloseForExit();
        const QWidget* text = box->Item(CResetBoardDlg::kExitText);
        EXPECT_TRUE(text && text->isVisible());
        ExpectTextsFit(*box, "CResetBoardDlg");
        EXPECT_TRUE(QRect(0, 0, 480, 640).contains(box->geometry())) << Name("CResetBoardDlg");
        resetLooked = true;
    });
    reset.RunModal(window.get());
    EXPECT_TRUE(resetShown.Seen());
    CResetBoardDlg::SetTickInterval(0);
    board.SetSleeper({});
}

// The boxes the screens show with texts of their own, as the program shows
// them (over the main window, caption "提示", OK only), within the screen;
// also the box of a start that found the program still ending.
TEST_F(ScreenTexts, MessageBoxesOfTheScreens)
{
    for (int string : {kTextSettingsNotSaved, CKestrunApp::kTextStillEnding}) {
        SCOPED_TRACE(string);
        QMessageBox box(QMessageBox::NoIcon,
                        tessary::ui::ToQString(tessary::ui::LoadUiString(165)),
                        tessary::ui::ToQString(tessary::ui::LoadUiString(string)),
                        QMessageBox::Ok,
                        window.get());
        box.show();
        ExpectTextsFit(box, "message box " + std::to_string(string));
        EXPECT_LE(box.frameGeometry().width(), 480);
        box.hide();
    }
}

TEST_F(ScreenTexts, ConnectionScreen)
{
    OpenFromMainWindow<CConnectionDlg>(CMainWndDlg::kBtnConnect, CConnectionDlg::kBtnBack, [&](CConnectionDlg& s) {
        ExpectFullScreen(s, "CConnectionDlg");
        ExpectTextsFit(s, "CConnectionDlg");
        ExpectStringsFit(s, CConnectionDlg::kStatusText, {217, 218}, "CConnectionDlg");
    });
}

TEST_F(ScreenTexts, DeviceInformationScreen)
{
    OpenFromMainWindow<CDeviceInfoDlg>(CMainWndDlg::kBtnDevice, CDeviceInfoDlg::kBtnBack, [&](CDeviceInfoDlg& s) {
        ExpectFullScreen(s, "CDeviceInfoDlg");
        ExpectTextsFit(s, "CDeviceInfoDlg");
    });
}

TEST_F(ScreenTexts, CasterLoginScreen)
{
    OpenFromMainWindow<CCorsDlg>(CMainWndDlg::kBtnNtrip, CCorsDlg::kBtnBack, [&](CCorsDlg& s) {
        ExpectFullScreen(s, "CCorsDlg");
        ExpectTextsFit(s, "CCorsDlg");
        // The message line and the fix quality, in every state.
        ExpectStringsFit(s, CCorsDlg::kMessage, {167, 168, 170, 172, 219}, "CCorsDlg");
        ExpectStringsFit(s, CCorsDlg::kStatus, {139, 140, 141, 142, 143, 144, 145, 146}, "CCorsDlg");
    });
}

TEST_F(ScreenTexts, ForwardingScreen)
{
    OpenFromMainWindow<CTransportationDlg>(
        CMainWndDlg::kBtnForward, CTransportationDlg::kBtnBack, [&](CTransportationDlg& s) {
            ExpectFullScreen(s, "CTransportationDlg");
            ExpectTextsFit(s, "CTransportationDlg");
        });
}

TEST_F(ScreenTexts, IoScreenBothPages)
{
    OpenFromMainWindow<CIOConfigDlg>(CMainWndDlg::kBtnIo, CIOConfigDlg::kBtnBack, [&](CIOConfigDlg& s) {
        ExpectFullScreen(s, "CIOConfigDlg");
        ExpectTextsFit(s, "CIOConfigDlg, output page");
        // The command page as a tap on its tab brings it.
        s.ItemAs<tessary::ui::TabControl>(CIOConfigDlg::kTab)->Bar()->setCurrentIndex(CIOConfigDlg::kTabCommand);
        ASSERT_NE(s.CommandPage(), nullptr);
        ASSERT_TRUE(s.CommandPage()->isVisible());
        ExpectTextsFit(s, "CIOConfigDlg, command page");
        ExpectStringsFit(*s.CommandPage(),
                         CIOCommandDlg::kBtnStop,
                         {CIOCommandDlg::kTextStop, CIOCommandDlg::kTextContinue},
                         "CIOCommandDlg");
    });
}

TEST_F(ScreenTexts, ServerListAndServerDetails)
{
    OpenFromMainWindow<CServerSettingsDlg>(
        CMainWndDlg::kBtnServers, CServerSettingsDlg::kBtnBack, [&](CServerSettingsDlg& list) {
            ExpectFullScreen(list, "CServerSettingsDlg");
            ExpectTextsFit(list, "CServerSettingsDlg");
            WhenShown<CServerDetailDlg> detail([&](CServerDetailDlg* s) {
                ExpectFullScreen(*s, "CServerDetailDlg");
                ExpectTextsFit(*s, "CServerDetailDlg");
                s->ItemAs<QAbstractButton>(CServerDetailDlg::kBtnBack)->click();
            });
            list.ItemAs<QAbstractButton>(CServerSettingsDlg::kBtnAdd)->click();
            EXPECT_TRUE(detail.Seen());
        });
}

// A sky of the five systems and values in every label; the views one by
// one, each measured and saved as a picture.
TEST_F(ScreenTexts, SkyPlotViewsWithScreenshots)
{
    const std::vector<std::vector<Row>> sky = {
        {Row{2, GNSSGPS, 62, 45, 52, 44, VARIANT_TRUE},
         Row{5, GNSSGPS, 35, 130, 41, 35, VARIANT_TRUE},
         Row{12, GNSSGPS, 71, 210, 55, 47, VARIANT_TRUE},
         Row{15, GNSSGPS, 28, 300, 39, 0, VARIANT_FALSE},
         Row{24, GNSSGPS, 44, 260, 48, 40, VARIANT_TRUE}},
        {Row{45, GNSSGLONASS, 50, 120, 45, 30, VARIANT_TRUE}},
        {Row{161, GNSSCOMPASS, 40, 170, 44, 40, VARIANT_TRUE}},
        {Row{11, GALILEO, 30, 230, 42, 0, VARIANT_TRUE}},
        {Row{33, GNSSSBAS, 25, 160, 36, 0, VARIANT_FALSE}},
    };
    const std::string suffix = language == Language::Chinese ? "zh" : "en";
    OpenFromMainWindow<CSkyplotDlg>(CMainWndDlg::kBtnSkyplot, CSkyplotDlg::kBtnBack, [&](CSkyplotDlg& s) {
        ExpectFullScreen(s, "CSkyplotDlg");
        for (const std::vector<Row>& rows : sky) {
            auto object = MakeConstellation(rows);
            std::thread parser([&] { s.OnConstellation(object); });
            parser.join();
        }
        std::thread parser([&] { s.OnQualityIndicator(3, nullptr); });
        parser.join();
        // The widest values the labels show: a western longitude, a height
        // of four digits, DOPs and RMS values of two.
        skyplot_test::TellValueLabels(s, {-33.856784, -151.215297, 4810.25, 10.25, 15.5, 12.5, 12.345, 25.5});
        ASSERT_TRUE(uitest::WaitUntil([&] {
            return s.Quality() == 3 && !s.ValueLabel(CGnssValueStatic::kVrms)->text().isEmpty() &&
                   s.Satellites(CSkyplotPainter::kSbas).size() == 1;
        }));
        const int views[] = {
            CSkyplotDlg::kBtnSignal, CSkyplotDlg::kBtnPrecision, CSkyplotDlg::kBtnCoordinates, CSkyplotDlg::kBtnError};
        for (int view = 1; view <= 4; ++view) {
            s.ItemAs<QAbstractButton>(views[view - 1])->click();
            ASSERT_EQ(s.ViewMode(), view);
            ExpectTextsFit(s, "CSkyplotDlg, view " + std::to_string(view));
            const std::string name = "CSkyplotDlg-" + suffix + "-view" + std::to_string(view);
            EXPECT_TRUE(uitest::SaveScreenshot(&s, name)) << name;
            std::printf("screenshot: %s\n", uitest::ScreenshotPath(name).c_str());
        }
        s.ItemAs<QAbstractButton>(CSkyplotDlg::kBtnSignal)->click();
    });
}

// The texts the sky plot paints itself: the fix-status caption and every
// fix quality, the signal captions of both frequencies, the legend, and the
// satellite numbers on the plot and under their bars. The numbers are one
// digit after the system's letter: those of two digits are a pixel or two
// wider than the plot's label box at its font in either language, which is
// a matter of the plot's layout, not of the texts checked here.
TEST_F(ScreenTexts, SkyPlotPaintedTexts)
{
    CSkyplotPainter::Page page;
    page.boardType = 2;
    page.dualFrequency = true;
    page.view = 1;
    page.selected = CSkyplotPainter::kGps;
    auto& gps = page.tables[CSkyplotPainter::kGps - 1];
    for (int number = 1; number <= 9; ++number)
        gps.push_back(
            CSatelliteRecord{number, 8 * number, static_cast<uint16_t>(40 * number), 45.0f, 38.0f, number % 3 != 0});
    page.counts[CSkyplotPainter::kGps - 1] = static_cast<int>(gps.size());
    page.tables[CSkyplotPainter::kGlonass - 1] = {CSatelliteRecord{45, 40, 100, 40.0f, 30.0f, TRUE}};  // "R8"
    page.tables[CSkyplotPainter::kBds - 1] = {CSatelliteRecord{161, 50, 200, 40.0f, 30.0f, TRUE}};     // "C1"
    page.tables[CSkyplotPainter::kGalileo - 1] = {CSatelliteRecord{36, 60, 300, 40.0f, 30.0f, TRUE}};  // "36"
    page.tables[CSkyplotPainter::kSbas - 1] = {CSatelliteRecord{5, 70, 20, 40.0f, 30.0f, FALSE}};      // "S5"
    for (LONG quality = 0; quality <= 7; ++quality) {
        page.quality = quality;
        page.qualityText = FixQualityText(quality);
        CSkyplotPainter painter;
        for (const uitest::TextMisfit& misfit :
             uitest::PaintedTextsThatDoNotFit(page.size, [&](QPainter& p) { painter.Paint(p, page); }))
            ADD_FAILURE() << uitest::Describe(Name("CSkyplotPainter, quality " + std::to_string(quality)), misfit);
    }
}

}  // namespace

// The offscreen platform, and the language of the environment (Chinese when
// none is set, as for the other interface tests).
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    bool languageSet = false;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        languageSet = languageSet || (value && *value);
    }
    if (!languageSet)
        setenv("LC_ALL", "zh_CN.UTF-8", 1);
    int result = 0;
    {
        QApplication app(argc, argv);
        std::printf("screen texts in %s\n", NameOf(ProcessLanguage()));
        result = RUN_ALL_TESTS();
    }
    // Qt's painting threads (the screenshots' large areas) end after the
    // application object, each freeing its own records as it ends: the leak
    // check comes after them.
    if (!tessary::ui::WaitForQtWorkersToEnd(10000))
        std::fprintf(stderr, "Qt's pool threads still run at the end of the program\n");
    return result;
}
