#include "platform/ui/Fonts.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <mutex>

#include "platform/ui/UiText.h"

namespace tessary::ui {
namespace {

// Installed CJK families in order of preference (Debian fonts-wqy-microhei first).
const char* const kCjkFamilies[] = {"WenQuanYi Micro Hei",
                                    "Noto Sans CJK SC",
                                    "Noto Sans SC",
                                    "Droid Sans Fallback",
                                    "AR PL UMing CN",
                                    "WenQuanYi Zen Hei"};

std::mutex g_lock;
int g_font_id = -1;
QString g_family;

QString SystemCjkFamily()
{
    const QStringList families = QFontDatabase::families();
    for (const char* name : kCjkFamilies) {
        const QString family = QString::fromLatin1(name);
        if (families.contains(family))
            return family;
    }
    for (const QString& family : families)
        if (QFontDatabase::writingSystems(family).contains(QFontDatabase::SimplifiedChinese))
            return family;
    return QGuiApplication::font().family();
}

void UseFamily(const QString& family)
{
    g_family = family;
    QFont::insertSubstitution(QStringLiteral("my"), family);
    QFont font = QGuiApplication::font();
    font.setFamilies({font.family(), family});
    QGuiApplication::setFont(font);
}

}  // namespace

bool AddProgramFont(const std::string& folder)
{
    std::lock_guard<std::mutex> guard(g_lock);
    QString path = QString::fromStdString(folder);
    if (!path.isEmpty() && !path.endsWith('/'))
        path += '/';
    path += QString::fromLatin1(kProgramFontFile);
    if (g_font_id < 0 && QFile::exists(path)) {
        g_font_id = QFontDatabase::addApplicationFont(path);
        if (g_font_id >= 0) {
            const QStringList families = QFontDatabase::applicationFontFamilies(g_font_id);
            if (!families.isEmpty()) {
                UseFamily(families.front());
                return true;
            }
            QFontDatabase::removeApplicationFont(g_font_id);
            g_font_id = -1;
        }
    }
    if (g_font_id >= 0)
        return true;
    UseFamily(SystemCjkFamily());
    return false;
}

void RemoveProgramFont()
{
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_font_id < 0)
        return;
    QFontDatabase::removeApplicationFont(g_font_id);
    g_font_id = -1;
    UseFamily(SystemCjkFamily());
}

bool ProgramFontAdded()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_font_id >= 0;
}

std::u16string ProgramFontFamily()
{
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_family.isEmpty() && QGuiApplication::instance())
        g_family = SystemCjkFamily();
    return FromQString(g_family);
}

}  // namespace tessary::ui
