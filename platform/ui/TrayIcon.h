// The program's icon in the desktop's tray. A left click on the icon reaches
// the handler as (icon id, 0x201 left-button-down), the way the handheld's
// tray reported it. Without a tray on the desktop nothing is shown and Add
// gives false; the handler can still be reached through Notify.
#pragma once

#include <QIcon>
#include <QObject>
#include <functional>
#include <memory>

class QSystemTrayIcon;

namespace tessary::ui {

constexpr int kMessageLeftButtonDown = 0x201;

class TrayIcon : public QObject {
    Q_OBJECT

public:
    // Gives the handler's answer (0 handled, 1 not), as the tray message did.
    using Handler = std::function<int(int icon_id, int mouse_message)>;

    explicit TrayIcon(QObject* parent = nullptr);
    ~TrayIcon() override;

    // Adds the icon (`tip` may be empty). False when the desktop has no tray.
    bool Add(int icon_id, const QIcon& icon, const QString& tip, Handler handler);
    void Remove();
    bool IsShown() const;
    int IconId() const { return m_iconId; }

    // What a click on the icon does; also callable by tests without a tray.
    int Notify(int mouse_message);

private:
    std::unique_ptr<QSystemTrayIcon> m_icon;
    Handler m_handler;
    int m_iconId = 0;
};

}  // namespace tessary::ui
