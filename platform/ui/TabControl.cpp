#include "platform/ui/TabControl.h"

#include <QPainter>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>
#include <algorithm>

namespace tessary::ui {
namespace {

// The strip: tabs of the control's fixed size, or the style's with the
// control's minimum width.
class TabStrip : public QTabBar {
public:
    TabStrip(TabControl* control) : QTabBar(control), m_control(control)
    {
        setExpanding(false);
        setDrawBase(false);
    }

protected:
    QSize tabSizeHint(int index) const override { return Fit(QTabBar::tabSizeHint(index)); }
    QSize minimumTabSizeHint(int index) const override { return Fit(QTabBar::minimumTabSizeHint(index)); }

private:
    QSize Fit(QSize size) const
    {
        if (m_control->ItemSize().isValid() && !m_control->ItemSize().isEmpty())
            size = m_control->ItemSize();
        size.setWidth(std::max(size.width(), m_control->MinTabWidth()));
        return size;
    }

    TabControl* m_control;
};

}  // namespace

TabControl::TabControl(QWidget* parent) : QWidget(parent), m_bar(new TabStrip(this)) { PlaceBar(); }

void TabControl::SetItemSize(const QSize& size)
{
    m_itemSize = size;
    PlaceBar();
}

void TabControl::SetMinTabWidth(int width)
{
    m_minWidth = std::max(0, width);
    PlaceBar();
}

QRect TabControl::TabRect(int index) const
{
    if (index < 0 || index >= m_bar->count())
        return QRect();
    return m_bar->tabRect(index).translated(m_bar->pos());
}

void TabControl::PlaceBar()
{
    // Setting the icon size (even the same) makes the strip lay its tabs
    // out again, with the sizes given now.
    m_bar->setIconSize(m_bar->iconSize());
    m_bar->setGeometry(0, 0, width(), m_bar->sizeHint().height());
    m_bar->raise();
}

void TabControl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    PlaceBar();
}

void TabControl::paintEvent(QPaintEvent*)
{
    // The frame of the page area, from the strip's bottom edge down.
    QPainter painter(this);
    QStyleOptionTabWidgetFrame frame;
    frame.initFrom(this);
    frame.rect = QRect(0, m_bar->height(), width(), std::max(0, height() - m_bar->height()));
    frame.shape = m_bar->shape();
    frame.tabBarSize = m_bar->sizeHint();
    style()->drawPrimitive(QStyle::PE_FrameTabWidget, &frame, &painter, this);
}

}  // namespace tessary::ui
