// The tab control of the screens: a strip of tabs along its top edge above
// a framed page area. The pages are dialogs of their own, made children of
// the control and placed by their screen (Dialog::CreateAsChild); the
// control shows none of them itself, its screen does on a selection change.
// Tabs take the style's size unless the screen fixes one (SetItemSize), and
// never fall below the minimum width.
#pragma once

#include <QSize>
#include <QWidget>

class QTabBar;

namespace tessary::ui {

class TabControl : public QWidget {
    Q_OBJECT

public:
    explicit TabControl(QWidget* parent = nullptr);

    // The strip; its currentChanged is the control's selection change.
    QTabBar* Bar() const { return m_bar; }
    // Every tab `size` (pixels), at least the minimum width wide; an empty
    // size goes back to the style's sizes.
    void SetItemSize(const QSize& size);
    void SetMinTabWidth(int width);
    QSize ItemSize() const { return m_itemSize; }
    int MinTabWidth() const { return m_minWidth; }
    // Rectangle of tab `index` in the control's pixels; empty without it.
    QRect TabRect(int index) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void PlaceBar();

    QTabBar* m_bar;
    QSize m_itemSize;
    int m_minWidth = 0;
};

}  // namespace tessary::ui
