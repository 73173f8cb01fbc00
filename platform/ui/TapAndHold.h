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

    void SetHoldTime(int hold_ms) { m_holdMs = hold_ms; }
    int HoldTime() const { return m_holdMs; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnHoldTimeout();

    Handler m_onTap;
    Handler m_onHold;
    int m_holdMs;
    QTimer m_timer;
    QPoint m_press;
    bool m_pressed = false;
    bool m_cancelled = false;
};

}  // namespace tessary::ui
