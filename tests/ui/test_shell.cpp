// Stand-ins for the handheld's shell: taskbar and input panel, tray icon,
// tap-and-hold, single instance, key filter; fonts and painting helpers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "platform/ui/Fonts.h"
#include "platform/ui/KeyFilter.h"
#include "platform/ui/Painting.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Shell.h"
#include "platform/ui/SingleInstance.h"
#include "platform/ui/TapAndHold.h"
#include "platform/ui/TrayIcon.h"
#include "platform/ui/UiText.h"
#include "platform/ui/WaitCursor.h"
#include "ui_test_util.h"

using namespace tessary::ui;
using uitest::WaitUntil;

namespace {

TEST(Shell, DefaultDoesNothingAndTheFakeRecords)
{
    CurrentShell().ShowTaskbar(true);  // no shell on a desktop: nothing happens
    EXPECT_EQ(CurrentShell().InputPanelRect(), QRect());

    RecordingShell fake;
    SetShell(&fake);
    Shell& shell = CurrentShell();
    shell.ShowTaskbar(false);
    shell.ShowInputPanelButton(false);
    const QRect rect = shell.InputPanelRect();
    shell.SetInputPanelRect(rect);
    shell.SelectInputMethod(shell.CurrentInputMethod());
    shell.SetInputPanelOn(false);
    SetShell(nullptr);
    CurrentShell().ShowTaskbar(true);  // not recorded any more
    const std::vector<std::string> expected = {"taskbar hide",
                                               "sipbutton hide",
                                               "sip rect get",
                                               "sip rect set 0,480,480,160",
                                               "im get",
                                               "im select 1",
                                               "sip off"};
    EXPECT_EQ(fake.Calls(), expected);
}

TEST(TrayIcon, LeftClickReachesTheHandlerWithTheIconId)
{
    TrayIcon tray;
    int seen_id = 0, seen_message = 0;
    const bool shown = tray.Add(5000, QIcon(), QString(), [&](int id, int message) {
        seen_id = id;
        seen_message = message;
        return id == 5000 ? 0 : 1;
    });
    EXPECT_EQ(shown, QSystemTrayIcon::isSystemTrayAvailable());
    EXPECT_EQ(tray.Notify(kMessageLeftButtonDown), 0);
    EXPECT_EQ(seen_id, 5000);
    EXPECT_EQ(seen_message, 0x201);
    tray.Remove();
    EXPECT_EQ(tray.Notify(kMessageLeftButtonDown), 1);  // no handler after removal
    EXPECT_FALSE(tray.IsShown());
}

// Mouse events as a finger makes them.
void Press(QWidget* w, QPoint at)
{
    QMouseEvent e(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}
void Move(QWidget* w, QPoint at)
{
    QMouseEvent e(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}
void Release(QWidget* w, QPoint at)
{
    QMouseEvent e(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

TEST(TapAndHold, TapHoldAndMovedPress)
{
    EXPECT_EQ(kTapAndHoldMs, 500);
    QWidget surface;
    surface.resize(200, 200);
    std::vector<QPoint> taps, holds;
    auto* recognizer = new TapAndHold(
        &surface,
        [&](const QPoint& p) { taps.push_back(p); },
        [&](const QPoint& p) { holds.push_back(p); },
        kTapAndHoldMs);

    // A quick press and release is a tap at the press point.
    Press(&surface, {10, 20});
    Release(&surface, {11, 20});
    ASSERT_EQ(taps.size(), 1u);
    EXPECT_EQ(taps[0], QPoint(10, 20));
    EXPECT_TRUE(holds.empty());

    // Held: a hold, and the release after it is not a tap.
    recognizer->SetHoldTime(20);
    Press(&surface, {50, 60});
    Move(&surface, {52, 61});  // within the slop
    ASSERT_TRUE(WaitUntil([&] { return !holds.empty(); }));
    Release(&surface, {52, 61});
    EXPECT_EQ(holds[0], QPoint(50, 60));
    EXPECT_EQ(taps.size(), 1u);

    // Moved away before the hold: neither.
    Press(&surface, {100, 100});
    Move(&surface, {140, 100});
    QElapsedTimer clock;
    clock.start();
    WaitUntil([&] { return clock.elapsed() > 60; });
    Release(&surface, {140, 100});
    EXPECT_EQ(holds.size(), 1u);
    EXPECT_EQ(taps.size(), 1u);
}

// Each test works in a runtime folder of its own.
class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        chmod(QFile::encodeName(m_folder.path()).constData(), 0700);
        m_saved = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_folder.path()));
    }
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", m_saved); }

    // Asks from another thread while this (UI) thread keeps serving.
    SingleInstance::Answer Ask(SingleInstance::Request request)
    {
        SingleInstance::Answer answer = SingleInstance::Answer::None;
        std::atomic<bool> done{false};
        std::thread client([&] {
            answer = SingleInstance::Ask(kName, request, tessary::test::kDefaultWaitMs);
            done = true;
        });
        WaitUntil([&] { return done.load(); }, 2 * tessary::test::kDefaultWaitMs);
        client.join();
        return answer;
    }
    bool Send(SingleInstance::Request request) { return Ask(request) == SingleInstance::Answer::Done; }

    const QString kName = QStringLiteral("KestrunSingleInstance");
    QTemporaryDir m_folder;
    QByteArray m_saved;
};

TEST_F(SingleInstanceTest, SecondStartAsksTheFirstToShowItself)
{
    SingleInstance first(kName);
    ASSERT_TRUE(first.CreateInstanceLock());
    int shown = 0;
    first.SetShowHandler([&] { ++shown; });

    SingleInstance second(kName);
    EXPECT_FALSE(second.CreateInstanceLock());
    EXPECT_FALSE(second.IsFirst());
    EXPECT_TRUE(Send(SingleInstance::Request::Show));
    ASSERT_TRUE(WaitUntil([&] { return shown == 1; }));

    struct stat info {};
    ASSERT_EQ(stat(QFile::encodeName(SingleInstance::SocketPath(kName)).constData(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(SingleInstance::RuntimeFolder(), m_folder.path());
}

TEST_F(SingleInstanceTest, HideRequestOnlyFromTheSameUser)
{
    SingleInstance first(kName);
    ASSERT_TRUE(first.CreateInstanceLock());
    int hidden = 0;
    first.SetHideHandler([&] { ++hidden; });

    EXPECT_TRUE(Send(SingleInstance::Request::Hide));
    ASSERT_TRUE(WaitUntil([&] { return hidden == 1; }));

    // A peer of another user (as the socket's peer credentials tell) is refused.
    first.SetAcceptedUser(getuid() + 1);
    EXPECT_FALSE(Send(SingleInstance::Request::Hide));
    EXPECT_FALSE(Send(SingleInstance::Request::Show));
    EXPECT_EQ(hidden, 1);
    EXPECT_EQ(first.RefusedRequests(), 2);
}

// Once the exit has begun, the copy still holds the lock but carries out no
// request: a start is told that it is ending, and the window stays as it is.
TEST_F(SingleInstanceTest, AnEndingCopyAnswersThatItIsEndingAndRunsNoHandler)
{
    using Answer = SingleInstance::Answer;
    auto first = std::make_unique<SingleInstance>(kName);
    ASSERT_TRUE(first->CreateInstanceLock());
    int shown = 0;
    int hidden = 0;
    first->SetShowHandler([&] { ++shown; });
    first->SetHideHandler([&] { ++hidden; });
    EXPECT_EQ(Ask(SingleInstance::Request::Show), Answer::Done);
    ASSERT_TRUE(WaitUntil([&] { return shown == 1; }));

    first->SetEnding();
    EXPECT_TRUE(first->IsEnding());
    EXPECT_EQ(Ask(SingleInstance::Request::Show), Answer::Ending);
    EXPECT_EQ(Ask(SingleInstance::Request::Hide), Answer::Ending);
    SingleInstance second(kName);
    EXPECT_FALSE(second.CreateInstanceLock()) << "the ending copy keeps the lock until it goes";
    // Another user is still refused, ending or not.
    first->SetAcceptedUser(getuid() + 1);
    EXPECT_EQ(Ask(SingleInstance::Request::Show), Answer::None);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(hidden, 0);

    // Gone: a start that tries again takes the lock and serves.
    first.reset();
    EXPECT_TRUE(second.CreateInstanceLock());
    EXPECT_EQ(Ask(SingleInstance::Request::Show), Answer::Done);
}

// The first instance living in the asking thread (as in the program's own
// tests) still answers: the wait for the answer lets this thread's events run.
TEST_F(SingleInstanceTest, AnAskOnTheUiThreadLetsItsOwnFirstInstanceAnswer)
{
    SingleInstance first(kName);
    ASSERT_TRUE(first.CreateInstanceLock());
    int shown = 0;
    first.SetShowHandler([&] { ++shown; });
    EXPECT_EQ(SingleInstance::Ask(kName, SingleInstance::Request::Show, tessary::test::kDefaultWaitMs),
              SingleInstance::Answer::Done);
    EXPECT_EQ(shown, 1);
}

TEST_F(SingleInstanceTest, UnknownRequestAndNoFirstInstance)
{
    EXPECT_FALSE(SingleInstance::SendRequest(kName, SingleInstance::Request::Show, 200));  // nobody listens
    SingleInstance first(kName);
    ASSERT_TRUE(first.CreateInstanceLock());
    // Handlers not set: the request is answered, nothing happens.
    EXPECT_TRUE(Send(SingleInstance::Request::Show));
}

TEST_F(SingleInstanceTest, NextStartAfterTheFirstEndedBecomesFirst)
{
    {
        SingleInstance first(kName);
        ASSERT_TRUE(first.CreateInstanceLock());
    }
    // A socket file left by a copy that crashed does not stop the next one.
    QFile stale(SingleInstance::SocketPath(kName));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    SingleInstance next(kName);
    ASSERT_TRUE(next.CreateInstanceLock());
    int shown = 0;
    next.SetShowHandler([&] { ++shown; });
    EXPECT_TRUE(Send(SingleInstance::Request::Show));
    EXPECT_TRUE(WaitUntil([&] { return shown == 1; }));
}

TEST_F(SingleInstanceTest, RuntimeFolderOpenToOthersIsNotUsed)
{
    ASSERT_EQ(chmod(QFile::encodeName(m_folder.path()).constData(), 0755), 0);
    const QString folder = SingleInstance::RuntimeFolder();
    EXPECT_NE(folder, m_folder.path());
    if (!folder.isEmpty()) {
        struct stat info {};
        ASSERT_EQ(lstat(QFile::encodeName(folder).constData(), &info), 0);
        EXPECT_EQ(info.st_uid, getuid());
        EXPECT_EQ(info.st_mode & 0777, 0700u);
    }
}

TEST(KeyFilter, WindowsKeyReachesTheFilterOnceAndCanBeSwallowed)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* edit = new QLineEdit(&window);
    layout->addWidget(edit);
    std::vector<std::pair<int, int>> seen;
    bool swallow = false;
    KeyFilter filter([&](int vk, int message) {
        seen.emplace_back(vk, message);
        return swallow;
    });
    // The Windows key is ignored by the edit and passed on to its parent: the
    // filter still sees it once.
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Super_L, Qt::NoModifier);
    QCoreApplication::sendEvent(edit, &up);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], std::make_pair(kVirtualKeyLeftWindows, kMessageKeyUp));

