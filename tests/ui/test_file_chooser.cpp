// The layer's file chooser: the system's filter form in Qt's, the chooser
// on the whole screen with every field and button on it (480 x 640 and
// 480 x 800, Chinese and English texts, a deep folder with long names),
// driven as a user does (a name typed, "Open" or "Cancel"), and the test
// interceptor that stands in for the user.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <thread>

#include "platform/ui/FileChooser.h"
#include "platform/ui/QtTranslations.h"
#include "platform/ui/Screen.h"
#include "platform/ui/UiText.h"
#include "ui_test_util.h"

using namespace tessary::ui;
using uitest::LanguageEnv;

namespace {

constexpr char16_t kUpgradeFilter[] = u"Timg Files (*.timg)|*.timg|All Files (*.*)|*.*||";

TEST(FileChooser, FilterInQtsForm)
{
    const struct {
        const char16_t* system;
        const char* qt;
    } cases[] = {
        {kUpgradeFilter, "Timg Files (*.timg);;All Files (*)"},
        {u"Text|*.txt;*.log||", "Text (*.txt *.log)"},                 // no "(...)" in the name
        {u"Data (*.dat; *.bin)|*.dat; *.bin|", "Data (*.dat *.bin)"},  // blanks around ';'
        {u"Only|*.x", "Only (*.x)"},                                   // without the closing bars
        {u"Name without pattern||Text|*.txt||", "Text (*.txt)"},
        {u"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(tessary::Utf16ToUtf8(c.system));
        EXPECT_EQ(ToQtFileFilter(c.system), QString::fromUtf8(c.qt));
    }
}

// Runs `act` on the chooser once it is shown, from inside its modal run.
std::u16string ChooseAndAct(const std::u16string& folder, const std::function<void(FileChooser&)>& act)
{
    QTimer poller;
    bool acted = false;
    QObject::connect(&poller, &QTimer::timeout, [&] {
        auto* chooser = dynamic_cast<FileChooser*>(QApplication::activeModalWidget());
        if (!chooser || !chooser->isVisible() || acted)
            return;
        acted = true;
        poller.stop();
        act(*chooser);
    });
    poller.start(1);
    const std::u16string path = ChooseOpenFile(nullptr, kUpgradeFilter, folder);
    EXPECT_TRUE(acted) << "the chooser was never shown";
    return path;
}

QAbstractButton* DialogButton(FileChooser& chooser, QDialogButtonBox::ButtonRole role)
{
    auto* box = chooser.findChild<QDialogButtonBox*>();
    if (!box)
        return nullptr;
    for (QAbstractButton* button : box->buttons())
        if (box->buttonRole(button) == role)
            return button;
    return nullptr;
}

// A card with a deep folder of long names, the image in it.
class Card {
public:
    Card()
    {
        QDir root(m_dir.path());
        m_deep = QStringLiteral("firmware-images-for-the-binary-packet-board/"
                                "release-2026-12-15-with-a-rather-long-folder-name/"
                                "固件升级文件夹");
        root.mkpath(m_deep);
        for (const char* name :
             {"board.timg", "board-v4.27.3-build-20261215-full-image-with-a-long-name.timg", "readme.txt"}) {
            QFile file(root.filePath(m_deep + '/' + QString::fromUtf8(name)));
            file.open(QIODevice::WriteOnly);
            file.write("image");
        }
    }
    std::u16string Folder() const { return FromQString(QDir(m_dir.path()).filePath(m_deep)); }
    std::u16string File(const char* name) const { return Folder() + u"/" + tessary::Utf8ToUtf16(name); }

private:
    QTemporaryDir m_dir;
    QString m_deep;
};

class ChooserOnTheScreen : public ::testing::Test {
protected:
    void TearDown() override
    {
        UnloadQtTranslations();
        SetScreenSize(kDefaultScreenWidth, kDefaultScreenHeight);
    }
};

// Every field, button and list of the chooser lies on the screen, none empty.
void ExpectEveryControlOnTheScreen(FileChooser& chooser, const QSize& screen)
{
    // At the screen's origin (a desktop's frame around it aside), the screen's size.
    EXPECT_EQ(chooser.pos(), QPoint(0, 0));
    EXPECT_EQ(chooser.size(), screen);
    EXPECT_LE(chooser.minimumSizeHint().width(), screen.width());
    const QRect area(QPoint(0, 0), screen);
    int checked = 0;
    for (QWidget* w : chooser.findChildren<QWidget*>()) {
        const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) ||
                             (qobject_cast<QLineEdit*>(w) && !qobject_cast<QComboBox*>(w->parentWidget())) ||
                             qobject_cast<QAbstractItemView*>(w);
        if (!control || !w->isVisibleTo(&chooser) || qobject_cast<QAbstractItemView*>(w->parentWidget()))
            continue;
        const QRect at(w->mapTo(&chooser, QPoint(0, 0)), w->size());
        SCOPED_TRACE(w->metaObject()->className() + (' ' + w->objectName().toStdString()));
        EXPECT_TRUE(area.contains(at)) << "at " << at.x() << "," << at.y() << " " << at.width() << "x" << at.height();
        EXPECT_GT(at.width(), 0);
        EXPECT_GT(at.height(), 0);
        ++checked;
    }
    // Look in, back, forward, up, the two views' buttons, the list, the
    // name, the type, Open and Cancel at least.
    EXPECT_GE(checked, 11);
}

TEST_F(ChooserOnTheScreen, EveryControlOnTheScreenInBothLanguages)
{
    const struct {
        const char* language;
        QSize screen;
        const char* open;
        const char* cancel;
        const char* screenshot;
    } cases[] = {
        {"zh_CN.UTF-8", {480, 640}, "打开(&O)", "取消", "FileChooser-zh-480x640"},
        {"en_US.UTF-8", {480, 640}, "&Open", "Cancel", "FileChooser-en-480x640"},
        {"zh_CN.UTF-8", {480, 800}, "打开(&O)", "取消", nullptr},
        {"en_US.UTF-8", {480, 800}, "&Open", "Cancel", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + std::to_string(c.screen.height()));
        LanguageEnv env(nullptr, nullptr, c.language);
        if (!QtTranslationFile().empty() && !QFile::exists(QString::fromStdString(QtTranslationFile())))
            GTEST_SKIP() << QtTranslationFile() << " is not installed (Debian package qt6-translations-l10n)";
        ASSERT_TRUE(LoadQtTranslations());
        SetScreenSize(c.screen.width(), c.screen.height());
        // A card of its own: Qt keeps the texts of a folder's files it listed once.
        Card card;
        QString open, cancel;
        const std::u16string path = ChooseAndAct(card.Folder(), [&](FileChooser& chooser) {
            ExpectEveryControlOnTheScreen(chooser, c.screen);
            QAbstractButton* accept = DialogButton(chooser, QDialogButtonBox::AcceptRole);
            QAbstractButton* reject = DialogButton(chooser, QDialogButtonBox::RejectRole);
            if (accept && reject) {
                open = accept->text();
                cancel = reject->text();
            }
            if (c.screenshot) {
                chooser.selectFile(QStringLiteral("board.timg"));
                EXPECT_TRUE(uitest::SaveScreenshot(&chooser, c.screenshot));
            }
            chooser.reject();
        });
        EXPECT_TRUE(path.empty());
        EXPECT_EQ(open, QString::fromUtf8(c.open));
        EXPECT_EQ(cancel, QString::fromUtf8(c.cancel));
    }
}

TEST_F(ChooserOnTheScreen, TypedNameAndOpenGiveThePathCancelGivesNothing)
{
    Card card;
    const std::u16string chosen = ChooseAndAct(card.Folder(), [](FileChooser& chooser) {
        auto* name = chooser.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(QStringLiteral("board.timg"));
        QAbstractButton* open = DialogButton(chooser, QDialogButtonBox::AcceptRole);
        ASSERT_NE(open, nullptr);
        ASSERT_TRUE(open->isEnabled());
        open->click();
    });
    EXPECT_EQ(chosen, card.File("board.timg"));

    const std::u16string cancelled = ChooseAndAct(card.Folder(), [](FileChooser& chooser) {
        chooser.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("board.timg"));
        QAbstractButton* cancel = DialogButton(chooser, QDialogButtonBox::RejectRole);
        ASSERT_NE(cancel, nullptr);
        cancel->click();
    });
    EXPECT_TRUE(cancelled.empty());
}

