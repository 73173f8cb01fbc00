#include "app/dialogs/CSkyplotPainter.h"

#include <QPen>
#include <algorithm>
#include <cmath>

#include "app/dialogs/FixQuality.h"
#include "platform/text.h"
#include "platform/ui/Painting.h"
#include "platform/ui/Screen.h"
#include "platform/ui/StringTable.h"

namespace {

using tessary::ui::RectLTRB;

constexpr double kDegToRad = 0.017453292519943295;
constexpr int kStringStatus = 160;  // "定位状态"
constexpr int kStringSignal = 203;  // "信噪比"
constexpr int kLabelFontHeight = 22;
constexpr int kTextBox = 30;  // height of the boxes of values and numbers

struct SystemRow {
    int system;
    QColor colour;
    const char16_t* legend;
    const char* format;
    int offsetBinary;    // board types 1 and 4
    int offsetLogUnlog;  // board type 2
};

// By CSkyplotPainter::System - 1.
const SystemRow kSystemRows[CSkyplotPainter::kSystems] = {
    {CSkyplotPainter::kGps, QColor(0, 255, 0), u"GPS", "G%d", 0, 0},
    {CSkyplotPainter::kGlonass, QColor(255, 255, 0), u"GLON", "R%d", -64, -37},
    {CSkyplotPainter::kBds, QColor(255, 0, 0), u"BDS", "C%d", -100, -160},
    {CSkyplotPainter::kGalileo, QColor(255, 0, 255), u"GAL", "%d", 0, 0},
    {CSkyplotPainter::kSbas, QColor(0, 255, 255), u"SBAS", "S%d", 87, 0},
};

const SystemRow* RowOf(int system)
{
    return system >= 1 && system <= CSkyplotPainter::kSystems ? &kSystemRows[system - 1] : nullptr;
}

const QColor kUnusedLabel(150, 150, 150);
const QColor kUnusedBar(0, 0, 255);

QFont LabelFont() { return tessary::ui::FontByFace(u"my", kLabelFontHeight, 400); }

// The plot picture: sky, rings at elevations 0, 30 and 60 degrees, the
// north-south and east-west lines and the directions.
QImage DrawPlotPicture(const QSize& size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(232, 242, 252));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(size.width() / 2.0, size.height() / 2.0);
    const double rx = size.width() / 2.0;
    const double ry = size.height() / 2.0;
    p.setPen(QPen(QColor(160, 170, 185), 1));
    p.setBrush(Qt::NoBrush);
    for (int elevation : {0, 30, 60}) {
        const double f = std::cos(elevation * kDegToRad);
        p.drawEllipse(centre, rx * f - 1, ry * f - 1);
    }
    p.drawLine(QPointF(centre.x(), 0), QPointF(centre.x(), size.height()));
    p.drawLine(QPointF(0, centre.y()), QPointF(size.width(), centre.y()));
    p.setFont(tessary::ui::FontByFace(u"my", 14, 400));
    p.setPen(QColor(110, 120, 140));
    const int w = size.width();
    const int h = size.height();
    p.drawText(QRect(w / 2 + 3, 4, 20, 18), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("N"));
    p.drawText(QRect(w - 22, h / 2 + 2, 18, 18), Qt::AlignRight | Qt::AlignTop, QStringLiteral("E"));
    p.drawText(QRect(w / 2 + 3, h - 22, 20, 18), Qt::AlignLeft | Qt::AlignBottom, QStringLiteral("S"));
    p.drawText(QRect(4, h / 2 + 2, 18, 18), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("W"));
    p.end();
    return image;
}

}  // namespace

QColor CSkyplotPainter::SystemColour(int system)
{
    const SystemRow* row = RowOf(system);
    return row ? row->colour : QColor(Qt::black);
}

QRect CSkyplotPainter::PlotRect() { return RectLTRB(90, 5, 388, 305); }

QPoint CSkyplotPainter::SatellitePoint(int elevation, int azimuth)
{
    const QRect plot = PlotRect();
    const int left = plot.left();
    const int top = plot.top();
    const int right = plot.left() + plot.width();
    const int bottom = plot.top() + plot.height();
    const int cx = left + (right - left) / 2;
    const int cy = top + (bottom - top) / 2;
    const int radius = (right - left) / 2;
    const double r = radius * std::cos(elevation * kDegToRad);
    int a = 90 - azimuth;
    if (a < 0)
        a += 360;
    const int x = static_cast<int>(cx + std::cos(a * kDegToRad) * r);
    const int y = static_cast<int>(cy - std::sin(a * kDegToRad) * r);
    return QPoint(x, y);
}

namespace {

int BoardOffset(const SystemRow& row, int boardType)
{
    if (boardType == 1 || boardType == 4)
        return row.offsetBinary;
    if (boardType == 2)
        return row.offsetLogUnlog;
    return 0;
}

}  // namespace

