// Raw and PPK recording: file names, the 160-byte PPK header, event records,
// appending, reopening and the process-wide recording lock.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "engine/Em_Record.h"
#include "platform/codepage.h"
#include "tests/support/TempFolder.h"

using Tessary2011::VnParse::Em_EventHead;
using Tessary2011::VnParse::Em_PpkHead;
using Tessary2011::VnParse::Em_Record;
using Tessary2011::VnParse::Em_RecordClock;

namespace fs = std::filesystem;

namespace {

Em_RecordClock g_now{2013, 5, 4, 1, 2, 3};
Em_RecordClock FakeClock() { return g_now; }

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> FilesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

std::string Bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values) {
        out.push_back(static_cast<char>(v));
    }
    return out;
}

// The PPK header the recording writes for the given lines, padded with zero
// bytes to 160.
std::string Padded(const std::string& lines) { return lines + std::string(160 - lines.size(), '\0'); }

// Records the tests share: n = 0x01020304, t = 1.0, p1 = -2.0, p2 = 0.5, p3 = 0.
const Em_EventHead kHead{0x01020304, 1.0, -2.0, 0.5, 0.0};
// Bytes 0-40 of every record of kHead, with L and type filled in.
std::string HeadBytes(int l, int type)
{
    return Bytes({0x01, 0x0B, 0xF4, l, type, 0x04, 0x03, 0x02, 0x01,  //
                  0,    0,    0,    0, 0,    0,    0xF0, 0x3F,        // t = 1.0
                  0,    0,    0,    0, 0,    0,    0,    0xC0,        // p1 = -2.0
                  0,    0,    0,    0, 0,    0,    0xE0, 0x3F,        // p2 = 0.5
                  0,    0,    0,    0, 0,    0,    0,    0});         // p3 = 0
}

class RecordTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = tessary::test::TempFolder::Pattern("record-test");
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
        g_now = Em_RecordClock{2013, 5, 4, 1, 2, 3};
        Em_Record::CloseAll();
        Em_Record::SetClock(FakeClock);
        Em_Record::SetDefaultFolder(m_folder.string());
        Em_Record::SetPpkHead("", "", "", "", "", "", "");
    }
    void TearDown() override
    {
        Em_Record::CloseAll();
        Em_Record::SetClock(nullptr);
        Em_Record::SetDefaultFolder("");
        fs::remove_all(m_folder);
    }
    fs::path m_folder;
};

}  // namespace

// ---- File names ----------------------------------------------------------------

TEST(RecordNames, FromTheUtcClock)
{
    struct Case {
        const char* legend;
        Em_RecordClock utc;
        const char* raw;
        const char* ppk;
    };
    const Case cases[] = {
        {"hour 1 + 8 in a blank-padded field", {2013, 5, 4, 1, 2, 3}, "201354 923.bin", "2013-05-04.kvr"},
        {"two-digit fields, no padding", {2013, 12, 31, 15, 0, 0}, "201312312300.bin", "2013-12-31.kvr"},
        {"hour not wrapped past 23", {2020, 1, 9, 22, 59, 58}, "202019305958.bin", "2020-01-09.kvr"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Em_Record::MakeRawFileName(c.utc), c.raw) << c.legend;
        EXPECT_EQ(Em_Record::MakePpkFileName(c.utc), c.ppk) << c.legend;
    }
}

// ---- PPK header ------------------------------------------------------------------

TEST(RecordPpkHead, EightLinesPaddedTo160Bytes)
{
    struct Case {
        const char* legend;
        Em_PpkHead head;
        std::string expected;
    };
    const Case cases[] = {
        {"all texts given",
         {"OEM4", "R123", "2013-05-04 09:02:03", "X90", "1.500", "AT-2", "1"},
         Padded("QUILLMAR COLLECTED DATA FILE\r\nver OEM4\r\nReceiverID:R123\r\nDate:2013-05-04 09:02:03\r\n"
                "Model:X90\r\nAntHigh:1.500\r\nAntType:AT-2\r\nMeasureTo:1\r\n")},
        {"empty model, antenna type and measure-to become 0",
         {"", "", "", "", "", "", ""},
         Padded("QUILLMAR COLLECTED DATA FILE\r\nver \r\nReceiverID:\r\nDate:\r\nModel:0\r\nAntHigh:\r\n"
                "AntType:0\r\nMeasureTo:0\r\n")},
    };
    for (const Case& c : cases) {
        std::string head = Em_Record::BuildPpkHead(c.head);
        ASSERT_EQ(head.size(), 160u) << c.legend;
        EXPECT_EQ(head, c.expected) << c.legend;
    }
}

