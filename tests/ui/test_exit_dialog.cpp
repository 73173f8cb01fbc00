// The exit question of the main window.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "app/dialogs/CExitDlg.h"
#include "platform/ui/StringTable.h"
#include "platform/ui/UiText.h"
#include "ui_test_util.h"

using namespace tessary::ui;
using uitest::U;

namespace {

QString QuestionText(CExitDlg& dialog)
{
    auto* label = qobject_cast<QLabel*>(dialog.ItemOfKind(kNoId, ControlKind::StaticText));
    return label ? label->text() : QString();
}

int RunAndClick(CExitDlg& dialog, int button, const std::function<void()>& look = {})
{
    QTimer::singleShot(0, &dialog, [&dialog, button, look] {
        if (look)
            look();
        dialog.ItemAs<QPushButton>(button)->click();
    });
    return dialog.RunModal();
}

TEST(ExitDialog, ButtonsEndWithTheirIds)
{
    const struct {
        const char* legend;
        int button;
        int expected;
    } cases[] = {
        {"确定 exits", CExitDlg::kButtonOk, 1},
        {"隐藏 hides", CExitDlg::kButtonHide, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        CExitDlg dialog;
        EXPECT_EQ(RunAndClick(dialog, c.button), c.expected);
    }
}

TEST(ExitDialog, TemplateTextsAndScreenshot)
{
    CExitDlg dialog;
    RunAndClick(dialog, CExitDlg::kButtonOk, [&] {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Kestrun 3.0"));
        EXPECT_EQ(FromQString(QuestionText(dialog)), U("是否退出？"));  // no message of its own
        EXPECT_EQ(dialog.ItemText(CExitDlg::kButtonOk), U("确定"));
        EXPECT_EQ(dialog.ItemText(CExitDlg::kButtonHide), U("隐藏"));
        EXPECT_EQ(dialog.size(), QSize(354, 204));  // 118 x 68 dialog units
        EXPECT_TRUE(uitest::SaveScreenshot(&dialog, "CExitDlg"));
    });
}

TEST(ExitDialog, MessageReplacesTheQuestionOnly)
{
    CExitDlg dialog;
    dialog.SetMessage(u"Stop the receiver and exit?");
    RunAndClick(dialog, CExitDlg::kButtonHide, [&] {
        EXPECT_EQ(QuestionText(dialog), QStringLiteral("Stop the receiver and exit?"));
        EXPECT_EQ(dialog.ItemText(CExitDlg::kButtonOk), U("确定"));
    });
}

TEST(ExitDialog, EnglishTranslationFromTheShippedFile)
{
    ASSERT_TRUE(LoadTranslationFile(std::string(TESSARY_UI_RESOURCES) + "/ResourceKestrun.lang"));
    CExitDlg dialog;
    RunAndClick(dialog, CExitDlg::kButtonOk, [&] {
        EXPECT_EQ(QuestionText(dialog), QStringLiteral("Exit?"));
        EXPECT_EQ(dialog.ItemText(CExitDlg::kButtonHide), u"Hide");
        EXPECT_TRUE(uitest::SaveScreenshot(&dialog, "CExitDlg_en"));
    });
    UnloadTranslation();
}

}  // namespace
