#include "platform/ui/TapAndHold.h"

#include <QMouseEvent>
#include <QWidget>

namespace tessary::ui {

TapAndHold::TapAndHold(QWidget* target, Handler on_tap, Handler on_hold, int hold_ms)
    : QObject(target), on_tap_(std::move(on_tap)), on_hold_(std::move(on_hold)), hold_ms_(hold_ms) {
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, &TapAndHold::OnHoldTimeout);
  target->installEventFilter(this);
}

void TapAndHold::OnHoldTimeout() {
  if (!pressed_ || cancelled_) return;
  pressed_ = false;
  if (on_hold_) on_hold_(press_);
}

bool TapAndHold::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton) break;
      press_ = mouse->position().toPoint();
      pressed_ = true;
      cancelled_ = false;
      timer_.start(hold_ms_);
      return true;
    }
    case QEvent::MouseMove: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (pressed_ && (mouse->position().toPoint() - press_).manhattanLength() > kTapAndHoldSlopPx) {
        cancelled_ = true;
        timer_.stop();
      }
      break;
    }
    case QEvent::MouseButtonRelease: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton || !pressed_) break;
      pressed_ = false;
      timer_.stop();
      if (!cancelled_ && on_tap_) on_tap_(press_);
      return true;
    }
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace tessary::ui
