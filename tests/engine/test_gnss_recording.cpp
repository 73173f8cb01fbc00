// The engine facade's recording methods reach the recording files: raw bytes
// as they arrive, the PPK file with its header and event records, and both
// files closed when the engine goes away.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "engine/Em_Gnss.h"
#include "engine/Em_Record.h"
#include "tests/support/TempFolder.h"

using namespace Tessary2011::VnParse;
namespace fs = std::filesystem;

namespace {
Em_RecordClock FixedClock() { return {2013, 5, 4, 1, 2, 3}; }
}  // namespace

TEST(GnssRecording, FacadeRecordsRawBytesAndPpkEventsAndClosesWithTheEngine)
{
    std::string folder = tessary::test::TempFolder::Pattern("gnss-record");
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    Em_Record::SetClock(FixedClock);
    Em_Record::SetDefaultFolder(folder);
    {
        Em_Gnss gnss(GNSS_MANUFACTURER_OTHER, MAINBD_NOVATEL);
        gnss.SetRcrdData(true, nullptr);
        gnss.RcvData(reinterpret_cast<const BYTE*>("abc"), 3);
        EXPECT_TRUE(gnss.SetRcrdPPKData(true, nullptr));
        EXPECT_TRUE(gnss.GetIsRcrdPPKData());
        gnss.SetGoInfo(0, 0, 0, 1, 0, "", 1.0);
        char out[16];
        int length = 0;
        EXPECT_TRUE(gnss.GB2312ToUTF_8("ab", out, sizeof out, &length));
        EXPECT_EQ(length, 3);  // "ab" and its terminator
    }
    EXPECT_FALSE(Em_Record::IsRawFileOpen());
    EXPECT_FALSE(Em_Record::IsPpkFileOpen());
    // Raw file: the unpadded date and time name, the three bytes received.
    EXPECT_EQ(fs::file_size(fs::path(folder) / "201354 923.bin"), 3u);
    // PPK file: the 160-byte header, then the go record and its extension.
    EXPECT_EQ(fs::file_size(fs::path(folder) / "2013-05-04.kvr"), 160u + 52 + 60);
    Em_Record::CloseAll();
    Em_Record::SetClock(nullptr);
    Em_Record::SetDefaultFolder("");
    fs::remove_all(folder);
}
