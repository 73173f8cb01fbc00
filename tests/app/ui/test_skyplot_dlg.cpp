// The sky plot screen (dialog 187) on the offscreen platform over a
// recording receiver: satellites at their computed places (pixel probes of
// the painted page), labels by system and board type, the signal cells and
// bars, the legend taps, the fix quality, the stale check, the views, the
// update-all property on every way in and out, reports from the parser
// thread and the drop of reports older than a ClearSatellites, and the
// checks of the values a constellation object hands out.
#include "skyplot_test_support.h"

#include "app/config/CAppConfig.h"
#include "app/dialogs/CGnssValueStatic.h"
#include "app/dialogs/CMainWndDlg.h"
#include "app/dialogs/CSkyplotDlg.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/Screen.h"
#include "platform/ui/TapAndHold.h"
#include "platform/ui/UiText.h"
#include "platform/ui/UiThread.h"
#include "tests/app/app_test_util.h"
#include "ui_test_util.h"

using mainwnd_test::Journal;
using skyplot_test::ColumnRun;
using skyplot_test::CountPixels;
using skyplot_test::MakeConstellation;
using skyplot_test::Row;
using skyplot_test::SameColour;
using skyplot_test::SkyReceiver;
using uitest::U;

namespace {

using Dlg = CSkyplotDlg;
using P = CSkyplotPainter;

const QColor kGreen(0, 255, 0);
const QColor kYellow(255, 255, 0);
const QColor kBlue(0, 0, 255);
const QColor kGrey(128, 128, 128);
const QColor kWhite(255, 255, 255);
const QColor kBlack(0, 0, 0);
constexpr VARIANT_BOOL kUsed = VARIANT_TRUE;
constexpr VARIANT_BOOL kUnused = VARIANT_FALSE;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

Row Gps(LONG number, double elevation, double azimuth, double l1 = 40, VARIANT_BOOL used = kUsed, double l2 = 0)
{
    return Row{number, GNSSGPS, elevation, azimuth, l1, l2, used};
}

// n GPS satellites spread over the sky.
std::vector<Row> GpsRows(int n, double l1 = 40)
{
    std::vector<Row> rows;
    for (int i = 0; i < n; ++i)
        rows.push_back(Gps(i + 1, 10 + (i * 7) % 70, (i * 29) % 360, l1));
    return rows;
}

// A sky with all five systems, for the screenshots.
std::vector<std::vector<Row>> FiveSystems()
{
    return {
        {Gps(2, 62, 45, 52),
         Gps(5, 35, 130, 41),
         Gps(12, 71, 210, 55),
         Gps(15, 28, 300, 39, kUnused),
         Gps(18, 15, 95, 38),
         Gps(24, 44, 260, 48),
         Gps(25, 22, 20, 37, kUnused)},
        {Row{70, GNSSGLONASS, 50, 120, 45, 30, kUsed}, Row{78, GNSSGLONASS, 20, 340, 33, 0, kUnused}},
        {Row{161, GNSSCOMPASS, 40, 170, 44, 40, kUsed}, Row{166, GNSSCOMPASS, 65, 300, 47, 41, kUsed}},
        {Row{11, GALILEO, 30, 230, 42, 0, kUsed}},
        {Row{33, GNSSSBAS, 25, 160, 36, 0, kUnused}},
    };
}

class SkyplotScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        tessary::ui::SetScreenSize(480, 640);
        receiver.tracking = true;
        dlg = std::make_unique<Dlg>();
        dlg->SetReceiver(&receiver);
        dlg->SetBoardTypeQuery([this] { return board_type; });
        dlg->SetWait([this](DWORD ms) { waits.push_back(ms); });
    }
    void TearDown() override
    {
        if (dlg->IsOpen())
            dlg->DestroyModeless();
        dlg.reset();
        tessary::ui::SetScreenSize(480, 640);
    }
    void Open() { ASSERT_TRUE(dlg->CreateModeless()); }
    void Click(int id) { dlg->ItemAs<QAbstractButton>(id)->click(); }
    // A report as the component hands it over: on another thread, the
    // object alive only during the call. Returns once the screen took it.
    void Report(std::vector<Row> rows, int system, size_t expected)
    {
        auto object = MakeConstellation(std::move(rows));
        std::thread parser([&] { dlg->OnConstellation(object); });
        parser.join();
        object.Release();
        RunPosted();
        ASSERT_EQ(dlg->Satellites(system).size(), expected);
    }
    // Runs the calls posted to the interface thread so far.
    static void RunPosted()
    {
        auto ran = std::make_shared<bool>(false);
        tessary::ui::PostToUi([ran] { *ran = true; });
        ASSERT_TRUE(uitest::WaitUntil([ran] { return *ran; }));
    }
    QImage Page() { return dlg->grab().toImage(); }
    int T() const { return dlg->SignalTop(); }
    int H() const { return dlg->CellHeight(); }

    Journal journal;
    SkyReceiver receiver{journal};
    int board_type = 4;
    std::vector<DWORD> waits;
    std::unique_ptr<Dlg> dlg;
};

