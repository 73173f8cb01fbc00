// The messages between the Today screen and one of its items, with the
// handheld shell's numbers. On this platform both sides are Qt widgets in one
// process: a message is a TodayMessage event sent (synchronously) to the
// other side's widget, which fills in the result.
//
//   shell -> item   kQueryRefreshCache  wParam: the item's TodayListItem*;
//                                       TRUE when the item changed its height
//   item -> shell   kGetColor           wParam: kColorText; result: COLORREF (0x00BBGGRR)
//   item -> shell   kDrawWatermark      lParam: TodayDrawWatermarkInfo*; the shell
//                                       paints its background into the item's rectangle
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QRect>
#include <cstdint>

#include "platform/wintypes.h"

class QPainter;
class QWidget;

namespace today {

using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using COLORREF = DWORD;

constexpr UINT kGetColor = 0x464;           // TODAYM_GETCOLOR
constexpr UINT kDrawWatermark = 0x465;      // TODAYM_DRAWWATERMARK
constexpr UINT kQueryRefreshCache = 0x4F3;  // WM_TODAYCUSTOM_QUERYREFRESHCACHE
constexpr WPARAM kColorText = 0x10000004;   // TODAYCOLOR_TEXT

// The named event the shell signals once it is ready for its items.
constexpr const char16_t* kShellReadyEvent = u"SYSTEM/ShellAPIReady";

// Export of an item library: (item record, parent window) -> the item's window.
#define TODAY_INITIALIZE_ITEM_EXPORT "InitializeCustomItem"

// The shell's record of one item.
struct TodayListItem {
    char16_t name[32];
    UINT type;
    DWORD order;
    DWORD height;  // pixels; 0 until the item sets it
    BOOL enabled;
    UINT options;
    DWORD groupFlags;
    char16_t libraryPath[260];
    HINSTANCE instance;
    QWidget* window;
    BOOL sizeOnDrawItem;
};

using InitializeCustomItemFunction = QWidget* (*)(TodayListItem* item, QWidget* parent);

struct TodayDrawWatermarkInfo {
    QPainter* painter;  // the item's paint context
    QRect rect;         // the item's client rectangle
    QWidget* window;    // the item
};

constexpr COLORREF Rgb(int r, int g, int b)
{
    return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}

class TodayMessage : public QEvent {
public:
    static constexpr QEvent::Type kType = static_cast<QEvent::Type>(QEvent::User + 0x464);

    TodayMessage(UINT message, WPARAM wParam, LPARAM lParam)
        : QEvent(kType), m_message(message), m_wParam(wParam), m_lParam(lParam)
    {
    }

    UINT Message() const { return m_message; }
    WPARAM WParam() const { return m_wParam; }
    LPARAM LParam() const { return m_lParam; }
    LRESULT Result() const { return m_result; }
    void SetResult(LRESULT result)
    {
        m_result = result;
        accept();
    }

private:
    UINT m_message;
    WPARAM m_wParam;
    LPARAM m_lParam;
    LRESULT m_result = 0;
};

// Sends `message` to `target` and gives its answer; 0 when there is no
// target or it does not answer.
inline LRESULT SendTodayMessage(QObject* target, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!target)
        return 0;
    TodayMessage event(message, wParam, lParam);
    event.ignore();
    QCoreApplication::sendEvent(target, &event);
    return event.isAccepted() ? event.Result() : 0;
}

}  // namespace today
