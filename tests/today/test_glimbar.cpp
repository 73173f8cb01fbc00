// The Today item: its layout at 96 and 192 dpi, the refresh query, the tap
// that starts kestrun beside it; and todayhost showing it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/event.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/library.h"
#include "platform/process.h"
#include "platform/text.h"
#include "platform/ui/Screen.h"
#include "temp_folder.h"
#include "today/TodayMessages.h"
#include "ui_test_util.h"

namespace {

namespace fs = std::filesystem;
using namespace today;

// Colours no widget picks by itself: a pixel of exactly one of them in a grab can only come from
// the fake shell's answers.
const QColor kShellText(0xC0, 0x10, 0x20);
const QColor kShellBackground(0x20, 0xA0, 0x40);

// The Today screen as far as the item sees it.
class FakeShell : public QWidget {
public:
    FakeShell() { resize(240, 100); }
    int watermarks = 0;

protected:
    // Answers the two Today messages the item sends its parent: the text colour, only for
    // kColorText, as an Rgb value, and the watermark, which it paints with kShellBackground and
    // counts; everything else goes to QWidget.
    bool event(QEvent* event) override
    {
        if (event->type() == TodayMessage::kType) {
            auto* m = static_cast<TodayMessage*>(event);
            if (m->Message() == kGetColor && m->WParam() == kColorText) {
                m->SetResult(static_cast<LRESULT>(Rgb(kShellText.red(), kShellText.green(), kShellText.blue())));
                return true;
            }
            if (m->Message() == kDrawWatermark) {
                const auto* info = reinterpret_cast<const TodayDrawWatermarkInfo*>(m->LParam());
                info->painter->fillRect(info->rect, kShellBackground);
                ++watermarks;
                m->SetResult(TRUE);
                return true;
            }
        }
        return QWidget::event(event);
    }
};

// The item library copied into a folder of its own and loaded from there,
// with the screen resolution fixed at `dpi` before the load.
class LoadedItem {
public:
    LoadedItem(int dpi, const std::string& folder)
    {
        // The resolution is set before the load; the layout test shows every size the item reports
        // following it.
        tessary::ui::SetScreenDpi(dpi);
        path = folder + "/libglimbar.so";
        // The item looks beside itself for kestrun, hence a folder of its own; copy_file throws if
        // the file already exists, so each LoadedItem needs a fresh folder.
        fs::copy_file(GLIMBAR_LIBRARY, path);
        module = LoadLibraryW(tessary::Utf8ToUtf16(path).c_str());
        // When the load fails, initialize stays null and the tests' ASSERT_NE stops them.
        if (module)
            initialize =
                reinterpret_cast<InitializeCustomItemFunction>(GetProcAddress(module, TODAY_INITIALIZE_ITEM_EXPORT));
    }
    // Kept loaded: the widgets it made may still be around.
    ~LoadedItem() { tessary::ui::SetScreenDpi(0); }

    std::string path;
    HMODULE module = nullptr;
    InitializeCustomItemFunction initialize = nullptr;
};

// Returns the item's answer: 0 for no record or a shell not ready, TRUE when it set the height,
// FALSE when nothing changed.
LRESULT Refresh(QWidget* item, TodayListItem* record)
{
    return SendTodayMessage(item, kQueryRefreshCache, reinterpret_cast<WPARAM>(record), 0);
}

// Scans every pixel of `area`, edges included (QRect's right and bottom are inclusive), for an
// exact RGB match.
bool HasColour(const QImage& image, const QRect& area, const QColor& colour)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixelColor(x, y).rgb() == colour.rgb())
                return true;
    return false;
}

// The result of ReadWholeFile is ignored: the tap test polls the marker before the script has made
// it.
std::string Read(const std::string& path)
{
    std::string bytes;
    tessary::ReadWholeFile(path, bytes);
    return bytes;
}

// An item made by the library in a fake shell.
struct ShownItem {
    // The item is made as a child of `shell` (the layout test checks its parent); window stays
    // null when the library gave no initialize function.
    explicit ShownItem(const LoadedItem& item)
    {
        if (item.initialize)
            window = item.initialize(&record, &shell);
    }
    FakeShell shell;
    TodayListItem record{};
    QWidget* window = nullptr;
};

// sendEvent delivers the press synchronously, so the cursor checks right after a Tap see the
// item's handling finished.
void Tap(QWidget* window)
{
    QMouseEvent press(
        QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &press);
}

