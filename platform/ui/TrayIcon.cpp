#include "platform/ui/TrayIcon.h"

#include <QSystemTrayIcon>

namespace tessary::ui {

TrayIcon::TrayIcon(QObject* parent) : QObject(parent) {}
TrayIcon::~TrayIcon() = default;

bool TrayIcon::Add(int icon_id, const QIcon& icon, const QString& tip, Handler handler)
{
    m_iconId = icon_id;
    m_handler = std::move(handler);
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return false;
    m_icon = std::make_unique<QSystemTrayIcon>(icon);
    m_icon->setToolTip(tip);
    connect(m_icon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            Notify(kMessageLeftButtonDown);
    });
    m_icon->show();
    return true;
}

void TrayIcon::Remove()
{
    if (m_icon)
        m_icon->hide();
    m_icon.reset();
    m_handler = nullptr;
}

bool TrayIcon::IsShown() const { return m_icon && m_icon->isVisible(); }

int TrayIcon::Notify(int mouse_message)
{
    if (!m_handler)
        return 1;
    return m_handler(m_iconId, mouse_message);
}

}  // namespace tessary::ui
