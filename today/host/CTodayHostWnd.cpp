#include "today/host/CTodayHostWnd.h"

#include <QLinearGradient>
#include <QPainter>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/library.h"
#include "platform/text.h"

const QColor CTodayHostWnd::kTextColour(0, 0, 0x80);

CTodayHostWnd::CTodayHostWnd()
{
    setWindowTitle(QStringLiteral("todayhost"));
    resize(kWidth, 60);
}

CTodayHostWnd::LoadResult CTodayHostWnd::LoadItem(const std::string& path)
{
    if (path.empty() || path[0] != '/')
        return LoadResult::NotAbsolute;  // never from the search path or the current folder
    std::error_code error;
    if (!std::filesystem::exists(path, error))
        return LoadResult::Missing;
    const std::u16string name = tessary::Utf8ToUtf16(path);
    HMODULE library = LoadLibraryW(name.c_str());
    if (!library)
        return LoadResult::NotALibrary;
    auto initialize =
        reinterpret_cast<today::InitializeCustomItemFunction>(GetProcAddress(library, TODAY_INITIALIZE_ITEM_EXPORT));
    if (!initialize) {
        FreeLibrary(library);
        return LoadResult::NoExport;
    }
    std::copy_n(u"Glimbar", 8, m_record.name);
    std::copy_n(name.c_str(), std::min<size_t>(name.size(), 259), m_record.libraryPath);
    m_record.instance = library;
    m_record.enabled = TRUE;
    m_record.window = initialize(&m_record, this);
    if (!m_record.window)
        return LoadResult::NoWindow;
    today::SendTodayMessage(m_record.window, today::kQueryRefreshCache, reinterpret_cast<today::WPARAM>(&m_record), 0);
    m_record.window->setGeometry(0, 0, kWidth, static_cast<int>(m_record.height));
    resize(kWidth, std::max(height(), static_cast<int>(m_record.height) + 20));
    return LoadResult::Loaded;
}

std::string CTodayHostWnd::Describe(LoadResult result, const std::string& path)
{
    switch (result) {
    case LoadResult::Loaded: return {};
    case LoadResult::NotAbsolute: return "the item path " + path + " is not absolute";
    case LoadResult::Missing: return "the item " + path + " is missing";
    case LoadResult::NotALibrary: return "the item " + path + " is not a shared library that can be loaded";
    case LoadResult::NoExport:
        return "the item " + path + " is a library without the export " TODAY_INITIALIZE_ITEM_EXPORT;
    case LoadResult::NoWindow: return "the item " + path + " made no window";
    }
    return {};
}

bool CTodayHostWnd::event(QEvent* event)
{
    if (event->type() == today::TodayMessage::kType) {
        auto* message = static_cast<today::TodayMessage*>(event);
        switch (message->Message()) {
        case today::kGetColor:
            if (message->WParam() == today::kColorText) {
                message->SetResult(static_cast<today::LRESULT>(
                    today::Rgb(kTextColour.red(), kTextColour.green(), kTextColour.blue())));
                return true;
            }
            break;
        case today::kDrawWatermark:
            if (const auto* info = reinterpret_cast<const today::TodayDrawWatermarkInfo*>(message->LParam());
                info && info->painter && info->window) {
                PaintBackground(*info->painter, info->rect, info->window->mapTo(this, QPoint(0, 0)));
                message->SetResult(TRUE);
                return true;
            }
            break;
        default: break;
        }
    }
    return QWidget::event(event);
}

void CTodayHostWnd::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PaintBackground(painter, rect(), QPoint(0, 0));
}

void CTodayHostWnd::PaintBackground(QPainter& painter, const QRect& area, const QPoint& offset) const
{
    // A soft vertical wash over the whole screen; an item gets its own slice.
    QLinearGradient wash(QPointF(0, -offset.y()), QPointF(0, height() - offset.y()));
    wash.setColorAt(0.0, QColor(0xE8, 0xF0, 0xFA));
    wash.setColorAt(1.0, QColor(0xB8, 0xCC, 0xE8));
    painter.fillRect(area, wash);
}
