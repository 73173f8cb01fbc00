#include "platform/ui/KeyFilter.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

namespace tessary::ui {

KeyFilter::KeyFilter(Handler handler) : m_handler(std::move(handler))
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

KeyFilter::~KeyFilter()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

int KeyFilter::VirtualKeyOf(int qt_key)
{
    if ((qt_key >= Qt::Key_A && qt_key <= Qt::Key_Z) || (qt_key >= Qt::Key_0 && qt_key <= Qt::Key_9))
        return qt_key;
    switch (qt_key) {
    case Qt::Key_Super_L:
    case Qt::Key_Meta: return kVirtualKeyLeftWindows;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 0x0D;
    case Qt::Key_Escape: return 0x1B;
    case Qt::Key_Backspace: return 0x08;
    case Qt::Key_Tab: return 0x09;
    case Qt::Key_Space: return 0x20;
    case Qt::Key_Left: return 0x25;
    case Qt::Key_Up: return 0x26;
    case Qt::Key_Right: return 0x27;
    case Qt::Key_Down: return 0x28;
    default: return 0;
    }
}

bool KeyFilter::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // Qt delivers a key to the focus widget and, when ignored, to its parents:
    // only the first delivery (to a window's widget) counts.
    if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) && watched->isWidgetType() && m_handler) {
        auto* key = static_cast<QKeyEvent*>(event);
        auto* widget = static_cast<QWidget*>(watched);
        // The same key event passed on to a parent of the widget that had it.
        const bool passed_on = key == m_lastEvent && key->timestamp() == m_lastTimestamp && key->key() == m_lastKey &&
                               type == m_lastType && m_lastWidget && widget != m_lastWidget &&
                               widget->isAncestorOf(m_lastWidget);
        m_lastWidget = widget;
        if (passed_on)
            return false;
        m_lastEvent = key;
        m_lastTimestamp = key->timestamp();
        m_lastKey = key->key();
        m_lastType = type;
        if (key->isAutoRepeat() && type == QEvent::KeyRelease)
            return false;
        if (m_handler(VirtualKeyOf(key->key()), type == QEvent::KeyPress ? kMessageKeyDown : kMessageKeyUp))
            return true;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace tessary::ui
