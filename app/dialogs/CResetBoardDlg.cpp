#include "app/dialogs/CResetBoardDlg.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "app/device/CGnssBoardControl.h"
#include "platform/text.h"
#include "platform/ui/Painting.h"
#include "platform/ui/Shell.h"

namespace {

// Dialog 255: no controls, no caption; placed and sized in OnInitDialog.
const tessary::ui::DialogTemplate kResetTemplate = {
    CResetBoardDlg::kTemplateId,
    "",
    tessary::ui::Units::Pixels,
    QSize(CResetBoardDlg::kSide, CResetBoardDlg::kSide),
    nullptr,
    0,
};

constexpr int kTickMs = 200;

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
    const QPoint at = parent->mapToGlobal(QPoint(parent->width() / 2 - kSide / 2, parent->height() / 2 - kSide / 2));
    setGeometry(QRect(at, QSize(kSide, kSide)));
}

bool CResetBoardDlg::OnInitDialog()
{
    Dialog::OnInitDialog();
    if (m_frames.empty()) {
        for (int i = 0; i < kFrameCount; ++i)
            m_frames.push_back(WheelFrame(i));
        m_mask = WheelMask();
    }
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

DWORD CResetBoardDlg::ResetWorkerProc(CResetBoardDlg* /*dialog*/)
{
    CGnssBoardControl& control = CGnssBoardControl::GetInstance();
    control.SetEventsEnabled(false);
    bool success = false;
    try {
        control.ResetBoard();
        Wait(2000);
        success = control.RestoreBoardBaud() != FALSE;
        Wait(1000);
    } catch (...) {
        success = false;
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
    if (!m_frames.empty())
        tessary::ui::DrawMasked(painter, QPoint(0, 0), m_frames[static_cast<size_t>(FrameFor(m_elapsed))], m_mask);
    tessary::ui::DrawTextInBox(painter,
                               QRect(0, 0, kSide, kSide),
                               CounterText(m_elapsed),
                               tessary::ui::kTextHCenter | tessary::ui::kTextVCenter | tessary::ui::kTextSingleLine);
}
