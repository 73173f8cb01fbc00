// The raw-data file: blocks gathered in memory and written out before the
// buffer would fill, byte for byte, flushed at Close; a write that fails is
// told (at Close too), a file that is not open saves nothing and says so,
// and only a regular file is taken.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>
#include <vector>

#include "app/log/CRawDataFile.h"
#include "app_test_util.h"
#include "tests/support/FileKinds.h"
#include "tests/support/ScopedFileSizeLimit.h"

namespace {

// A received block as the terminal passes it: the bytes, then a zero.
std::vector<char> Block(int length, char fill)
{
    std::vector<char> block(static_cast<size_t>(length), fill);
    block.push_back('\0');
    return block;
}

class RawDataFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        file.SetBufferSize(CRawDataFile::kStartBufferSize);
        ASSERT_TRUE(file.Open(folder.wide("SortData.txt").c_str()));
    }
    size_t FileSize() const { return ReadFile(folder.file("SortData.txt")).size(); }
    void Append(int length, char fill = 'x')
    {
        std::vector<char> block = Block(length, fill);
        EXPECT_TRUE(file.Append(block.data(), static_cast<int>(block.size())));
    }

    AppFolder folder;
    CRawDataFile file;
};

// Steps: append a block of `length`, then the file holds `onDisk` bytes and
// the buffer `held` bytes of `capacity`.
TEST_F(RawDataFileTest, BufferIsWrittenBeforeItWouldFill)
{
    struct Step {
        const char* legend;
        int length;
        size_t onDisk;
        int held;
        int capacity;
    };
    const std::vector<std::vector<Step>> runs = {
        {
            {"1000", 1000, 0, 1000, 3000},
            {"2000", 1000, 0, 2000, 3000},
            {"2999 held", 999, 0, 2999, 3000},
            {"1 more writes the 2999", 1, 2999, 1, 3000},
        },
        {
            {"10 held", 10, 0, 10, 3000},
            {"4000: the 10 written, grows to 4001", 4000, 10, 4000, 4001},
            {"1 more writes the 4000", 1, 4010, 1, 4001},
        },
        {
            {"2000 held", 2000, 0, 2000, 3000},
            {"1000 reaches 3000: the 2000 written first", 1000, 2000, 1000, 3000},
        },
        {
            {"exactly the capacity grows to 3001", 3000, 0, 3000, 3001},
        },
    };
    for (const std::vector<Step>& run : runs) {
        file.SetBufferSize(CRawDataFile::kStartBufferSize);
        ASSERT_TRUE(file.Open(folder.wide("SortData.txt").c_str()));
        for (const Step& s : run) {
            Append(s.length);
            EXPECT_EQ(FileSize(), s.onDisk) << s.legend;
            EXPECT_EQ(file.BufferedCount(), s.held) << s.legend;
            EXPECT_EQ(file.Capacity(), s.capacity) << s.legend;
        }
    }
}

TEST_F(RawDataFileTest, BlocksWithZeroBytesAreStoredByteForByte)
{
    const char a[] = {'$', '\0', '\x01', '\xff', '\0', '\0'};  // 5 bytes + terminator
    const char b[] = {'\0', '\r', '\n', '\0'};                 // 3 bytes + terminator
    EXPECT_TRUE(file.Append(a, sizeof a));
    EXPECT_TRUE(file.Append(b, sizeof b));
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(ReadFile(folder.file("SortData.txt")), std::string("$\0\x01\xff\0\0\r\n", 8));
}

TEST_F(RawDataFileTest, CloseWritesWhatIsHeld)
{
    Append(1500, 'q');
    EXPECT_EQ(FileSize(), 0u);
    EXPECT_TRUE(file.Close());
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(ReadFile(folder.file("SortData.txt")), std::string(1500, 'q'));
}

TEST_F(RawDataFileTest, EmptyBlocksAndNullDataStoreNothing)
{
    EXPECT_TRUE(file.Append(nullptr, 10));
    const char zero = '\0';
    EXPECT_TRUE(file.Append(&zero, 1));
    EXPECT_TRUE(file.Append(&zero, 0));
    EXPECT_TRUE(file.Append(&zero, -5));
    EXPECT_EQ(file.BufferedCount(), 0);
}