    // Two presses of the key in a row are two keys.
    for (int i = 0; i < 2; ++i) {
        QKeyEvent again(QEvent::KeyRelease, Qt::Key_Super_L, Qt::NoModifier);
        QCoreApplication::sendEvent(edit, &again);
    }
    EXPECT_EQ(seen.size(), 3u);

    swallow = true;
    QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(edit, &a);
    EXPECT_EQ(seen.back(), std::make_pair(int('A'), kMessageKeyDown));
    EXPECT_TRUE(edit->text().isEmpty());  // swallowed before the edit saw it

    swallow = false;
    QKeyEvent b(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, QStringLiteral("b"));
    QCoreApplication::sendEvent(edit, &b);
    EXPECT_EQ(edit->text(), QStringLiteral("b"));
}

TEST(Fonts, SystemCjkFontWithoutTheProgramsFontFile)
{
    QTemporaryDir folder;
    EXPECT_FALSE(AddProgramFont(folder.path().toStdString()));
    EXPECT_FALSE(ProgramFontAdded());
    const QString family = ToQString(ProgramFontFamily());
    EXPECT_FALSE(family.isEmpty());
    EXPECT_TRUE(QFontDatabase::writingSystems(family).contains(QFontDatabase::SimplifiedChinese))
        << family.toStdString();
    // The layouts' face "my" draws with it.
    EXPECT_EQ(FontByFace(u"my", 22, 400).family(), family);
    EXPECT_EQ(FontByFace(u"my", 22, 400).pixelSize(), 22);
    EXPECT_EQ(FontByFace(u"my", 25, 700).weight(), QFont::Bold);
}

