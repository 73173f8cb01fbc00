// Sealing of stored passwords under the per-user key.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <set>
#include <thread>
#include <vector>

#include "app_test_util.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/secret/secret.h"
#include "tests/support/FileKinds.h"

namespace {

using tessary::OpenStoredSecret;
using tessary::ProtectToText;
using tessary::StoredSecretKind;
using tessary::UnprotectText;

TEST(Secret, SealedTextOpensToThePlainBytes)
{
    AppFolder folder;
    const std::string plains[] = {"", "secret", std::string("nul\0inside", 10), "密码", std::string(1000, 'x')};
    for (const std::string& plain : plains) {
        std::optional<std::string> text = ProtectToText(plain);
        ASSERT_TRUE(text) << plain;
        // nonce 24 + tag 16 + plain, as padded Base64: 4 characters per 3 bytes
        EXPECT_EQ(text->size(), (24 + 16 + plain.size() + 2) / 3 * 4) << plain;
        if (!plain.empty()) {
            EXPECT_EQ(text->find(plain), std::string::npos);
        }
        std::optional<std::string> back = UnprotectText(*text);
        ASSERT_TRUE(back) << plain;
        EXPECT_EQ(*back, plain);
    }
}

TEST(Secret, EverySealUsesAFreshNonce)
{
    AppFolder folder;
    std::optional<std::string> a = ProtectToText("same");
    std::optional<std::string> b = ProtectToText("same");
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
}

TEST(Secret, KeyFileIsCreatedOnFirstUseWithOwnerOnlyMode)
{
    AppFolder folder;
    const std::string keyPath = tessary::SecretKeyPath();
    EXPECT_EQ(keyPath, folder.registry() + "/user.key");
    EXPECT_FALSE(FileExists(keyPath));
    ASSERT_TRUE(ProtectToText("x"));
    struct stat st {};
    ASSERT_EQ(::stat(keyPath.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);
    const std::string key = ReadFile(keyPath);
    ASSERT_TRUE(ProtectToText("y"));
    EXPECT_EQ(ReadFile(keyPath), key) << "the key is made once";
}

TEST(Secret, TextSealedUnderAnotherKeyOrDamagedDoesNotOpen)
{
    AppFolder folder;
    std::optional<std::string> text = ProtectToText("password");
    ASSERT_TRUE(text);

    std::string damaged = *text;
    damaged[40] = damaged[40] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(UnprotectText(damaged));
    EXPECT_FALSE(UnprotectText(text->substr(0, 8)));
    EXPECT_FALSE(UnprotectText("not base64 at all!"));

    // A new key (the old one lost): the old text no longer opens.
    ASSERT_EQ(std::remove(tessary::SecretKeyPath().c_str()), 0);
    EXPECT_FALSE(UnprotectText(*text));
}

TEST(Secret, KeyFileOfTheWrongSizeIsNotUsed)
{
    AppFolder folder;
    ASSERT_TRUE(ProtectToText("x"));
    WriteFile(tessary::SecretKeyPath(), "short");
    EXPECT_FALSE(ProtectToText("x"));
    EXPECT_EQ(ReadFile(tessary::SecretKeyPath()), "short") << "never replaced behind the user's back";
}

// Only a regular key file of exactly one key is used; anything else at its
// name (a FIFO, a link, a folder, a longer file) fails the sealing at once
// and stays where it is.
TEST(Secret, AKeyFileThatIsNotARegularFileIsNeitherWaitedForNorReplaced)
{
    using tessary::test::FileKind;
    for (const auto& c : tessary::test::kFileKinds) {
        SCOPED_TRACE(c.legend);
        AppFolder folder;
        ASSERT_EQ(tessary::MakeDirectories(tessary::RegistryFolder(), 0700), 0);
        const std::string path = tessary::SecretKeyPath();
        const bool usable = c.kind == FileKind::Good;
        const auto reading = [&] {
            const auto text = ProtectToText("secret");
            if (text.has_value() != usable)
                return 1;
            return !usable || UnprotectText(*text) == std::optional<std::string>("secret") ? 0 : 2;
        };
        EXPECT_EQ(tessary::test::RunOnFileKind(c.kind, path, std::string(32, 'k'), 32, reading), 0);
    }
}

TEST(Secret, StoredValuesSortIntoClearSealedAndUnreadable)
{
    AppFolder folder;
    const std::string sealed = *ProtectToText("hunter2");
    std::string otherKey;
    {
        AppFolder other;
        otherKey = *ProtectToText("hunter2");
    }
    struct Case {
        const char* legend;
        std::string stored;
        StoredSecretKind kind;
        std::string value;
    } cases[] = {
        {"clear word", "hunter2", StoredSecretKind::Clear, "hunter2"},
        {"empty", "", StoredSecretKind::Clear, ""},
        {"short Base64 is a clear word", "YWJjZA==", StoredSecretKind::Clear, "YWJjZA=="},
        {"clear with blanks", "pass word 1", StoredSecretKind::Clear, "pass word 1"},
        {"sealed here", sealed, StoredSecretKind::Opened, "hunter2"},
        {"sealed under another key", otherKey, StoredSecretKind::Unreadable, ""},
    };
    for (const Case& c : cases) {
        tessary::StoredSecret s = OpenStoredSecret(c.stored);
        EXPECT_EQ(s.kind, c.kind) << c.legend;
        EXPECT_EQ(s.value, c.value) << c.legend;
    }
}

TEST(Secret, ThreadsCreatingTheKeyAtOnceShareOneKey)
{
    AppFolder folder;
    std::vector<std::string> texts(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < texts.size(); ++i)
        threads.emplace_back([&texts, i] { texts[i] = ProtectToText("p" + std::to_string(i)).value_or(""); });
    for (std::thread& t : threads)
        t.join();
    for (size_t i = 0; i < texts.size(); ++i) {
        std::optional<std::string> back = UnprotectText(texts[i]);
        ASSERT_TRUE(back) << i;
        EXPECT_EQ(*back, "p" + std::to_string(i));
    }
}

}  // namespace
