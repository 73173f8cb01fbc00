#include <gtest/gtest.h>

#include <cerrno>
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/winerror.h"
#include "tests/platform/temp_folder.h"

using namespace tessary;

namespace {
int CountEntries(const std::string& folder)
{
    int n = 0;
    DIR* dir = opendir(folder.c_str());
    while (dirent* e = readdir(dir))
        n += e->d_name[0] != '.';
    closedir(dir);
    return n;
}
}  // namespace

TEST(AtomicFiles, ReplaceWholeAndLeaveNoTemporaryFile)
{
    TempFolder folder;
    std::string path = folder.path() + "/Appconfig.xml";
    ASSERT_EQ(WriteFileAtomically(path, "old content that is longer"), 0);
    ASSERT_EQ(WriteFileAtomically(path, std::string("new\0bytes", 9)), 0);
    std::string text;
    ASSERT_EQ(ReadWholeFile(path, text), 0);
    EXPECT_EQ(text, std::string("new\0bytes", 9));
    EXPECT_EQ(CountEntries(folder.path()), 1) << "no temporary file left";
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A write that cannot start leaves nothing behind.
    EXPECT_EQ(WriteFileAtomically(folder.path() + "/missing/x.txt", "x"), ENOENT);
    EXPECT_EQ(ReadWholeFile(folder.path() + "/none.txt", text), ENOENT);
    EXPECT_TRUE(text.empty());
}

TEST(AtomicFiles, FolderChains)
{
    TempFolder folder;
    std::string deep = folder.path() + "/a/b/c";
    EXPECT_EQ(MakeDirectories(deep), 0);
    EXPECT_EQ(MakeDirectories(deep), 0) << "an existing chain is fine";
    ASSERT_EQ(WriteFileAtomically(folder.path() + "/file", "x"), 0);
    EXPECT_EQ(MakeDirectories(folder.path() + "/file/sub"), ENOTDIR);
    EXPECT_EQ(MakeDirectories(""), ENOENT);
}

// ---- damaged settings files ------------------------------------------------------

namespace {
// The two ways a damaged file is kept, with the damaged bytes as the copy's
// content: renamed aside, or written from what was read (the file stays).
struct KeepWay {
    const char* legend;
    bool (*keep)(const std::string& path, const std::string& bytes);
    bool fileStays;
};
const KeepWay kKeepWays[] = {
    {"move", [](const std::string& path, const std::string&) { return MoveDamagedFile(path); }, false},
    {"copy", [](const std::string& path, const std::string& bytes) { return KeepDamagedCopy(path, bytes) == 0; }, true},
};

std::string Read(const std::string& path)
{
    std::string text;
    return ReadWholeFile(path, text) == 0 ? text : "<missing>";
}
}  // namespace

TEST(DamagedFiles, CopyNamesAreBadThenBadOneToNine)
{
    EXPECT_EQ(kDamagedCopies, 10);
    EXPECT_EQ(DamagedCopyName("/a/Config.xml", 0), "/a/Config.xml.bad");
    EXPECT_EQ(DamagedCopyName("/a/Config.xml", 1), "/a/Config.xml.bad.1");
    EXPECT_EQ(DamagedCopyName("/a/Config.xml", 9), "/a/Config.xml.bad.9");
}