int CSkyplotPainter::GlonassSlot(int number, int boardType)
{
    const auto isSlot = [](int n) { return n >= kFirstGlonassSlot && n <= kLastGlonassSlot; };
    const int byBoard = number + BoardOffset(kSystemRows[kGlonass - 1], boardType);
    if (isSlot(byBoard))
        return byBoard;
    // Slot + 37: the binary numbering of the log/unlog board, and what the
    // component makes of the NMEA numbers (65-96 lowered by 27).
    if (number >= 38 && number <= 69)
        return number - 37;
    // Slot + 64: the NMEA numbering, as binary logs of other boards give it.
    if (number >= 65 && number <= 96)
        return number - 64;
    return 0;
}

std::u16string CSkyplotPainter::SatelliteLabel(int system, int number, int boardType)
{
    const SystemRow* row = RowOf(system);
    if (!row)
        return std::u16string();
    if (system == kGlonass) {
        if (const int slot = GlonassSlot(number, boardType))
            return tessary::FormatWide(row->format, slot);
        // No slot: the number as reported, but never a negative one.
        return number >= 0 ? tessary::FormatWide(row->format, number) : std::u16string(u"R?");
    }
    return tessary::FormatWide(row->format, number + BoardOffset(*row, boardType));
}

QRect CSkyplotPainter::LegendDot(int system)
{
    const int k = system - 1;
    return RectLTRB(10, 15 + 60 * k, 34, 39 + 60 * k);
}

int CSkyplotPainter::LegendAt(const QPoint& point)
{
    for (int system = kGps; system <= kSbas; ++system) {
        const QRect hit = LegendDot(system).adjusted(-kLegendMargin, -kLegendMargin, kLegendMargin, kLegendMargin);
        if (hit.contains(point))
            return system;
    }
    return 0;
}

int CSkyplotPainter::CellCount(int satellites) { return std::max(satellites, kMinCells); }

QRect CSkyplotPainter::SignalCell(int index, int cells, int width, int top, int height)
{
    const int w = cells > 0 ? (width - 20) / cells : 0;
    return RectLTRB(10 + index * w + 1, top, 10 + (index + 1) * w - 1, top + height);
}

int CSkyplotPainter::BarHeight(int cellHeight, float signal)
{
    if (!(signal > 0.0f))
        return 0;  // also a value that is not a number
    if (signal >= 100.0f)
        return cellHeight;
    const int height = static_cast<int>(static_cast<float>(cellHeight) * signal * 0.01f);
    return std::clamp(height, 0, cellHeight);
}

QColor CSkyplotPainter::QualityColour(LONG quality)
{
    QColor colour(Qt::black);
    FixQualityColour(quality, &colour);
    return colour;
}

// ---- page ------------------------------------------------------------------

void CSkyplotPainter::Paint(QPainter& painter, const Page& page)
{
    painter.fillRect(QRect(QPoint(0, 0), page.size), Qt::white);
    DrawPlotBackground(painter);
    DrawLegend(painter, page);
    painter.setBackgroundMode(Qt::TransparentMode);
    for (int system = kGps; system <= kSbas; ++system)
        DrawSatellites(painter, page, system);
    DrawFixStatus(painter, page);
    if (page.view == 1) {
        DrawSignalGrid(painter, page);
        DrawSignalBars(painter, page);
    }
}

void CSkyplotPainter::DrawPlotBackground(QPainter& painter)
{
    const QRect plot = PlotRect();
    if (m_background.size() != plot.size())
        m_background = DrawPlotPicture(plot.size());
    tessary::ui::DrawImageInEllipse(painter, plot, m_background);
}

void CSkyplotPainter::DrawLegend(QPainter& painter, const Page& page)
{
    painter.save();
    painter.setFont(LabelFont());
    for (int system = kGps; system <= kSbas; ++system) {
        const SystemRow& row = kSystemRows[system - 1];
        const QRect dot = LegendDot(system);
        if (system == page.selected)
            tessary::ui::FillEllipse(painter, dot.adjusted(-3, -3, 3, 3), Qt::black);
        tessary::ui::FillEllipse(painter, dot, row.colour);
        const int k = system - 1;
        const int right = std::char_traits<char16_t>::length(row.legend) > 3 ? 84 : 74;
        tessary::ui::DrawTextInBox(painter,
                                   RectLTRB(10, 39 + 60 * k, right, 74 + 60 * k),
                                   row.legend,
                                   tessary::ui::kTextLeft | tessary::ui::kTextTop | tessary::ui::kTextSingleLine);
    }
    painter.restore();
}

void CSkyplotPainter::DrawSatellites(QPainter& painter, const Page& page, int system)
{
    const QColor colour = SystemColour(system);
    for (const CSatelliteRecord& record : page.tables[system - 1]) {
        const QPoint at = SatellitePoint(record.elevation, record.azimuth);
        const int half = kDotSize / 2;
        tessary::ui::FillEllipse(painter, RectLTRB(at.x() - half, at.y() - half, at.x() + half, at.y() + half), colour);
        DrawSatelliteLabel(painter, at, SatelliteLabel(system, record.number, page.boardType), record.used != FALSE);
    }
}