TEST(RecordPpkHead, LongTextsAreCutSoThatAllLinesFit)
{
    std::string longText(200, 'x');
    std::string head = Em_Record::BuildPpkHead({longText, longText, longText, longText, longText, longText, longText});
    ASSERT_EQ(head.size(), 160u);
    EXPECT_EQ(head.back(), '\0');
    // Every line is there, in order, each ending CR LF.
    const char* prefixes[] = {"QUILLMAR COLLECTED DATA FILE\r\n",
                              "ver ",
                              "ReceiverID:",
                              "Date:",
                              "Model:",
                              "AntHigh:",
                              "AntType:",
                              "MeasureTo:"};
    size_t at = 0;
    for (const char* prefix : prefixes) {
        size_t found = head.find(prefix, at);
        ASSERT_EQ(found, at) << prefix;
        at = head.find("\r\n", found) + 2;
    }
    // 96 bytes of fixed text, one zero byte: 63 bytes are left for the texts,
    // and the first text takes them all.
    EXPECT_EQ(head.substr(30, 4 + 63 + 2), "ver " + std::string(63, 'x') + "\r\n");
    EXPECT_EQ(head.find('\0'), 159u);
}

// ---- Event records ------------------------------------------------------------------

TEST(RecordEvents, GoRecordsAsWritten)
{
    uint8_t out[Em_Record::kMaxEventRecord];
    struct Case {
        const char* legend;
        const char* name;
        std::string expected;
    };
    // Checksums worked by hand: the sum of the head bytes of kHead is
    // 0x100 (sync) + L + type + 10 (n) + 0x12F (t) + 0xC0 (p1) + 0x11F (p2).
    const Case cases[] = {
        {"empty name: Skyloom, 50 bytes and checksum",
         "",
         HeadBytes(46, 6) + Bytes({7}) + "Skyloom" + Bytes({0, 0x41, 0x07})},
        {"null name", nullptr, HeadBytes(46, 6) + Bytes({7}) + "Skyloom" + Bytes({0, 0x41, 0x07})},
        // 0x100 + 40 + 6 + 10 + 0x12F + 0xC0 + 0x11F + 1 + 'A' = 0x488
        {"one-letter name", "A", HeadBytes(40, 6) + Bytes({1, 'A', 0, 0x88, 0x04})},
    };
    for (const Case& c : cases) {
        size_t n = Em_Record::EncodeGo(out, kHead, c.name);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), c.expected) << c.legend;
    }
    // A name of more than 32 bytes keeps its first 32.
    std::string longName(40, 'N');
    size_t n = Em_Record::EncodeGo(out, kHead, longName.c_str());
    ASSERT_EQ(n, 41u + 1 + 32 + 1 + 2);
    EXPECT_EQ(out[41], 32);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out) + 42, 32), std::string(32, 'N'));
    EXPECT_EQ(out[74], 0);
}

TEST(RecordEvents, GoExtensionCarriesTheHeightAsFloat)
{
    uint8_t out[Em_Record::kMaxEventRecord];
    size_t n = Em_Record::EncodeGoExtension(out, kHead, 1.5);
    // 1.5f = 0x3FC00000; checksum 0x100 + 54 + 12 + 10 + 0x12F + 0xC0 + 0x11F + 0xC0 + 0x3F = 0x559
    std::string expected =
        HeadBytes(54, 12) + Bytes({0, 0, 0, 0xC0, 0x3F}) + std::string(12, '\0') + Bytes({0x59, 0x05});
    ASSERT_EQ(n, 60u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), expected);
}

