// Loading and saving files in their encodings: byte-order marks, declared
// and detected encodings, the system code page, results log, atomic saves.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/codepage.h"
#include "platform/files.h"
#include "tests/support/FileKinds.h"
#include "tests/xml/xml_test_util.h"
#include "xml/CXmlDoc.h"

namespace fs = std::filesystem;

namespace {

// The content of every sample file, as UTF-16.
const std::u16string kBody =
    u"<Config>\r\n<Receiver model=\"R1\">\r\n<Name>GPS\u63a5\u6536\u673a \u57fa\u51c6\u7ad9</Name>\r\n"
    u"<Note>a &amp; b</Note>\r\n</Receiver>\r\n</Config>\r\n";
const std::u16string kDeclUtf8 = u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
const std::u16string kDeclUtf16 = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n";
const std::u16string kDeclGb2312 = u"<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n";
// The UTF-16 samples carry a character outside the BMP too (a surrogate pair).
const std::u16string kBodyWithSatellite =
    u"<Config>\r\n<Receiver model=\"R1\">\r\n<Name>GPS\u63a5\u6536\u673a \u57fa\u51c6\u7ad9 \U0001F6F0</Name>\r\n"
    u"<Note>a &amp; b</Note>\r\n</Receiver>\r\n</Config>\r\n";
// This is the name text without the satellite character, so the prefix search in the round trip
// matches both forms of the body.
const std::u16string kName = u"GPS\u63a5\u6536\u673a \u57fa\u51c6\u7ad9";

// Reads the whole file as raw bytes so that marks and line breaks can be compared exactly.
std::string ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& path, const std::string& bytes)
{
    // trunc drops earlier content, so writing "" leaves an empty file.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Paths reach the UTF-16 file calls through U16 of their narrow string form.
std::u16string Wide(const fs::path& path) { return U16(path.string()); }

class XmlFiles : public testing::Test {
protected:
    void SetUp() override
    {
        // Each test starts with system code page 936, through which the undeclared sample that
        // falls back to the system code page is read. TearDown sets 0 back.
        tessary::SetSystemCodePage(936);
        std::string pattern = (fs::path(testing::TempDir()) / "xmlfilesXXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, giving each test its own folder, which TearDown
        // removes and ignores any error.
        ASSERT_NE(nullptr, mkdtemp(pattern.data()));
        m_dir = pattern;
    }
    void TearDown() override
    {
        tessary::SetSystemCodePage(0);
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }

    static fs::path Sample(const char* name) { return fs::path(TESSARY_TEST_DATA) / "xml" / name; }

    // Loads a sample, saves it into the temporary folder and compares bytes.
    void ExpectRoundTrip(const char* name, CXmlDoc& doc)
    {
        ASSERT_EQ(1, doc.LoadFromFile(Wide(Sample(name)).c_str())) << name << " " << U8(doc.Results());
        fs::path copy = m_dir / name;
        ASSERT_EQ(1, doc.SaveToFile(Wide(copy).c_str())) << U8(doc.Results());
        // The byte comparison covers the mark, the declaration and every line break.
        EXPECT_EQ(ReadBytes(Sample(name)), ReadBytes(copy)) << name;
    }

    fs::path m_dir;
};

}  // namespace

// Each sample is loaded, walked with the cursor, saved and compared. In the log, lengths count
// units of the named encoding. UTF-8 with 6 CJK characters at 3 bytes each reads 146 + 12 = 158.
// GB2312 at 2 bytes each reads 147 + 6 = 153, and its declaration is one unit longer. The UTF-16
// bodies add a blank and a surrogate pair, giving 150.
TEST_F(XmlFiles, SamplesRoundTripByteForByte)
{
    struct Case {
        const char* file;
        std::u16string text;  // the document text after loading
        DWORD flags;          // file flags after loading
        const char* loadLog;
        const char* saveLog;
    } cases[] = {
        {"utf8_bom.xml",
         kDeclUtf8 + kBody,
         XmlDocUtf8Bom,
         "<bom/><read encoding=\"UTF-8\" length=\"158\"/><converted_to encoding=\"UTF-16\" length=\"146\"/>",
         "<bom/><converted_from encoding=\"UTF-16\" length=\"146\"/><write encoding=\"UTF-8\" length=\"158\"/>"},
        {"utf8_nobom.xml",
         kDeclUtf8 + kBody,
         0,
         "<read encoding=\"UTF-8\" length=\"158\"/><converted_to encoding=\"UTF-16\" length=\"146\"/>",
         "<converted_from encoding=\"UTF-16\" length=\"146\"/><write encoding=\"UTF-8\" length=\"158\"/>"},
        {"utf16le_bom.xml",
         kDeclUtf16 + kBodyWithSatellite,
         XmlDocUtf16LeBom,
         "<bom/><read encoding=\"UTF-16LE\" length=\"150\"/>",
         "<bom/><write encoding=\"UTF-16LE\" length=\"150\"/>"},
        {"utf16be_bom.xml",
         kDeclUtf16 + kBodyWithSatellite,
         XmlDocUtf16BeBom,
         "<bom/><read encoding=\"UTF-16BE\" length=\"150\"/><endian_swap/>",
         "<bom/><endian_swap/><write encoding=\"UTF-16BE\" length=\"150\"/>"},
        {"gb2312.xml",
         kDeclGb2312 + kBody,
         0,
         "<read encoding=\"GB2312\" length=\"153\"/><converted_to encoding=\"UTF-16\" length=\"147\"/>",
         "<converted_from encoding=\"UTF-16\" length=\"147\"/><write encoding=\"GB2312\" length=\"153\"/>"},
        {"acp_undeclared.xml",
         u"\r\n" + kBody,
         XmlDocSystemCodePage,
         "<read encoding=\"\" length=\"114\"/><utf8_detection/><converted_to encoding=\"UTF-16\" length=\"108\"/>",
         "<converted_from encoding=\"UTF-16\" length=\"108\"/><write encoding=\"\" length=\"114\"/>"},
        {"undeclared_utf8.xml",
         u"\r\n" + kBody,
         0,
         "<read encoding=\"UTF-8\" length=\"120\"/><utf8_detection/><converted_to encoding=\"UTF-16\" length=\"108\"/>",
         "<converted_from encoding=\"UTF-16\" length=\"108\"/><write encoding=\"UTF-8\" length=\"120\"/>"},
    };
    for (const Case& c : cases) {
        // Tags every failure inside the loop with the sample's name.
        SCOPED_TRACE(c.file);
        CXmlDoc doc;
        ASSERT_EQ(1, doc.LoadFromFile(Wide(Sample(c.file)).c_str())) << U8(doc.Results());
        EXPECT_EQ(U8(c.text), U8(doc.Text()));
        EXPECT_EQ(c.flags, doc.Flags());
        EXPECT_EQ(c.loadLog, U8(doc.Results()));
        ASSERT_EQ(1, doc.SeekElement(u"Config"));
        ASSERT_EQ(1, doc.Descend());
        ASSERT_EQ(1, doc.SeekElement(u"Receiver"));
        EXPECT_EQ("R1", U8(doc.AttributeOf(doc.CurrentElement(), u"model")));
        ASSERT_EQ(1, doc.SeekChild(u"Name"));
        // Position 0 means the Name text begins with kName, whether or not the satellite follows.
        EXPECT_EQ(0u, U8(doc.ChildText()).find(U8(kName)));
        ExpectRoundTrip(c.file, doc);
        EXPECT_EQ(c.saveLog, U8(doc.Results()));
    }
}

// The appended text is saved through the declared GB2312 code page. Its bytes are searched in the
// file, and reloading must give the same text.
TEST_F(XmlFiles, EditedGb2312FileIsSavedThroughItsCodePage)
{
    CXmlDoc doc;
    ASSERT_EQ(1, doc.LoadFromFile(Wide(Sample("gb2312.xml")).c_str()));
    ASSERT_EQ(1, doc.SeekChild(u"Receiver"));
    ASSERT_EQ(1, doc.AppendElement(u"Site", u"\u5317\u4eac", XmlAddAsChild));  // "北京"
    fs::path out = m_dir / "edited.xml";
    ASSERT_EQ(1, doc.SaveToFile(Wide(out).c_str()));
    std::string bytes = ReadBytes(out);
    EXPECT_NE(std::string::npos, bytes.find("<Site>\xB1\xB1\xBE\xA9</Site>\r\n"));
    CXmlDoc again;
    ASSERT_EQ(1, again.LoadFromFile(Wide(out).c_str()));
    EXPECT_EQ(U8(doc.Text()), U8(again.Text()));
}

TEST_F(XmlFiles, HtmlMetaCharsetDecidesTheEncoding)
{
    CXmlDoc doc;
    // The load result is not checked. Only the decoded body and a log that starts with the meta
    // charset count.
    doc.LoadFromFile(Wide(Sample("html_meta_gb2312.html")).c_str());
    EXPECT_NE(std::string::npos, U8(doc.Text()).find("<body>\xE5\x9F\xBA\xE5\x87\x86\xE7\xAB\x99</body>"));
    EXPECT_EQ(0u, U8(doc.Results()).find("<read encoding=\"gb2312\""));
}

// UTF-16LE without a mark and with only ASCII is read as UTF-8, and its 31 zero bytes are dropped,
// so 62 bytes become 31 units.
TEST_F(XmlFiles, Utf16WithoutMarkAndAsciiReadsAsItsText)
{
    CXmlDoc doc;
    ASSERT_EQ(1, doc.LoadFromFile(Wide(Sample("utf16le_nobom_ascii.xml")).c_str()));
    EXPECT_EQ("<Config><Name>x</Name></Config>", U8(doc.Text()));
    EXPECT_EQ("<read encoding=\"UTF-8\" length=\"62\"/><nulls_removed count=\"31\"/>"
              "<converted_to encoding=\"UTF-16\" length=\"31\"/>",
              U8(doc.Results()));
}

TEST_F(XmlFiles, DeclarationAfterABlankIsNotUsed)
{
    // GB2312 bytes behind a declaration that does not stand at the start:
    // tested for UTF-8, then read through the system code page (1252 here).
    tessary::SetSystemCodePage(1252);
    fs::path file = m_dir / "blank.xml";
    WriteBytes(file, " <?xml version=\"1.0\" encoding=\"GB2312\"?><r>\xBD\xD3</r>");
    CXmlDoc doc;
    ASSERT_EQ(1, doc.LoadFromFile(Wide(file).c_str()));
    ASSERT_EQ(1, doc.SeekElement(u"r"));
    EXPECT_EQ(u"\u00bd\u00d3", doc.ElementText());
    // The written string is 1 + 39 + 3 + 2 + 4 = 49 bytes. Its last bytes fail the UTF-8 check, so
    // code page 1252 maps each byte to one character.
    EXPECT_EQ(0u, U8(doc.Results()).find("<read encoding=\"\" length=\"49\"/><utf8_detection/>"));
}

// After each load the file-form bits hold only that file's form. Saving after the last load
// matches the unmarked sample, so no earlier mark is carried over.
TEST_F(XmlFiles, LoadingAFileDropsTheFormOfThePreviousOne)
{
    CXmlDoc doc;
    ASSERT_EQ(1, doc.LoadFromFile(Wide(Sample("utf16be_bom.xml")).c_str()));
    EXPECT_EQ(DWORD{XmlDocUtf16BeBom}, doc.Flags() & XmlDocFileFlags);
    ASSERT_EQ(1, doc.LoadFromFile(Wide(Sample("acp_undeclared.xml")).c_str()));
    EXPECT_EQ(DWORD{XmlDocSystemCodePage}, doc.Flags() & XmlDocFileFlags);
    ASSERT_EQ(1, doc.LoadFromFile(Wide(Sample("utf8_nobom.xml")).c_str()));
    EXPECT_EQ(0u, doc.Flags() & XmlDocFileFlags);
    fs::path out = m_dir / "plain.xml";
    ASSERT_EQ(1, doc.SaveToFile(Wide(out).c_str()));
    EXPECT_EQ(ReadBytes(Sample("utf8_nobom.xml")), ReadBytes(out));
}

TEST_F(XmlFiles, EmptyTextsAndEmptyFiles)
{
    CXmlDoc doc;
    fs::path out = m_dir / "empty.xml";
    WriteBytes(out, "old content");
    // Saving an empty document cuts the old file down to nothing. With XmlDocUtf8Bom only the
    // three mark bytes are written.
    ASSERT_EQ(1, doc.SaveToFile(Wide(out).c_str()));
    EXPECT_EQ("", ReadBytes(out));
    EXPECT_EQ("<write encoding=\"\" length=\"0\"/>", U8(doc.Results()));

    doc.SetFlags(XmlDocUtf8Bom);
    ASSERT_EQ(1, doc.SaveToFile(Wide(out).c_str()));
    EXPECT_EQ("\xEF\xBB\xBF", ReadBytes(out));
    EXPECT_EQ("<bom/><write encoding=\"UTF-8\" length=\"0\"/>", U8(doc.Results()));

    WriteBytes(out, "");
    std::u16string text = u"x", results = u"old";
    DWORD flags = XmlDocUtf16BeBom;
    // Reading an empty file succeeds, and text, results and flags are all reset.
    EXPECT_EQ(1, CXmlDoc::FileToText(Wide(out).c_str(), text, results, flags));
    EXPECT_EQ(u"", text);
    EXPECT_EQ(u"", results);
    EXPECT_EQ(0u, flags);
}

TEST_F(XmlFiles, PathThatCannotBeOpened)
{
    CXmlDoc doc(u"<r/>");
    doc.SetFlags(XmlDocUtf8Bom);
    // A failed load records the error, empties the text and leaves one entry, but the flags stay
    // as they were.
    EXPECT_EQ(0, doc.LoadFromFile(Wide(m_dir / "missing.xml").c_str()));
    EXPECT_EQ("<file_error msg=\"No such file or directory\" n=\"2\"/>", U8(doc.Results()));
    EXPECT_EQ(u"", doc.Text());
    EXPECT_EQ(1u, doc.EntryCount());
    EXPECT_EQ(DWORD{XmlDocUtf8Bom}, doc.Flags());
    // A null path fails too.
    EXPECT_EQ(0, doc.LoadFromFile(nullptr));
}

// Only a regular file within the bound is loaded; anything else at the name
// fails at once as a file that cannot be opened, with its own error.
TEST_F(XmlFiles, OnlyARegularFileWithinTheBoundLoads)
{
    using tessary::test::FileKind;
    const std::string good = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Config><Port>3</Port></Config>\r\n";
    const struct {
        FileKind kind;
        const char* results;
    } expected[] = {
        {FileKind::Fifo, "<file_error msg=\"Invalid argument\" n=\"87\"/>"},
        {FileKind::LinkToDevZero, "<file_error msg=\"Invalid argument\" n=\"87\"/>"},
        {FileKind::Folder, "<file_error msg=\"Is a directory\" n=\"31\"/>"},
        {FileKind::TooLong, "<file_error msg=\"File too large\" n=\"223\"/>"},
    };
    // kBound is the byte limit passed to LoadFromFile for each kind made below.
    constexpr size_t kBound = 256;
    for (const auto& c : tessary::test::kFileKinds) {
        SCOPED_TRACE(c.legend);
        const fs::path path = m_dir / (std::string("kind") + std::to_string(static_cast<int>(c.kind)) + ".xml");
        // A kind without a row in expected must load and yield exactly the good text.
        std::string want = "loaded";
        for (const auto& e : expected)
            if (e.kind == c.kind)
                want = e.results;
        // The lambda returns 0 when the outcome matches, 1 for a wrong load and 2 for a wrong
        // failure. RunOnFileKind must hand back that 0.
        const auto reading = [&] {
            CXmlDoc doc;
            const int loaded = doc.LoadFromFile(Wide(path).c_str(), kBound);
            if (loaded)
                return want == "loaded" && doc.Text() == U16(good) ? 0 : 1;
            return U8(doc.Results()) == want && doc.Text().empty() ? 0 : 2;
        };
        EXPECT_EQ(tessary::test::RunOnFileKind(c.kind, path.string(), good, kBound, reading), 0) << want;
    }
    // The default bound, for the settings files.
    const fs::path large = m_dir / "CORSConfig.xml";
    // Without a bound argument LoadFromFile uses CXmlDoc::kFileLimit, so a file made longer than
    // that fails as too large.
    ASSERT_TRUE(tessary::test::MakeFileKind(FileKind::TooLong, large.string(), good, CXmlDoc::kFileLimit));
    CXmlDoc doc;
    EXPECT_EQ(0, doc.LoadFromFile(Wide(large).c_str()));
    EXPECT_EQ("<file_error msg=\"File too large\" n=\"223\"/>", U8(doc.Results()));
}

TEST_F(XmlFiles, FailedSaveKeepsTheOldFile)
{
    // The old configuration must survive a save that fails half way.
    fs::path target = m_dir / "Config.xml";
    const std::string old = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Config><Old/></Config>\r\n";
    WriteBytes(target, old);
    CXmlDoc doc;
    doc.AssignText(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n");
    doc.AppendElement(u"Config", nullptr, 0);
    for (int i = 0; i < 100; ++i)
        doc.AppendElementInt(u"Value", i, XmlAddAsChild);

    // Writes beyond 64 bytes fail with EFBIG while the limit stands.
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    // SIGXFSZ is ignored, so a write past the limit fails with EFBIG instead of ending the
    // process.
    sigaction(SIGXFSZ, &ignore, &previous);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 64;
    // The 64-byte limit is far below the document with 100 values, so the save must fail part way.
    setrlimit(RLIMIT_FSIZE, &small);
    int result = doc.SaveToFile(Wide(target).c_str());
    // The limit and the signal handler are restored before any check runs, so a failing check
    // cannot leave them in place.
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &previous, nullptr);

    EXPECT_EQ(0, result);
    // The target still holds the old bytes, the log has no write entry, and the folder holds only
    // the target, so the temporary file was removed.
    EXPECT_EQ(old, ReadBytes(target));
    std::string log = U8(doc.Results());
    EXPECT_NE(
        std::string::npos,
        log.find("<file_error msg=\"File too large\" n=\"" + std::to_string(tessary::ErrorFromErrno(EFBIG)) + "\"/>"))
        << log;
    EXPECT_EQ(std::string::npos, log.find("<write"));
    // No temporary file is left behind.
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(m_dir)) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(1u, files);

    // Into a folder that does not exist.
    EXPECT_EQ(0, doc.SaveToFile(Wide(m_dir / "no" / "such.xml").c_str()));
    // The conversion is logged before the file error, so the failure comes at opening and not at
    // conversion.
    EXPECT_EQ(0u, U8(doc.Results()).find("<converted_from"));
    EXPECT_NE(std::string::npos, U8(doc.Results()).find("<file_error msg=\"No such file or directory\" n=\"2\"/>"));
    // The document itself is untouched by failed saves.
    CXmlDoc fresh(doc.Text().c_str());
    ExpectSameIndex(doc, fresh);
}

