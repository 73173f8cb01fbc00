// Qt's own texts in the program's language: the standard buttons of the
// layer's message boxes read "确定"/"取消" under a Chinese language and
// "OK"/"Cancel" otherwise; a missing catalogue leaves Qt's English and
// the box still works.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "platform/ui/QtTranslations.h"
#include "ui_test_util.h"

using namespace tessary::ui;
using uitest::LanguageEnv;
using uitest::ShowOkCancelBox;

namespace {

class QtTexts : public ::testing::Test {
protected:
    void TearDown() override { UnloadQtTranslations(); }
};

TEST_F(QtTexts, ChineseStandardButtons)
{
    LanguageEnv env(nullptr, nullptr, "zh_CN.UTF-8");
    const std::string catalogue = QtTranslationFile();
    if (!QFile::exists(QString::fromStdString(catalogue)))
        GTEST_SKIP() << catalogue << " is not installed (Debian package qt6-translations-l10n)";
    ASSERT_TRUE(LoadQtTranslations());
    const auto shown = ShowOkCancelBox();
    EXPECT_EQ(shown.ok, QString::fromUtf8("确定"));
    EXPECT_EQ(shown.cancel, QString::fromUtf8("取消"));
    EXPECT_FALSE(shown.answeredOk);
}

TEST_F(QtTexts, EnglishUnlessChinese)
{
    const struct {
        const char* lc_all;
        const char* lang;
    } cases[] = {{nullptr, "en_US.UTF-8"}, {nullptr, "ja_JP.UTF-8"}, {"C", "zh_CN.UTF-8"}, {nullptr, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.lc_all ? c.lc_all : "-") + "/" + (c.lang ? c.lang : "-"));
        LanguageEnv env(c.lc_all, nullptr, c.lang);
        EXPECT_TRUE(QtTranslationFile().empty());
        EXPECT_TRUE(LoadQtTranslations());
        const auto shown = ShowOkCancelBox();
        EXPECT_EQ(shown.ok, QStringLiteral("OK"));
        EXPECT_EQ(shown.cancel, QStringLiteral("Cancel"));
    }
}

// Chinese first, then English: the catalogue loaded before goes.
TEST_F(QtTexts, ALaterLanguageReplacesTheCatalogue)
{
    {
        LanguageEnv env(nullptr, nullptr, "zh_TW.UTF-8");
        if (!QFile::exists(QString::fromStdString(QtTranslationFile())))
            GTEST_SKIP() << QtTranslationFile() << " is not installed (Debian package qt6-translations-l10n)";
        EXPECT_NE(QtTranslationFile().find("qtbase_zh_CN.qm"), std::string::npos) << "the program's Chinese";
        ASSERT_TRUE(LoadQtTranslations());
        EXPECT_EQ(ShowOkCancelBox().ok, QString::fromUtf8("确定"));
    }
    LanguageEnv env(nullptr, nullptr, "en_GB.UTF-8");
    EXPECT_TRUE(LoadQtTranslations());
    EXPECT_EQ(ShowOkCancelBox().ok, QStringLiteral("OK"));
}

TEST_F(QtTexts, MissingOrBrokenCatalogueLeavesQtsEnglish)
{
    LanguageEnv env(nullptr, nullptr, "zh_CN.UTF-8");
    QTemporaryDir folder;
    {
        QFile broken(folder.filePath(QStringLiteral("qtbase_zh_CN.qm")));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("not a catalogue");
    }
    for (const std::string& where : {folder.path().toStdString() + "/missing", folder.path().toStdString()}) {
        SCOPED_TRACE(where);
        EXPECT_FALSE(LoadQtTranslations(where));
        const auto shown = ShowOkCancelBox();
        EXPECT_EQ(shown.ok, QStringLiteral("OK"));
        EXPECT_EQ(shown.cancel, QStringLiteral("Cancel"));
        EXPECT_FALSE(shown.answeredOk);
    }
}

}  // namespace
