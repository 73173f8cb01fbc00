// What the caster screen's tests share: the output record a login asks for,
// and a watch on the screen's wait box.
#pragma once

#include <QEvent>
#include <QObject>
#include <QTimer>

#include "app/config/CAppConfig.h"
#include "app/config/CNmeaOutputInfo.h"
#include "app/dialogs/CCorsDlg.h"
#include "app/dialogs/CWaitForLoadDlg.h"

// The output record of connection port `port` with NMEA and GGA on, so that
// a login's check of the output passes.
inline void SetGgaOutput(CAppConfig& config, int port)
{
    CNmeaOutputInfo info{};
    info.Port = port;
    InitNmeaOutputInfo(info);
    info.IsOutputNMEA = 1;
    info.IsOutputGGA = 1;
    config.NmeaOutputMap[port] = info;
}

// Whether the caster screen's wait box stood on the screen once the screen
// had closed: looked at as the screen hides, and every 5 ms after.
class WaitBoxWatch : public QObject {
public:
    explicit WaitBoxWatch(CCorsDlg& screen) : m_screen(screen)
    {
        m_screen.installEventFilter(this);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (m_closed)
                Look();
        });
        m_timer.start(5);
    }
    ~WaitBoxWatch() override { m_screen.removeEventFilter(this); }
    WaitBoxWatch(const WaitBoxWatch&) = delete;
    WaitBoxWatch& operator=(const WaitBoxWatch&) = delete;

    // The screen has hidden since the watch began.
    bool Closed() const { return m_closed; }
    bool SeenAfterClose() const { return m_seen; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &m_screen && event->type() == QEvent::Hide) {
            m_closed = true;
            Look();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void Look()
    {
        for (CWaitForLoadDlg* box : m_screen.findChildren<CWaitForLoadDlg*>())
            m_seen = m_seen || box->isVisible();
    }

    CCorsDlg& m_screen;
    QTimer m_timer;
    bool m_closed = false;
    bool m_seen = false;
};