// A file that is not open saves nothing, and every append says so with the
// reason: why the open failed, or that the file was closed.
TEST(RawDataFile, OpenReportsWhetherTheFileOpenedAndAppendsWithoutItFail)
{
    AppFolder folder;
    CRawDataFile file;
    file.SetBufferSize(CRawDataFile::kStartBufferSize);
    std::vector<char> block = Block(100, 'z');
    EXPECT_FALSE(file.Append(block.data(), static_cast<int>(block.size()))) << "never opened";
    EXPECT_EQ(file.WriteError(), EBADF);

    EXPECT_FALSE(file.Open(folder.wide("ReceiveData/SortData.txt").c_str())) << "folder missing";
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.OpenError(), ENOENT);
    EXPECT_EQ(file.WriteError(), 0) << "no save has failed yet";
    EXPECT_FALSE(file.Append(block.data(), static_cast<int>(block.size())));
    EXPECT_EQ(file.WriteError(), ENOENT);
    EXPECT_EQ(file.BufferedCount(), 0) << "the block is dropped, not held";
    EXPECT_TRUE(file.Close()) << "nothing was held";
    EXPECT_FALSE(FileExists(folder.file("ReceiveData/SortData.txt")));
    EXPECT_FALSE(file.Open(nullptr));
    EXPECT_EQ(file.OpenError(), EINVAL);

    // The program's own form of the path, with backslashes, once the
    // folder is there.
    ASSERT_EQ(::mkdir(folder.file("ReceiveData").c_str(), 0700), 0);
    std::u16string path = folder.wide("ReceiveData") + u"\\SortData.txt";
    EXPECT_TRUE(file.Open(path.c_str()));
    EXPECT_EQ(file.OpenError(), 0);
    EXPECT_TRUE(file.Append(block.data(), static_cast<int>(block.size())));
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(ReadFile(folder.file("ReceiveData/SortData.txt")), std::string(100, 'z'));

    // Closed (as at exit): appends fail again.
    EXPECT_EQ(file.OpenError(), EBADF);
    EXPECT_FALSE(file.Append(block.data(), static_cast<int>(block.size())));
    EXPECT_EQ(file.WriteError(), EBADF);
    EXPECT_EQ(ReadFile(folder.file("ReceiveData/SortData.txt")), std::string(100, 'z'));
}

TEST(RawDataFile, OpeningEmptiesTheFileAndReopeningKeepsWhatWasHeld)
{
    AppFolder folder;
    WriteFile(folder.file("SortData.txt"), "last run");
    CRawDataFile file;
    file.SetBufferSize(CRawDataFile::kStartBufferSize);
    ASSERT_TRUE(file.Open(folder.wide("SortData.txt").c_str()));
    EXPECT_EQ(ReadFile(folder.file("SortData.txt")), "");
    std::vector<char> block = Block(10, 'a');
    file.Append(block.data(), static_cast<int>(block.size()));
    ASSERT_TRUE(file.Open(folder.wide("Second.txt").c_str()));
    EXPECT_EQ(ReadFile(folder.file("SortData.txt")), std::string(10, 'a'));
}

TEST(RawDataFile, DestructionWritesWhatIsHeld)
{
    AppFolder folder;
    {
        CRawDataFile file;
        file.SetBufferSize(CRawDataFile::kStartBufferSize);
        ASSERT_TRUE(file.Open(folder.wide("SortData.txt").c_str()));
        std::vector<char> block = Block(20, 'd');
        file.Append(block.data(), static_cast<int>(block.size()));
    }
    EXPECT_EQ(ReadFile(folder.file("SortData.txt")), std::string(20, 'd'));
}

