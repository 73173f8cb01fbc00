// The string table, the translation file chosen by the user's language, and
// message boxes with their caption rule.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <thread>

#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/StringTable.h"
#include "tests/support/FileKinds.h"
#include "ui_test_util.h"

using namespace tessary::ui;
using uitest::LanguageEnv;
using uitest::U;

namespace {

TEST(StringTable, BuiltInTextsOfTheProgram)
{
    const struct {
        int id;
        const char* text;
    } cases[] = {
        {165, "提示"},
        {179, "当前端口不存在或已打开！"},
        {202, "后退"},
        {217, "已连接"},
        {218, "未连接"},
        {303, "重置板卡成功！"},
        {304, "重置板卡失败！"},
        {146, "固定"},
        {288, "enable"},
        {256, "cmr outpurt"},  // the board's option name as the program has it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(LoadUiString(c.id), U(c.text));
    }
    EXPECT_TRUE(LoadUiString(99999).empty());
}

TEST(StringTable, LanguageOfTheUser)
{
    const struct {
        const char* lc_all;
        const char* lc_messages;
        const char* lang;
        bool chinese;
    } cases[] = {
        {"zh_CN.UTF-8", nullptr, "en_US.UTF-8", true},  // LC_ALL first
        {nullptr, "ja_JP.UTF-8", nullptr, false},       // Japanese is not Chinese
        {"en_US.UTF-8", nullptr, "zh_CN.UTF-8", false},
        {"", "zh_TW.UTF-8", "en_GB.UTF-8", true},  // empty counts as not set
        {nullptr, nullptr, "zh_HK", true},
        {nullptr, nullptr, "de_DE.UTF-8", false},
        {nullptr, nullptr, nullptr, false},  // no language: C
        {"C", nullptr, "zh_CN", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.lc_all ? c.lc_all : "-") + "/" + (c.lc_messages ? c.lc_messages : "-") + "/" +
                     (c.lang ? c.lang : "-"));
        LanguageEnv env(c.lc_all, c.lc_messages, c.lang);
        EXPECT_EQ(UserLanguageIsChinese(), c.chinese);
    }
}

TEST(StringTable, ChineseJapaneseOrKoreanLanguage)
{
    const struct {
        const char* lc_all;
        const char* lang;
        bool cjk;
    } cases[] = {
        {nullptr, "zh_CN.UTF-8", true},
        {nullptr, "ja_JP.UTF-8", true},
        {nullptr, "ko_KR.EUC-KR", true},
        {"en_US.UTF-8", "ja_JP.UTF-8", false},  // LC_ALL first
        {nullptr, "de_DE.UTF-8", false},
        {nullptr, "j", false},
        {nullptr, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.lc_all ? c.lc_all : "-") + "/" + (c.lang ? c.lang : "-"));
        LanguageEnv env(c.lc_all, nullptr, c.lang);
        EXPECT_EQ(UserLanguageIsCjk(), c.cjk);
    }
}

TEST(StringTable, TranslationBesideTheProgramUnlessChinese)
{
    QTemporaryDir folder;
    {
        std::ofstream out((folder.path() + "/ResourceKestrun.lang").toStdString());
        out << "165 = Note\n";
    }
    {
        LanguageEnv env(nullptr, nullptr, "zh_CN.UTF-8");
        EXPECT_TRUE(LoadTranslationForUserLanguage(folder.path().toStdString()));
        EXPECT_EQ(LoadUiString(165), U("提示"));
    }
    {
        LanguageEnv env(nullptr, nullptr, "en_US.UTF-8");
        EXPECT_TRUE(LoadTranslationForUserLanguage(folder.path().toStdString()));
        EXPECT_EQ(LoadUiString(165), u"Note");
        EXPECT_EQ(LoadUiString(218), U("未连接"));  // not translated: built-in text
    }
    UnloadTranslation();
    {
        LanguageEnv env(nullptr, nullptr, "en_US.UTF-8");
        EXPECT_FALSE(LoadTranslationForUserLanguage(folder.path().toStdString() + "/missing"));
        EXPECT_EQ(LoadUiString(165), U("提示"));
    }
}

