#include "today/GlimbarModule.h"

#include <QApplication>
#include <QThread>

#include "platform/folders.h"
#include "platform/ui/Images.h"
#include "platform/ui/Screen.h"
#include "today/CTodayItemWnd.h"

namespace {

GlimbarModule* g_module = nullptr;

// Attached at load, detached at unload, as the shell loads and frees the item.
GlimbarModule g_instance;

int IconLength(int dpi) { return ((dpi > 0 ? dpi : 96) + 3) * 16 / 96; }

}  // namespace

GlimbarModule::GlimbarModule()
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        const int width = IconLength(tessary::ui::ScreenDpiX());
        const int height = IconLength(tessary::ui::ScreenDpiY());
        m_icon = tessary::ui::UiImage(tessary::ui::kProgramIconId, std::max(width, height))
                     .toImage()
                     .scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    g_module = this;
}

GlimbarModule::~GlimbarModule() { g_module = nullptr; }

std::string GlimbarModule::Folder()
{
    return tessary::ModuleFolder(reinterpret_cast<const void*>(&GlimbarModule::Folder));
}

const QImage& GlimbarModule::Icon()
{
    static const QImage none;
    return g_module ? g_module->m_icon : none;
}

extern "C" TESSARY_EXPORT QWidget* InitializeCustomItem(today::TodayListItem*, QWidget* parent)
{
    // A child window needs its parent, and widgets live on the application's thread.
    const auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!parent || !app || QThread::currentThread() != app->thread())
        return nullptr;
    auto* window = new CTodayItemWnd(parent);
    window->show();
    window->update();
    return window;
}
