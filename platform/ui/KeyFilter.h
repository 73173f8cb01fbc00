// Keys seen by the whole program before any window gets them: the stand-in for
// the handheld's low-level keyboard hook. It sees keys only while the program
// has the keyboard focus; ordinary programs get no global hook on a desktop.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace tessary::ui {

constexpr int kVirtualKeyLeftWindows = 0x5B;
constexpr int kMessageKeyDown = 0x100;
constexpr int kMessageKeyUp = 0x101;

class KeyFilter : public QObject {
    Q_OBJECT

public:
    // Gets the handheld's virtual-key code (0 for keys without one) and the
    // message (key down 0x100, key up 0x101); true swallows the key.
    using Handler = std::function<bool(int virtual_key, int message)>;

    // Installs itself on the application object; removed when destroyed.
    explicit KeyFilter(Handler handler);
    ~KeyFilter() override;

    // The handheld's virtual-key code of a Qt key: letters and digits as
    // themselves, the Windows (Super/Meta) key 0x5B, Return 0x0D, Escape 0x1B,
    // Back 0x08, Tab 0x09, Space 0x20, arrows 0x25-0x28; others 0.
    static int VirtualKeyOf(int qt_key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Handler m_handler;
    const void* m_lastEvent = nullptr;
    QPointer<QWidget> m_lastWidget;
    quint64 m_lastTimestamp = 0;
    int m_lastKey = 0;
    int m_lastType = 0;
};

}  // namespace tessary::ui