TEST(DamagedFiles, EachDamageGetsItsOwnCopyAndTheNewestTakesTheLastNameWhenAllAreUsed)
{
    for (const KeepWay& way : kKeepWays) {
        SCOPED_TRACE(way.legend);
        TempFolder folder;
        const std::string path = folder.path() + "/Appconfig.xml";
        // Twelve damages: the first ten fill .bad, .bad.1 ... .bad.9; the
        // eleventh and twelfth replace .bad.9 only.
        for (int damage = 0; damage < 12; ++damage) {
            const std::string bytes = "damage " + std::to_string(damage);
            ASSERT_EQ(WriteFileAtomically(path, bytes), 0);
            ASSERT_TRUE(way.keep(path, bytes)) << damage;
            EXPECT_EQ(Read(path), way.fileStays ? bytes : "<missing>");
        }
        EXPECT_EQ(Read(path + ".bad"), "damage 0");
        for (int index = 1; index <= 8; ++index)
            EXPECT_EQ(Read(path + ".bad." + std::to_string(index)), "damage " + std::to_string(index));
        EXPECT_EQ(Read(path + ".bad.9"), "damage 11");
        EXPECT_EQ(Read(path + ".bad.10"), "<missing>");
        // Ten copies, the file itself when it stays, no temporary file.
        EXPECT_EQ(CountEntries(folder.path()), 10 + (way.fileStays ? 1 : 0));
        struct stat st {};
        ASSERT_EQ(stat((path + ".bad.9").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
}

TEST(DamagedFiles, ACopyTakesTheFirstFreeNameAndLeavesTheOthersAlone)
{
    for (const KeepWay& way : kKeepWays) {
        SCOPED_TRACE(way.legend);
        TempFolder folder;
        const std::string path = folder.path() + "/CORSConfig.xml";
        ASSERT_EQ(WriteFileAtomically(path + ".bad", "first"), 0);
        ASSERT_EQ(WriteFileAtomically(path + ".bad.2", "third"), 0);
        ASSERT_EQ(WriteFileAtomically(path, "<CORS><Server"), 0);
        ASSERT_TRUE(way.keep(path, "<CORS><Server"));
        EXPECT_EQ(Read(path + ".bad"), "first");
        EXPECT_EQ(Read(path + ".bad.1"), "<CORS><Server");
        EXPECT_EQ(Read(path + ".bad.2"), "third");
    }
}

TEST(DamagedFiles, NoFileNeedsNoCopyAndACopyThatCannotBeMadeKeepsTheFile)
{
    TempFolder folder;
    const std::string path = folder.path() + "/Config.xml";
    EXPECT_TRUE(MoveDamagedFile(path)) << "nothing is left at the path";
    EXPECT_EQ(CountEntries(folder.path()), 0);

    // Every copy name taken by a folder: no copy can be placed, not even by
    // the superuser, and the damaged file stays where it is.
    for (int index = 0; index < kDamagedCopies; ++index)
        ASSERT_EQ(MakeDirectories(DamagedCopyName(path, index)), 0);
    ASSERT_EQ(WriteFileAtomically(path, "damaged"), 0);
    EXPECT_FALSE(MoveDamagedFile(path));
    EXPECT_EQ(Read(path), "damaged");
    EXPECT_NE(KeepDamagedCopy(path, "damaged"), 0);
    EXPECT_EQ(CountEntries(folder.path()), kDamagedCopies + 1) << "no temporary file left";
}

// Only content that was read counts as damage: a folder of the file's name,
// or a file that cannot be opened at the moment, is never moved aside.
TEST(DamagedFiles, WhatCannotBeReadIsNotMovedAside)
{
    TempFolder folder;
    const std::string path = folder.path() + "/CORSConfig.xml";
    ASSERT_EQ(MakeDirectories(path), 0);
    EXPECT_FALSE(MoveDamagedFile(path));
    EXPECT_FALSE(PathIsFree(path));
    EXPECT_TRUE(PathIsFree(DamagedCopyName(path, 0)));
    ASSERT_EQ(::rmdir(path.c_str()), 0);

    ASSERT_EQ(WriteFileAtomically(path, "<CORS><Server>1.2.3.4</Server></CORS>"), 0);
    if (::geteuid() != 0) {  // the superuser reads any file
        ASSERT_EQ(::chmod(path.c_str(), 0), 0);
        EXPECT_FALSE(MoveDamagedFile(path));
        EXPECT_TRUE(PathIsFree(DamagedCopyName(path, 0)));
        ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    }
    // No descriptor left: the file cannot be opened, so it stays.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit none = saved;
    none.rlim_cur = 0;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
    const bool moved = MoveDamagedFile(path);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    EXPECT_FALSE(moved);
    EXPECT_EQ(Read(path), "<CORS><Server>1.2.3.4</Server></CORS>");
    EXPECT_TRUE(PathIsFree(DamagedCopyName(path, 0)));
}

TEST(ErrorCodes, FromErrnoAndAsText)
{
    struct Case {
        int err;
        DWORD code;
    } cases[] = {
        {0, ERROR_SUCCESS},
        {ENOENT, ERROR_FILE_NOT_FOUND},
        {EACCES, ERROR_ACCESS_DENIED},
        {EBUSY, ERROR_SHARING_VIOLATION},
        {EINVAL, ERROR_INVALID_PARAMETER},
        {ENOSPC, ERROR_DISK_FULL},
        {EPIPE, ERROR_BROKEN_PIPE},
        {EDOM, ERROR_GEN_FAILURE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorFromErrno(c.err), c.code) << c.err;
    EXPECT_EQ(ErrorCodeText(2), "the file was not found (2)");
    EXPECT_EQ(ErrorCodeText(87), "a parameter is not valid (87)");
    EXPECT_EQ(ErrorCodeText(4242), "error 4242");
}
