// The sky plot screen's page: the polar plot with the satellites of five
// systems, the legend, the fix quality, and in view 1 the signal bars of the
// selected system. Everything is painted into one off-screen image and
// copied to the screen in one block.
//
//   element        place (client pixels, left, top, right, bottom)
//   plot           {90, 5, 388, 305}, not scaled: centre (239, 155), radius 149;
//                  the zenith in the centre, north up, east to the right
//   legend dot k   {10, 15 + 60k, 34, 39 + 60k}, k = 0 GPS, 1 GLONASS, 2 BDS,
//                  3 Galileo, 4 SBAS; the name below it
//   fix status     "定位状态:" in {360, 7, 480, 37}, the quality in {360, 37, 480, 67}
//   signal cells   max(count, 10) cells over the width less 10 pixels on each
//                  side; L1 from T to T + H, L2 (dual frequency) from
//                  T + H + 30 to T + 2H + 30
//
//   system   colour          label    number shown (board type 1 or 4 / 2 / other)
//   GPS      (0, 255, 0)     "G%d"    as reported
//   GLONASS  (255, 255, 0)   "R%d"    the slot 1-32 (GlonassSlot); without
//                                     one as reported, "R?" below 0
//   BDS      (255, 0, 0)     "C%d"    - 100 / - 160 / as reported
//   Galileo  (255, 0, 255)   "%d"     as reported
//   SBAS     (0, 255, 255)   "S%d"    + 87 / as reported / as reported
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QRect>
#include <array>
#include <string>
#include <vector>

#include "app/dialogs/CSatelliteRecord.h"
#include "platform/wintypes.h"

class CSkyplotPainter {
public:
    // Satellite systems by the screen's numbering (legend and drawing order).
    enum System : int { kGps = 1, kGlonass = 2, kBds = 3, kGalileo = 4, kSbas = 5 };
    static constexpr int kSystems = 5;
    static constexpr int kDotSize = 12;
    static constexpr int kMinCells = 10;
    static constexpr int kLegendMargin = 5;  // taps this close to a legend dot count

    // What one paint shows.
    struct Page {
        QSize size{480, 640};
        std::array<std::vector<CSatelliteRecord>, kSystems> tables;  // by system - 1
        std::array<int, kSystems> counts{};                          // satellites of the last report
        int selected = kGps;
        int view = 1;
        int boardType = 0;
        bool dualFrequency = false;
        LONG quality = -1;  // -1: none reported yet
        std::u16string qualityText;
        int signalTop = 305;  // T
        int cellHeight = 75;  // H
    };

    static QColor SystemColour(int system);
    static QRect PlotRect();
    // Where a satellite at `elevation` and `azimuth` [deg] sits on the plot.
    static QPoint SatellitePoint(int elevation, int azimuth);
    // The text under a satellite's dot and under its signal bar.
    static std::u16string SatelliteLabel(int system, int number, int boardType);
    // The GLONASS slot (1-32) of a reported number, 0 for none. Receivers
    // number GLONASS satellites in three ways: the slot itself, slot + 37
    // (38-69) and slot + 64 (65-96, the NMEA numbers). The board type's own
    // offset counts first where it gives a slot (- 64 on types 1 and 4,
    // - 37 on type 2, none on the others); else 38-69 is taken as slot + 37
    // (the component lowers the NMEA numbers 65-96 by 27), then 65-96 as
    // slot + 64.
    static int GlonassSlot(int number, int boardType);
    static constexpr int kFirstGlonassSlot = 1;
    static constexpr int kLastGlonassSlot = 32;
    static QRect LegendDot(int system);
    // The legend dot a tap at `point` hits (5 pixels of margin), 0 for none.
    static int LegendAt(const QPoint& point);
    static int CellCount(int satellites);
    // Cell `index` of `cells` across `width`, from `top`, `height` high.
    static QRect SignalCell(int index, int cells, int width, int top, int height);
    // Height of a signal bar in a cell `cellHeight` high: never outside the
    // cell (above 100 fills it, 0 and below draw none).
    static int BarHeight(int cellHeight, float signal);
    // Colour of the fix-quality text.
    static QColor QualityColour(LONG quality);

    void Paint(QPainter& painter, const Page& page);

private:
    void DrawPlotBackground(QPainter& painter);
    void DrawLegend(QPainter& painter, const Page& page);
    void DrawSatellites(QPainter& painter, const Page& page, int system);
    void DrawSatelliteLabel(QPainter& painter, const QPoint& at, const std::u16string& text, bool used);
    void DrawFixStatus(QPainter& painter, const Page& page);
    void DrawSignalGrid(QPainter& painter, const Page& page);
    void DrawSignalBars(QPainter& painter, const Page& page);

    QImage m_background;  // the plot picture, made at the first paint
};
