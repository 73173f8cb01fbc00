#include "platform/ui/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

#include "platform/ui/StringTable.h"

namespace tessary::ui {
namespace {

constexpr const char* kChineseCatalogue = "qtbase_zh_CN.qm";

// Owned by the application object, so that it goes with it.
QPointer<QTranslator> g_translator;

}  // namespace

std::string QtTranslationFile(const std::string& folder)
{
    if (!UserLanguageIsChinese())
        return {};
    std::string path = folder.empty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath).toStdString() : folder;
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path + kChineseCatalogue;
}

void UnloadQtTranslations()
{
    if (!g_translator)
        return;
    QCoreApplication::removeTranslator(g_translator);
    delete g_translator;
}

bool LoadQtTranslations(const std::string& folder)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return false;
    UnloadQtTranslations();
    const std::string file = QtTranslationFile(folder);
    if (file.empty())
        return true;
    auto* translator = new QTranslator(app);
    if (!translator->load(QString::fromStdString(file)) || !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    g_translator = translator;
    return true;
}

}  // namespace tessary::ui
