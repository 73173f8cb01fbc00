// Tap-and-hold on a touch screen: a press held for 500 ms without moving.
// Installed as an event filter on one widget; a press released earlier (and
// not moved) is a tap, a press held long enough is a hold, and a press that
// moves more than the slop is neither.
#pragma once

#include <QObject>
#include <QPoint>
#include <QTimer>
#include <functional>

namespace tessary::ui {

constexpr int kTapAndHoldMs = 500;
constexpr int kTapAndHoldSlopPx = 5;

class TapAndHold : public QObject {
  Q_OBJECT

 public:
  using Handler = std::function<void(const QPoint&)>;

  // Watches left-button presses on `target` (the filter is owned by it).
  TapAndHold(QWidget* target, Handler on_tap, Handler on_hold, int hold_ms = kTapAndHoldMs);

  void SetHoldTime(int hold_ms) { hold_ms_ = hold_ms; }
  int HoldTime() const { return hold_ms_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void OnHoldTimeout();

  Handler on_tap_;
  Handler on_hold_;
  int hold_ms_;
  QTimer timer_;
  QPoint press_;
  bool pressed_ = false;
  bool cancelled_ = false;
};

}  // namespace tessary::ui
