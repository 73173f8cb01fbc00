#include "platform/ui/MessageBox.h"

#include <QMessageBox>
#include <mutex>

#include "platform/ui/Dialog.h"
#include "platform/ui/StringTable.h"
#include "platform/ui/UiText.h"
#include "platform/ui/UiThread.h"

namespace tessary::ui {
namespace {

constexpr int kCaptionStringId = 165;

std::mutex g_lock;
MessageBoxInterceptor g_interceptor;

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\u3000'; }

QMessageBox::Icon ToQt(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::Information: return QMessageBox::Information;
    case MessageIcon::Question: return QMessageBox::Question;
    case MessageIcon::Warning: return QMessageBox::Warning;
    case MessageIcon::Stop: return QMessageBox::Critical;
    case MessageIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

std::u16string MessageBoxCaption(std::u16string_view caption)
{
    while (!caption.empty() && IsBlank(caption.front()))
        caption.remove_prefix(1);
    while (!caption.empty() && IsBlank(caption.back()))
        caption.remove_suffix(1);
    if (caption.empty())
        return LoadUiString(kCaptionStringId);
    return std::u16string(caption);
}

MessageBoxInterceptor SetMessageBoxInterceptor(MessageBoxInterceptor interceptor)
{
    std::lock_guard<std::mutex> guard(g_lock);
    MessageBoxInterceptor previous = std::move(g_interceptor);
    g_interceptor = std::move(interceptor);
    return previous;
}

int MessageBoxShow(QWidget* parent, std::u16string_view text, std::u16string_view caption, MessageButtons buttons,
                   MessageIcon icon)
{
    MessageBoxCall call{std::u16string(text), MessageBoxCaption(caption), buttons, icon};
    MessageBoxInterceptor interceptor;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        interceptor = g_interceptor;
    }
    if (interceptor) {
        const int answer = interceptor(call);
        return buttons == MessageButtons::Ok ? IDOK : (answer == IDOK ? IDOK : IDCANCEL);
    }
    if (!IsUiThread()) {
        // Widgets live on the UI thread, and a component thread never waits for
        // it: an OK box is shown there later, a question is answered Cancel.
        if (buttons != MessageButtons::Ok)
            return IDCANCEL;
        QWidget* owner = parent;
        PostToUi([call, owner, icon] {
            QMessageBox box(ToQt(icon), ToQString(call.caption), ToQString(call.text), QMessageBox::Ok, owner);
            box.exec();
        });
        return IDOK;
    }
    QMessageBox box(ToQt(icon),
                    ToQString(call.caption),
                    ToQString(call.text),
                    buttons == MessageButtons::Ok ? QMessageBox::Ok : (QMessageBox::Ok | QMessageBox::Cancel),
                    parent);
    return box.exec() == QMessageBox::Ok ? IDOK : (buttons == MessageButtons::Ok ? IDOK : IDCANCEL);
}

void MessageBoxOk(QWidget* parent, std::u16string_view text, std::u16string_view caption)
{
    MessageBoxShow(parent, text, caption, MessageButtons::Ok);
}

bool MessageBoxOkCancel(QWidget* parent, std::u16string_view text, std::u16string_view caption)
{
    return MessageBoxShow(parent, text, caption, MessageButtons::OkCancel, MessageIcon::Question) == IDOK;
}

void MessageBoxOkById(QWidget* parent, int text_id, int caption_id)
{
    MessageBoxOk(parent, LoadUiString(text_id), LoadUiString(caption_id));
}

bool MessageBoxOkCancelById(QWidget* parent, int text_id, int caption_id)
{
    return MessageBoxOkCancel(parent, LoadUiString(text_id), LoadUiString(caption_id));
}

void ShowMessageBox(std::u16string_view text, std::u16string_view caption, QWidget* parent)
{
    MessageBoxOk(parent, text, caption);
}

ScopedMessageBoxRecorder::ScopedMessageBoxRecorder(int answer) : m_answer(answer)
{
    m_previous = SetMessageBoxInterceptor([this](const MessageBoxCall& call) {
        m_calls.push_back(call);
        return m_answer;
    });
}

ScopedMessageBoxRecorder::~ScopedMessageBoxRecorder() { SetMessageBoxInterceptor(std::move(m_previous)); }

}  // namespace tessary::ui
