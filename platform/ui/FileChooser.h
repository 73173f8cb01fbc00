// The program's file chooser: Qt's own file dialog (never the desktop's)
// laid out on the screen size setting (Screen.h), so that on a 480-pixel
// screen every field and button lies on the screen; its texts follow Qt's
// translations (QtTranslations.h). Filters come in the system's form,
// "Name (*.x)|*.x|All Files (*.*)|*.*||". Tests install an interceptor that
// sees every choice instead of the user and gives the path.
#pragma once

#include <QFileDialog>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tessary::ui {

struct FileChooserCall {
    std::u16string filter;  // the system's form, as given
    std::u16string folder;  // where the chooser opens; empty: the current folder
};

// Gives the chosen path, empty for none.
using FileChooserInterceptor = std::function<std::u16string(const FileChooserCall&)>;

// A chooser of one existing file, read-only (no new folders, no renames).
class FileChooser : public QFileDialog {
public:
    FileChooser(QWidget* parent, std::u16string_view filter, std::u16string_view folder = {});

    // Takes the whole screen of the screen size setting, with the file list
    // taking what the fields and buttons leave.
    void FitToScreen();
    // The file accepted (empty before, or after Cancel).
    std::u16string ChosenPath() const;
};

// Lets the user choose a file to open; gives its path, empty when cancelled.
// Off the UI thread (and without an interceptor) nothing is shown and the
// result is empty: no other thread waits for the user.
std::u16string ChooseOpenFile(QWidget* parent, std::u16string_view filter, std::u16string_view folder = {});

// The system's filter form in Qt's: "A (*.a)|*.a|All (*.*)|*.*||" gives
// "A (*.a);;All (*)". Patterns separated by ';' are joined by blanks, and
// "*.*" (every file on the handheld) becomes "*".
QString ToQtFileFilter(std::u16string_view filter);

// Installs an interceptor (empty: the real chooser again). Gives the previous one.
FileChooserInterceptor SetFileChooserInterceptor(FileChooserInterceptor interceptor);

// For tests: records every choice and answers with `path`; restores the
// previous interceptor when it goes.
class ScopedFileChooserRecorder {
public:
    explicit ScopedFileChooserRecorder(std::u16string path = {});
    ~ScopedFileChooserRecorder();
    ScopedFileChooserRecorder(const ScopedFileChooserRecorder&) = delete;
    ScopedFileChooserRecorder& operator=(const ScopedFileChooserRecorder&) = delete;

    void SetAnswer(std::u16string path) { m_path = std::move(path); }
    const std::vector<FileChooserCall>& Calls() const { return m_calls; }

private:
    std::u16string m_path;
    std::vector<FileChooserCall> m_calls;
    FileChooserInterceptor m_previous;
};

}  // namespace tessary::ui