TEST(RecordEvents, StopRecordTexts)
{
    uint8_t out[Em_Record::kMaxEventRecord];
    std::string e15;  // fifteen two-byte characters: 30 bytes
    for (int i = 0; i < 15; ++i) {
        e15 += "\xC3\xA9";
    }
    std::string zh11 = "ab";  // 'ab' and eleven three-byte characters: 35 bytes
    for (int i = 0; i < 11; ++i) {
        zh11 += "\xE4\xB8\xAD";
    }
    struct Case {
        const char* legend;
        std::string first;  // UTF-8 with terminator, or empty when left out
        std::string second;
        std::string expectedBody;  // from offset 41, k = 5, without checksum
    };
    const Case cases[] = {
        {"both texts empty: N1 = 0 and one zero byte", "", "", Bytes({5, 0, 0, 0, 0, 0})},
        {"two short texts", std::string("AB", 3), std::string("C", 2), Bytes({5, 0, 0, 0, 3, 'A', 'B', 0, 'C', 0, 0})},
        {"31 bytes with terminator kept whole", e15 + '\0', "", Bytes({5, 0, 0, 0, 31}) + e15 + Bytes({0, 0})},
        {"33 bytes cut at 30 where a character starts",
         e15 + "\xC3\xA9" + '\0',
         "",
         Bytes({5, 0, 0, 0, 31}) + e15 + Bytes({0, 0})},
        {"three-byte character straddling byte 31",
         zh11 + '\0',
         "",
         Bytes({5, 0, 0, 0, 30}) + zh11.substr(0, 29) + Bytes({0, 0})},
        {"long second text cut the same way",
         "",
         std::string(40, 'y') + '\0',
         Bytes({5, 0, 0, 0, 0}) + std::string(31, 'y') + Bytes({0, 0})},
    };
    for (const Case& c : cases) {
        size_t n =
            Em_Record::EncodeStop(out, kHead, 5, c.first.data(), c.first.size(), c.second.data(), c.second.size());
        ASSERT_EQ(n, 41 + c.expectedBody.size() + 2) << c.legend;
        std::string record(reinterpret_cast<char*>(out), n);
        EXPECT_EQ(record.substr(0, 41), HeadBytes(static_cast<int>(n - 6), 7)) << c.legend;
        EXPECT_EQ(record.substr(41, n - 43), c.expectedBody) << c.legend;
        unsigned sum = 0;
        for (size_t i = 0; i + 2 < n; ++i) {
            sum += out[i];
        }
        EXPECT_EQ(out[n - 2] | (out[n - 1] << 8), static_cast<int>(sum & 0xFFFF)) << c.legend;
    }
    // Empty stop record: checksum worked by hand,
    // 0x100 + 43 + 7 + 10 + 0x12F + 0xC0 + 0x11F + 5 = 0x44F.
    size_t n = Em_Record::EncodeStop(out, kHead, 5, "", 0, "", 0);
    ASSERT_EQ(n, 49u);
    EXPECT_EQ(out[47], 0x4F);
    EXPECT_EQ(out[48], 0x04);
    // The largest record: two texts of 32 bytes.
    std::string big(40, 'z');
    big.push_back('\0');
    EXPECT_EQ(Em_Record::EncodeStop(out, kHead, 5, big.data(), big.size(), big.data(), big.size()),
              Em_Record::kMaxEventRecord);
}

TEST(RecordEvents, CodePageConversionReportsItsFailures)
{
    tessary::SetSystemCodePage(936);
    char out[64];
    int32_t length = -1;
    EXPECT_FALSE(Em_Record::Gb2312ToUtf8(nullptr, out, sizeof out, &length));
    EXPECT_FALSE(Em_Record::Gb2312ToUtf8("abc", nullptr, 64, &length));
    EXPECT_FALSE(Em_Record::Gb2312ToUtf8("abc", out, 3, &length));  // no room for the terminator
    ASSERT_TRUE(Em_Record::Gb2312ToUtf8("abc", out, 4, &length));
    EXPECT_EQ(length, 4);
    EXPECT_EQ(std::string(out, 4), std::string("abc", 4));
    tessary::SetSystemCodePage(0);
}

TEST(RecordEvents, TextsComeFromTheSystemCodePage)
{
    struct Case {
        UINT codePage;
        const char* text;
        std::string utf8;  // with terminator
    };
    const Case cases[] = {
        {936, "\xD6\xD0\xCE\xC4", std::string("\xE4\xB8\xAD\xE6\x96\x87", 7)},  // GBK zhong wen
        {65001, "\xE4\xB8\xAD", std::string("\xE4\xB8\xAD", 4)},
        {1252, "caf\xE9", std::string("caf\xC3\xA9", 6)},
    };
    for (const Case& c : cases) {
        tessary::SetSystemCodePage(c.codePage);
        char out[64];
        int32_t length = 0;
        ASSERT_TRUE(Em_Record::Gb2312ToUtf8(c.text, out, sizeof out, &length)) << c.codePage;
        EXPECT_EQ(std::string(out, static_cast<size_t>(length)), c.utf8) << c.codePage;
    }
    tessary::SetSystemCodePage(0);
}