// ---- places and labels ----------------------------------------------------------

TEST(SkyplotPlaces, SatellitesSitWhereTheirElevationAndAzimuthPutThem)
{
    // Plot {90, 5, 388, 305}: centre (239, 155), radius 149.
    const struct {
        int elevation, azimuth;
        QPoint at;
    } cases[] = {
        {90, 0, {239, 155}},
        {90, 123, {239, 155}},
        {90, 359, {239, 155}},  // the zenith
        {0, 0, {239, 6}},       // north: up
        {0, 90, {388, 155}},    // east: right
        {0, 180, {238, 304}},   // 155 + 149; x: cos(270 deg) is a hair below 0, cut to 238
        {45, 45, {313, 80}},    // r = 105.36: 239 + 74.5, 155 - 74.5
        {30, 200, {194, 276}},  // r = 129.04, a = 250: 239 - 44.1, 155 + 121.3
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.elevation) + "/" + std::to_string(c.azimuth));
        EXPECT_EQ(P::SatellitePoint(c.elevation, c.azimuth), c.at);
    }
}

TEST(SkyplotPlaces, NumbersFollowTheSystemAndTheBoardType)
{
    const struct {
        int system, number, board;
        const char* label;
    } cases[] = {
        {P::kBds, 161, 2, "C1"},
        {P::kBds, 101, 4, "C1"},
        {P::kBds, 161, 0, "C161"},
        {P::kSbas, 33, 1, "S120"},
        {P::kSbas, 33, 4, "S120"},
        {P::kSbas, 33, 2, "S33"},
        {P::kGps, 5, 2, "G5"},
        {P::kGalileo, 11, 4, "11"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(P::SatelliteLabel(c.system, c.number, c.board), U(c.label));
    }
}

TEST(SkyplotPlaces, GlonassLabelsShowTheSlotOnEveryBoardType)
{
    // Worked by hand. The board type's offset first where it gives a slot
    // (types 1 and 4: - 64; type 2: - 37; others: none), else 38-69 - 37,
    // else 65-96 - 64; a number without a slot as reported, "R?" below 0.
    const struct {
        int number;
        const char* label[7];  // board types 0 to 6
    } cases[] = {
        {1, {"R1", "R1", "R1", "R1", "R1", "R1", "R1"}},  // the slot (types 1, 2, 4: no slot by offset)
        {24, {"R24", "R24", "R24", "R24", "R24", "R24", "R24"}},
        {38, {"R1", "R1", "R1", "R1", "R1", "R1", "R1"}},         // NMEA 65 as the component reports it
        {61, {"R24", "R24", "R24", "R24", "R24", "R24", "R24"}},  // NMEA 88 lowered by 27
        {65, {"R28", "R1", "R28", "R28", "R1", "R28", "R28"}},    // 1, 4: 65 - 64; others 65 - 37
        {69, {"R32", "R5", "R32", "R32", "R5", "R32", "R32"}},
        {70, {"R6", "R6", "R6", "R6", "R6", "R6", "R6"}},  // type 2: 33 no slot, so 70 - 64
        {88, {"R24", "R24", "R24", "R24", "R24", "R24", "R24"}},
        {96, {"R32", "R32", "R32", "R32", "R32", "R32", "R32"}},
        {97, {"R97", "R97", "R97", "R97", "R97", "R97", "R97"}},
        {0, {"R0", "R0", "R0", "R0", "R0", "R0", "R0"}},
        {-27, {"R?", "R?", "R?", "R?", "R?", "R?", "R?"}},
        {200, {"R200", "R200", "R200", "R200", "R200", "R200", "R200"}},
    };
    for (const auto& c : cases) {
        for (int board = 0; board <= 6; ++board) {
            SCOPED_TRACE(std::to_string(c.number) + " on board type " + std::to_string(board));
            EXPECT_EQ(P::SatelliteLabel(P::kGlonass, c.number, board), U(c.label[board]));
        }
    }
}

TEST_F(SkyplotScreen, AGlonassSatelliteLooksTheSameInEveryNumberingOfItsSlot)
{
    // Slot 6 as the slot, as slot + 37 (the component's form of NMEA 70) and
    // as NMEA 70: the same page, label under the dot and under the bar
    // alike; slot 7 differs. GLONASS is selected, so its bars are shown.
    const struct {
        int board;
        std::vector<LONG> sameAsSix;
    } boards[] = {{0, {6, 43, 70}}, {2, {43, 70}}, {4, {6, 43, 70}}};
    for (const auto& b : boards) {
        SCOPED_TRACE("board type " + std::to_string(b.board));
        board_type = b.board;
        Open();
        dlg->OnLButtonDown(P::LegendDot(P::kGlonass).center());
        ASSERT_EQ(dlg->SelectedSystem(), P::kGlonass);
        const auto pageWith = [&](LONG number) {
            Report({Row{number, GNSSGLONASS, 50, 120, 45, 30, kUsed}}, P::kGlonass, 1);
            return Page();
        };
        const QImage six = pageWith(b.sameAsSix.front());
        EXPECT_EQ(dlg->SatelliteLabels(P::kGlonass), std::vector<std::u16string>{u"R6"});
        for (LONG number : b.sameAsSix) {
            EXPECT_TRUE(pageWith(number) == six) << number;
            EXPECT_EQ(dlg->SatelliteLabels(P::kGlonass), std::vector<std::u16string>{u"R6"}) << number;
        }
        EXPECT_FALSE(pageWith(71) == six);
        dlg->DestroyModeless();
    }
}

TEST_F(SkyplotScreen, DotsArePaintedAtTheComputedPlacesInTheSystemColour)
{
    Open();
    Report({Gps(1, 90, 17), Gps(2, 0, 90), Gps(3, 45, 45), Gps(4, 30, 200)}, P::kGps, 4);
    Report({Row{70, GNSSGLONASS, 60, 300, 40, 0, kUsed}}, P::kGlonass, 1);
    const QImage page = Page();
    for (QPoint at : {QPoint(239, 155), QPoint(388, 155), QPoint(313, 80), QPoint(194, 276)}) {
        SCOPED_TRACE(std::to_string(at.x()) + "," + std::to_string(at.y()));
        EXPECT_TRUE(SameColour(page.pixel(at), kGreen));
        // The 12-pixel dot: 5 pixels off the centre still in it.
        EXPECT_TRUE(SameColour(page.pixel(at + QPoint(4, 0)), kGreen));
    }
    // GLONASS (60, 300): r = 74.5, a = 150: 239 - 64.5, 155 - 37.25.
    EXPECT_TRUE(SameColour(page.pixel(174, 117), kYellow));
    // Nothing green where no satellite is.
    EXPECT_FALSE(SameColour(page.pixel(150, 230), kGreen));
}

// ---- signal view ------------------------------------------------------------------

TEST_F(SkyplotScreen, SignalCellsAreAtLeastTenAndNarrowWithMoreSatellites)
{
    Open();
    ASSERT_EQ(T(), 305);
    ASSERT_EQ(H(), 75);
    const int y = T() + 35;  // below the caption, above the bars of 40
    const struct {
        int satellites;
        int cells;
        int width;  // (480 - 20) / cells
    } cases[] = {{3, 10, 46}, {10, 10, 46}, {14, 14, 32}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.satellites);
        Report(GpsRows(c.satellites, 40), P::kGps, static_cast<size_t>(c.satellites));
        EXPECT_EQ(dlg->SatelliteCount(P::kGps), c.satellites);
        const QImage page = Page();
        for (int i = 0; i < c.cells; ++i) {
            const int left = 10 + i * c.width + 1;
            const int right = 10 + (i + 1) * c.width - 1;  // exclusive
            EXPECT_TRUE(SameColour(page.pixel(left, y), kGrey)) << i;
            EXPECT_TRUE(SameColour(page.pixel(right - 1, y), kGrey)) << i;
            EXPECT_FALSE(SameColour(page.pixel(right, y), kGrey)) << i;
            EXPECT_FALSE(SameColour(page.pixel(left - 1, y), kGrey)) << i;
        }
        EXPECT_FALSE(SameColour(page.pixel(10 + c.cells * c.width + 1, y), kGrey)) << "no cell past the last";
    }
    // Cell 0 of ten spans x 11 to 55.
    EXPECT_EQ(P::SignalCell(0, 10, 480, 305, 75), QRect(11, 305, 44, 75));
}