class SignalledShell {
public:
    // A manual-reset event under the shell-ready name, created already signalled, so refresh
    // queries made while it exists find the shell ready.
    SignalledShell() : ready(CreateEventW(nullptr, TRUE, TRUE, kShellReadyEvent)) {}
    ~SignalledShell() { CloseHandle(ready); }
    HANDLE ready;
};

}  // namespace

TEST(TodayItem, LayoutScalesWithTheResolutionAndTheLanguage)
{
    // At 96 dpi the text starts 2 down, the caption 28 across, the item is 20 high with a 16-pixel
    // icon; at 192 dpi these double, while the fonts go from 11 to 21 and from 12 to 24.
    const struct {
        int dpi;
        int top, captionLeft, height, icon, font, cjkFont;
    } cases[] = {{96, 2, 28, 20, 16, 11, 12}, {192, 4, 56, 40, 32, 21, 24}};
    SignalledShell shell_ready;
    for (const auto& c : cases) {
        TempFolder folder;
        LoadedItem item(c.dpi, folder.path());
        ShownItem shown(item);
        QWidget* window = shown.window;
        TodayListItem& record = shown.record;
        ASSERT_NE(window, nullptr) << c.dpi;
        EXPECT_EQ(window->parentWidget(), &shown.shell);
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Glimbar"));
        EXPECT_EQ(window->size(), QSize(240, 0)) << "no height until the shell asks";
        EXPECT_TRUE(window->isVisibleTo(&shown.shell));

        EXPECT_EQ(Refresh(window, &record), TRUE) << c.dpi;
        EXPECT_EQ(record.height, static_cast<DWORD>(c.height)) << c.dpi;
        // Resized to the reported height so the grab covers the whole item and its bottom-right
        // pixel lies in the painted area.
        window->resize(240, static_cast<int>(record.height));

        const struct {
            const char* language;
            int font;
        } languages[] = {{"en_US.UTF-8", c.font},
                         {"de_DE", c.font},
                         {"zh_CN.UTF-8", c.cjkFont},
                         {"ja_JP.UTF-8", c.cjkFont},
                         {"ko_KR.UTF-8", c.cjkFont}};
        for (const auto& l : languages) {
            // The same window is grabbed under each language; the font height read afterwards must
            // follow it: the CJK size for Chinese, Japanese and Korean, the normal size for
            // English and German.
            setenv("LC_ALL", l.language, 1);
            const QImage picture = window->grab().toImage();
            EXPECT_EQ(window->property("textTop").toInt(), c.top) << c.dpi << l.language;
            EXPECT_EQ(window->property("captionLeft").toInt(), c.captionLeft) << c.dpi << l.language;
            EXPECT_EQ(window->property("fontHeight").toInt(), l.font) << c.dpi << l.language;
            EXPECT_EQ(window->property("iconSize").toSize(), QSize(c.icon, c.icon)) << c.dpi << l.language;
            // The caption area runs from captionLeft to the right edge over the full height, e.g.
            // x 28 to 239 at 96 dpi.
            EXPECT_TRUE(HasColour(picture, QRect(c.captionLeft, 0, 240 - c.captionLeft, c.height), kShellText))
                << "the caption is drawn in the shell's text colour; " << c.dpi << l.language;
            EXPECT_EQ(picture.pixelColor(picture.width() - 2, picture.height() - 2).rgb(), kShellBackground.rgb())
                << "the shell paints the background";
        }
        setenv("LC_ALL", "en_US.UTF-8", 1);
        EXPECT_GT(shown.shell.watermarks, 0);
        EXPECT_TRUE(uitest::SaveScreenshot(window, "glimbar_" + std::to_string(c.dpi)));
    }
    setenv("LC_ALL", "zh_CN.UTF-8", 1);
}

