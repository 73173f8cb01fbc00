#include "platform/ui/Painting.h"

#include <QFontDatabase>
#include <QPainterPath>
#include <algorithm>

#include "platform/ui/Fonts.h"
#include "platform/ui/UiText.h"

namespace tessary::ui {

QFont FontByFace(std::u16string_view face, int height_px, int weight)
{
    QString family = ToQString(face);
    if (family.isEmpty() || !QFontDatabase::families().contains(family))
        family = ToQString(ProgramFontFamily());
    QFont font(family);
    font.setPixelSize(height_px > 0 ? height_px : 12);
    font.setWeight(static_cast<QFont::Weight>(std::clamp(weight <= 0 ? 400 : weight, 100, 900)));
    return font;
}

void DrawTextInBox(QPainter& painter, const QRect& box, std::u16string_view text, unsigned format, const QColor& color)
{
    int flags = 0;
    flags |= (format & kTextHCenter) ? Qt::AlignHCenter : (format & kTextRight) ? Qt::AlignRight : Qt::AlignLeft;
    flags |= (format & kTextVCenter) ? Qt::AlignVCenter : (format & kTextBottom) ? Qt::AlignBottom : Qt::AlignTop;
    flags |= (format & kTextSingleLine) ? Qt::TextSingleLine : Qt::TextWordWrap;
    painter.save();
    painter.setPen(color);
    painter.setBackgroundMode(Qt::TransparentMode);
    painter.drawText(box, flags, ToQString(text));
    painter.restore();
}

void FillEllipse(QPainter& painter, const QRect& box, const QColor& color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(box);
    painter.restore();
}

void FillRect(QPainter& painter, const QRect& box, const QColor& color) { painter.fillRect(box, color); }

void DrawImageInEllipse(QPainter& painter, const QRect& box, const QImage& image)
{
    painter.save();
    QPainterPath clip;
    clip.addEllipse(box);
    painter.setClipPath(clip, Qt::IntersectClip);
    painter.drawImage(box, image);
    painter.restore();
}

void DrawMasked(QPainter& painter, const QPoint& at, const QImage& frame, const QImage& mask)
{
    QImage masked = frame.convertToFormat(QImage::Format_ARGB32);
    const QImage m = mask.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < masked.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(masked.scanLine(y));
        const auto* mline = y < m.height() ? reinterpret_cast<const QRgb*>(m.constScanLine(y)) : nullptr;
        for (int x = 0; x < masked.width(); ++x) {
            const bool set = mline && x < m.width() && qAlpha(mline[x]) != 0 && (mline[x] & 0x00FFFFFFu) != 0;
            if (!set)
                line[x] = qRgba(0, 0, 0, 0);
        }
    }
    painter.drawImage(at, masked);
}

OffscreenPage::OffscreenPage(const QSize& size, const QColor& fill)
    : m_image(size.isEmpty() ? QSize(1, 1) : size, QImage::Format_ARGB32_Premultiplied)
{
    m_image.fill(fill);
    m_painter.begin(&m_image);
}

void OffscreenPage::CopyTo(QPainter& target)
{
    if (m_painter.isActive())
        m_painter.end();
    target.drawImage(QPoint(0, 0), m_image);
}

}  // namespace tessary::ui
