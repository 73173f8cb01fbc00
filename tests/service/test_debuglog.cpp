// Component debug log: line layout, enabling and disabling, long texts in
// 500-unit pieces, and lines from several threads.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/codepage.h"
#include "platform/text.h"
#include "service/DebugLogFile.h"
#include "tests/platform/temp_folder.h"
#include "tests/service/test_profile_files.h"

namespace {

// The file's lines without their CR LF; fails the test on a line that does
// not end in CR LF.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find("\r\n", pos);
        EXPECT_NE(end, std::string::npos) << "line without CR LF at " << pos;
        // Without this break, end + 2 on npos wraps round to 1 and the loop would never end.
        if (end == std::string::npos)
            break;
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 2;
    }
    return lines;
}

// Checks the bracketed date and time that fill the first 21 characters: 1 + 19 + 1 = 21.
const std::regex kPrefix(R"(^\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\])");

// The message part of a line (after the 21-character prefix).
std::string Message(const std::string& line)
{
    EXPECT_TRUE(std::regex_search(line, kPrefix)) << line;
    // A line shorter than the prefix gives an empty message instead of making substr throw.
    return line.size() >= 21 ? line.substr(21) : std::string();
}

class DebugLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every test writes wide text through code page 936 unless it sets another; TearDown sets
        // it back to 0.
        tessary::SetSystemCodePage(936);
        ASSERT_FALSE(m_dir.path().empty());
        m_path = m_dir.path() + "/debug.log";
        m_widePath = tessary::Utf8ToUtf16(m_path);
    }
    void TearDown() override { tessary::SetSystemCodePage(0); }

    TempFolder m_dir;
    std::string m_path;
    std::u16string m_widePath;
    // Each test gets a fresh log that is not open yet.
    DebugLogFile m_log;
};

}  // namespace

TEST(DebugLogLine, PrefixIsTheLocalTimeAndTheMessageFollowsUnchanged)
{
    // SYSTEMTIME is zeroed so unused fields are 0. Every value is below 10 to show zero padding:
    // month 3 prints as 03.
    SYSTEMTIME t{};
    t.wYear = 2026;
    t.wMonth = 3;
    t.wDay = 4;
    t.wHour = 5;
    t.wMinute = 6;
    t.wSecond = 7;
    EXPECT_EQ(DebugLogFile::FormatLine(t, "Open Port:1 Baud:9600 Manufacturer:1 OEM:5 OK"),
              "[2026-03-04 05:06:07]Open Port:1 Baud:9600 Manufacturer:1 OEM:5 OK\r\n");
    // The percent sign, %s and %d come through as text, so the message is never used as a format.
    EXPECT_EQ(DebugLogFile::FormatLine(t, "100% %s %d"), "[2026-03-04 05:06:07]100% %s %d\r\n");
    EXPECT_EQ(DebugLogFile::FormatLine(t, ""), "[2026-03-04 05:06:07]\r\n");
    // At most 1000 bytes of message: 21 + 1000 + 2 bytes and the terminator fill the 1024-byte buffer.
    const std::string line = DebugLogFile::FormatLine(t, std::string(1500, 'x'));
    EXPECT_EQ(line.size(), 21u + 1000u + 2u);
    EXPECT_EQ(line.substr(21, 1000), std::string(1000, 'x'));
}

TEST_F(DebugLog, ClosedLogDropsLines)
{
    // Each write returns the bytes written, which is 0 while no file is open, whatever the text's
    // length.
    EXPECT_FALSE(m_log.IsOpen());
    EXPECT_EQ(m_log.WriteLine("dropped"), 0u);
    EXPECT_EQ(m_log.WriteText(u"dropped"), 0u);
    EXPECT_EQ(m_log.WriteTextInPieces(std::u16string(1200, u'a')), 0u);
}

