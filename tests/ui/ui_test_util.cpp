#include "ui_test_util.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPixmap>
#include <QTimer>

#include "platform/ui/MessageBox.h"

namespace uitest {

OkCancelTexts ShowOkCancelBox()
{
    OkCancelTexts shown;
    QTimer presser;
    QObject::connect(&presser, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        presser.stop();
        shown.ok = box->button(QMessageBox::Ok)->text();
        shown.cancel = box->button(QMessageBox::Cancel)->text();
        box->button(QMessageBox::Cancel)->click();
    });
    presser.start(1);
    shown.answeredOk = tessary::ui::MessageBoxOkCancel(nullptr, u"question", u"");
    return shown;
}

std::string ScreenshotPath(const std::string& name)
{
    return std::string(TESSARY_SCREENSHOT_DIR) + '/' + name + ".png";
}

bool SaveScreenshot(QWidget* widget, const std::string& name)
{
    QDir().mkpath(QStringLiteral(TESSARY_SCREENSHOT_DIR));
    return widget->grab().save(QString::fromStdString(ScreenshotPath(name)), "PNG");
}

}  // namespace uitest