TEST_F(SkyplotScreen, BarsAreSignalHighInTheSystemColourWhenUsedAndBlueOtherwise)
{
    Open();
    const struct {
        const char* what;
        double l1;
        VARIANT_BOOL used;
        QColor colour;
        int height;
    } cases[] = {
        {"45 of 75: 33.75", 45, kUsed, kGreen, 33},
        {"45, not used", 45, kUnused, kBlue, 33},
        {"100 fills the cell", 100, kUsed, kGreen, 75},
        {"above 100 stays in the cell", 250, kUsed, kGreen, 75},
        {"below 0 draws none", -20, kUsed, kGreen, 0},
        {"not a number draws none", kNaN, kUsed, kGreen, 0},
        {"infinite draws none", kInf, kUsed, kGreen, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Report({Gps(7, 40, 100, c.l1, c.used)}, P::kGps, 1);
        const QImage page = Page();
        const int x = 13;  // inside the bar of cell 0, left of its value text
        const int bottom = T() + H();
        EXPECT_EQ(ColumnRun(page, x, T() - 10, bottom + 10, c.colour), c.height);
        if (c.height > 0) {
            EXPECT_TRUE(SameColour(page.pixel(x, bottom - c.height), c.colour));
            EXPECT_TRUE(SameColour(page.pixel(x, bottom - 1), c.colour));
        }
        // One pixel inside the cell on both sides.
        EXPECT_TRUE(SameColour(page.pixel(11, bottom - 1), kGrey));
        EXPECT_TRUE(SameColour(page.pixel(54, bottom - 1), kGrey));
    }
    EXPECT_EQ(P::BarHeight(75, 45.0f), 33);
}

TEST_F(SkyplotScreen, DualFrequencyBoardsShowHangingL2Bars)
{
    board_type = 2;
    Open();
    EXPECT_TRUE(dlg->IsDualFrequency());
    Report({Gps(7, 40, 100, 45, kUsed, 40)}, P::kGps, 1);
    const QImage page = Page();
    const int top2 = T() + H() + 30;
    // L2 40 of 75: 30 pixels from the cell's top.
    EXPECT_EQ(ColumnRun(page, 13, top2, top2 + H(), kGreen), 30);
    EXPECT_TRUE(SameColour(page.pixel(13, top2), kGreen));
    EXPECT_TRUE(SameColour(page.pixel(13, top2 + 30), kGrey));
    dlg->DestroyModeless();
    // Board types 1 and 4 clear the flag; others leave it as it was.
    const struct {
        int type;
        bool dual;
    } openings[] = {{0, true}, {1, false}, {3, false}, {2, true}, {4, false}};
    for (const auto& o : openings) {
        board_type = o.type;
        Open();
        EXPECT_EQ(dlg->IsDualFrequency(), o.dual) << o.type;
        dlg->DestroyModeless();
    }
}

TEST_F(SkyplotScreen, RecordsBeyondTheCellsAreNotDrawnInTheSignalView)
{
    Open();
    Report(GpsRows(12, 50), P::kGps, 12);
    // A mixed list: entry 0 renews GLONASS only, the GPS entries are added
    // to the GPS table, whose count becomes the list's size.
    std::vector<Row> mixed = {Row{70, GNSSGLONASS, 50, 120, 45, 0, kUsed}};
    for (const Row& row : GpsRows(9, 50))
        mixed.push_back(row);
    Report(mixed, P::kGps, 21);
    ASSERT_EQ(dlg->SatelliteCount(P::kGps), 10);
    const QImage page = Page();
    // Ten cells of 46: the last bar ends at 10 + 10 * 46 - 2 = 468.
    const int y = T() + H() - 1;
    EXPECT_TRUE(SameColour(page.pixel(467, y), kGreen));
    for (int x = 469; x < 480; ++x)
        EXPECT_FALSE(SameColour(page.pixel(x, y), kGreen)) << x;
}

// ---- legend -------------------------------------------------------------------------

TEST_F(SkyplotScreen, ATapOnALegendDotSelectsItsSystem)
{
    Open();
    ASSERT_EQ(dlg->SelectedSystem(), P::kGps);
    QImage page = Page();
    EXPECT_TRUE(SameColour(page.pixel(8, 27), kBlack)) << "ring under the GPS dot";
    EXPECT_FALSE(SameColour(page.pixel(8, 87), kBlack));

    const auto tap = [&](QPoint at) {
        QMouseEvent press(
            QEvent::MouseButtonPress, at, dlg->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(
            QEvent::MouseButtonRelease, at, dlg->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(dlg.get(), &press);
        QApplication::sendEvent(dlg.get(), &release);
    };
    const struct {
        QPoint at;
        int selected;  // afterwards
    } cases[] = {
        {{20, 90}, P::kGlonass},   // on the GLONASS dot {10, 75, 34, 99}
        {{45, 150}, P::kGlonass},  // beside the BDS dot, outside its margin
        {{38, 163}, P::kBds},      // the last pixel of the BDS dot's margin
        {{20, 270}, P::kSbas},
        {{20, 210}, P::kGalileo},
        {{239, 155}, P::kGalileo},  // the plot
        {{5, 10}, P::kGps},         // the first pixel of the GPS dot's margin
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.at.x()) + "," + std::to_string(c.at.y()));
        tap(c.at);
        EXPECT_EQ(dlg->SelectedSystem(), c.selected);
    }
    tap({20, 90});
    page = Page();
    EXPECT_TRUE(SameColour(page.pixel(8, 87), kBlack)) << "ring under the GLONASS dot";
    EXPECT_TRUE(SameColour(page.pixel(22, 87), kYellow));
    EXPECT_FALSE(SameColour(page.pixel(8, 27), kBlack));
}

// Counts the holds the screen hears.
class HeldSkyplot : public CSkyplotDlg {
public:
    int holds = 0;

protected:
    void OnTapAndHold(const QPoint& point) override
    {
        CSkyplotDlg::OnTapAndHold(point);
        ++holds;
    }
};

TEST_F(SkyplotScreen, ATapAndHoldOnALegendDotChangesNothing)
{
    HeldSkyplot held;
    held.SetReceiver(&receiver);
    ASSERT_TRUE(held.CreateModeless());
    auto* recogniser = held.findChild<tessary::ui::TapAndHold*>();
    ASSERT_NE(recogniser, nullptr);
    recogniser->SetHoldTime(1);
    const QPoint at(20, 90);
    QMouseEvent press(
        QEvent::MouseButtonPress, at, held.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&held, &press);
    ASSERT_TRUE(uitest::WaitUntil([&] { return held.holds == 1; }));
    QMouseEvent release(
        QEvent::MouseButtonRelease, at, held.mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&held, &release);
    EXPECT_EQ(held.SelectedSystem(), P::kGps);
    held.DestroyModeless();
}

// ---- fix quality ------------------------------------------------------------------------

TEST_F(SkyplotScreen, FixQualityTextInItsColour)
{
    Open();
    const auto red = [](QRgb p) { return qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60; };
    const auto green = [](QRgb p) { return qGreen(p) > 200 && qRed(p) < 60 && qBlue(p) < 60; };
    const auto amber = [](QRgb p) { return qRed(p) > 200 && qGreen(p) > 140 && qGreen(p) < 220 && qBlue(p) < 60; };
    using Match = std::function<bool(QRgb)>;
    const struct {
        LONG value;
        const char* text;
        Match colour;
        std::vector<Match> absent;
    } cases[] = {
        {2, "单点", red, {green, amber}},
        {7, "固定", green, {red, amber}},
        {5, "浮动", amber, {red, green}},
        {0, "未知", amber, {red, green}},
    };
    const QRect box(360, 37, 120, 30);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::thread parser([&] { dlg->OnQualityIndicator(c.value, nullptr); });
        parser.join();
        ASSERT_TRUE(uitest::WaitUntil([&] { return dlg->Quality() == c.value; }));
        EXPECT_EQ(dlg->QualityText(), U(c.text));
        const QImage page = Page();
        EXPECT_GT(CountPixels(page, box, c.colour), 10);
        for (const Match& other : c.absent)
            EXPECT_EQ(CountPixels(page, box, other), 0);
    }
    EXPECT_EQ(P::QualityColour(9), QColor(Qt::black));
}

