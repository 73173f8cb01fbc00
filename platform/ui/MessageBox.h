// Message boxes of the settings program: OK, and OK/Cancel. A caption that is
// empty after trimming becomes string 165 ("提示"). Tests install an
// interceptor that sees every box instead of the user and chooses the button.
#pragma once

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

namespace tessary::ui {

enum class MessageButtons { Ok, OkCancel };

enum class MessageIcon { None, Information, Question, Warning, Stop };

struct MessageBoxCall {
    std::u16string text;
    std::u16string caption;  // after the caption rule
    MessageButtons buttons;
    MessageIcon icon;
};

// Gives the end code of the box: IDOK (1) or IDCANCEL (2).
using MessageBoxInterceptor = std::function<int(const MessageBoxCall&)>;

// Shows a box (or hands it to the interceptor) and gives IDOK or IDCANCEL.
// Called on another thread than the UI thread (and without an interceptor),
// an OK box is posted to the UI thread and IDOK given at once; an OK/Cancel
// box gives IDCANCEL without showing, since that thread may not wait.
int MessageBoxShow(QWidget* parent, std::u16string_view text, std::u16string_view caption, MessageButtons buttons,
                   MessageIcon icon = MessageIcon::None);

// OK only.
void MessageBoxOk(QWidget* parent, std::u16string_view text, std::u16string_view caption = {});
// OK and Cancel; true for OK.
bool MessageBoxOkCancel(QWidget* parent, std::u16string_view text, std::u16string_view caption = {});
// The same with texts from the string table.
void MessageBoxOkById(QWidget* parent, int text_id, int caption_id = 165);
bool MessageBoxOkCancelById(QWidget* parent, int text_id, int caption_id = 165);

// The caption rule alone: blanks at both ends removed; empty gives string 165.
std::u16string MessageBoxCaption(std::u16string_view caption);

// The system's message-box function: OK only, caption rule applied.
void ShowMessageBox(std::u16string_view text, std::u16string_view caption, QWidget* parent);

// Installs an interceptor (empty: real boxes again). Gives the previous one.
MessageBoxInterceptor SetMessageBoxInterceptor(MessageBoxInterceptor interceptor);

// For tests: records every box and answers with `answer`; restores the
// previous interceptor when it goes.
class ScopedMessageBoxRecorder {
public:
    explicit ScopedMessageBoxRecorder(int answer = 1);
    ~ScopedMessageBoxRecorder();
    ScopedMessageBoxRecorder(const ScopedMessageBoxRecorder&) = delete;
    ScopedMessageBoxRecorder& operator=(const ScopedMessageBoxRecorder&) = delete;

    void SetAnswer(int answer) { m_answer = answer; }
    const std::vector<MessageBoxCall>& Calls() const { return m_calls; }

private:
    int m_answer;
    std::vector<MessageBoxCall> m_calls;
    MessageBoxInterceptor m_previous;
};

}  // namespace tessary::ui
