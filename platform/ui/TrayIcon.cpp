#include "platform/ui/TrayIcon.h"

#include <QSystemTrayIcon>

namespace tessary::ui {

TrayIcon::TrayIcon(QObject* parent) : QObject(parent) {}
TrayIcon::~TrayIcon() = default;

bool TrayIcon::Add(int icon_id, const QIcon& icon, const QString& tip, Handler handler) {
  icon_id_ = icon_id;
  handler_ = std::move(handler);
  if (!QSystemTrayIcon::isSystemTrayAvailable()) return false;
  icon_ = std::make_unique<QSystemTrayIcon>(icon);
  icon_->setToolTip(tip);
  connect(icon_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Trigger) Notify(kMessageLeftButtonDown);
  });
  icon_->show();
  return true;
}

void TrayIcon::Remove() {
  if (icon_) icon_->hide();
  icon_.reset();
  handler_ = nullptr;
}

bool TrayIcon::IsShown() const { return icon_ && icon_->isVisible(); }

int TrayIcon::Notify(int mouse_message) {
  if (!handler_) return 1;
  return handler_(icon_id_, mouse_message);
}

}  // namespace tessary::ui
