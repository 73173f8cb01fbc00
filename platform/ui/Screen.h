// The screen the program lays itself out on. The handheld had a 480 x 640
// portrait screen; on a desktop this is a setting (the program's window size),
// and the layouts scale their heights by LayoutScale = height / 640.
#pragma once

#include <QRect>

namespace tessary::ui {

constexpr int kDefaultScreenWidth = 480;
constexpr int kDefaultScreenHeight = 640;
// Dialog units of the templates convert at 3 pixels per unit on the default screen.
constexpr int kPixelsPerDialogUnit = 3;

void SetScreenSize(int width, int height);
// The whole primary display (the handheld setting); false without a display.
bool SetScreenSizeFromDisplay();
int ScreenWidth();
int ScreenHeight();
// height x 0.0015625 (height / 640); 1.0 on the default screen.
double LayoutScale();

// A rectangle written as left, top, right, bottom (right and bottom exclusive),
// the way the layouts of the system give them.
inline QRect RectLTRB(int left, int top, int right, int bottom) { return QRect(left, top, right - left, bottom - top); }

// Dialog units to pixels.
inline QRect DialogUnitsToPixels(const QRect& units)
{
    return QRect(units.x() * kPixelsPerDialogUnit,
                 units.y() * kPixelsPerDialogUnit,
                 units.width() * kPixelsPerDialogUnit,
                 units.height() * kPixelsPerDialogUnit);
}

// The screen's resolution in dots per inch, as a device context reports it
// (horizontal, vertical): the primary screen's logical resolution, or the
// one fixed with SetScreenDpi (one value for the whole process, so a plug-in
// reads what its host fixed); -1 without a screen. SetScreenDpi(0) goes back
// to the screen's own.
void SetScreenDpi(int dpi);
int ScreenDpiX();
int ScreenDpiY();

// Top and height multiplied by LayoutScale, products truncated to integers.
QRect ScaleVertically(const QRect& pixels);

}  // namespace tessary::ui
