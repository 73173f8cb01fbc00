#include "platform/ui/Images.h"

#include <QPainter>
#include <QPainterPath>

namespace tessary::ui {
namespace {

// Program icon: a receiver antenna over a ground plane, the satellite
// colours of the sky plot around it.
QPixmap DrawProgramIcon(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size / 32.0;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 90, 170));
    p.drawEllipse(QRectF(1 * s, 1 * s, 30 * s, 30 * s));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(8 * s, 8 * s, 16 * s, 16 * s));
    p.setBrush(QColor(0, 90, 170));
    p.drawRect(QRectF(15 * s, 12 * s, 2 * s, 10 * s));
    p.drawRect(QRectF(10 * s, 20 * s, 12 * s, 2 * s));
    const QColor dots[] = {QColor(0, 255, 0), QColor(255, 255, 0), QColor(255, 0, 0), QColor(0, 255, 255)};
    const QPointF at[] = {{6, 7}, {25, 7}, {6, 25}, {25, 25}};
    for (int i = 0; i < 4; ++i) {
        p.setBrush(dots[i]);
        p.drawEllipse(QPointF(at[i].x() * s, at[i].y() * s), 2.5 * s, 2.5 * s);
    }
    return pixmap;
}

}  // namespace

QPixmap UiImage(int id, int size)
{
    if (id == kProgramIconId)
        return DrawProgramIcon(size);
    return QPixmap();
}

QIcon ProgramIcon()
{
    QIcon icon;
    for (int size : {16, 32, 48})
        icon.addPixmap(DrawProgramIcon(size));
    return icon;
}

}  // namespace tessary::ui