// Read-only: a name that is not there is not accepted, and no folder can be made.
TEST_F(ChooserOnTheScreen, OnlyAnExistingFileIsAccepted)
{
    Card card;
    bool openEnabled = true, newFolderEnabled = true;
    const std::u16string path = ChooseAndAct(card.Folder(), [&](FileChooser& chooser) {
        chooser.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("missing.timg"));
        QAbstractButton* open = DialogButton(chooser, QDialogButtonBox::AcceptRole);
        openEnabled = open && open->isEnabled();
        if (auto* button = chooser.findChild<QAbstractButton*>(QStringLiteral("newFolderButton")))
            newFolderEnabled = button->isEnabled();
        chooser.reject();
    });
    EXPECT_TRUE(path.empty());
    EXPECT_FALSE(openEnabled);
    EXPECT_FALSE(newFolderEnabled);
}

TEST(FileChooser, InterceptorStandsInForTheUser)
{
    ScopedFileChooserRecorder choices(u"/media/card/board.timg");
    EXPECT_EQ(ChooseOpenFile(nullptr, kUpgradeFilter, u"/media/card"), u"/media/card/board.timg");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    choices.SetAnswer(u"");
    EXPECT_TRUE(ChooseOpenFile(nullptr, u"").empty());
    ASSERT_EQ(choices.Calls().size(), 2u);
    EXPECT_EQ(choices.Calls()[0].filter, kUpgradeFilter);
    EXPECT_EQ(choices.Calls()[0].folder, u"/media/card");
    EXPECT_TRUE(choices.Calls()[1].filter.empty());
    {
        ScopedFileChooserRecorder inner(u"inner");
        EXPECT_EQ(ChooseOpenFile(nullptr, u""), u"inner");
    }
    EXPECT_TRUE(ChooseOpenFile(nullptr, u"").empty());
    EXPECT_EQ(choices.Calls().size(), 3u) << "the outer recorder is back";
}

TEST(FileChooser, OffTheUiThreadNothingIsShown)
{
    std::u16string path = u"unset";
    std::thread other([&] { path = ChooseOpenFile(nullptr, kUpgradeFilter); });
    other.join();
    EXPECT_TRUE(path.empty());
}

}  // namespace