// ---- stale check ----------------------------------------------------------------------------

TEST_F(SkyplotScreen, StaleChecksEmptyThePlotWhenTimeOrSatellitesStandStill)
{
    const struct {
        const char* what;
        bool tracking;
        DATE times[2];
        bool fresh_report_between;
        bool emptied;
    } cases[] = {
        {"the same GPS time twice", true, {46095.1, 46095.1}, true, true},
        {"the same satellites twice", true, {46095.2, 46095.3}, false, true},
        {"time and satellites move", true, {46095.4, 46095.5}, true, false},
        {"not tracking: nothing changes", false, {46095.6, 46095.6}, false, false},
    };
    Open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dlg->ClearSatellites();
        receiver.tracking = c.tracking;
        Report(GpsRows(3, 40), P::kGps, 3);
        CPositionInfo position;
        position.satCount = 8;
        position.gpsTime = c.times[0];
        receiver.SetPosition(position);
        dlg->CheckStale();
        ASSERT_EQ(dlg->Satellites(P::kGps).size(), 3u) << "the first check keeps them";
        if (c.fresh_report_between)
            Report(GpsRows(4, 41), P::kGps, 4);
        position.gpsTime = c.times[1];
        receiver.SetPosition(position);
        dlg->CheckStale();
        EXPECT_EQ(dlg->Satellites(P::kGps).empty(), c.emptied);
        EXPECT_EQ(dlg->SatelliteCount(P::kGps) == 0, c.emptied);
        if (c.emptied) {
            EXPECT_FALSE(SameColour(Page().pixel(P::SatellitePoint(10, 0)), kGreen));
        }
    }
    // Each check waits before and after itself.
    EXPECT_EQ(waits, std::vector<DWORD>(16, 100));
}