TEST_F(DebugLog, EnableEmptiesAnExistingFile)
{
    // The temporary ofstream is closed at the end of the statement, so the old text is on disk
    // before Enable runs.
    std::ofstream(m_path) << "old content of an earlier run\n";
    ASSERT_TRUE(m_log.Enable(m_widePath.c_str()));
    EXPECT_TRUE(m_log.IsOpen());
    EXPECT_EQ(ReadTestFile(m_path), "");
    // 32 bytes: 21 of prefix, 9 of "NewPort 3" and the CR LF.
    EXPECT_EQ(m_log.WriteLine("NewPort 3"), 21u + 9u + 2u);
    // Flushed at once: another reader sees the line while the log is open.
    std::vector<std::string> lines = Lines(ReadTestFile(m_path));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(Message(lines[0]), "NewPort 3");
}

TEST_F(DebugLog, EnableRefusesNullAndOverlongPaths)
{
    EXPECT_FALSE(m_log.Enable(nullptr));
    ASSERT_TRUE(m_log.Enable(m_widePath.c_str()));
    // A path 260 units longer than the log's own path, below it.
    std::u16string tooLong = m_widePath + u"/" + std::u16string(260, u'a');
    EXPECT_FALSE(m_log.Enable(tooLong.c_str()));
    // A refused path leaves the open log as it was.
    EXPECT_TRUE(m_log.IsOpen());
    EXPECT_GT(m_log.WriteLine("still here"), 0u);
    // The earlier Enable emptied the file, so the one line is "still here", written to the first
    // file.
    EXPECT_EQ(Lines(ReadTestFile(m_path)).size(), 1u);
}

TEST_F(DebugLog, AFileThatCannotBeCreatedLeavesTheLogClosed)
{
    // Missing parent folders are not created.
    std::u16string missingFolder = tessary::Utf8ToUtf16(m_dir.path() + "/no/such/folder/log.txt");
    EXPECT_FALSE(m_log.Enable(missingFolder.c_str()));
    EXPECT_FALSE(m_log.IsOpen());
    EXPECT_EQ(m_log.WriteLine("lost"), 0u);
}

TEST_F(DebugLog, EnablingAgainMovesToTheNewFileAndCloseTwiceIsHarmless)
{
    ASSERT_TRUE(m_log.Enable(m_widePath.c_str()));
    m_log.WriteLine("first file");
    const std::string second = m_dir.path() + "/second.log";
    // Enabling a second path moves writing there; the first file keeps its one line.
    ASSERT_TRUE(m_log.Enable(tessary::Utf8ToUtf16(second).c_str()));
    m_log.WriteLine("second file");
    m_log.Close();
    // A second Close on a closed log must do nothing.
    m_log.Close();
    EXPECT_FALSE(m_log.IsOpen());
    EXPECT_EQ(m_log.WriteLine("after close"), 0u);

    std::vector<std::string> first = Lines(ReadTestFile(m_path));
    std::vector<std::string> other = Lines(ReadTestFile(second));
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(other.size(), 1u);
    EXPECT_EQ(Message(first[0]), "first file");
    EXPECT_EQ(Message(other[0]), "second file");
}

TEST_F(DebugLog, WideTextIsWrittenInTheSystemCodePage)
{
    ASSERT_TRUE(m_log.Enable(m_widePath.c_str()));
    // "差分时延： 1.5" (differential age) in code page 936.
    m_log.WriteText(u"\u5DEE\u5206\u65F6\u5EF6\uFF1A 1.5");
    m_log.WriteText(u"");
    std::vector<std::string> lines = Lines(ReadTestFile(m_path));
    ASSERT_EQ(lines.size(), 2u);
    // The expected bytes are the code page 936 form of the text, with " 1.5" passing as single
    // bytes. An empty text still gives a line holding the prefix alone.
    EXPECT_EQ(Message(lines[0]), "\xB2\xEE\xB7\xD6\xCA\xB1\xD1\xD3\xA3\xBA 1.5");
    EXPECT_EQ(Message(lines[1]), "");

    // A system code page that cannot be converted to writes nothing.
    ASSERT_FALSE(IsValidCodePage(59999));
    // 59999 was checked just above to be no valid code page, so conversion fails and WriteText
    // returns 0 without adding a line.
    tessary::SetSystemCodePage(59999);
    EXPECT_EQ(m_log.WriteText(u"unconvertible"), 0u);
    EXPECT_EQ(Lines(ReadTestFile(m_path)).size(), 2u);
}

