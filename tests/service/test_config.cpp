// Config.xml: defaults written when missing, values read in file order,
// missing keys, unusable files and folders that cannot be written.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/text.h"
#include "service/ReceiverConfigFile.h"
#include "tests/platform/temp_folder.h"
#include "tests/service/test_profile_files.h"
#include "tests/support/FileKinds.h"

namespace {

// True whenever stat succeeds, so a folder or any other kind of entry counts as present; any stat
// failure, including one caused by a denied search, reads as absent.
bool Exists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// The default file as the writer lays it out: declaration, CR LF after it
// and after every element, no indentation.
const char kDefaultFile[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                            "<Config>\r\n"
                            "<ReceiverConfig>\r\n"
                            "<MaximumHDOPMask>100.0</MaximumHDOPMask>\r\n"
                            "<MaximumVDOPMask>100.0</MaximumVDOPMask>\r\n"
                            "<MaximumHMask>100.0</MaximumHMask>\r\n"
                            "<MaximumVMask>100.0</MaximumVMask>\r\n"
                            "<ExecuteInit>1</ExecuteInit>\r\n"
                            "<RegisterObject>1</RegisterObject>\r\n"
                            "</ReceiverConfig>\r\n"
                            "</Config>\r\n";

// Wraps the key elements in the declaration, the Config root and the ReceiverConfig group with no
// breaks between elements. These files therefore differ from kDefaultFile, and reading one back
// unchanged shows that Load did not rewrite it.
std::string ConfigWith(const std::string& keys)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Config><ReceiverConfig>" + keys +
           "</ReceiverConfig></Config>\r\n";
}

class ConfigFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An empty path means the temporary folder was not made; stopping here keeps the test from
        // using "/Config.xml" at the file-system root.
        ASSERT_FALSE(m_dir.path().empty());
        m_path = m_dir.path() + "/Config.xml";
        // Load takes the UTF-16 path; the UTF-8 m_path is what the test's own file helpers use.
        m_widePath = tessary::Utf8ToUtf16(m_path);
    }

    TempFolder m_dir;
    std::string m_path;
    std::u16string m_widePath;
};

// The values Load must leave after writing or reading the default file. registerObject is checked
// as 1 although a freshly built ReceiverConfigValues holds 0, so a pass shows the load set it.
void ExpectDefaults(const ReceiverConfigValues& v)
{
    EXPECT_EQ(v.hdopMask, 100.0);
    EXPECT_EQ(v.vdopMask, 100.0);
    EXPECT_EQ(v.hMask, 100.0);
    EXPECT_EQ(v.vMask, 100.0);
    EXPECT_EQ(v.executeInit, 1u);
    EXPECT_EQ(v.registerObject, 1u);
}

}  // namespace

TEST(ConfigValues, BeforeAnyLoad)
{
    // A fresh object already matches the default file except registerObject, which starts at 0 and
    // becomes 1 only through a load of the defaults.
    ReceiverConfigValues v;
    EXPECT_EQ(v.hdopMask, 100.0);
    EXPECT_EQ(v.vMask, 100.0);
    EXPECT_EQ(v.executeInit, 1u);
    EXPECT_EQ(v.registerObject, 0u);
}

TEST_F(ConfigFile, MissingFileIsWrittenWithTheDefaultsAndReadsBackTheSame)
{
    ReceiverConfigValues v;
    // No Config.xml exists yet, so this first load must create it with the defaults and return
    // them.
    ReceiverConfigFile::Load(m_widePath, v);
    ExpectDefaults(v);
    EXPECT_EQ(ReadTestFile(m_path), kDefaultFile);

    ReceiverConfigValues again;
    // Every field starts away from its default, so the second load passes only if each value is
    // read from the file now present rather than kept. The file must also stay byte for byte as
    // written.
    again.hdopMask = again.vdopMask = again.hMask = again.vMask = -1.0;
    again.executeInit = again.registerObject = 7;
    ReceiverConfigFile::Load(m_widePath, again);
    ExpectDefaults(again);
    EXPECT_EQ(ReadTestFile(m_path), kDefaultFile);
}

