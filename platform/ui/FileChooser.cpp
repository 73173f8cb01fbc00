#include "platform/ui/FileChooser.h"

#include <QComboBox>
#include <QSplitter>
#include <QStringList>
#include <mutex>

#include "platform/ui/Screen.h"
#include "platform/ui/UiText.h"
#include "platform/ui/UiThread.h"

namespace tessary::ui {
namespace {

// Characters a combo box of the chooser asks room for; longer entries are
// cut in the field and shown whole in the drop-down list.
constexpr int kComboCharacters = 8;

std::mutex g_lock;
FileChooserInterceptor g_interceptor;

std::u16string_view Trimmed(std::u16string_view text)
{
    while (!text.empty() && text.front() == u' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == u' ')
        text.remove_suffix(1);
    return text;
}

// "*.timg;*.TIMG" to "*.timg *.TIMG"; "*.*" to "*".
QString QtPatterns(std::u16string_view patterns)
{
    QStringList out;
    while (!patterns.empty()) {
        const size_t end = patterns.find(u';');
        const std::u16string_view one = Trimmed(patterns.substr(0, end));
        if (!one.empty())
            out << (one == u"*.*" ? QStringLiteral("*") : ToQString(one));
        patterns.remove_prefix(end == std::u16string_view::npos ? patterns.size() : end + 1);
    }
    return out.join(QLatin1Char(' '));
}

}  // namespace

QString ToQtFileFilter(std::u16string_view filter)
{
    std::vector<std::u16string_view> parts;
    while (!filter.empty()) {
        const size_t bar = filter.find(u'|');
        parts.push_back(filter.substr(0, bar));
        filter.remove_prefix(bar == std::u16string_view::npos ? filter.size() : bar + 1);
    }
    QStringList filters;
    for (size_t i = 0; i + 1 < parts.size() && !parts[i].empty(); i += 2) {
        const QString patterns = QtPatterns(parts[i + 1]);
        if (patterns.isEmpty())
            continue;
        // The name's own "(...)" gives way to the patterns Qt matches with.
        std::u16string_view name = Trimmed(parts[i]);
        if (!name.empty() && name.back() == u')') {
            const size_t open = name.rfind(u'(');
            if (open != std::u16string_view::npos)
                name = Trimmed(name.substr(0, open));
        }
        filters << ToQString(name) + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return filters.join(QStringLiteral(";;"));
}

FileChooser::FileChooser(QWidget* parent, std::u16string_view filter, std::u16string_view folder) : QFileDialog(parent)
{
    setOption(QFileDialog::DontUseNativeDialog);
    setOption(QFileDialog::ReadOnly);
    setFileMode(QFileDialog::ExistingFile);
    setAcceptMode(QFileDialog::AcceptOpen);
    const QString filters = ToQtFileFilter(filter);
    if (!filters.isEmpty())
        setNameFilters(filters.split(QStringLiteral(";;")));
    if (!folder.empty())
        setDirectory(ToQString(folder));
    setSizeGripEnabled(false);
    FitToScreen();
}

void FileChooser::FitToScreen()
{
    const QSize screen(ScreenWidth(), ScreenHeight());
    // Combo boxes would otherwise grow with their longest entry (a deep
    // folder, a long filter name) and push the buttons off the screen.
    for (const char* name : {"lookInCombo", "fileTypeCombo"}) {
        if (auto* combo = findChild<QComboBox*>(QLatin1String(name))) {
            combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
            combo->setMinimumContentsLength(kComboCharacters);
        }
    }
    // The places list takes a quarter of the width, the files the rest,
    // whatever an earlier run left in Qt's settings.
    if (auto* splitter = findChild<QSplitter*>(QStringLiteral("splitter")); splitter && splitter->count() == 2) {
        const int places = screen.width() / 4;
        splitter->setSizes({places, screen.width() - places});
    }
    setGeometry(QRect(QPoint(0, 0), screen));
}

std::u16string FileChooser::ChosenPath() const
{
    if (result() != QDialog::Accepted)
        return {};
    const QStringList files = selectedFiles();
    return files.isEmpty() ? std::u16string() : FromQString(files.front());
}

std::u16string ChooseOpenFile(QWidget* parent, std::u16string_view filter, std::u16string_view folder)
{
    const FileChooserCall call{std::u16string(filter), std::u16string(folder)};
    FileChooserInterceptor interceptor;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        interceptor = g_interceptor;
    }
    if (interceptor)
        return interceptor(call);
    if (!IsUiThread())
        return {};
    FileChooser chooser(parent, filter, folder);
    chooser.exec();
    return chooser.ChosenPath();
}

FileChooserInterceptor SetFileChooserInterceptor(FileChooserInterceptor interceptor)
{
    std::lock_guard<std::mutex> guard(g_lock);
    FileChooserInterceptor previous = std::move(g_interceptor);
    g_interceptor = std::move(interceptor);
    return previous;
}

ScopedFileChooserRecorder::ScopedFileChooserRecorder(std::u16string path) : m_path(std::move(path))
{
    m_previous = SetFileChooserInterceptor([this](const FileChooserCall& call) {
        m_calls.push_back(call);
        return m_path;
    });
}

ScopedFileChooserRecorder::~ScopedFileChooserRecorder() { SetFileChooserInterceptor(std::move(m_previous)); }

}  // namespace tessary::ui
