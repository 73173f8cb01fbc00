// The program log: line format, plain outside texts, the length cut on
// character boundaries, opening rules, writers on several threads, and the
// lines the log refuses on the standard error stream.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <thread>
#include <vector>

#include "app/log/CLogFile.h"
#include "app_test_util.h"
#include "platform/codepage.h"
#include "tests/support/FileKinds.h"
#include "tests/support/ScopedFileSizeLimit.h"
#include "tests/support/ScopedStderrCapture.h"

namespace {

void FixedClock(SYSTEMTIME* t)
{
    *t = SYSTEMTIME{};
    t->wYear = 2024;
    t->wMonth = 1;
    t->wDay = 2;
    t->wHour = 3;
    t->wMinute = 4;
    t->wSecond = 5;
}

const std::string kPrefix = "[2024-01-02 03:04:05]";

// Sets the system code page for one test.
class CodePage {
public:
    explicit CodePage(UINT cp) { tessary::SetSystemCodePage(cp); }
    ~CodePage() { tessary::SetSystemCodePage(0); }
};

constexpr int kWriterThreads = 4;

// `lines` lines from each of kWriterThreads threads at once: thread t writes
// 100 + 50 t times the letter 'a' + t.
void WriteFromThreads(CLogFile& log, int lines)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < kWriterThreads; ++t) {
        threads.emplace_back([&log, t, lines] {
            const std::string body(100 + t * 50, static_cast<char>('a' + t));
            for (int i = 0; i < lines; ++i)
                log.Write("%s", body.c_str());
        });
    }
    for (std::thread& t : threads)
        t.join();
}

// `text` holds every line of WriteFromThreads whole, each ended by `ending`.
void ExpectWholeLinesOfThreads(const std::string& text, const std::string& ending, int linesPerThread)
{
    size_t lines = 0;
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find(ending, at);
        ASSERT_NE(end, std::string::npos);
        const std::string line = text.substr(at, end - at);
        ASSERT_EQ(line.compare(0, 21, kPrefix), 0);
        const char c = line[21];
        EXPECT_EQ(line.size(), 21u + 100 + (c - 'a') * 50);
        EXPECT_EQ(line.find_first_not_of(c, 21), std::string::npos);
        ++lines;
        at = end + ending.size();
    }
    EXPECT_EQ(lines, static_cast<size_t>(kWriterThreads * linesPerThread));
}

class LogFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        log.SetClock(&FixedClock);
        ASSERT_TRUE(log.Open(folder.wide("log.txt").c_str()));
    }
    std::string Text() const { return ReadFile(folder.file("log.txt")); }

    AppFolder folder;
    CLogFile log;
};

TEST_F(LogFileTest, LineIsThePrefixTheMessageAndCrLf)
{
    EXPECT_EQ(kPrefix.size(), 21u);
    EXPECT_EQ(log.Write("abc"), 26);
    EXPECT_EQ(log.Write("port %d of %s", 3, "COM"), 21 + 13 + 2);
    EXPECT_EQ(Text(), kPrefix + "abc\r\n" + kPrefix + "port 3 of COM\r\n");
}

TEST_F(LogFileTest, OutsideTextsAreWrittenAsTheyStand)
{
    // Mountpoints, server names and component texts with conversions in them.
    const char* outside = "RTCM%d%s%n%%";
    EXPECT_EQ(log.Write("%s", outside), 21 + 12 + 2);
    EXPECT_EQ(log.WriteText(outside), 21 + 12 + 2);
    EXPECT_EQ(log.WriteW(u"load 100%d%s"), 21 + 12 + 2);
    EXPECT_EQ(Text(), kPrefix + "RTCM%d%s%n%%\r\n" + kPrefix + "RTCM%d%s%n%%\r\n" + kPrefix + "load 100%d%s\r\n");
}

