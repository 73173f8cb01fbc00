#include "platform/ui/TapAndHold.h"

#include <QMouseEvent>
#include <QWidget>

namespace tessary::ui {

TapAndHold::TapAndHold(QWidget* target, Handler on_tap, Handler on_hold, int hold_ms)
    : QObject(target), m_onTap(std::move(on_tap)), m_onHold(std::move(on_hold)), m_holdMs(hold_ms)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &TapAndHold::OnHoldTimeout);
    target->installEventFilter(this);
}

void TapAndHold::OnHoldTimeout()
{
    if (!m_pressed || m_cancelled)
        return;
    m_pressed = false;
    if (m_onHold)
        m_onHold(m_press);
}

bool TapAndHold::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        m_press = mouse->position().toPoint();
        m_pressed = true;
        m_cancelled = false;
        m_timer.start(m_holdMs);
        return true;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (m_pressed && (mouse->position().toPoint() - m_press).manhattanLength() > kTapAndHoldSlopPx) {
            m_cancelled = true;
            m_timer.stop();
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || !m_pressed)
            break;
        m_pressed = false;
        m_timer.stop();
        if (!m_cancelled && m_onTap)
            m_onTap(m_press);
        return true;
    }
    default: break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace tessary::ui
