#include "app/dialogs/CResetBoardDlg.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "app/device/CGnssBoardControl.h"
#include "app/dialogs/CExitDlg.h"
#include "platform/termination_hold.h"
#include "platform/text.h"
#include "platform/ui/Painting.h"
#include "platform/ui/Shell.h"

namespace {

// Dialog 255: no caption, only the exit's text (hidden until the exit asks);
// placed and sized in OnInitDialog and again when the text shows.
const tessary::ui::ControlSpec kResetControls[] = {
    {CResetBoardDlg::kExitText,
     tessary::ui::ControlKind::StaticText,
     QRect(0, CResetBoardDlg::kSide, CResetBoardDlg::kSide, 0),
     "",
     CExitDlg::kTextExitAfterStep,
     tessary::ui::kHidden | tessary::ui::kAlignCenter},
};

const tessary::ui::DialogTemplate kResetTemplate = {
    CResetBoardDlg::kTemplateId,
    "",
    tessary::ui::Units::Pixels,
    QSize(CResetBoardDlg::kSide, CResetBoardDlg::kSide),
    kResetControls,
    sizeof(kResetControls) / sizeof(kResetControls[0]),
};

constexpr int kTickMs = 200;
// Room left and right of the exit's text and below it.
constexpr int kTextMargin = 6;

std::atomic<int> g_tick_ms{kTickMs};

void Wait(DWORD ms) { CGnssBoardControl::GetInstance().Wait(ms); }

// Wheel picture `index` (bitmaps 107..118): twelve spokes, the one at
// `index` dark and the ones behind it fading.
QImage WheelFrame(int index)
{
    const int side = CResetBoardDlg::kSide;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(side / 2.0, side / 2.0);
    for (int spoke = 0; spoke < CResetBoardDlg::kFrameCount; ++spoke) {
        const int age = (index - spoke + CResetBoardDlg::kFrameCount) % CResetBoardDlg::kFrameCount;
        const int grey = std::min(220, 40 + age * 18);
        painter.save();
        painter.rotate(spoke * 30.0);
        painter.setPen(QPen(QColor(grey, grey, grey), 4, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(0, -21), QPointF(0, -14));
        painter.restore();
    }
    return image;
}

// The mask (bitmap 120): the wheel's ring; outside it the box keeps its
// background, inside it the number stays readable.
QImage WheelMask()
{
    const int side = CResetBoardDlg::kSide;
    QImage mask(side, side, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    QPainter painter(&mask);
    painter.setRenderHint(QPainter::Antialiasing, false);
    QPainterPath ring;
    ring.addEllipse(QPointF(side / 2.0, side / 2.0), 23, 23);
    ring.addEllipse(QPointF(side / 2.0, side / 2.0), 12, 12);
    painter.fillPath(ring, Qt::white);  // set: opaque and not black
    return mask;
}

}  // namespace

std::atomic<bool> CResetBoardDlg::m_done{false};
std::atomic<bool> CResetBoardDlg::m_success{false};

CResetBoardDlg::CResetBoardDlg(QWidget* parent) : Dialog(kResetTemplate, parent)
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
}

CResetBoardDlg::~CResetBoardDlg()
{
    JoinWorker();
    CGnssBoardControl::GetInstance().SetEventsEnabled(true);
    tessary::ui::CurrentShell().SetInputPanelOn(false);
}

void CResetBoardDlg::SetTickInterval(int tick_ms) { g_tick_ms.store(tick_ms > 0 ? tick_ms : kTickMs); }

std::u16string CResetBoardDlg::CounterText(int elapsed)
{
    return tessary::Utf8ToUtf16(tessary::FormatNarrow("%d", elapsed / 10 + 1));
}

void CResetBoardDlg::CentreOnParent()
{
    QWidget* parent = parentWidget();
    if (!parent)
        return;
    const QPoint at = parent->mapToGlobal(
        QPoint(parent->width() / 2 - m_size.width() / 2, parent->height() / 2 - m_size.height() / 2));
    setGeometry(QRect(at, m_size));
}

QRect CResetBoardDlg::WheelRect() const { return QRect((m_size.width() - kSide) / 2, 0, kSide, kSide); }

void CResetBoardDlg::LayOutExitText()
{
    auto* text = ItemAs<QLabel>(kExitText);
    if (!text)
        return;
    // One line in the label's own font, as wide as the parent's window at
    // most (a longer text wraps, and the box grows by its lines).
    int width = std::max(kSide, text->fontMetrics().horizontalAdvance(text->text()) + 2 * kTextMargin + 2);
    if (QWidget* parent = parentWidget())
        width = std::min(width, std::max(kSide, parent->window()->width()));
    const int textWidth = width - 2 * kTextMargin;
    const int textHeight = std::max(text->heightForWidth(textWidth), text->fontMetrics().height());
    text->setGeometry(kTextMargin, kSide, textWidth, textHeight);
    text->show();
    m_size = QSize(width, kSide + textHeight + kTextMargin);
}

bool CResetBoardDlg::OnInitDialog()
{
    Dialog::OnInitDialog();
    if (m_frames.empty()) {
        for (int i = 0; i < kFrameCount; ++i)
            m_frames.push_back(WheelFrame(i));
        m_mask = WheelMask();
    }
    m_size = QSize(kSide, kSide);
    m_exitTextShown = false;
    CentreOnParent();
    m_elapsed = 0;
    StartTimer(kTimerId, g_tick_ms.load());
    tessary::ui::CurrentShell().SetInputPanelOn(false);
    CGnssBoardControl::GetInstance().SetEventsEnabled(false);
    m_done.store(false);
    m_success.store(false);
    m_workerStarted = StartWorker() != FALSE;
    return true;
}

BOOL CResetBoardDlg::StartWorker()
{
    JoinWorker();
    return m_worker.Start([this] { ResetWorkerProc(this); }) ? TRUE : FALSE;
}

void CResetBoardDlg::JoinWorker() { m_worker.Stop(); }

void CResetBoardDlg::OnCommand(int id, tessary::ui::Notify code)
{
    // Escape and the window's close arrive as IDCANCEL: the box ends only
    // with its timer, once the worker is done (or could not start).
    if (code == tessary::ui::Notify::Clicked && id == tessary::ui::IDCANCEL)
        return;
    Dialog::OnCommand(id, code);
}

void CResetBoardDlg::CloseForExit()
{
    // Neither is the exit's request: the box says that the program exits
    // after this step, and its timer ends it once the worker is done (or at
    // the next tick when it is done already).
    if (!IsOpen() || m_exitTextShown || !m_workerStarted || m_done.load())
        return;
    m_exitTextShown = true;
    LayOutExitText();
    CentreOnParent();
    update();
}

DWORD CResetBoardDlg::ResetWorkerProc(CResetBoardDlg* /*dialog*/)
{
    CGnssBoardControl& control = CGnssBoardControl::GetInstance();
    control.SetEventsEnabled(false);
    bool success = false;
    {
        // The board gets the reset and the baud restore whole: a termination
        // signal meanwhile only asks for the exit again.
        tessary::TerminationHold hold;
        try {
            control.ResetBoard();
            Wait(2000);
            success = control.RestoreBoardBaud() != FALSE;
            Wait(1000);
        } catch (...) {
            success = false;
        }
    }
    m_success.store(success);
    m_done.store(true);
    control.SetEventsEnabled(true);
    return 0;
}

void CResetBoardDlg::OnTimer(int id)
{
    if (id != kTimerId)
        return;
    m_elapsed += 2;
    // Without a worker nothing would ever end the box: it ends as failed.
    if (!m_workerStarted || m_done.load()) {
        StopTimer(kTimerId);
        JoinWorker();
        Wait(100);
        CGnssBoardControl::GetInstance().SetEventsEnabled(true);
        End(m_workerStarted && m_success.load() ? kSucceeded : kFailed);
        return;
    }
    CentreOnParent();
    update();
}

void CResetBoardDlg::OnDestroy()
{
    StopTimer(kTimerId);
    JoinWorker();
}

bool CResetBoardDlg::OnEraseBkgnd(QPainter& painter)
{
    tessary::ui::FillRect(painter, rect(), Qt::white);
    return true;
}

void CResetBoardDlg::OnPaint(QPainter& painter)
{
    const QRect wheel = WheelRect();
    if (!m_frames.empty())
        tessary::ui::DrawMasked(painter, wheel.topLeft(), m_frames[static_cast<size_t>(FrameFor(m_elapsed))], m_mask);
    tessary::ui::DrawTextInBox(painter,
                               wheel,
                               CounterText(m_elapsed),
                               tessary::ui::kTextHCenter | tessary::ui::kTextVCenter | tessary::ui::kTextSingleLine);
}