TEST_F(ConfigFile, ValuesOfAWrittenFile)
{
    struct Case {
        const char* legend;
        std::string file;
        ReceiverConfigValues expected;
    };
    // Values held before the load: they show through where a key is missing.
    ReceiverConfigValues before;
    // Each mask differs from 100.0 and from the others, so an expected 8.0 or 10.0 can only come
    // from this object.
    before.hdopMask = 7.0;
    before.vdopMask = 8.0;
    before.hMask = 9.0;
    before.vMask = 10.0;
    before.executeInit = 1;
    before.registerObject = 0;

    auto values = [](double h, double v, double hm, double vm, DWORD init, DWORD reg) {
        ReceiverConfigValues r;
        r.hdopMask = h;
        r.vdopMask = v;
        r.hMask = hm;
        r.vMask = vm;
        r.executeInit = init;
        r.registerObject = reg;
        return r;
    };
    const std::string all = "<MaximumHDOPMask>2.5</MaximumHDOPMask><MaximumVDOPMask>3</MaximumVDOPMask>"
                            "<MaximumHMask>0.05</MaximumHMask><MaximumVMask>12.25</MaximumVMask>"
                            "<ExecuteInit>0</ExecuteInit><RegisterObject>1</RegisterObject>";
    // Traced: "abc" and an empty mask give 0.0, while "1.5m" gives 1.5 and " 4.0" gives 4.0, so a
    // leading number is taken. "yes" and " 1" give 0. Keys are found in a fixed order, each after
    // the last one found: VDOP placed before HDOP is skipped and stays 8.0, while RegisterObject
    // after HDOP is read. Only the first group under the root is searched, so VDOP 99 in the
    // second group is ignored.
    const Case cases[] = {
        {"every key", ConfigWith(all), values(2.5, 3.0, 0.05, 12.25, 0, 1)},
        {"a mask without a number gives 0.0",
         ConfigWith("<MaximumHDOPMask>abc</MaximumHDOPMask><MaximumVDOPMask></MaximumVDOPMask>"
                    "<MaximumHMask>1.5m</MaximumHMask><MaximumVMask> 4.0</MaximumVMask>"
                    "<ExecuteInit>1</ExecuteInit><RegisterObject>1</RegisterObject>"),
         values(0.0, 0.0, 1.5, 4.0, 1, 1)},
        {"a flag is on only for the text 1",
         ConfigWith("<MaximumHDOPMask>1</MaximumHDOPMask><MaximumVDOPMask>1</MaximumVDOPMask>"
                    "<MaximumHMask>1</MaximumHMask><MaximumVMask>1</MaximumVMask>"
                    "<ExecuteInit>yes</ExecuteInit><RegisterObject> 1</RegisterObject>"),
         values(1, 1, 1, 1, 0, 0)},
        {"missing keys keep the earlier values",
         ConfigWith("<MaximumVDOPMask>3.5</MaximumVDOPMask><MaximumVMask>4.5</MaximumVMask>"),
         values(7.0, 3.5, 9.0, 4.5, 1, 0)},
        {"a key before one found earlier is not seen",
         ConfigWith("<MaximumVDOPMask>3.5</MaximumVDOPMask><MaximumHDOPMask>2.5</MaximumHDOPMask>"
                    "<RegisterObject>1</RegisterObject>"),
         values(2.5, 8.0, 9.0, 10.0, 1, 1)},
        {"group and root of any name",
         "<Settings><Group><MaximumHDOPMask>1.25</MaximumHDOPMask><ExecuteInit>0</ExecuteInit></Group>"
         "<ReceiverConfig><MaximumVDOPMask>99</MaximumVDOPMask></ReceiverConfig></Settings>",
         values(1.25, 8.0, 9.0, 10.0, 0, 0)},
        {"root without a group", "<Config/>", before},
    };
    // Each case overwrites the same Config.xml and starts from a copy of before, so no case sees
    // another's file or values.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        WriteTestFile(m_path, c.file);
        ReceiverConfigValues v = before;
        ReceiverConfigFile::Load(m_widePath, v);
        EXPECT_EQ(v.hdopMask, c.expected.hdopMask);
        EXPECT_EQ(v.vdopMask, c.expected.vdopMask);
        EXPECT_EQ(v.hMask, c.expected.hMask);
        EXPECT_EQ(v.vMask, c.expected.vMask);
        EXPECT_EQ(v.executeInit, c.expected.executeInit);
        EXPECT_EQ(v.registerObject, c.expected.registerObject);
        // A sound file is written back as it was read.
        EXPECT_EQ(ReadTestFile(m_path), c.file);
    }
}