TEST(Fonts, ProgramFontFileIsAddedAndRemoved)
{
    const QString source = QStringLiteral("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc");
    if (!QFile::exists(source))
        GTEST_SKIP() << "no font file to stand in for minihei.TTF";
    QTemporaryDir folder;
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("Font")));
    ASSERT_TRUE(QFile::copy(source, folder.path() + QStringLiteral("/Font/minihei.TTF")));
    EXPECT_TRUE(AddProgramFont(folder.path().toStdString()));
    EXPECT_TRUE(ProgramFontAdded());
    RemoveProgramFont();
    EXPECT_FALSE(ProgramFontAdded());
    RemoveProgramFont();  // twice: nothing
}

TEST(Painting, ImageInEllipseLeavesTheCornersAlone)
{
    OffscreenPage page(QSize(100, 100));
    QImage plot(50, 50, QImage::Format_RGB32);
    plot.fill(Qt::blue);
    DrawImageInEllipse(page.Painter(), RectLTRB(0, 0, 100, 100), plot);
    FillEllipse(page.Painter(), RectLTRB(44, 44, 56, 56), Qt::green);
    QImage target(100, 100, QImage::Format_RGB32);
    target.fill(Qt::black);
    QPainter painter(&target);
    page.CopyTo(painter);
    painter.end();
    EXPECT_EQ(target.pixelColor(1, 1), QColor(Qt::white));    // outside the ellipse: the page
    EXPECT_EQ(target.pixelColor(20, 50), QColor(Qt::blue));   // inside
    EXPECT_EQ(target.pixelColor(50, 50), QColor(Qt::green));  // the dot
}

