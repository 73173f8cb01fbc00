// Drawing helpers for the painted pages (sky plot, signal bars, the reset
// spinner): the handheld's drawing calls expressed over QPainter.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <string_view>

namespace tessary::ui {

// Text placement in a box.
enum TextFormat : unsigned {
    kTextLeft = 0,
    kTextHCenter = 1u << 0,
    kTextRight = 1u << 1,
    kTextTop = 0,
    kTextVCenter = 1u << 2,
    kTextBottom = 1u << 3,
    kTextSingleLine = 1u << 4,  // no wrapping; otherwise words wrap
};

// The grey of the platform's stock grey brush (the signal cells of the sky plot).
inline QColor StockGray() { return QColor(128, 128, 128); }

// A font by face name, character height in pixels and weight (100..900, 400
// normal, 700 bold). Faces that are not installed (the handhelds' "my") fall
// back to the program's CJK font (Fonts.h).
QFont FontByFace(std::u16string_view face, int height_px, int weight);

// Text in a box with the given placement, transparent background.
void DrawTextInBox(QPainter& painter, const QRect& box, std::u16string_view text, unsigned format,
                   const QColor& color = Qt::black);

// A filled ellipse (a dot of the sky plot) inscribed in `box`, without outline.
void FillEllipse(QPainter& painter, const QRect& box, const QColor& color);

// A filled rectangle without outline.
void FillRect(QPainter& painter, const QRect& box, const QColor& color);

// Draws `image` scaled into `box`, clipped to the ellipse inscribed in it;
// outside the ellipse the page stays as it was.
void DrawImageInEllipse(QPainter& painter, const QRect& box, const QImage& image);

// Copies `frame` to `at` where `mask` is set (non-zero, opaque pixels) and
// keeps the destination elsewhere.
void DrawMasked(QPainter& painter, const QPoint& at, const QImage& frame, const QImage& mask);

// An off-screen page: paint into it, then copy it to the screen in one block.
class OffscreenPage {
public:
    explicit OffscreenPage(const QSize& size, const QColor& fill = Qt::white);
    QPainter& Painter() { return m_painter; }
    const QImage& Image() const { return m_image; }
    // Ends painting and draws the page at (0, 0) of `target`.
    void CopyTo(QPainter& target);

private:
    QImage m_image;
    QPainter m_painter;
};

}  // namespace tessary::ui
