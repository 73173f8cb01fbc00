#include "ui_test_util.h"

#include <QDir>
#include <QPixmap>

namespace uitest {

bool SaveScreenshot(QWidget* widget, const std::string& name)
{
    QDir().mkpath(QStringLiteral(TESSARY_SCREENSHOT_DIR));
    const QString path = QStringLiteral(TESSARY_SCREENSHOT_DIR) + '/' + QString::fromStdString(name) + ".png";
    return widget->grab().save(path, "PNG");
}

}  // namespace uitest