TEST(Painting, MaskedCopyKeepsTheDestinationOutsideTheMask)
{
    QImage frame(4, 1, QImage::Format_RGB32);
    frame.fill(Qt::red);
    QImage mask(4, 1, QImage::Format_RGB32);
    mask.fill(Qt::black);
    mask.setPixelColor(1, 0, Qt::white);
    mask.setPixelColor(3, 0, Qt::white);
    QImage target(4, 1, QImage::Format_RGB32);
    target.fill(Qt::white);
    QPainter painter(&target);
    DrawMasked(painter, QPoint(0, 0), frame, mask);
    painter.end();
    EXPECT_EQ(target.pixelColor(0, 0), QColor(Qt::white));
    EXPECT_EQ(target.pixelColor(1, 0), QColor(Qt::red));
    EXPECT_EQ(target.pixelColor(2, 0), QColor(Qt::white));
    EXPECT_EQ(target.pixelColor(3, 0), QColor(Qt::red));
}

TEST(Painting, TextInABoxIsPlacedByItsFormat)
{
    QImage image(200, 60, QImage::Format_RGB32);
    const auto ink_columns = [&](unsigned format) {
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setFont(FontByFace(u"my", 22, 400));
        DrawTextInBox(painter, RectLTRB(0, 0, 200, 60), u"G12", format);
        painter.end();
        int first = -1, last = -1;
        for (int x = 0; x < image.width(); ++x)
            for (int y = 0; y < image.height(); ++y)
                if (image.pixelColor(x, y) != QColor(Qt::white)) {
                    if (first < 0)
                        first = x;
                    last = x;
                }
        return std::make_pair(first, last);
    };
    const auto left = ink_columns(kTextLeft | kTextSingleLine);
    const auto centre = ink_columns(kTextHCenter | kTextVCenter | kTextSingleLine);
    const auto right = ink_columns(kTextRight | kTextSingleLine);
    ASSERT_GE(left.first, 0);
    EXPECT_LT(left.first, 5);
    EXPECT_GT(right.second, 194);
    EXPECT_NEAR((centre.first + centre.second) / 2.0, 100.0, 4.0);
}

}  // namespace

namespace {

TEST(WaitCursor, ShownForItsScopeAndNested)
{
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    {
        WaitCursor outer;
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        {
            WaitCursor inner;
        }
        EXPECT_NE(QApplication::overrideCursor(), nullptr);
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(Screen, ResolutionOfTheScreenOrFixedForTheProcess)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(ScreenDpiX(), qRound(screen->logicalDotsPerInchX()));
    EXPECT_EQ(ScreenDpiY(), qRound(screen->logicalDotsPerInchY()));
    SetScreenDpi(192);
    EXPECT_EQ(ScreenDpiX(), 192);
    EXPECT_EQ(ScreenDpiY(), 192);
    SetScreenDpi(-5);  // not a resolution: the screen's own again
    EXPECT_EQ(ScreenDpiX(), qRound(screen->logicalDotsPerInchX()));
    SetScreenDpi(0);
}

TEST(Screen, WholeDisplayAndLayoutScale)
{
    ASSERT_TRUE(SetScreenSizeFromDisplay());
    const QRect display = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(ScreenWidth(), display.width());
    EXPECT_DOUBLE_EQ(LayoutScale(), display.height() / 640.0);
    SetScreenSize(0, 100);  // nonsense sizes are ignored
    EXPECT_EQ(ScreenWidth(), display.width());
    SetScreenSize(kDefaultScreenWidth, kDefaultScreenHeight);
    EXPECT_EQ(ScaleVertically(QRect(15, 340, 90, 20)), QRect(15, 340, 90, 20));
}

}  // namespace
