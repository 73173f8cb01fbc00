// todayhost's window: the stand-in for the handheld's Today screen, hosting
// one item. It answers the item's text-colour request and paints its own
// background into the item for the watermark request.
#pragma once

#include <QColor>
#include <QWidget>
#include <string>

#include "today/TodayMessages.h"

class CTodayHostWnd : public QWidget {
public:
    static constexpr int kWidth = 240;
    static const QColor kTextColour;

    CTodayHostWnd();

    // What loading an item came to.
    enum class LoadResult {
        Loaded,
        NotAbsolute,  // only absolute paths are loaded
        Missing,      // no file there
        NotALibrary,  // a file the loader refuses (not a shared library, or one it cannot load)
        NoExport,     // a library without the item's export
        NoWindow,     // the item made no window
    };
    // Loads the item library at `path` (absolute), creates the item in this
    // window and asks it for its height.
    LoadResult LoadItem(const std::string& path);
    // One line that says why `path` could not be shown (empty for Loaded).
    static std::string Describe(LoadResult result, const std::string& path);
    QWidget* Item() const { return m_record.window; }
    const today::TodayListItem& Record() const { return m_record; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The background, in this window's coordinates.
    void PaintBackground(QPainter& painter, const QRect& area, const QPoint& offset) const;

    today::TodayListItem m_record{};
};