// ---- PPK file ----------------------------------------------------------------------

TEST_F(RecordTest, PpkFileIsDatedAndStartsWithTheHeader)
{
    Em_Record::SetPpkHead("OEM4", "R1", "T", "", "1.5", "", "");
    ASSERT_TRUE(Em_Record::SetPpkRecording(true, nullptr));
    EXPECT_TRUE(Em_Record::IsPpkRecording());
    EXPECT_TRUE(Em_Record::AppendPpk("MSG1", 4));
    // The file is flushed after each write: its bytes are there while it is open.
    fs::path file = m_folder / "2013-05-04.kvr";
    EXPECT_EQ(Em_Record::PpkFilePath(), file.string());
    std::string head =
        Padded("QUILLMAR COLLECTED DATA FILE\r\nver OEM4\r\nReceiverID:R1\r\nDate:T\r\nModel:0\r\nAntHigh:1.5\r\n"
               "AntType:0\r\nMeasureTo:0\r\n");
    EXPECT_EQ(ReadFile(file), head + "MSG1");

    // Off, then on again the same day (new header texts): appended, no second header.
    EXPECT_TRUE(Em_Record::SetPpkRecording(false, nullptr));
    EXPECT_FALSE(Em_Record::IsPpkRecording());
    EXPECT_FALSE(Em_Record::AppendPpk("LOST", 4));
    Em_Record::SetPpkHead("OTHER", "R2", "U", "", "", "", "");
    g_now = Em_RecordClock{2013, 5, 4, 23, 59, 59};
    ASSERT_TRUE(Em_Record::SetPpkRecording(true, nullptr));
    EXPECT_TRUE(Em_Record::AppendPpk("MSG2", 4));
    EXPECT_EQ(ReadFile(file), head + "MSG1MSG2");

    // The next day gets a file of its own.
    g_now = Em_RecordClock{2013, 5, 5, 0, 0, 1};
    ASSERT_TRUE(Em_Record::SetPpkRecording(true, nullptr));
    EXPECT_EQ(ReadFile(m_folder / "2013-05-05.kvr").substr(0, 41), "QUILLMAR COLLECTED DATA FILE\r\nver OTHER\r\n");
}

TEST_F(RecordTest, SwitchingOnTwiceMovesToTheSecondFile)
{
    fs::path a = m_folder / "a.kvr";
    fs::path b = m_folder / "b.kvr";
    ASSERT_TRUE(Em_Record::SetPpkRecording(true, a.c_str()));
    Em_Record::AppendPpk("A", 1);
    ASSERT_TRUE(Em_Record::SetPpkRecording(true, b.c_str()));
    Em_Record::AppendPpk("B", 1);
    EXPECT_EQ(ReadFile(a).size(), 161u);
    EXPECT_EQ(ReadFile(a).substr(160), "A");
    EXPECT_EQ(ReadFile(b).substr(160), "B");
}

TEST_F(RecordTest, PpkFileThatCannotBeOpenedIsReportedAndNothingIsWritten)
{
    fs::path bad = m_folder / "missing-folder" / "x.kvr";
    ASSERT_TRUE(Em_Record::SetPpkRecording(true, nullptr));  // a good file first
    EXPECT_FALSE(Em_Record::SetPpkRecording(true, bad.c_str()));
    EXPECT_FALSE(Em_Record::IsPpkRecording());
    EXPECT_FALSE(Em_Record::IsPpkFileOpen());
    EXPECT_FALSE(Em_Record::AppendPpk("X", 1));
    Em_Record::WriteGo(0, 0, 0, 1, 0, "P", 1.0);
    Em_Record::WriteStop(0, 0, 0, 1, 0, "a", "b", 2);
    EXPECT_EQ(FilesIn(m_folder), std::vector<std::string>{"2013-05-04.kvr"});
    EXPECT_EQ(ReadFile(m_folder / "2013-05-04.kvr").size(), 160u);
}