TEST(TodayItem, RefreshQuerySetsTheHeightOnceAndOnlyWhenTheShellIsReady)
{
    TempFolder folder;
    LoadedItem item(96, folder.path());
    ShownItem shown(item);
    QWidget* window = shown.window;
    TodayListItem& record = shown.record;
    ASSERT_NE(window, nullptr);

    EXPECT_EQ(Refresh(window, nullptr), 0) << "no record";
    {
        // This creates the named event unsignalled, so the item finds the shell not ready and
        // leaves the height alone until SetEvent.
        HANDLE notReady = CreateEventW(nullptr, TRUE, FALSE, kShellReadyEvent);
        EXPECT_EQ(Refresh(window, &record), 0) << "ready event not signalled";
        EXPECT_EQ(record.height, 0u);
        SetEvent(notReady);
        EXPECT_EQ(Refresh(window, &record), TRUE);
        EXPECT_EQ(record.height, 20u);
        // With its only handle closed the event no longer exists, which the item treats as ready.
        CloseHandle(notReady);
    }
    EXPECT_EQ(Refresh(window, &record), FALSE) << "again: nothing to change (no ready event now counts as ready)";
    EXPECT_EQ(record.height, 20u);
    // The height is set only while it is 0: 20 stays 20 and a height of 33 from the shell is kept,
    // both answering FALSE.
    record.height = 33;
    EXPECT_EQ(Refresh(window, &record), FALSE);
    EXPECT_EQ(record.height, 33u) << "a height the shell set is kept";
    TodayListItem fresh{};
    EXPECT_EQ(Refresh(window, &fresh), TRUE) << "without the event the shell counts as ready";
    EXPECT_EQ(fresh.height, 20u);
}

TEST(TodayItem, NoWindowWithoutAParent)
{
    TempFolder folder;
    LoadedItem item(96, folder.path());
    ASSERT_NE(item.initialize, nullptr);
    TodayListItem record{};
    EXPECT_EQ(item.initialize(&record, nullptr), nullptr);
}

TEST(TodayItem, TapStartsKestrunBesideTheItemWithoutArguments)
{
    TempFolder folder;
    const std::string marker = folder.path() + "/started.txt";
    const std::string program = folder.path() + "/kestrun";
    // The script appends $0, $# and $* joined by '|', so a start from the item's folder with no
    // arguments writes <folder>/kestrun|0| and a newline.
    std::ofstream(program) << "#!/bin/sh\necho \"$0|$#|$*\" >> '" << marker << "'\n";
    fs::permissions(program, fs::perms::owner_all);

    LoadedItem item(96, folder.path());
    ShownItem shown(item);
    ASSERT_NE(shown.window, nullptr);
    shown.window->resize(240, 20);
    Tap(shown.window);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the cursor is back";
    ASSERT_TRUE(uitest::WaitUntil(
        [&] {
            // Children are reaped on every poll so the finished script does not remain a zombie.
            tessary::ReapExitedChildren();
            // A newline means the echo has finished; the 20-second bound allows for a slow process
            // start.
            return Read(marker).find('\n') != std::string::npos;
        },
        20000));
    EXPECT_EQ(Read(marker), program + "|0|\n");
}

TEST(TodayItem, TapWithoutTheProgramChangesNothing)
{
    if (fs::exists("/opt/tessary/Kestrun3.0/kestrun"))
        GTEST_SKIP() << "the settings program is installed on this machine";
    TempFolder folder;
    LoadedItem item(96, folder.path());
    ShownItem shown(item);
    ASSERT_NE(shown.window, nullptr);
    Tap(shown.window);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1)
        << "nothing but the item itself";
}

TEST(TodayHost, ShowsTheItemAtBothResolutions)
{
    const struct {
        int dpi;
        int height;
    } cases[] = {{96, 20}, {192, 40}};
    for (const auto& c : cases) {
        TempFolder folder;
        const std::string picture = folder.path() + "/item.png";
        tessary::ProcessOptions options;
        options.timeoutMs = 60000;
        // The offscreen platform lets the host draw without a display; LC_ALL fixes the language
        // and so the font.
        options.environment = {{"QT_QPA_PLATFORM", "offscreen"}, {"LC_ALL", "en_US.UTF-8"}};
        const tessary::ProcessResult run = tessary::RunProcess(
            {TODAYHOST_PROGRAM, "--dpi", std::to_string(c.dpi), "--quit-after", "1", "--screenshot", picture}, options);
        ASSERT_TRUE(run.Succeeded()) << run.errors;
        QImage image(QString::fromStdString(picture));
        ASSERT_FALSE(image.isNull()) << c.dpi;
        EXPECT_EQ(image.size(), QSize(240, c.height)) << c.dpi;
        // The caption is looked for from captionLeft scaled by the height: 20 * 28 / 20 = 28 at 96
        // dpi, 40 * 28 / 20 = 56 at 192, over 100 pixels.
        EXPECT_TRUE(HasColour(image, QRect(c.height * 28 / 20, 0, 100, c.height), QColor(0, 0, 0x80)))
            << "caption in the host's text colour";
        fs::create_directories(TESSARY_SCREENSHOT_DIR);
        fs::copy_file(picture,
                      std::string(TESSARY_SCREENSHOT_DIR) + "/todayhost_" + std::to_string(c.dpi) + ".png",
                      fs::copy_options::overwrite_existing);
    }
}