// A translation file that is not a regular file within its bound is a file
// that cannot be read, found out at once: the built-in texts stay, and the
// name is left as it is.
TEST(StringTable, ATranslationFileThatIsNotARegularFileLeavesTheBuiltInTexts)
{
    using tessary::test::FileKind;
    LanguageEnv env(nullptr, nullptr, "en_US.UTF-8");
    for (const auto& c : tessary::test::kFileKinds) {
        SCOPED_TRACE(c.legend);
        QTemporaryDir folder;
        const std::string path = folder.path().toStdString() + "/" + kTranslationFileName;
        const bool good = c.kind == FileKind::Good;
        const auto reading = [&] {
            if (LoadTranslationForUserLanguage(folder.path().toStdString()) != good)
                return 1;
            return LoadUiString(165) == (good ? u"Note" : U("提示")) ? 0 : 2;
        };
        EXPECT_EQ(tessary::test::RunOnFileKind(c.kind, path, "165 = Note\n", kTranslationFileLimit, reading), 0);
    }
}

TEST(StringTable, TranslationFileFormat)
{
    const char* text = "\xEF\xBB\xBF# comment line\n"
                       "165 = Note  \r\n"
                       "  179=Port busy\\nor missing\n"
                       "202 = \\sBack\\s\n"
                       "203 = a\\\\b\\x\n"
                       "no equals sign\n"
                       "12a = skipped, not a number\n"
                       "=empty key\n"
                       "\n"
                       "D178.-1 = Exit?\n"
                       "D178.-1#1 = second\n";
    EXPECT_EQ(LoadTranslationText(text), 6u);
    EXPECT_EQ(LoadUiString(165), u"Note");
    EXPECT_EQ(LoadUiString(179), u"Port busy\nor missing");
    EXPECT_EQ(LoadUiString(202), u" Back ");
    EXPECT_EQ(LoadUiString(203), u"a\\b\\x");
    std::u16string found;
    EXPECT_TRUE(FindTranslatedText("D178.-1", &found));
    EXPECT_EQ(found, u"Exit?");
    EXPECT_TRUE(FindTranslatedText("D178.-1#1", &found));
    EXPECT_FALSE(FindTranslatedText("D178.1", &found));
    UnloadTranslation();
    EXPECT_EQ(LoadUiString(165), U("提示"));
}

TEST(StringTable, ShippedEnglishFileHasEveryBuiltInId)
{
    ASSERT_TRUE(LoadTranslationFile(std::string(TESSARY_UI_RESOURCES) + "/ResourceKestrun.lang"));
    for (int id : BuiltInStringIds()) {
        SCOPED_TRACE(id);
        // Every Chinese text has an English one.
        const std::u16string english = LoadUiString(id);
        EXPECT_FALSE(english.empty());
        for (char16_t c : english)
            EXPECT_LT(c, 0x2E80) << "CJK character left in the English text";
    }
    EXPECT_EQ(LoadUiString(165), u"Note");
    UnloadTranslation();
}

TEST(StringTable, ShippedEnglishFileHoldsNoChineseText)
{
    std::ifstream in(std::string(TESSARY_UI_RESOURCES) + "/ResourceKestrun.lang");
    ASSERT_TRUE(in);
    std::string line;
    int entries = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        ++entries;
        for (char16_t c : U(line.c_str()))
            EXPECT_LT(c, 0x2E80) << line;
    }
    EXPECT_GT(entries, 200);
}

TEST(StringTable, EveryIdTheScreensQuoteIsBuiltIn)
{
    // Start-up, main window, small dialogs and the screens' message boxes.
    for (int id : {139, 140, 141, 142, 143, 144, 145, 146, 149, 150, 151, 152, 153, 154, 155, 156, 160, 161, 163,
                   164, 165, 166, 167, 168, 170, 172, 179, 185, 190, 196, 197, 198, 199, 200, 201, 202, 203, 204,
                   205, 206, 207, 208, 209, 211, 212, 213, 214, 215, 217, 218, 219, 220, 222, 244, 245, 246, 247,
                   250, 251, 252, 253, 254, 288, 289, 301, 302, 303, 304, 310, 311, 312, 313, 320}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(BuiltInString(id).empty());
    }
}