TEST_F(LogFileTest, WideTextIsWrittenInTheSystemCodePage)
{
    {
        CodePage gbk(936);
        EXPECT_EQ(log.WriteW(u"中"), 21 + 2 + 2);
    }
    {
        CodePage utf8(65001);
        EXPECT_EQ(log.WriteW(u"中"), 21 + 3 + 2);
    }
    EXPECT_EQ(Text(), kPrefix + "\xD6\xD0\r\n" + kPrefix + "\xE4\xB8\xAD\r\n");
}

TEST_F(LogFileTest, NullTextsWriteNothing)
{
    EXPECT_EQ(log.Write(nullptr), 0);
    EXPECT_EQ(log.WriteText(nullptr), 0);
    EXPECT_EQ(log.WriteW(nullptr), 0);
    EXPECT_EQ(Text(), "");
}

// `count` times the GBK character 0xB0A1.
std::string GbkPairs(int count)
{
    std::string pairs;
    for (int i = 0; i < count; ++i)
        pairs += "\xB0\xA1";
    return pairs;
}

// The longest line is 1023 bytes: 21 prefix + 1000 message + CR LF.
TEST_F(LogFileTest, LongMessagesAreCutOnACharacterBoundary)
{
    struct Case {
        const char* legend;
        UINT codePage;
        std::string message;
        std::string kept;
    } cases[] = {
        {"fits exactly", 1252, std::string(1000, 'a'), std::string(1000, 'a')},
        {"one byte over", 1252, std::string(1001, 'a'), std::string(1000, 'a')},
        {"UTF-8 3-byte char across the limit",
         65001,
         std::string(999, 'a') + "\xE4\xB8\xAD" + "z",
         std::string(999, 'a')},
        {"UTF-8 char ends at the limit",
         65001,
         std::string(997, 'a') + "\xE4\xB8\xAD" + "z",
         std::string(997, 'a') + "\xE4\xB8\xAD"},
        {"UTF-8 4-byte char across the limit",
         65001,
         std::string(998, 'a') + "\xF0\x9F\x9B\xB0",
         std::string(998, 'a')},
        {"GBK pair across the limit", 936, std::string(999, 'a') + "\xD6\xD0", std::string(999, 'a')},
        // 'a' then 500 pairs: 499 pairs fit (999 bytes), the 500th would split.
        {"GBK pairs up to the limit", 936, "a" + GbkPairs(500), "a" + GbkPairs(499)},
        // A trail byte in the ASCII range (0x40..0x7E) counts with its lead.
        {"GBK pair with an ASCII trail byte", 936, std::string(999, 'a') + "\x81\x40", std::string(999, 'a')},
    };

    std::string expected;
    for (const Case& c : cases) {
        CodePage cp(c.codePage);
        const int written = log.WriteText(c.message.c_str());
        EXPECT_EQ(written, static_cast<int>(21 + c.kept.size() + 2)) << c.legend;
        EXPECT_LE(written, 1023) << c.legend;
        expected += kPrefix + c.kept + "\r\n";
    }
    EXPECT_EQ(Text(), expected);
}

// No log asked for (none yet, a null path, or one closed): the lines go
// nowhere, not even to the standard error stream.
TEST(LogFile, LinesBeforeOpeningAreDropped)
{
    AppFolder folder;
    CLogFile log;
    tessary::test::ScopedStderrCapture stderrText;
    ASSERT_TRUE(stderrText.Set());
    EXPECT_FALSE(log.IsOpen());
    EXPECT_EQ(log.Write("early"), 0);
    EXPECT_FALSE(log.Open(nullptr));
    EXPECT_FALSE(log.CreateLogFile(nullptr));
    EXPECT_EQ(log.Write("still nothing"), 0);
    ASSERT_TRUE(log.Open(folder.wide("log.txt").c_str()));
    EXPECT_GT(log.Write("late"), 0);
    log.Close();
    EXPECT_EQ(log.Write("closed"), 0);
    EXPECT_EQ(stderrText.Text(), "");
    const std::string text = ReadFile(folder.file("log.txt"));
    EXPECT_EQ(text.find("early"), std::string::npos);
    EXPECT_NE(text.find("]late\r\n"), std::string::npos);
    EXPECT_EQ(text.find("closed"), std::string::npos);
}