TEST_F(RecordTest, StopAndGoRecordsAreWrittenWhileTheFileIsOpen)
{
    // Not yet open: nothing is written anywhere.
    Em_Record::WriteGo(-2.0, 0.5, 0.0, 0x01020304, 1.0, "", 1.5);
    EXPECT_TRUE(FilesIn(m_folder).empty());

    ASSERT_TRUE(Em_Record::SetPpkRecording(true, nullptr));
    Em_Record::WriteGo(-2.0, 0.5, 0.0, 0x01020304, 1.0, "", 1.5);
    Em_Record::WriteStop(-2.0, 0.5, 0.0, 0x01020304, 1.0, "AB", "C", 5);
    Em_Record::WriteStop(-2.0, 0.5, 0.0, 0x01020304, 1.0, "", nullptr, 5);
    std::string file = ReadFile(m_folder / "2013-05-04.kvr");
    ASSERT_EQ(file.size(), 160u + 52 + 60 + 54 + 49);
    EXPECT_EQ(file.substr(160, 52), HeadBytes(46, 6) + Bytes({7}) + "Skyloom" + Bytes({0, 0x41, 0x07}));
    EXPECT_EQ(file.substr(212, 5), HeadBytes(54, 12).substr(0, 5));
    EXPECT_EQ(file.substr(272 + 41, 11), Bytes({5, 0, 0, 0, 3, 'A', 'B', 0, 'C', 0, 0}));
    EXPECT_EQ(file.substr(326 + 41, 6), Bytes({5, 0, 0, 0, 0, 0}));

    // Texts in the system code page (GBK): twenty three-byte characters in
    // UTF-8 are cut to ten, 30 bytes and the terminator.
    tessary::SetSystemCodePage(936);
    std::string gbk;
    for (int i = 0; i < 20; ++i) {
        gbk += "\xD6\xD0";
    }
    Em_Record::WriteStop(-2.0, 0.5, 0.0, 0x01020304, 1.0, gbk.c_str(), "\xCE\xC4", 5);
    tessary::SetSystemCodePage(0);
    std::string zhong;
    for (int i = 0; i < 10; ++i) {
        zhong += "\xE4\xB8\xAD";
    }
    std::string stop = ReadFile(m_folder / "2013-05-04.kvr").substr(file.size());
    ASSERT_EQ(stop.size(), 41u + 4 + 1 + 31 + 4 + 1 + 2);
    EXPECT_EQ(stop.substr(41),
              Bytes({5, 0, 0, 0, 31}) + zhong + Bytes({0}) + "\xE6\x96\x87" + Bytes({0, 0}) +
                  stop.substr(stop.size() - 2));
    file += stop;

    // Closing the file while the flag stays off also ends the events.
    Em_Record::SetPpkRecording(false, nullptr);
    Em_Record::WriteGo(0, 0, 0, 0, 0, "Q", 0);
    EXPECT_EQ(ReadFile(m_folder / "2013-05-04.kvr").size(), file.size());
}

// ---- Raw file ----------------------------------------------------------------------

TEST_F(RecordTest, RawFileIsNamedFromTheClockAndKeptOpen)
{
    bool flag = false;
    Em_Record::SetRawRecording(&flag, true, nullptr);
    EXPECT_TRUE(flag);
    ASSERT_TRUE(Em_Record::IsRawFileOpen());
    fs::path file = m_folder / "201354 923.bin";
    EXPECT_EQ(Em_Record::RawFilePath(), file.string());
    EXPECT_TRUE(Em_Record::WriteRaw(&flag, "\xAA\x44\x12", 3));

    // A second switch-on keeps the open file, even when the clock moved on.
    g_now = Em_RecordClock{2013, 5, 4, 2, 0, 0};
    Em_Record::SetRawRecording(&flag, true, nullptr);
    EXPECT_TRUE(Em_Record::WriteRaw(&flag, "\x00\x01", 2));
    EXPECT_EQ(ReadFile(file), std::string("\xAA\x44\x12\x00\x01", 5));

    // An engine object whose flag is off writes nothing.
    bool otherFlag = false;
    EXPECT_FALSE(Em_Record::WriteRaw(&otherFlag, "Z", 1));

    Em_Record::SetRawRecording(&flag, false, nullptr);
    EXPECT_FALSE(flag);
    EXPECT_FALSE(Em_Record::IsRawFileOpen());
    EXPECT_FALSE(Em_Record::WriteRaw(&flag, "Z", 1));
    EXPECT_EQ(ReadFile(file).size(), 5u);
}