// The reader thread appends while the user-interface thread closes at exit
// and opens again: nothing is lost or written twice while the file is open.
TEST(RawDataFile, AppendOnOneThreadWhileAnotherClosesAndOpens)
{
    AppFolder folder;
    CRawDataFile file;
    file.SetBufferSize(CRawDataFile::kStartBufferSize);
    ASSERT_TRUE(file.Open(folder.wide("SortData.txt").c_str()));
    std::atomic<bool> done{false};
    std::thread reader([&] {
        std::vector<char> block = Block(700, 'r');
        while (!done)
            file.Append(block.data(), static_cast<int>(block.size()));
    });
    for (int i = 0; i < 100; ++i) {
        file.Close();
        file.Open(folder.wide("SortData.txt").c_str());
    }
    done = true;
    reader.join();
    file.Close();
    const std::string bytes = ReadFile(folder.file("SortData.txt"));
    EXPECT_EQ(bytes.size() % 700, 0u);
    EXPECT_EQ(bytes.find_first_not_of('r'), std::string::npos);
}

}  // namespace

// A write that fails loses the held bytes and the block that made it, says
// so (FALSE, the errno), and the file keeps nothing of them; the file stays
// open, and once writes go through again the next blocks are stored.
TEST_F(RawDataFileTest, AWriteThatFailsIsReportedAndTheFileGoesOnAfterwards)
{
    Append(2500, 'a');
    std::vector<char> trigger = Block(600, 'b');
    tessary::test::ScopedFileSizeLimit full(0);  // every write fails, as on a full disk
    ASSERT_TRUE(full.Set());
    const BOOL stored = file.Append(trigger.data(), static_cast<int>(trigger.size()));
    full.Lift();
    EXPECT_FALSE(stored);
    EXPECT_EQ(file.WriteError(), EFBIG);
    EXPECT_EQ(file.BufferedCount(), 0) << "the held bytes and the block are gone";
    EXPECT_EQ(FileSize(), 0u);
    EXPECT_TRUE(file.IsOpen());

    Append(100, 'c');
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(file.WriteError(), 0) << "the last write went through";
    EXPECT_EQ(ReadFile(folder.file("SortData.txt")), std::string(100, 'c'));
}

// The close at exit writes what is held; when that write fails (a full
// disk) the close says so, and the file is closed all the same.
TEST_F(RawDataFileTest, ALastWriteThatFailsAtCloseIsReported)
{
    Append(2500, 'a');
    tessary::test::ScopedFileSizeLimit full(0);
    ASSERT_TRUE(full.Set());
    const BOOL closed = file.Close();
    full.Lift();
    EXPECT_FALSE(closed);
    EXPECT_EQ(file.WriteError(), EFBIG);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(FileSize(), 0u);
}

// Only a regular file is taken: a FIFO (whether or not a reader waits at its
// other end), a link to a device or a folder at the name is a file that
// cannot be opened, found out at once; appends then fail with the open's
// reason, and nothing reaches the name.
TEST(RawDataFile, SomethingElseThanARegularFileIsNotOpenedAndNeverWaitedFor)
{
    for (const auto& c : tessary::test::kFileKinds) {
        if (tessary::test::IsRegularKind(c.kind))
            continue;
        AppFolder folder;
        const auto openAndAppend = [&] {
            CRawDataFile file;
            file.SetBufferSize(CRawDataFile::kStartBufferSize);
            if (file.Open(folder.wide("SortData.txt").c_str()) || file.IsOpen() || file.OpenError() == 0)
                return 1;
            std::vector<char> block = Block(4000, 'x');
            if (file.Append(block.data(), static_cast<int>(block.size())))
                return 2;
            return file.WriteError() == file.OpenError() && file.Close() ? 0 : 3;
        };
        EXPECT_EQ(tessary::test::RunOnFileKind(c.kind, folder.file("SortData.txt"), "", 0, openAndAppend), 0)
            << c.legend;
    }

    AppFolder folder;
    const std::string fifo = folder.file("SortData.txt");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    CRawDataFile file;
    file.SetBufferSize(CRawDataFile::kStartBufferSize);
    EXPECT_FALSE(file.Open(folder.wide("SortData.txt").c_str()));
    EXPECT_EQ(file.OpenError(), EINVAL) << "a FIFO with a reader opens, and is no regular file";
    std::vector<char> block = Block(4000, 'x');
    EXPECT_FALSE(file.Append(block.data(), static_cast<int>(block.size())));
    file.Close();
    char byte;
    EXPECT_EQ(::read(reader, &byte, 1), 0) << "nothing was written to the reader";
    ::close(reader);
}