TEST_F(ConfigFile, AnUnusableFileIsKeptAsBadAndReplacedByTheDefaults)
{
    // Every text here fails to load, each in its own way.
    const char* files[] = {
        "",                                                       // empty
        "<Config><ReceiverConfig><MaximumHDOPMask>2.5</Maximum",  // cut short
        "<Config/><Other/>",                                      // two roots
        "not xml at all",
        "\xFF\xFE\x00",  // bytes only
    };
    for (const char* text : files) {
        SCOPED_TRACE(text);
        // With .bad already taken and .bad.1 removed, each round checks that the damaged file goes
        // to the next free name rather than over the older copy.
        WriteTestFile(m_path + ".bad", "an older copy");
        ::unlink((m_path + ".bad.1").c_str());
        WriteTestFile(m_path, text);
        ReceiverConfigValues v;
        // The 5.0 held before the load must give way to the defaults.
        v.hdopMask = 5.0;
        ReceiverConfigFile::Load(m_widePath, v);
        ExpectDefaults(v);
        EXPECT_EQ(ReadTestFile(m_path), kDefaultFile);
        EXPECT_EQ(ReadTestFile(m_path + ".bad.1"), text) << "the damaged file is kept beside the older copy";
        EXPECT_EQ(ReadTestFile(m_path + ".bad"), "an older copy");
    }
    // A missing file leaves no copy behind.
    ASSERT_EQ(::unlink((m_path + ".bad").c_str()), 0);
    ASSERT_EQ(::unlink((m_path + ".bad.1").c_str()), 0);
    ASSERT_EQ(::unlink(m_path.c_str()), 0);
    // With Config.xml, .bad and .bad.1 all removed, this load only creates the defaults, a path
    // that must set no copy aside.
    ReceiverConfigValues v;
    ReceiverConfigFile::Load(m_widePath, v);
    EXPECT_FALSE(Exists(m_path + ".bad"));
}

TEST_F(ConfigFile, AFolderThatCannotBeWrittenKeepsItsFileAndTheValuesRead)
{
    // A path below a plain file can be neither created nor replaced, even
    // by the superuser.
    const std::string notAFolder = m_dir.path() + "/plain";
    // A regular file named plain makes every path below it fail as not a folder, so Config.xml can
    // be neither created nor renamed there.
    WriteTestFile(notAFolder, "x");
    const std::u16string unreachable = tessary::Utf8ToUtf16(notAFolder + "/Config.xml");
    ReceiverConfigValues v;
    ReceiverConfigFile::Load(unreachable, v);
    // The defaults hold even though they could not be written, including registerObject 1, which a
    // fresh object lacks.
    ExpectDefaults(v);
    // The blocking file keeps its content: the failure neither moved nor replaced it.
    EXPECT_EQ(ReadTestFile(notAFolder), "x");
}

