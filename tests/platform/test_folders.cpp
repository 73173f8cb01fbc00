/*
 * Checks the path helpers against the running test binary and the C library. ProgramPath,
 * ProgramFolder and ModuleFolder are compared with each other, with access() and with dladdr.
 * GetModuleFileNameW is checked for how it fills and cuts a buffer. JoinPath and FolderOf are
 * checked on backslash paths.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include "platform/folders.h"
#include "platform/text.h"

using namespace tessary;

TEST(Folders, ProgramFolderIsTheExecutablesFolder)
{
    std::string path = ProgramPath();
    ASSERT_FALSE(path.empty());
    // The name is fixed, so these tests pass only when run from the test_platform executable.
    EXPECT_EQ(path.substr(path.rfind('/') + 1), "test_platform");
    EXPECT_EQ(ProgramFolder(), path.substr(0, path.rfind('/')));
    EXPECT_EQ(access((ProgramFolder() + "/test_platform").c_str(), X_OK), 0);
    // This test is linked into the executable, so its own folder is the same.
    static int marker;
    EXPECT_EQ(ModuleFolder(&marker), ProgramFolder());
    EXPECT_EQ(ModuleFolder(nullptr), ProgramFolder());
}

TEST(Folders, ModuleFolderOfASharedLibrary)
{
    // A function of the C library lies in the C library's own folder.
    void* function = dlsym(RTLD_DEFAULT, "getpid");
    ASSERT_NE(function, nullptr);
    Dl_info info{};
    ASSERT_NE(dladdr(function, &info), 0);
    std::string expected = info.dli_fname;
    // The folder is dli_fname cut at its last slash, so "/a/b/libc.so.6" gives "/a/b".
    expected = expected.substr(0, expected.rfind('/'));
    EXPECT_EQ(ModuleFolder(function), expected);
    EXPECT_NE(ModuleFolder(function), ProgramFolder());
}

TEST(Folders, ModuleFileNameFillsAndCutsLikeThePlatform)
{
    std::u16string expected = Utf8ToUtf16(ProgramPath());
    WCHAR buffer[4096];
    DWORD n = GetModuleFileNameW(nullptr, buffer, 4096);
    // The count leaves out the terminating NUL.
    ASSERT_EQ(n, expected.size());
    EXPECT_EQ(std::u16string(buffer), expected);

    WCHAR small[5];
    // A five-character buffer holds four characters and a NUL, and the call returns the buffer
    // size, 5, rather than the length.
    EXPECT_EQ(GetModuleFileNameW(nullptr, small, 5), 5u);
    EXPECT_EQ(std::u16string(small), expected.substr(0, 4)) << "cut and NUL-terminated";
    EXPECT_EQ(GetModuleFileNameW(nullptr, nullptr, 0), 0u);

    // RTLD_NOLOAD only finds a library already loaded, and the dlclose below drops the reference
    // this call adds.
    void* libc = dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(libc, nullptr);
    n = GetModuleFileNameW(libc, buffer, 4096);
    dlclose(libc);
    ASSERT_GT(n, 0u);
    EXPECT_NE(std::u16string(buffer).find(u"libc.so.6"), std::u16string::npos);
}

TEST(Folders, BackslashPathsBecomeFileSystemPaths)
{
    struct Case {
        const char* legend;
        std::string folder;
        std::u16string relative;
        std::string joined;
    } cases[] = {
        {"nested relative path", "/opt/k", u"ReceiveData\\SortData.txt", "/opt/k/ReceiveData/SortData.txt"},
        {"folder with slash", "/opt/k/", u"Config.xml", "/opt/k/Config.xml"},
        {"leading backslash", "/opt/k", u"\\Device.dat", "/opt/k/Device.dat"},
        {"non-ASCII name", "/d", u"\u6570\u636E.txt", "/d/\xE6\x95\xB0\xE6\x8D\xAE.txt"},
    };
    // Each backslash becomes a slash, no slash is doubled, and UTF-16 names come out as UTF-8.
    for (const auto& c : cases)
        EXPECT_EQ(JoinPath(c.folder, c.relative), c.joined) << c.legend;
    // FolderOf keeps backslashes as they are. A bare name gives ".", and a file at the root gives
    // "/".
    EXPECT_EQ(FolderOf("a\\b\\c.txt"), "a\\b");
    EXPECT_EQ(FolderOf("/c.txt"), "/");
    EXPECT_EQ(FolderOf("c.txt"), ".");
}
