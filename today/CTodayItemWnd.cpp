#include "today/CTodayItemWnd.h"

#include <QApplication>
#include <QFontDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <atomic>
#include <cmath>
#include <sys/stat.h>

#include "platform/event.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "platform/ui/Images.h"
#include "platform/ui/Screen.h"
#include "platform/ui/StringTable.h"
#include "today/GlimbarModule.h"

namespace {

constexpr const char16_t* kCaption = u"Kestrun3.0";

// Each resolution is read once, on first use, and kept.
int Dpi(bool horizontal)
{
    static std::atomic<int> dpiX{0};
    static std::atomic<int> dpiY{0};
    std::atomic<int>& kept = horizontal ? dpiX : dpiY;
    if (kept == 0) {
        const int read = horizontal ? tessary::ui::ScreenDpiX() : tessary::ui::ScreenDpiY();
        kept = read > 0 ? read : 96;  // no screen to ask: the handheld's 96
    }
    return kept;
}

int Scaled(int points, int dpi) { return (points * dpi + 48) / 96; }

bool IsExecutableFile(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 0111) != 0;
}

}  // namespace

CTodayItemWnd::CTodayItemWnd(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Glimbar"));
    setWindowTitle(QStringLiteral("Glimbar"));
    resize(kWidth, 0);
}

int CTodayItemWnd::ScaledX(int points) { return Scaled(points, Dpi(true)); }

int CTodayItemWnd::ScaledY(int points) { return Scaled(points, Dpi(false)); }

std::string CTodayItemWnd::ProgramPath()
{
    const std::string beside = tessary::JoinPath(GlimbarModule::Folder(), u"kestrun");
    return IsExecutableFile(beside) ? beside : std::string(kFallbackProgram);
}

today::LRESULT CTodayItemWnd::QueryRefreshCache(today::TodayListItem* item)
{
    if (!item)
        return 0;
    if (HANDLE ready = OpenEventW(0, FALSE, today::kShellReadyEvent)) {
        const bool signalled = WaitForSingleObject(ready, 0) != WAIT_TIMEOUT;
        CloseHandle(ready);
        if (!signalled)
            return 0;
    }
    if (item->height != 0)
        return FALSE;
    item->height = static_cast<DWORD>(ScaledY(20));
    return TRUE;
}

bool CTodayItemWnd::event(QEvent* event)
{
    if (event->type() == today::TodayMessage::kType) {
        auto* message = static_cast<today::TodayMessage*>(event);
        if (message->Message() == today::kQueryRefreshCache) {
            message->SetResult(QueryRefreshCache(reinterpret_cast<today::TodayListItem*>(message->WParam())));
            return true;
        }
    }
    return QWidget::event(event);
}

void CTodayItemWnd::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The background is the shell's: it paints its watermark into our rectangle.
    painter.fillRect(rect(), Qt::white);
    today::TodayDrawWatermarkInfo watermark{&painter, rect(), this};
    painter.save();
    today::SendTodayMessage(parentWidget(), today::kDrawWatermark, 0, reinterpret_cast<today::LPARAM>(&watermark));
    painter.restore();

    QRect text(0, ScaledY(2), width(), height() - ScaledY(2));
    const QImage& icon = GlimbarModule::Icon();
    if (!icon.isNull())
        painter.drawImage(QPoint(4, 4), icon);

    // The system font at weight 400, its height a ninth of the resolution
    // (an eighth for Chinese, Japanese and Korean).
    const double share = tessary::ui::UserLanguageIsCjk() ? 0.125 : 1.0 / 9.0;
    const int fontHeight = static_cast<int>(std::floor(Dpi(false) * share + 0.5));
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setWeight(QFont::Normal);
    font.setPixelSize(fontHeight);
    painter.setFont(font);

    const auto colour =
        static_cast<today::COLORREF>(today::SendTodayMessage(parentWidget(), today::kGetColor, today::kColorText, 0));
    painter.setPen(QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF));

    text.setLeft(text.left() + ScaledX(28));
    painter.drawText(text, Qt::AlignLeft | Qt::AlignTop, QString::fromUtf16(kCaption));

    // What was laid out, for whoever inspects the item.
    setProperty("textTop", text.top());
    setProperty("captionLeft", text.left());
    setProperty("fontHeight", fontHeight);
    setProperty("iconSize", icon.size());
}

void CTodayItemWnd::mousePressEvent(QMouseEvent* event)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Started without arguments and not waited for; a missing program changes nothing.
    tessary::StartProcess({ProgramPath()});
    QApplication::restoreOverrideCursor();
    QWidget::mousePressEvent(event);
}
