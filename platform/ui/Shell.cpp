#include "platform/ui/Shell.h"

#include <atomic>

namespace tessary::ui {
namespace {
Shell g_no_shell;
std::atomic<Shell*> g_shell{&g_no_shell};
}  // namespace

Shell& CurrentShell() { return *g_shell.load(); }
void SetShell(Shell* shell) { g_shell = shell ? shell : &g_no_shell; }

void RecordingShell::Add(std::string call)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_calls.push_back(std::move(call));
}

QRect RecordingShell::InputPanelRect()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_calls.push_back("sip rect get");
    return m_rect;
}

void RecordingShell::SetInputPanelRect(const QRect& rect)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_calls.push_back("sip rect set " + std::to_string(rect.x()) + "," + std::to_string(rect.y()) + "," +
                      std::to_string(rect.width()) + "," + std::to_string(rect.height()));
    m_rect = rect;
}

int RecordingShell::CurrentInputMethod()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_calls.push_back("im get");
    return m_method;
}

void RecordingShell::SelectInputMethod(int method)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_calls.push_back("im select " + std::to_string(method));
    m_method = method;
}

std::vector<std::string> RecordingShell::Calls() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_calls;
}

void RecordingShell::Clear()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_calls.clear();
}

}  // namespace tessary::ui