TEST_F(SkyplotScreen, TheStaleCheckRunsOnItsTimer)
{
    Dlg::Timing timing;
    timing.staleCheckMs = 5;
    timing.staleWaitMs = 0;
    dlg->SetTiming(timing);
    Open();
    EXPECT_TRUE(dlg->IsTimerRunning(Dlg::kTimerRedraw));
    // No satellites in the snapshot: the checks change nothing meanwhile.
    Report(GpsRows(5), P::kGps, 5);
    CPositionInfo position;
    position.satCount = 8;
    position.gpsTime = 46095.5;
    receiver.SetPosition(position);
    // A receiver whose time stands still: two checks empty the plot.
    EXPECT_TRUE(uitest::WaitUntil([&] { return dlg->Satellites(P::kGps).empty(); }));
    EXPECT_GE(journal.Count("ui GetPositionInfo"), 2u);
}

// ---- views, opening and leaving ---------------------------------------------------------------

TEST_F(SkyplotScreen, ViewButtonsShowTheirValuesAndHideTheBars)
{
    Open();
    Report(GpsRows(3), P::kGps, 3);
    const struct {
        int button;
        int view;
        std::vector<int> kinds;
        std::vector<const char*> captions;
    } cases[] = {
        {Dlg::kBtnPrecision,
         2,
         {CGnssValueStatic::kHdop, CGnssValueStatic::kVdop, CGnssValueStatic::kPdop},
         {"HDOP", "VDOP", "PDOP"}},
        {Dlg::kBtnCoordinates,
         3,
         {CGnssValueStatic::kLatitude, CGnssValueStatic::kLongitude, CGnssValueStatic::kHeight},
         {"纬度", "经度", "椭球高"}},
        {Dlg::kBtnError, 4, {CGnssValueStatic::kHrms, CGnssValueStatic::kVrms}, {"HRMS", "VRMS"}},
        {Dlg::kBtnSignal, 1, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.view);
        Click(c.button);
        EXPECT_EQ(dlg->ViewMode(), c.view);
        for (int kind : skyplot_test::kValueKinds) {
            const bool shown = std::find(c.kinds.begin(), c.kinds.end(), kind) != c.kinds.end();
            ASSERT_NE(dlg->ValueLabel(kind), nullptr);
            EXPECT_EQ(!dlg->ValueLabel(kind)->isHidden(), shown) << kind;
        }
        std::vector<std::u16string> captions;
        for (QWidget* caption : dlg->Captions())
            if (!caption->isHidden())
                captions.push_back(tessary::ui::FromQString(qobject_cast<QLabel*>(caption)->text()));
        std::vector<std::u16string> expected;
        for (const char* text : c.captions)
            expected.push_back(U(text));
        EXPECT_EQ(captions, expected);
        // The signal cells only in view 1.
        EXPECT_EQ(SameColour(Page().pixel(11, T() + 35), kGrey), c.view == 1);
    }
}

