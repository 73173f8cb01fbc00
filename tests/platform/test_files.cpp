#include <gtest/gtest.h>

#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>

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

TEST(ErrorCodes, FromErrnoAndAsText)
{
    struct Case {
        int err;
        DWORD code;
    } cases[] = {
        {0, ERROR_SUCCESS},           {ENOENT, ERROR_FILE_NOT_FOUND}, {EACCES, ERROR_ACCESS_DENIED},
        {EBUSY, ERROR_SHARING_VIOLATION}, {EINVAL, ERROR_INVALID_PARAMETER}, {ENOSPC, ERROR_DISK_FULL},
        {EPIPE, ERROR_BROKEN_PIPE},   {EDOM, ERROR_GEN_FAILURE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorFromErrno(c.err), c.code) << c.err;
    EXPECT_EQ(ErrorCodeText(2), "the file was not found (2)");
    EXPECT_EQ(ErrorCodeText(87), "a parameter is not valid (87)");
    EXPECT_EQ(ErrorCodeText(4242), "error 4242");
}