TEST_F(XmlFiles, ConversionLossDoesNotFailASave)
{
    CXmlDoc doc(u"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>\u00e9\u4e2d</r>");
    fs::path out = m_dir / "latin.xml";
    // Lost characters do not fail the save: "é" is written as one byte and "中" as "?". The loss is
    // logged, and both lengths are 52 because each unit becomes one byte.
    ASSERT_EQ(1, doc.SaveToFile(Wide(out).c_str()));
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>\xE9?</r>", ReadBytes(out));
    EXPECT_EQ("<converted_from encoding=\"UTF-16\" length=\"52\"/><conversion_loss/>"
              "<write encoding=\"ISO-8859-1\" length=\"52\"/>",
              U8(doc.Results()));
}

// A document built only by appends is saved and read back. "RTCM3<&>" is escaped on writing and
// decoded on reading.
TEST_F(XmlFiles, WriterFileIsReadBackByAReader)
{
    CXmlDoc writer;
    writer.AssignText(u"");
    writer.AssignText(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n");
    writer.AppendElement(u"Ntrip", nullptr, 0);
    writer.Descend();
    writer.AppendElement(u"Server", nullptr, 0);
    writer.AppendElement(u"Host", u"caster.example", XmlAddAsChild);
    writer.AppendElementInt(u"Port", 2101, XmlAddAsChild);
    writer.AppendElement(u"Mount", u"RTCM3<&>", XmlAddAsChild);
    writer.Ascend();
    fs::path out = m_dir / "ntrip.xml";
    ASSERT_EQ(1, writer.SaveToFile(Wide(out).c_str()));

    CXmlDoc reader;
    ASSERT_EQ(1, reader.LoadFromFile(Wide(out).c_str()));
    ASSERT_EQ(1, reader.SeekElement(u"Ntrip"));
    ASSERT_EQ(1, reader.Descend());
    ASSERT_EQ(1, reader.SeekElement(u"Server"));
    const char* expected[][2] = {{"Host", "caster.example"}, {"Port", "2101"}, {"Mount", "RTCM3<&>"}};
    for (const auto& row : expected) {
        ASSERT_EQ(1, reader.SeekChild(U16(row[0]).c_str())) << row[0];
        EXPECT_EQ(row[1], U8(reader.ChildText())) << row[0];
    }
}

TEST_F(XmlFiles, DeclaredWideEncodingsWithoutMarkAreWrittenInTheirUnits)
{
    struct Case {
        const char* legend;
        const char16_t* text;
        size_t unitBytes;
    } cases[] = {
        {"UTF-16 without mark", u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><r>\u4e2d</r>", 2},
        {"UTF-32", u"<?xml version=\"1.0\" encoding=\"UTF-32\"?><r>\U0001F600</r>", 4},
    };
    for (const Case& c : cases) {
        CXmlDoc doc(c.text);
        fs::path out = m_dir / "wide.xml";
        ASSERT_EQ(1, doc.SaveToFile(Wide(out).c_str())) << c.legend;
        std::string bytes = ReadBytes(out);
        size_t chars = 0;
        for (size_t i = 0; c.text[i]; ++i)
            chars += (c.text[i] >= 0xDC00 && c.text[i] < 0xE000 && c.unitBytes == 4) ? 0 : 1;
        EXPECT_EQ(chars * c.unitBytes, bytes.size()) << c.legend;
        // The first unit is "<" followed by its zero bytes, with no mark before it.
        EXPECT_EQ(std::string("<\0\0\0", c.unitBytes), bytes.substr(0, c.unitBytes)) << c.legend;
        // Read back: the declaration is not found behind the zero bytes, the
        // file starts with "<" and its zero bytes are dropped; nothing breaks.
        CXmlDoc again;
        // The load result is not checked. The log must show that zero bytes were dropped.
        again.LoadFromFile(Wide(out).c_str());
        EXPECT_NE(std::string::npos, U8(again.Results()).find("<nulls_removed")) << c.legend;
    }
    // Bytes that only claim a wide encoding are converted without reading
    // past the end of the file.
    for (const char* claim : {"UTF-16", "UTF-32", "UTF-32BE"}) {
        fs::path file = m_dir / "claim.xml";
        WriteBytes(file, std::string("<?xml version=\"1.0\" encoding=\"") + claim + "\"?><r>abc</r>");
        CXmlDoc doc;
        doc.LoadFromFile(Wide(file).c_str());
        // The log names the claimed encoding as the one read.
        EXPECT_NE(std::string::npos, U8(doc.Results()).find(std::string("<read encoding=\"") + claim)) << claim;
    }
}