// A log asked for that cannot be created: each line goes to the standard
// error stream, time-stamped, in UTF-8, with a plain LF; a later good Open
// takes the lines again.
TEST(LogFile, LinesOfALogThatCouldNotBeCreatedGoToStandardError)
{
    const CodePage gbk(936);
    enum class Way { Open, CreateLogFile };
    struct Case {
        const char* legend;
        Way way;
        bool folderAtName;
        const char* name;
    } cases[] = {
        {"Open, a folder at the name", Way::Open, true, "log.txt"},
        {"Open, a folder that is missing", Way::Open, false, "missing/log.txt"},
        {"CreateLogFile, a folder at the name", Way::CreateLogFile, true, "log.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        AppFolder folder;
        if (c.folderAtName) {
            ASSERT_EQ(::mkdir(folder.file(c.name).c_str(), 0700), 0);
        }
        CLogFile log;
        log.SetClock(&FixedClock);
        tessary::test::ScopedStderrCapture stderrText;
        ASSERT_TRUE(stderrText.Set());
        if (c.way == Way::Open)
            EXPECT_FALSE(log.Open(folder.wide(c.name).c_str()));
        else
            EXPECT_FALSE(log.CreateLogFile(folder.wide(c.name).c_str()));
        EXPECT_EQ(log.WriteW(u"原始数据保存失败"), 0);
        EXPECT_EQ(log.Write("port %d", 4), 0);
        EXPECT_EQ(stderrText.Text(), kPrefix + "原始数据保存失败\n" + kPrefix + "port 4\n");
    }

    AppFolder folder;
    CLogFile log;
    tessary::test::ScopedStderrCapture stderrText;
    ASSERT_TRUE(stderrText.Set());
    EXPECT_FALSE(log.Open(folder.wide("missing/log.txt").c_str()));
    ASSERT_TRUE(log.Open(folder.wide("log.txt").c_str()));
    EXPECT_GT(log.Write("taken"), 0);
    EXPECT_EQ(stderrText.Text(), "");
}

// A line the log refuses (here: a file-size limit, as on a full disk) goes
// to the standard error stream whole, also when part of it reached the file;
// the lines the log took do not.
TEST(LogFile, ALineTheLogRefusesGoesToStandardErrorWhole)
{
    const struct {
        const char* legend;
        UINT codePage;
        size_t room;  // bytes the file may still grow by
    } cases[] = {
        {"nothing fits, GBK", 936, 0},
        {"part of the line fits, GBK", 936, 30},
        {"nothing fits, UTF-8", 65001, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        const CodePage cp(c.codePage);
        AppFolder folder;
        CLogFile log;
        log.SetClock(&FixedClock);
        ASSERT_TRUE(log.Open(folder.wide("log.txt").c_str()));
        tessary::test::ScopedStderrCapture stderrText;
        ASSERT_TRUE(stderrText.Set());
        ASSERT_EQ(log.Write("taken before"), 21 + 12 + 2);
        const std::string before = ReadFile(folder.file("log.txt"));
        {
            tessary::test::ScopedFileSizeLimit full(before.size() + c.room);
            ASSERT_TRUE(full.Set());
            EXPECT_EQ(log.WriteW(u"原始数据保存失败！(File too large)"), 0);
        }
        ASSERT_EQ(log.Write("taken after"), 21 + 11 + 2);
        EXPECT_EQ(stderrText.Text(), kPrefix + "原始数据保存失败！(File too large)\n");
        const std::string after = ReadFile(folder.file("log.txt"));
        EXPECT_EQ(after.substr(0, before.size()), before);
        EXPECT_EQ(after.size(), before.size() + c.room + 21 + 11 + 2) << "what fit stayed";
    }
}

// Refused lines of several threads reach the standard error stream each
// whole, one line after another.
TEST(LogFile, RefusedLinesOfSeveralThreadsNeverInterleave)
{
    AppFolder folder;
    CLogFile log;
    log.SetClock(&FixedClock);
    tessary::test::ScopedStderrCapture stderrText;
    ASSERT_TRUE(stderrText.Set());
    ASSERT_FALSE(log.Open(folder.wide("missing/log.txt").c_str()));
    constexpr int kLines = 40;
    WriteFromThreads(log, kLines);
    ExpectWholeLinesOfThreads(stderrText.Text(), "\n", kLines);
}

// A FIFO, a link to a device or a folder at the name is a log that cannot
// be created, found out at once: nothing reaches the name, the lines go to
// the standard error stream.
TEST(LogFile, SomethingElseThanARegularFileIsALogThatCannotBeCreated)
{
    for (const auto& c : tessary::test::kFileKinds) {
        if (tessary::test::IsRegularKind(c.kind))
            continue;
        AppFolder folder;
        const auto openAndWrite = [&] {
            CLogFile log;
            tessary::test::ScopedStderrCapture stderrText;
            if (log.Open(folder.wide("log.txt").c_str()) || log.IsOpen())
                return 1;
            if (log.Write("not in the file") != 0)
                return 2;
            return stderrText.Text().find("]not in the file\n") != std::string::npos ? 0 : 3;
        };
        EXPECT_EQ(tessary::test::RunOnFileKind(c.kind, folder.file("log.txt"), "", 0, openAndWrite), 0) << c.legend;
    }
}

TEST(LogFile, OpeningEmptiesTheFileAndReopeningClosesTheOldOne)
{
    AppFolder folder;
    WriteFile(folder.file("log.txt"), "from the last run\r\n");
    CLogFile log;
    ASSERT_TRUE(log.Open(folder.wide("log.txt").c_str()));
    EXPECT_EQ(ReadFile(folder.file("log.txt")), "");
    EXPECT_TRUE(log.CreateLogFile(folder.wide("other.txt").c_str())) << "a log is open already";
    EXPECT_FALSE(FileExists(folder.file("other.txt")));
    log.Write("one");
    ASSERT_TRUE(log.Open(folder.wide("other.txt").c_str()));
    log.Write("two");
    EXPECT_NE(ReadFile(folder.file("log.txt")).find("one"), std::string::npos);
    EXPECT_EQ(ReadFile(folder.file("other.txt")).find("one"), std::string::npos);
    EXPECT_NE(ReadFile(folder.file("other.txt")).find("two"), std::string::npos);
    log.Close();
    EXPECT_FALSE(log.IsOpen());
    EXPECT_EQ(log.Write("three"), 0);
}

TEST(LogFile, PathIsCutAt259Characters)
{
    AppFolder folder;
    const std::string prefix = folder.path() + "/";
    ASSERT_LT(prefix.size(), 200u);
    const std::string full = prefix + std::string(300 - prefix.size(), 'n');
    CLogFile log;
    ASSERT_TRUE(log.Open(std::u16string(full.begin(), full.end()).c_str()));
    EXPECT_GT(log.Write("x"), 0);
    EXPECT_TRUE(FileExists(full.substr(0, 259)));
}

TEST(LogFile, LinesOfSeveralThreadsNeverInterleave)
{
    AppFolder folder;
    CLogFile log;
    log.SetClock(&FixedClock);
    ASSERT_TRUE(log.Open(folder.wide("log.txt").c_str()));
    constexpr int kLines = 200;
    WriteFromThreads(log, kLines);
    ExpectWholeLinesOfThreads(ReadFile(folder.file("log.txt")), "\r\n", kLines);
}

TEST(LogFile, OpenAndCloseOnOneThreadWhileAnotherWrites)
{
    AppFolder folder;
    CLogFile log;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        while (!done)
            log.WriteW(u"reconnecting");
    });
    for (int i = 0; i < 200; ++i) {
        log.Open(folder.wide("log.txt").c_str());
        log.Close();
    }
    done = true;
    writer.join();
    ASSERT_TRUE(log.Open(folder.wide("log.txt").c_str()));
    EXPECT_GT(log.WriteW(u"after"), 0);
}

}  // namespace