// todayhost run from a folder of its own, beside `item` (the bytes of its
// libglimbar.so; none when empty).
tessary::ProcessResult RunHostWith(const std::string& folder, const std::vector<std::string>& arguments)
{
    // The host looks for libglimbar.so only in its own folder, so it is copied there once; later
    // runs in the same folder reuse the copy.
    const std::string host = folder + "/todayhost";
    if (!fs::exists(host))
        fs::copy_file(TODAYHOST_PROGRAM, host);
    tessary::ProcessOptions options;
    options.timeoutMs = 60000;
    // Lets the copy load the shared libraries that lie beside the original host, such as
    // libtessary_platform.so.
    options.environment = {{"QT_QPA_PLATFORM", "offscreen"}, {"LD_LIBRARY_PATH", tessary::FolderOf(TODAYHOST_PROGRAM)}};
    std::vector<std::string> argv{host};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return tessary::RunProcess(argv, options);
}

// The host loads the item only from its own folder and says why it could
// not: no file, a file that is no library, a library without the item's
// export.
TEST(TodayHost, SaysWhyItsItemCouldNotBeShown)
{
    const std::string platformLibrary = tessary::FolderOf(TODAYHOST_PROGRAM) + "/libtessary_platform.so";
    const struct {
        const char* legend;
        std::string copyFrom;  // empty: no item; "text": a text file
        const char* says;
    } cases[] = {
        {"no item", "", "is missing"},
        {"a text file", "text", "is not a shared library"},
        {"a library of something else", platformLibrary, "without the export InitializeCustomItem"},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        const std::string item = folder.path() + "/libglimbar.so";
        // The case decides what lies at the item's path: nothing, a text file, or a copy of the
        // platform library.
        if (c.copyFrom == "text")
            std::ofstream(item) << "not a library\n";
        else if (!c.copyFrom.empty())
            fs::copy_file(c.copyFrom, item);
        // --quit-after 0 keeps the run short; each case must exit with code 1 and name the item's
        // full path.
        const tessary::ProcessResult run = RunHostWith(folder.path(), {"--quit-after", "0"});
        EXPECT_EQ(run.outcome, tessary::ProcessOutcome::Exited) << c.legend;
        EXPECT_EQ(run.exitCode, 1) << c.legend;
        EXPECT_NE(run.errors.find(item), std::string::npos) << c.legend << ": " << run.errors;
        EXPECT_NE(run.errors.find(c.says), std::string::npos) << c.legend << ": " << run.errors;
    }
}

// A resolution or time that is not a whole number is refused before any
// window is made.
TEST(TodayHost, RefusesValuesThatAreNotWholeNumbers)
{
    // Refused: non-digits, empty, leading or trailing characters, fractions, exponents, zero and
    // negative resolutions, an eleven-digit number and a negative time; --quit-after 0 itself is
    // accepted in every run.
    const struct {
        const char* option;
        const char* value;
    } cases[] = {
        {"--dpi", "abc"},
        {"--dpi", ""},
        {"--dpi", "96x"},
        {"--dpi", "9.6"},
        {"--dpi", "0"},
        {"--dpi", "-96"},
        {"--dpi", " 96"},
        {"--dpi", "1e2"},
        {"--dpi", "99999999999"},
        {"--quit-after", "soon"},
        {"--quit-after", "-1"},
    };
    TempFolder folder;
    // The folder never holds libglimbar.so, so a host that got past the option check would report
    // the item missing; the host copied on the first pass is reused.
    for (const auto& c : cases) {
        const tessary::ProcessResult run = RunHostWith(folder.path(), {c.option, c.value, "--quit-after", "0"});
        EXPECT_EQ(run.outcome, tessary::ProcessOutcome::Exited) << c.option << " " << c.value;
        // Exit code 2 for a bad option value, apart from the 1 for an item that could not be
        // shown.
        EXPECT_EQ(run.exitCode, 2) << c.option << " " << c.value;
        EXPECT_NE(run.errors.find(std::string(c.option) + " takes a whole number"), std::string::npos)
            << c.option << " \"" << c.value << "\": " << run.errors;
        EXPECT_EQ(run.errors.find("is missing"), std::string::npos) << "refused before the item is looked for";
    }
}
