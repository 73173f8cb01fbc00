// Correction-input board commands: format names as casters and users write
// them, the entry of the profile's table they select, and the port names in
// INTERFACEMODE lines.
#include <gtest/gtest.h>

#include "platform/codepage.h"
#include "platform/text.h"
#include "service/CorrectionCommands.h"

namespace {

// Results are compared as UTF-8 std::string so that a failure prints readable text.
std::string U8(const std::u16string& s) { return tessary::Utf16ToUtf8(s); }

struct FormatCase {
    const char* legend;
    std::u16string format;
    std::u16string key;
};

TEST(CorrectionFormat, NormalisedAsTheTableKeysAreWritten)
{
    // Traced: "RTCM 3.1" loses its blank and its lone dot to give RTCM31, and "CMR+, GPS" is cut
    // at the comma. ",RTCM3" is empty because the comma comes first, and "A..00B" gives A0B. The
    // letter ä keeps its small form while the ASCII letters become capitals.
    const FormatCase cases[] = {
        {"blank and .0 removed", u"RTCM 3.0", u"RTCM3"},
        {".x removed", u"RTCM 2.x", u"RTCM2"},
        {"lone dot removed", u"RTCM 3.1", u"RTCM31"},
        {"cut at the first comma", u"CMR+, GPS", u"CMR+"},
        {"small letters to capitals", u"rtcm3", u"RTCM3"},
        {"source-table style with comma list", u"RTCM 3.2,1004(1),1012(1)", u"RTCM32"},
        {"empty stays empty", u"", u""},
        {"comma first gives empty", u",RTCM3", u""},
        {"removal joins are not looked at again", u"A..00B", u"A0B"},
        {"blanks everywhere", u" r t c m 3 . 0 ", u"RTCM3"},
        {"non-ASCII letters unchanged", u"rtcm\u00e4", u"RTCM\u00e4"},
    };
    // The capital conversion runs under the system code page, so it is set for these cases and set
    // back to 0 after them.
    tessary::SetSystemCodePage(CP_UTF8);
    for (const auto& c : cases) {
        EXPECT_EQ(U8(NormaliseCorrectionFormat(c.format)), U8(c.key)) << c.legend;
    }
    tessary::SetSystemCodePage(0);
}

TEST(CorrectionFormat, DoubleByteCharactersSurviveTheCapitals)
{
    // U+4E64 is 81 61 in the handhelds' code page: its second byte is an 'a'.
    tessary::SetSystemCodePage(936);
    // Only the blank and ".0" go, and rtcm becomes capitals. The 0x61 byte inside the double-byte
    // character must not turn into 0x41, which would yield a different character.
    EXPECT_EQ(U8(NormaliseCorrectionFormat(u"rtcm\u4e64 3.0")), U8(u"RTCM\u4e643"));
    tessary::SetSystemCodePage(0);
}

// Keys are stored already normalised; CMR is the smallest of the three, the entry the
// unknown-format cases expect.
CorrectionCommandTable SampleTable()
{
    CorrectionCommandTable table;
    table[u"CMR"] = {u"INTERFACEMODE COM1 CMR NONE", u"FIX NONE"};
    table[u"RTCM3"] = {u"INTERFACEMODE COM2 RTCMV3 NOVATEL", u"RTKSOURCE RTCMV3 ANY"};
    table[u"RTCM2"] = {u"INTERFACEMODE COM2 RTCM NONE"};
    return table;
}

TEST(CorrectionSelection, FormatPicksItsEntryUnknownPicksTheFirst)
{
    const auto table = SampleTable();
    struct Case {
        const char* legend;
        std::u16string format;
        std::vector<std::u16string> lines;
    } cases[] = {
        {"mountpoint format RTCM 3.0",
         u"RTCM 3.0",
         {u"INTERFACEMODE THISPORT RTCMV3 NOVATEL", u"RTKSOURCE RTCMV3 ANY"}},
        {"RTCM 2.x", u"RTCM 2.x", {u"INTERFACEMODE THISPORT RTCM NONE"}},
        {"unknown format: smallest key", u"RTCM 3.1", {u"INTERFACEMODE THISPORT CMR NONE", u"FIX NONE"}},
        {"empty format: smallest key", u"", {u"INTERFACEMODE THISPORT CMR NONE", u"FIX NONE"}},
    };
    for (const auto& c : cases) {
        // Lines come back adapted: COM1 and COM2 in INTERFACEMODE lines become THISPORT, and other
        // lines pass unchanged. RTCM 3.1 normalises to RTCM31, which is absent from the table, so
        // the smallest key's entry is used, as for an empty format.
        auto lines = CorrectionCommandLines(table, c.format);
        ASSERT_EQ(lines.size(), c.lines.size()) << c.legend;
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(U8(lines[i]), U8(c.lines[i])) << c.legend << " line " << i;
        }
    }
}

TEST(CorrectionSelection, EmptyTableSelectsNothing)
{
    CorrectionCommandTable empty;
    // With no entry, selection gives nullptr and the line list is empty for a known and an empty
    // format alike.
    EXPECT_EQ(SelectCorrectionEntry(empty, u"RTCM3"), nullptr);
    EXPECT_TRUE(CorrectionCommandLines(empty, u"RTCM3").empty());
    EXPECT_TRUE(CorrectionCommandLines(empty, u"").empty());
}

TEST(CorrectionLine, PortNamesReplacedOnlyInInterfaceModeLines)
{
    struct Case {
        const char* legend;
        std::u16string line;
        std::u16string sent;
    } cases[] = {
        {"COM2 replaced", u"INTERFACEMODE COM2 RTCMV3 NOVATEL", u"INTERFACEMODE THISPORT RTCMV3 NOVATEL"},
        {"COM1 replaced", u"INTERFACEMODE COM1 CMR NONE", u"INTERFACEMODE THISPORT CMR NONE"},
        {"both replaced, every time", u"INTERFACEMODE COM1 COM2 COM1", u"INTERFACEMODE THISPORT THISPORT THISPORT"},
        {"prefix in small letters recognised", u"interfacemode COM2 rtcmv3", u"interfacemode THISPORT rtcmv3"},
        {"small-letter port name kept", u"interfacemode com2 rtcmv3", u"interfacemode com2 rtcmv3"},
        {"other lines keep COM1", u"LOG COM1 GPGGA ONTIME 1", u"LOG COM1 GPGGA ONTIME 1"},
        {"prefix not at the start", u" INTERFACEMODE COM2", u" INTERFACEMODE COM2"},
        {"shorter than the prefix", u"INTERFACE", u"INTERFACE"},
        {"COM3 untouched", u"INTERFACEMODE COM3 RTCM", u"INTERFACEMODE COM3 RTCM"},
    };
    // Traced: the INTERFACEMODE prefix is matched without regard to case, but only at the very
    // start of the line. Only upper-case COM1 and COM2 are replaced, at every occurrence; COM3 and
    // lower-case com2 stay.
    for (const auto& c : cases) {
        EXPECT_EQ(U8(AdaptCorrectionLine(c.line)), U8(c.sent)) << c.legend;
    }
}

}  // namespace
