#include <gtest/gtest.h>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/winerror.h"
#include "tests/platform/temp_folder.h"
#include "tests/support/FileKinds.h"
#include "tests/support/ScopedFileSizeLimit.h"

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

// ---- regular files only ------------------------------------------------------------

namespace {
using tessary::test::FileKind;
using tessary::test::kFileKinds;
using tessary::test::MakeFileKind;
using tessary::test::RunInChild;

// The errno a read of each kind gives (0: the good file's bytes).
int ExpectedReadError(FileKind kind)
{
    switch (kind) {
    case FileKind::Fifo:
    case FileKind::LinkToDevZero: return EINVAL;
    case FileKind::Folder: return EISDIR;
    case FileKind::TooLong: return EFBIG;
    case FileKind::Good: return 0;
    }
    return -1;
}
}  // namespace

// Whatever stands at the name, the read ends at once: only a regular file
// within the bound gives its bytes; the rest is refused with an errno of its
// own and leaves nothing read.
TEST(RegularFilesOnly, EveryKindIsReadOrRefusedAtOnce)
{
    constexpr size_t kBound = 64;
    const std::string good = "<Config>settings</Config>";
    for (const auto& c : kFileKinds) {
        SCOPED_TRACE(c.legend);
        TempFolder folder;
        const std::string path = folder.path() + "/Appconfig.xml";
        const auto reading = [&] {
            std::string out = "stale";
            const int err = ReadWholeFile(path, out, kBound);
            if (err != ExpectedReadError(c.kind))
                return 1;
            return out == (err ? std::string() : good) ? 0 : 2;
        };
        EXPECT_EQ(tessary::test::RunOnFileKind(c.kind, path, good, kBound, reading), 0);
    }
}

TEST(RegularFilesOnly, TheBoundCountsEveryByteAndFilesOfProcAreRead)
{
    TempFolder folder;
    const std::string path = folder.path() + "/user.key";
    ASSERT_EQ(WriteFileAtomically(path, std::string(32, 'k')), 0);
    std::string out;
    EXPECT_EQ(ReadWholeFile(path, out, 32), 0) << "a file of exactly the bound";
    EXPECT_EQ(out, std::string(32, 'k'));
    EXPECT_EQ(ReadWholeFile(path, out, 31), EFBIG);
    EXPECT_TRUE(out.empty());

    // A file of /proc says it is empty; what it holds counts all the same.
    // Its first line is "Name:\t<the program's name>".
    EXPECT_EQ(ReadWholeFile("/proc/self/status", out), 0);
    EXPECT_EQ(out.compare(0, 6, "Name:\t"), 0) << out.substr(0, 40);
    EXPECT_EQ(ReadWholeFile("/proc/self/status", out, 10), EFBIG);
    EXPECT_TRUE(out.empty());
}

TEST(RegularFilesOnly, LinksToRegularFilesAreFollowedUnlessTheCallerRefusesThem)
{
    TempFolder folder;
    const std::string target = folder.path() + "/CORSConfig.xml";
    const std::string link = folder.path() + "/link.xml";
    ASSERT_EQ(WriteFileAtomically(target, "<CORS/>"), 0);
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    std::string out;
    EXPECT_EQ(ReadWholeFile(link, out), 0);
    EXPECT_EQ(out, "<CORS/>");
    int fd = -1;
    EXPECT_EQ(OpenRegularFile(link, FileAccess::Read, fd, kNoLinks), ELOOP);
    EXPECT_EQ(fd, -1);
    ASSERT_EQ(OpenRegularFile(target, FileAccess::Read, fd, kNoLinks), 0);
    EXPECT_EQ(CloseFile(fd), 0);
}

// Opening for writing takes a regular file too: made when missing (with the
// mode asked for, less the umask), kept or emptied as asked; a FIFO is
// refused whether or not a reader waits at its other end, and nothing
// reaches that reader.
TEST(RegularFilesOnly, WritingTakesARegularFileAndNeverAFifo)
{
    TempFolder folder;
    const std::string path = folder.path() + "/SortData.txt";
    int fd = -1;
    ASSERT_EQ(OpenRegularFile(path, FileAccess::Write, fd, kFollowLinks, 0600), 0);
    EXPECT_EQ(WriteToFile(fd, "first"), 0);
    EXPECT_EQ(CloseFile(fd), 0);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(OpenRegularFile(path, FileAccess::Write, fd), 0);
    EXPECT_EQ(WriteToFile(fd, "F"), 0);
    EXPECT_EQ(CloseFile(fd), 0);
    EXPECT_EQ(Read(path), "First") << "kept, written from its start";
    ASSERT_EQ(OpenRegularFile(path, FileAccess::WriteEmptied, fd), 0);
    EXPECT_EQ(CloseFile(fd), 0);
    EXPECT_EQ(Read(path), "");

    const std::string fifo = folder.path() + "/log.txt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int code = RunInChild([&] {
        int out = -1;
        return OpenRegularFile(fifo, FileAccess::WriteEmptied, out) != 0 && out == -1 ? 0 : 1;
    });
    EXPECT_EQ(code, 0) << "no reader";
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(OpenRegularFile(fifo, FileAccess::Write, fd), EINVAL) << "a reader waiting";
    EXPECT_EQ(fd, -1);
    char byte;
    EXPECT_EQ(::read(reader, &byte, 1), 0) << "nothing was written";
    ::close(reader);
    EXPECT_EQ(OpenRegularFile(folder.path(), FileAccess::Write, fd), EISDIR);
}

TEST(RegularFilesOnly, AFailedWriteGivesItsErrno)
{
    TempFolder folder;
    int fd = -1;
    ASSERT_EQ(OpenRegularFile(folder.path() + "/SortData.txt", FileAccess::WriteEmptied, fd), 0);
    // Room for 4 bytes: the write stops there and fails.
    tessary::test::ScopedFileSizeLimit limit(4);
    ASSERT_TRUE(limit.Set());
    const int err = WriteToFile(fd, "0123456789");
    limit.Lift();
    EXPECT_EQ(err, EFBIG);
    EXPECT_EQ(CloseFile(fd), 0);
    EXPECT_EQ(Read(folder.path() + "/SortData.txt"), "0123") << "what fitted";
    EXPECT_EQ(ErrorFromErrno(EFBIG), static_cast<DWORD>(ERROR_FILE_TOO_LARGE));
}

// What is not a regular file is never moved aside as a damaged copy.
TEST(RegularFilesOnly, WhatIsNotARegularFileIsNotMovedAside)
{
    for (const auto& c : kFileKinds) {
        if (c.kind == FileKind::TooLong || c.kind == FileKind::Good)
            continue;
        SCOPED_TRACE(c.legend);
        TempFolder folder;
        const std::string path = folder.path() + "/Config.xml";
        ASSERT_TRUE(MakeFileKind(c.kind, path, "", 0));
        EXPECT_EQ(RunInChild([&] { return MoveDamagedFile(path) ? 1 : 0; }), 0);
        EXPECT_TRUE(tessary::test::IsFileKind(c.kind, path));
        EXPECT_TRUE(PathIsFree(DamagedCopyName(path, 0)));
    }
}
