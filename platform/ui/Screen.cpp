#include "platform/ui/Screen.h"

#include <QGuiApplication>
#include <QScreen>
#include <atomic>

namespace tessary::ui {
namespace {
std::atomic<int> g_width{kDefaultScreenWidth};
std::atomic<int> g_height{kDefaultScreenHeight};
std::atomic<int> g_dpi{0};

int ScreenDpi(bool horizontal)
{
    if (const int fixed = g_dpi; fixed > 0)
        return fixed;
    if (!QGuiApplication::instance())
        return -1;
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return -1;
    return qRound(horizontal ? screen->logicalDotsPerInchX() : screen->logicalDotsPerInchY());
}
}  // namespace

void SetScreenDpi(int dpi) { g_dpi = dpi > 0 ? dpi : 0; }
int ScreenDpiX() { return ScreenDpi(true); }
int ScreenDpiY() { return ScreenDpi(false); }

void SetScreenSize(int width, int height)
{
    if (width > 0 && height > 0) {
        g_width = width;
        g_height = height;
    }
}

bool SetScreenSizeFromDisplay()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return false;
    const QRect area = screen->geometry();
    if (area.isEmpty())
        return false;
    SetScreenSize(area.width(), area.height());
    return true;
}

int ScreenWidth() { return g_width; }
int ScreenHeight() { return g_height; }
double LayoutScale() { return g_height * 0.0015625; }

QRect ScaleVertically(const QRect& pixels)
{
    const double scale = LayoutScale();
    return QRect(
        pixels.x(), static_cast<int>(pixels.y() * scale), pixels.width(), static_cast<int>(pixels.height() * scale));
}

}  // namespace tessary::ui
