#include "app/dialogs/CUpgradeProgressDlg.h"

#include "app/dialogs/CExitDlg.h"
#include "platform/text.h"
#include "platform/ui/StringTable.h"
#include "platform/ui/UiThread.h"

namespace {

using tessary::ui::ControlKind;

// Dialog 256, no caption, centred on the parent's window.
const tessary::ui::ControlSpec kProgressControls[] = {
    {CUpgradeProgressDlg::kText, ControlKind::StaticText, QRect(10, 14, 280, 24), "", 250, tessary::ui::kAlignCenter},
    {CUpgradeProgressDlg::kProgress, ControlKind::StaticText, QRect(10, 50, 280, 24), "", 0, tessary::ui::kAlignCenter},
    {CUpgradeProgressDlg::kNote, ControlKind::StaticText, QRect(10, 84, 280, 24), "", 0, tessary::ui::kAlignCenter},
};

const tessary::ui::DialogTemplate kProgressTemplate = {
    CUpgradeProgressDlg::kTemplateId,
    "",
    tessary::ui::Units::Pixels,
    QSize(CUpgradeProgressDlg::kWidth, CUpgradeProgressDlg::kHeight),
    kProgressControls,
    sizeof(kProgressControls) / sizeof(kProgressControls[0]),
};

}  // namespace

CUpgradeProgressDlg::CUpgradeProgressDlg(Job job, QWidget* parent)
    : Dialog(kProgressTemplate, parent), m_job(std::move(job))
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
}

CUpgradeProgressDlg::~CUpgradeProgressDlg()
{
    // Only waits: the job's own limits end it.
    m_worker.Stop();
}

std::u16string CUpgradeProgressDlg::Result() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_result;
}

bool CUpgradeProgressDlg::Finished() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_finished;
}

bool CUpgradeProgressDlg::ExitAsked() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_exitAsked;
}

uint64_t CUpgradeProgressDlg::AcknowledgedBytes() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_done;
}

uint64_t CUpgradeProgressDlg::ImageBytes() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_total;
}

std::u16string CUpgradeProgressDlg::PercentText(uint64_t done, uint64_t total)
{
    if (total == 0)
        return std::u16string();
    const uint64_t percent = done >= total ? 100 : done * 100 / total;
    return tessary::FormatWide("%d", static_cast<int>(percent)) + u"%";
}

bool CUpgradeProgressDlg::OnInitDialog()
{
    Dialog::OnInitDialog();
    if (QWidget* parent = parentWidget()) {
        const QRect area = parent->window()->frameGeometry();
        setGeometry(QRect(area.center() - QPoint(kWidth / 2, kHeight / 2), QSize(kWidth, kHeight)));
    }
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_result.clear();
        m_finished = false;
        m_exitAsked = false;
        m_done = m_total = 0;
    }
    m_worker.Stop();  // the worker of an earlier opening has returned already
    if (!m_worker.Start([this] { Work(); })) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_result = tessary::Utf8ToUtf16("failed");
        m_finished = true;
        End(tessary::ui::IDABORT);
    }
    return true;
}

void CUpgradeProgressDlg::Work()
{
    // Progress and the end reach the box through its queue; the box object
    // outlives the worker (its destructor waits), so they find it.
    const Progress progress = [this](uint64_t done, uint64_t total) {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_done = done;
            m_total = total;
        }
        const std::u16string text = PercentText(done, total);
        tessary::ui::PostToUi(this, [this, text] { SetItemText(kProgress, text); });
    };
    std::u16string result;
    try {
        result = m_job ? m_job(progress) : std::u16string();
    } catch (...) {
        result = tessary::Utf8ToUtf16("failed");
    }
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_result = result;
        m_finished = true;
    }
    tessary::ui::PostToUi(this, [this] { End(tessary::ui::IDOK); });
}

void CUpgradeProgressDlg::CloseForExit()
{
    bool running = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        running = !m_finished;
        m_exitAsked = m_exitAsked || running;
    }
    if (!running) {
        Dialog::CloseForExit();
        return;
    }
    SetItemText(kNote, tessary::ui::LoadUiString(CExitDlg::kTextExitAfterStep));
    m_worker.RequestStop();
}

void CUpgradeProgressDlg::OnCommand(int id, tessary::ui::Notify code)
{
    // Escape and the window's close arrive as IDCANCEL: ignored until the
    // worker has ended.
    if (code == tessary::ui::Notify::Clicked && id == tessary::ui::IDCANCEL && !Finished())
        return;
    Dialog::OnCommand(id, code);
}