TEST(MessageBox, CaptionRule)
{
    const struct {
        const char16_t* caption;
        const char* expected;
    } cases[] = {
        {u"", "提示"},
        {u"   ", "提示"},
        {u"\t\r\n", "提示"},
        {u" Kestrun 3.0 ", "Kestrun 3.0"},
        {u"错误", "错误"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(tessary::Utf16ToUtf8(c.caption));
        EXPECT_EQ(MessageBoxCaption(c.caption), U(c.expected));
    }
}

TEST(MessageBox, InterceptorSeesTextCaptionButtonsAndChooses)
{
    ScopedMessageBoxRecorder boxes(IDCANCEL);
    ShowMessageBox(u"done", u"", nullptr);
    EXPECT_FALSE(MessageBoxOkCancel(nullptr, U("确定删除?"), u""));
    boxes.SetAnswer(IDOK);
    EXPECT_TRUE(MessageBoxOkCancelById(nullptr, 254));
    MessageBoxOkById(nullptr, 179, 165);
    ASSERT_EQ(boxes.Calls().size(), 4u);
    EXPECT_EQ(boxes.Calls()[0].text, u"done");
    EXPECT_EQ(boxes.Calls()[0].caption, U("提示"));
    EXPECT_EQ(boxes.Calls()[0].buttons, MessageButtons::Ok);
    EXPECT_EQ(boxes.Calls()[1].buttons, MessageButtons::OkCancel);
    EXPECT_EQ(boxes.Calls()[2].text, U("软件将复位板卡，确定继续吗？"));
    EXPECT_EQ(boxes.Calls()[3].text, U("当前端口不存在或已打开！"));
    EXPECT_EQ(boxes.Calls()[3].caption, U("提示"));
}

TEST(MessageBox, OkOnlyBoxAnswersOkWhateverTheInterceptorSays)
{
    ScopedMessageBoxRecorder boxes(IDCANCEL);
    EXPECT_EQ(MessageBoxShow(nullptr, u"x", u"", MessageButtons::Ok), IDOK);
}

TEST(MessageBox, RealBoxWithoutInterceptor)
{
    const struct {
        const char* legend;
        QMessageBox::StandardButton press;
        bool expected;
    } cases[] = {{"OK", QMessageBox::Ok, true}, {"Cancel", QMessageBox::Cancel, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        QString caption;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            caption = box->windowTitle();
            box->button(c.press)->click();
        });
        EXPECT_EQ(MessageBoxOkCancel(nullptr, u"question", u" "), c.expected);
        EXPECT_EQ(caption, QString::fromUtf8("提示"));
    }
}

TEST(MessageBox, FromAComponentThreadNothingWaitsForTheUi)
{
    int okcancel = 0, ok = 0;
    std::thread component([&] {
        okcancel = MessageBoxShow(nullptr, u"question", u"", MessageButtons::OkCancel);
        ok = MessageBoxShow(nullptr, u"note", u"", MessageButtons::Ok);
    });
    component.join();  // the UI thread processes nothing meanwhile
    EXPECT_EQ(okcancel, IDCANCEL);
    EXPECT_EQ(ok, IDOK);
    // The OK box shows up on the UI thread afterwards.
    QString seen;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            seen = box->text();
            box->button(QMessageBox::Ok)->click();
        }
    });
    closer.start(1);
    EXPECT_TRUE(uitest::WaitUntil([&] { return !seen.isEmpty(); }));
    EXPECT_EQ(seen, QStringLiteral("note"));
}

TEST(MessageBox, RecorderRestoresThePreviousInterceptor)
{
    int outer_calls = 0;
    auto before = SetMessageBoxInterceptor([&](const MessageBoxCall&) {
        ++outer_calls;
        return IDOK;
    });
    {
        ScopedMessageBoxRecorder inner;
        MessageBoxOk(nullptr, u"inner");
        EXPECT_EQ(inner.Calls().size(), 1u);
    }
    MessageBoxOk(nullptr, u"outer");
    EXPECT_EQ(outer_calls, 1);
    SetMessageBoxInterceptor(std::move(before));
}

}  // namespace