TEST_F(ConfigFile, AReadOnlyFolderLeavesTheFileAsItWas)
{
    // Removing write permission from the folder stops only a non-superuser from creating or
    // renaming entries in it, so as root the test would prove nothing.
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser writes into read-only folders";
    const std::string text = ConfigWith("<MaximumHDOPMask>2.5</MaximumHDOPMask>");
    WriteTestFile(m_path, text);
    // 0555 still allows reading and searching the folder but forbids creating, renaming or
    // removing entries in it. The mode goes back to 0755 right after Load, before any check can
    // stop the test.
    ASSERT_EQ(::chmod(m_dir.path().c_str(), 0555), 0);
    ReceiverConfigValues v;
    ReceiverConfigFile::Load(m_widePath, v);
    ::chmod(m_dir.path().c_str(), 0755);
    // The file's value arrives although nothing in the folder could be written, so a sound file is
    // read without needing a write.
    EXPECT_EQ(v.hdopMask, 2.5);
    EXPECT_EQ(ReadTestFile(m_path), text);

    // Without a file, nothing can be created; the defaults hold.
    ASSERT_EQ(::unlink(m_path.c_str()), 0);
    ASSERT_EQ(::chmod(m_dir.path().c_str(), 0555), 0);
    ReceiverConfigValues d;
    // Load here finds no file and cannot create one.
    ReceiverConfigFile::Load(m_widePath, d);
    ::chmod(m_dir.path().c_str(), 0755);
    ExpectDefaults(d);
    // The failed write leaves no Config.xml behind.
    EXPECT_FALSE(Exists(m_path));
}

// Config.xml that is not a regular file is read at once as an unusable file
// that cannot be kept aside: the defaults hold and it stays as it is. A
// regular file beyond the bound is an unusable file like any other: kept as
// Config.xml.bad, the defaults written in its place.
TEST_F(ConfigFile, AFileThatIsNotARegularFileIsReadAtOnceAndLeftWhereItIs)
{
    using tessary::test::FileKind;
    // Only the HDOP key is set, so ExecuteInit stays 1 whether the file is read or replaced by the
    // defaults.
    const std::string good = ConfigWith("<MaximumHDOPMask>2.5</MaximumHDOPMask>");
    for (const auto& c : tessary::test::kFileKinds) {
        SCOPED_TRACE(c.legend);
        // Only a good file supplies 2.5; every other kind must end with the default 100.0 in place
        // of the 5.0 set before the load.
        const double hdop = c.kind == FileKind::Good ? 2.5 : 100.0;
        const auto reading = [&] {
            ReceiverConfigValues v;
            v.hdopMask = 5.0;
            ReceiverConfigFile::Load(m_widePath, v);
            // Returns 0 when both values match and 1 otherwise; RunOnFileKind's result is expected
            // to be that 0.
            return v.hdopMask == hdop && v.executeInit == 1u ? 0 : 1;
        };
        EXPECT_EQ(tessary::test::RunOnFileKind(c.kind, m_path, good, ReceiverConfigFile::kFileLimit, reading), 0);
        switch (c.kind) {
        case FileKind::TooLong:
            EXPECT_EQ(ReadTestFile(m_path), kDefaultFile);
            // The kept copy holds kFileLimit + 1 bytes, one byte past the limit.
            EXPECT_EQ(ReadTestFile(m_path + ".bad").size(), ReceiverConfigFile::kFileLimit + 1);
            break;
        case FileKind::Good: EXPECT_EQ(ReadTestFile(m_path), good); break;
        default: EXPECT_FALSE(Exists(m_path + ".bad")) << "nothing was read, so nothing is kept";
        }
        // A folder needs rmdir, since unlink does not remove directories. Both the entry and any
        // .bad are cleared so the next kind starts from nothing.
        if (c.kind == FileKind::Folder)
            ::rmdir(m_path.c_str());
        else
            ::unlink(m_path.c_str());
        ::unlink((m_path + ".bad").c_str());
    }
}