TEST_F(DebugLog, LongTextsBecomeLinesOf500Units)
{
    struct Case {
        const char* legend;
        size_t length;
        std::vector<size_t> pieces;  // message length of each line
    };
    // A text whose length is a whole multiple of 500 ends with one more line holding the prefix
    // alone. For example, 1000 gives 500, 500, 0, while 1201 gives 500, 500, 201.
    const Case cases[] = {
        {"empty text: one line with the prefix alone", 0, {0}},
        {"one unit short of a piece", 499, {499}},
        {"exactly one piece: an empty line follows", 500, {500, 0}},
        {"two whole pieces: the third line holds only the prefix", 1000, {500, 500, 0}},
        {"three pieces, the last short", 1201, {500, 500, 201}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        // Enable empties the file each round, so only this case's lines are read.
        ASSERT_TRUE(m_log.Enable(m_widePath.c_str()));
        std::u16string text;
        for (size_t i = 0; i < c.length; ++i)
            text.push_back(static_cast<char16_t>(u'a' + i % 26));
        m_log.WriteTextInPieces(text);
        std::vector<std::string> lines = Lines(ReadTestFile(m_path));
        ASSERT_EQ(lines.size(), c.pieces.size());
        std::string joined;
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(Message(lines[i]).size(), c.pieces[i]) << "line " << i;
            joined += Message(lines[i]);
        }
        EXPECT_EQ(joined, tessary::Utf16ToUtf8(text));
    }
}

TEST_F(DebugLog, APieceNeverCutsASurrogatePair)
{
    // Under UTF-8 the pair becomes four bytes only when both halves land in the same piece.
    tessary::SetSystemCodePage(65001);
    ASSERT_TRUE(m_log.Enable(m_widePath.c_str()));
    // 499 letters, then U+1F600 as a surrogate pair across the 500-unit mark.
    std::u16string text(499, u'x');
    text += u"\U0001F600";
    text += u"tail";
    m_log.WriteTextInPieces(text);
    std::vector<std::string> lines = Lines(ReadTestFile(m_path));
    // The first piece stops at 499 units instead of cutting the pair; the second holds the pair
    // and the tail.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(Message(lines[0]), std::string(499, 'x'));
    EXPECT_EQ(Message(lines[1]), "\xF0\x9F\x98\x80tail");
}

TEST_F(DebugLog, LinesFromSeveralThreadsStayWhole)
{
    ASSERT_TRUE(m_log.Enable(m_widePath.c_str()));
    constexpr int kThreads = 4;
    constexpr int kLines = 200;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        // Each message is 318 bytes: "thread t line iii " plus 300 p. That is below both the
        // 500-unit piece size and the 1000-byte cut, so any mixing of lines would show.
        writers.emplace_back([this, t] {
            for (int i = 0; i < kLines; ++i)
                m_log.WriteText(tessary::FormatWide("thread %d line %03d %s", t, i, std::string(300, 'p').c_str()));
        });
    }
    for (std::thread& w : writers)
        w.join();
    std::vector<std::string> lines = Lines(ReadTestFile(m_path));
    // 4 × 200 = 800 lines, none lost.
    EXPECT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines));
    // The prefix is matched as any 19 characters other than ']' between brackets. The whole line
    // must match, so a line broken into by another thread fails.
    const std::regex whole(R"(^\[[^\]]{19}\]thread \d line \d{3} p{300}$)");
    for (const std::string& line : lines)
        ASSERT_TRUE(std::regex_match(line, whole)) << line;
}
