#include "platform/ui/Shell.h"

#include <atomic>

namespace tessary::ui {
namespace {
Shell g_no_shell;
std::atomic<Shell*> g_shell{&g_no_shell};
}  // namespace

Shell& CurrentShell() { return *g_shell.load(); }
void SetShell(Shell* shell) { g_shell = shell ? shell : &g_no_shell; }

void RecordingShell::Add(std::string call) {
  std::lock_guard<std::mutex> guard(lock_);
  calls_.push_back(std::move(call));
}

QRect RecordingShell::InputPanelRect() {
  std::lock_guard<std::mutex> guard(lock_);
  calls_.push_back("sip rect get");
  return rect_;
}

void RecordingShell::SetInputPanelRect(const QRect& rect) {
  std::lock_guard<std::mutex> guard(lock_);
  calls_.push_back("sip rect set " + std::to_string(rect.x()) + "," + std::to_string(rect.y()) + "," +
                   std::to_string(rect.width()) + "," + std::to_string(rect.height()));
  rect_ = rect;
}

int RecordingShell::CurrentInputMethod() {
  std::lock_guard<std::mutex> guard(lock_);
  calls_.push_back("im get");
  return method_;
}

void RecordingShell::SelectInputMethod(int method) {
  std::lock_guard<std::mutex> guard(lock_);
  calls_.push_back("im select " + std::to_string(method));
  method_ = method;
}

std::vector<std::string> RecordingShell::Calls() const {
  std::lock_guard<std::mutex> guard(lock_);
  return calls_;
}

void RecordingShell::Clear() {
  std::lock_guard<std::mutex> guard(lock_);
  calls_.clear();
}

}  // namespace tessary::ui
