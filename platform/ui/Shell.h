// The handheld's shell around the program: taskbar, input panel (the on-screen
// keyboard) with its button, rectangle and input method. A desktop has none of
// these, so the default shell does nothing; tests install RecordingShell to
// see what the program asked for.
#pragma once

#include <QRect>
#include <mutex>
#include <string>
#include <vector>

namespace tessary::ui {

class Shell {
public:
    virtual ~Shell() = default;
    virtual void ShowTaskbar(bool show) { (void)show; }
    virtual void ShowInputPanelButton(bool show) { (void)show; }
    virtual void SetInputPanelOn(bool on) { (void)on; }
    // The input panel's rectangle (screen pixels).
    virtual QRect InputPanelRect() { return QRect(); }
    virtual void SetInputPanelRect(const QRect& rect) { (void)rect; }
    virtual int CurrentInputMethod() { return 0; }
    virtual void SelectInputMethod(int method) { (void)method; }
};

// The shell in use (never null; the do-nothing shell by default).
Shell& CurrentShell();
// Installs `shell` (null: the do-nothing shell again); the caller keeps it alive.
void SetShell(Shell* shell);

// Records every request as one line ("taskbar show", "sip off", ...).
class RecordingShell : public Shell {
public:
    void ShowTaskbar(bool show) override { Add(show ? "taskbar show" : "taskbar hide"); }
    void ShowInputPanelButton(bool show) override { Add(show ? "sipbutton show" : "sipbutton hide"); }
    void SetInputPanelOn(bool on) override { Add(on ? "sip on" : "sip off"); }
    QRect InputPanelRect() override;
    void SetInputPanelRect(const QRect& rect) override;
    int CurrentInputMethod() override;
    void SelectInputMethod(int method) override;

    std::vector<std::string> Calls() const;
    void Clear();

private:
    void Add(std::string call);
    mutable std::mutex m_lock;
    std::vector<std::string> m_calls;
    QRect m_rect{0, 480, 480, 160};
    int m_method = 1;
};

}  // namespace tessary::ui