TEST_F(SkyplotScreen, LayoutScalesTheValueBandAndKeepsTheButtonsAtTheBottom)
{
    const struct {
        int height;
        int signal_top, cell_height;
        QRect hdop;     // value label 1130: design {110, 330, 450, 370}
        QRect caption;  // "HDOP": design {15, 340, 105, 360}
    } cases[] = {
        {640, 305, 75, QRect(110, 330, 340, 40), QRect(15, 340, 90, 20)},
        {800, 380, 93, QRect(110, 412, 340, 50), QRect(15, 425, 90, 25)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        tessary::ui::SetScreenSize(480, c.height);
        Open();
        EXPECT_EQ(T(), c.signal_top);
        EXPECT_EQ(H(), c.cell_height);
        EXPECT_EQ(dlg->ValueLabel(CGnssValueStatic::kHdop)->geometry(), c.hdop);
        EXPECT_EQ(dlg->Captions().front()->geometry(), c.caption);
        // Views 2 to 4 never reach over the plot.
        for (QWidget* caption : dlg->Captions())
            EXPECT_GE(caption->geometry().top(), 305);
        for (int id : {Dlg::kBtnBack, Dlg::kBtnSignal, Dlg::kBtnPrecision, Dlg::kBtnCoordinates, Dlg::kBtnError}) {
            const QRect r = dlg->ItemRect(id);
            EXPECT_EQ(r.top() + r.height(), c.height - 3) << id;
            EXPECT_EQ(r.height(), 38) << id;
        }
        EXPECT_EQ(dlg->ItemRect(Dlg::kBtnError), QRect(384, c.height - 41, 89, 38));
        EXPECT_EQ(dlg->size(), QSize(480, c.height));
        dlg->DestroyModeless();
    }
}

TEST_F(SkyplotScreen, OpeningStopsUpdateAllAndEveryWayOutStartsItAgain)
{
    const struct {
        const char* how;
        std::function<void(Dlg&)> leave;
    } ways[] = {
        {"后退", [](Dlg& d) { d.ItemAs<QAbstractButton>(Dlg::kBtnBack)->click(); }},
        {"Escape",
         [](Dlg& d) {
             QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(&d, &escape);
         }},
        {"the window's close", [](Dlg& d) { d.close(); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        journal.Clear();
        Open();
        EXPECT_EQ(journal.Count("ui SetUpdateAllStarData 0"), 1u);
        EXPECT_EQ(journal.Count("ui SetUpdateAllStarData 1"), 0u);
        way.leave(*dlg);
        EXPECT_FALSE(dlg->IsOpen());
        EXPECT_EQ(journal.Count("ui SetUpdateAllStarData 0"), 1u);
        EXPECT_EQ(journal.Count("ui SetUpdateAllStarData 1"), 1u);
        // The screen and its eight labels listened while it was open.
        EXPECT_EQ(journal.Count("ui AddListener"), 9u);
        EXPECT_EQ(journal.Count("ui RemoveListener"), 9u);
    }
}

// ---- reports and their threads ------------------------------------------------------------------

TEST_F(SkyplotScreen, EachReportRenewsOnlyItsSystemsTable)
{
    Open();
    Report({Gps(1, 10, 10), Gps(2, 20, 20, 30, kUnused), Gps(3, 30, 30)}, P::kGps, 3);
    EXPECT_EQ(dlg->UsedCount(P::kGps), 2);
    Report({Row{70, GNSSGLONASS, 50, 120, 45, 0, kUsed}}, P::kGlonass, 1);
    EXPECT_EQ(dlg->Satellites(P::kGps).size(), 3u) << "another system's report leaves GPS alone";
    Report({Gps(9, 40, 40, 44, kUnused), Gps(8, 41, 41)}, P::kGps, 2);
    EXPECT_EQ(dlg->Satellites(P::kGps)[0].number, 9);
    EXPECT_EQ(dlg->SatelliteCount(P::kGps), 2);
    EXPECT_EQ(dlg->UsedCount(P::kGps), 1);
    EXPECT_EQ(dlg->Satellites(P::kGlonass).size(), 1u);
}

TEST_F(SkyplotScreen, AReportPostedBeforeClearSatellitesIsDropped)
{
    Open();
    Report(GpsRows(3), P::kGps, 3);
    // A report on its way: read and posted on the parser thread, not yet run.
    auto object = MakeConstellation(GpsRows(6));
    std::thread parser([&] { dlg->OnConstellation(object); });
    parser.join();
    dlg->ClearSatellites();
    EXPECT_TRUE(dlg->Satellites(P::kGps).empty());
    EXPECT_EQ(dlg->SatelliteCount(P::kGps), 0);
    RunPosted();
    EXPECT_TRUE(dlg->Satellites(P::kGps).empty()) << "the older report stays dropped";
    // Reports after it are shown.
    Report(GpsRows(2), P::kGps, 2);
}

TEST_F(SkyplotScreen, DisconnectingEmptiesThePlotForGood)
{
    AppFolder folder;
    CAppConfig config;
    config.Load(folder.wide("Appconfig.xml").c_str());
    CMainWndDlg window;
    window.SetEnvironment(U(folder.path().c_str()), &config, QRect(0, 500, 480, 140));
    window.SetReceiver(&receiver);
    CSkyplotDlg& sky = window.SkyplotDlg();
    ASSERT_TRUE(sky.CreateModeless());
    auto object = MakeConstellation(GpsRows(4));
    std::thread first([&] { sky.OnConstellation(object); });
    first.join();
    RunPosted();
    ASSERT_EQ(sky.Satellites(P::kGps).size(), 4u);
    // A report on its way while "断开" runs.
    std::thread second([&] { sky.OnConstellation(object); });
    second.join();
    CConnectionDlg& connection = window.ConnectionDlg();
    connection.SetSettleWait(0);
    ASSERT_TRUE(connection.CreateModeless());
    connection.OnDisconnect();
    connection.DestroyModeless();
    RunPosted();
    EXPECT_TRUE(sky.Satellites(P::kGps).empty());
    EXPECT_EQ(journal.Count("ui StopTracking"), 1u);
    EXPECT_FALSE(SameColour(sky.grab().toImage().pixel(P::SatellitePoint(10, 0)), kGreen));
    sky.DestroyModeless();
}

TEST(SkyplotValues, ConstellationValuesAreCheckedBeforeTheyBecomeIntegers)
{
    const struct {
        const char* what;
        Row row;
        bool kept;
        int elevation;
        int azimuth;
        float l1, l2;
        BOOL used;
    } cases[] = {
        {"plain", Gps(3, 45.7, 123.9, 41.5, kUsed, 30), true, 45, 123, 41.5f, 30.0f, TRUE},
        {"any non-zero used", Row{3, GNSSGPS, 10, 10, 1, 1, static_cast<VARIANT_BOOL>(1)}, true, 10, 10, 1, 1, TRUE},
        {"elevation not a number", Gps(3, kNaN, 10), false, 0, 0, 0, 0, FALSE},
        {"azimuth infinite", Gps(3, 10, kInf), false, 0, 0, 0, 0, FALSE},
        {"elevation above 90", Gps(3, 1e12, 10), false, 0, 0, 0, 0, FALSE},
        {"elevation below -90", Gps(3, -91, 10), false, 0, 0, 0, 0, FALSE},
        {"azimuth below 0", Gps(3, 10, -1), false, 0, 0, 0, 0, FALSE},
        {"azimuth above 360", Gps(3, 10, 70000), false, 0, 0, 0, 0, FALSE},
        {"signal not a number", Gps(3, 10, 10, kNaN, kUsed, -kInf), true, 10, 10, 0, 0, TRUE},
        {"signal far out", Gps(3, 10, 10, 1e300, kUsed, -1e300), true, 10, 10, 1000, -1000, TRUE},
        {"unknown system", Row{3, static_cast<ReceiverGNSSType>(9), 10, 10, 1, 1, kUsed}, false, 0, 0, 0, 0, FALSE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Dlg::Report report;
        ASSERT_TRUE(Dlg::ReadConstellation(MakeConstellation({c.row}), &report));
        ASSERT_EQ(report.entries.size(), c.kept ? 1u : 0u);
        if (!c.kept)
            continue;
        const CSatelliteRecord& r = report.entries[0].record;
        EXPECT_EQ(r.elevation, c.elevation);
        EXPECT_EQ(r.azimuth, c.azimuth);
        EXPECT_EQ(r.l1, c.l1);
        EXPECT_EQ(r.l2, c.l2);
        EXPECT_EQ(r.used, c.used);
    }
    // List sizes: negative reads nothing, a huge one no more than the cap,
    // a failing entry ends the reading with what was read.
    Dlg::Report report;
    ASSERT_TRUE(Dlg::ReadConstellation(MakeConstellation(GpsRows(3), -5), &report));
    EXPECT_EQ(report.listSize, 0);
    EXPECT_TRUE(report.entries.empty());
    ASSERT_TRUE(Dlg::ReadConstellation(MakeConstellation(GpsRows(3), 2000000000), &report));
    EXPECT_EQ(report.listSize, Dlg::kMaxListEntries);
    EXPECT_EQ(report.entries.size(), static_cast<size_t>(Dlg::kMaxListEntries));
    ASSERT_TRUE(Dlg::ReadConstellation(MakeConstellation(GpsRows(5), -1, 2), &report));
    EXPECT_EQ(report.entries.size(), 2u);
    EXPECT_EQ(report.clearSystem, P::kGps);
    // Not a constellation.
    EXPECT_FALSE(Dlg::ReadConstellation(nullptr, &report));
}

// ---- screenshots ----------------------------------------------------------------------------------

TEST_F(SkyplotScreen, ScreenshotsOfTheFourViews)
{
    for (int height : {640, 800}) {
        tessary::ui::SetScreenSize(480, height);
        board_type = 2;
        Open();
        const std::vector<std::vector<Row>> sky = FiveSystems();
        const int systems[] = {P::kGps, P::kGlonass, P::kBds, P::kGalileo, P::kSbas};
        for (size_t i = 0; i < sky.size(); ++i)
            Report(sky[i], systems[i], sky[i].size());
        std::thread parser([&] { dlg->OnQualityIndicator(7, nullptr); });
        parser.join();
        ASSERT_TRUE(uitest::WaitUntil([&] { return dlg->Quality() == 7; }));
        // The labels hear the values themselves.
        skyplot_test::TellValueLabels(*dlg, {31.230417, 121.473763, 22.4, 0.9, 1.5, 1.8, 0.012, 0.025});
        const int buttons[] = {Dlg::kBtnSignal, Dlg::kBtnPrecision, Dlg::kBtnCoordinates, Dlg::kBtnError};
        for (int view = 1; view <= 4; ++view) {
            Click(buttons[view - 1]);
            const std::string name = "CSkyplotDlg-view" + std::to_string(view) + "-480x" + std::to_string(height);
            EXPECT_TRUE(uitest::SaveScreenshot(dlg.get(), name)) << name;
        }
        Click(Dlg::kBtnSignal);
        dlg->DestroyModeless();
    }
}

}  // namespace