TEST_F(RecordTest, RawFileIsAppendedNotTruncated)
{
    // 11 January and 1 November share the unpadded name "2013111 923.bin":
    // the later recording must not wipe out the earlier one.
    bool flag = false;
    g_now = Em_RecordClock{2013, 1, 11, 1, 2, 3};
    Em_Record::SetRawRecording(&flag, true, nullptr);
    EXPECT_TRUE(Em_Record::WriteRaw(&flag, "JANUARY", 7));
    Em_Record::SetRawRecording(&flag, false, nullptr);

    g_now = Em_RecordClock{2013, 11, 1, 1, 2, 3};
    Em_Record::SetRawRecording(&flag, true, nullptr);
    EXPECT_EQ(Em_Record::RawFilePath(), (m_folder / "2013111 923.bin").string());
    EXPECT_TRUE(Em_Record::WriteRaw(&flag, "NOVEMBER", 8));
    Em_Record::SetRawRecording(&flag, false, nullptr);
    EXPECT_EQ(ReadFile(m_folder / "2013111 923.bin"), "JANUARYNOVEMBER");
}

TEST_F(RecordTest, RawFileThatCannotBeOpenedWritesNothing)
{
    bool flag = false;
    fs::path bad = m_folder / "missing-folder" / "x.bin";
    Em_Record::SetRawRecording(&flag, true, bad.c_str());
    EXPECT_TRUE(flag);  // the flag follows the request
    EXPECT_FALSE(Em_Record::IsRawFileOpen());
    EXPECT_FALSE(Em_Record::WriteRaw(&flag, "X", 1));
    EXPECT_TRUE(FilesIn(m_folder).empty());
}

TEST_F(RecordTest, EngineObjectGoingAwayClosesItsFiles)
{
    bool recording = false;
    bool idle = false;
    Em_Record::SetRawRecording(&recording, true, nullptr);
    ASSERT_TRUE(Em_Record::SetPpkRecording(true, nullptr));
    Em_Record::CloseForObject(&idle);  // not recording raw: only the PPK file closes
    EXPECT_TRUE(Em_Record::IsRawFileOpen());
    EXPECT_FALSE(Em_Record::IsPpkFileOpen());
    Em_Record::CloseForObject(&recording);
    EXPECT_FALSE(Em_Record::IsRawFileOpen());
}

// ---- Concurrency -------------------------------------------------------------------

// The parser thread appends, the reader thread writes raw blocks and a client
// thread switches both recordings on and off, all at once. Every write must
// land whole in an open file: the files hold the header and whole messages
// only, and no write ever reaches a file being closed (the sanitizer build
// reports a write through a closed file).
TEST_F(RecordTest, RecordingLockKeepsWritesAndClosesApart)
{
    fs::path ppk = m_folder / "p.kvr";
    fs::path raw = m_folder / "r.bin";
    const std::string message = "0123456789ABCDEF";
    bool flag = false;
    std::atomic<bool> stop{false};
    std::atomic<int> written{0};
    auto append = [&] {
        while (!stop) {
            if (Em_Record::AppendPpk(message.data(), message.size())) {
                ++written;
            }
        }
    };
    std::thread parser(append);
    std::thread client(append);
    std::thread reader([&] {
        while (!stop) {
            Em_Record::WriteRaw(&flag, message.data(), message.size());
        }
    });
    for (int i = 0; i < 2000; ++i) {
        Em_Record::SetPpkRecording(true, ppk.c_str());
        Em_Record::SetRawRecording(&flag, true, raw.c_str());
        Em_Record::SetPpkRecording(false, nullptr);
        Em_Record::SetRawRecording(&flag, false, nullptr);
    }
    // Leave the PPK file open until the parser has surely appended something.
    Em_Record::SetPpkRecording(true, ppk.c_str());
    for (int spins = 0; written == 0 && spins < 100000000; ++spins) {
        std::this_thread::yield();
    }
    stop = true;
    parser.join();
    client.join();
    reader.join();
    Em_Record::CloseAll();

    EXPECT_GT(written.load(), 0);
    std::string file = ReadFile(ppk);
    ASSERT_GE(file.size(), 160u);
    std::string body = file.substr(160);
    EXPECT_EQ(body.size(), static_cast<size_t>(written.load()) * message.size());
    for (size_t at = 0; at < body.size(); at += message.size()) {
        ASSERT_EQ(body.compare(at, message.size(), message), 0) << "at " << at;
    }
    std::string rawBytes = ReadFile(raw);
    EXPECT_EQ(rawBytes.size() % message.size(), 0u);
}