void CSkyplotPainter::DrawSatelliteLabel(QPainter& painter, const QPoint& at, const std::u16string& text, bool used)
{
    painter.save();
    painter.setFont(LabelFont());
    tessary::ui::DrawTextInBox(painter,
                               RectLTRB(at.x() - 18, at.y() + 6, at.x() + 18, at.y() + 42),
                               text,
                               tessary::ui::kTextHCenter | tessary::ui::kTextTop | tessary::ui::kTextSingleLine,
                               used ? QColor(Qt::black) : kUnusedLabel);
    painter.restore();
}

void CSkyplotPainter::DrawFixStatus(QPainter& painter, const Page& page)
{
    painter.save();
    painter.setFont(LabelFont());
    const unsigned format = tessary::ui::kTextLeft | tessary::ui::kTextVCenter | tessary::ui::kTextSingleLine;
    tessary::ui::DrawTextInBox(
        painter, RectLTRB(360, 7, 480, 37), tessary::ui::LoadUiString(kStringStatus) + u":", format);
    if (page.quality >= 0)
        tessary::ui::DrawTextInBox(
            painter, RectLTRB(360, 37, 480, 67), page.qualityText, format, QualityColour(page.quality));
    painter.restore();
}

void CSkyplotPainter::DrawSignalGrid(QPainter& painter, const Page& page)
{
    const int system = page.selected;
    if (!RowOf(system))
        return;
    const int cells = CellCount(page.counts[system - 1]);
    const int width = page.size.width();
    const int t = page.signalTop;
    const int h = page.cellHeight;
    for (int i = 0; i < cells; ++i) {
        tessary::ui::FillRect(painter, SignalCell(i, cells, width, t, h), tessary::ui::StockGray());
        if (page.dualFrequency)
            tessary::ui::FillRect(painter, SignalCell(i, cells, width, t + h + kTextBox, h), tessary::ui::StockGray());
    }
    painter.save();
    painter.setFont(LabelFont());
    const unsigned format = tessary::ui::kTextLeft | tessary::ui::kTextBottom | tessary::ui::kTextSingleLine;
    const std::u16string signal = tessary::ui::LoadUiString(kStringSignal);
    tessary::ui::DrawTextInBox(painter, RectLTRB(10, t, 110, t + kTextBox), u"L1" + signal, format);
    if (page.dualFrequency)
        tessary::ui::DrawTextInBox(painter, RectLTRB(10, t + 2 * h, 110, t + 2 * h + kTextBox), u"L2" + signal, format);
    painter.restore();
}

void CSkyplotPainter::DrawSignalBars(QPainter& painter, const Page& page)
{
    const int system = page.selected;
    if (!RowOf(system))
        return;
    const std::vector<CSatelliteRecord>& table = page.tables[system - 1];
    const int cells = CellCount(page.counts[system - 1]);
    const int width = page.size.width();
    const int h = page.cellHeight;
    const QColor colour = SystemColour(system);
    const unsigned centred = tessary::ui::kTextHCenter | tessary::ui::kTextVCenter | tessary::ui::kTextSingleLine;
    painter.save();
    painter.setFont(LabelFont());
    const int shown = std::min<int>(cells, static_cast<int>(table.size()));
    for (int i = 0; i < shown; ++i) {
        const CSatelliteRecord& record = table[static_cast<size_t>(i)];
        const QColor fill = record.used ? colour : kUnusedBar;

        const QRect cell = SignalCell(i, cells, width, page.signalTop, h);
        const int left = cell.left();
        const int right = cell.left() + cell.width();
        const int bottom = cell.top() + cell.height();
        const int l1 = BarHeight(h, record.l1);
        if (l1 > 0)
            tessary::ui::FillRect(painter, RectLTRB(left + 1, bottom - l1, right - 1, bottom), fill);
        const QRect l1Box = l1 < kTextBox ? RectLTRB(left, bottom - kTextBox, right, bottom)
                                          : RectLTRB(left + 1, bottom - l1, right - 1, bottom - l1 + kTextBox);
        tessary::ui::DrawTextInBox(painter, l1Box, tessary::FormatWide("%d", static_cast<int>(record.l1)), centred);
        tessary::ui::DrawTextInBox(painter,
                                   RectLTRB(left, bottom, right, bottom + kTextBox),
                                   SatelliteLabel(system, record.number, page.boardType),
                                   tessary::ui::kTextHCenter | tessary::ui::kTextBottom | tessary::ui::kTextSingleLine);

        if (!page.dualFrequency)
            continue;
        const QRect cell2 = SignalCell(i, cells, width, page.signalTop + h + kTextBox, h);
        const int top2 = cell2.top();
        const int l2 = BarHeight(h, record.l2);
        if (l2 > 0)
            tessary::ui::FillRect(painter, RectLTRB(left + 1, top2, right - 1, top2 + l2), fill);
        const QRect l2Box = l2 < kTextBox ? RectLTRB(left, top2, right, top2 + kTextBox)
                                          : RectLTRB(left + 1, top2 + l2 - kTextBox, right - 1, top2 + l2);
        tessary::ui::DrawTextInBox(painter, l2Box, tessary::FormatWide("%d", static_cast<int>(record.l2)), centred);
    }
    painter.restore();
}
