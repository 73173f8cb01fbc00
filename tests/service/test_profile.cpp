// Device profile: scrambling against vectors made by a separate Base64
// encoder, the single and multi-profile walks, the order of sources and
// damaged sources of every kind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "service/DeviceProfile.h"
#include "tests/platform/temp_folder.h"
#include "tests/service/test_profile_files.h"
#include "tests/support/FileKinds.h"
#include "tests/support/TempRegistryFolder.h"
#include "xml/CXmlDoc.h"

using Tessary2011::VnParse::GNSS_MANUFACTURER_OTHER;
using Tessary2011::VnParse::GNSS_MANUFACTURER_TREMO;
using Tessary2011::VnParse::MAINBD_COMMON;
using Tessary2011::VnParse::MAINBD_HEMISPHERE;
using Tessary2011::VnParse::MAINBD_NOVATEL;
using Tessary2011::VnParse::MAINBD_TREMO;

namespace {

// Folder of the profile fixtures under the compiled-in test data root. Names are appended
// directly, so an empty name yields the folder itself, which the damaged-file lists use as a path
// that is no file.
const std::string kData = std::string(TESSARY_TEST_DATA) + "/profile/";

// Copies a fixture byte for byte in binary mode, so the loader sees exactly the scrambled or XML
// text that is stored.
void CopyFile(const std::string& from, const std::string& to) { WriteTestFile(to, ReadTestFile(from)); }

// Returns the first blank-separated word of the text, or an empty string when there is none. The
// .dat fixtures may carry blanks, a line end or a second token (single_gbk.dat), so scrambled
// values compared with or put into the registry use only this first token.
std::string Token(const std::string& text)
{
    std::istringstream in(text);
    std::string token;
    in >> token;
    return token;
}

using Commands = std::vector<std::u16string>;

// Each test gets its own temporary registry folder, program folder and system folder. The system
// code page is set to 936 for the test and reset to 0 afterwards. The ASSERT_FALSE checks stop a
// test whose temporary places could not be made.
class Profile : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_registry.path().empty());
        ASSERT_FALSE(m_program.path().empty());
        ASSERT_FALSE(m_system.path().empty());
        // Code page 936 is the one the .dat fixtures were scrambled under, so conversions between
        // code-page bytes and UTF-16 match them.
        tessary::SetSystemCodePage(936);
    }
    void TearDown() override { tessary::SetSystemCodePage(0); }

    // Every call makes a new loader, but all of them fill the same m_profile, so fields left by
    // one load are still there for the next. The program folder is listed before the system
    // folder. Each log line goes into m_logLines. With no key argument, the loader uses the key
    // setting, as ScrambleKeyIsASettingWithTheCompiledDefault shows.
    DeviceProfileLoader Loader()
    {
        return DeviceProfileLoader(m_profile, {m_program.path(), m_system.path()}, [this](const std::u16string& line) {
            m_logLines.push_back(line);
        });
    }
    // Receiver.dat is placed in the program folder. Device.dat and Device.xml are placed in the
    // system folder.
    std::string InProgram(const char* name) const { return m_program.path() + "/" + name; }
    std::string InSystem(const char* name) const { return m_system.path() + "/" + name; }
    // The given-path argument of the loads is a UTF-16 path into the fixture folder.
    std::u16string Given(const char* name) const { return tessary::Utf8ToUtf16(kData + name); }
    void PutRegistryProfile(const std::u16string& stored)
    {
        ASSERT_EQ(tessary::RegPutString(HKEY_CLASSES_ROOT, u"Copyright", u"Ciphertext", stored), ERROR_SUCCESS);
    }

    tessary::test::TempRegistryFolder m_registry;
    TempFolder m_program;
    TempFolder m_system;
    DeviceProfile m_profile;
    // Collects what the loader logs, in order, for example "Scale 0.500000" from a multi-profile
    // load.
    std::vector<std::u16string> m_logLines;
};

// Field values of single_novatel. Every test that expects that fixture from some source checks the
// whole profile with this, not only the returned source.
void ExpectNovatelProfile(const DeviceProfile& p)
{
    EXPECT_EQ(p.nameplate, 1u);
    EXPECT_EQ(p.productionName, u"Survey R7");
    EXPECT_EQ(p.manufacturer, GNSS_MANUFACTURER_OTHER);
    EXPECT_EQ(p.oemType, MAINBD_NOVATEL);
    EXPECT_EQ(p.port, 3u);
    EXPECT_EQ(p.baud, 115200u);
    EXPECT_EQ(p.gstEnabled, 0u);  // "0"
    EXPECT_EQ(p.useNmea, 1u);     // "1"
    EXPECT_EQ(p.isReceiver, 1u);  // empty element counts as on
    EXPECT_EQ(p.isDovel, 0u);
    EXPECT_EQ(p.scale, 2.5);
    EXPECT_EQ(p.autonomousCommands, (Commands{u"FIX NONE", u"INTERFACEMODE COM2 NOVATEL NOVATEL ON"}));
    // Two entries only: the map keeps one list for each format name.
    ASSERT_EQ(p.correctionCommands.size(), 2u);
    // Ordered by format name; of two RTCM3 entries the first one counts.
    EXPECT_EQ(p.correctionCommands.begin()->first, u"CMR");
    EXPECT_EQ(p.correctionCommands.at(u"CMR"), (Commands{u"INTERFACEMODE COM2 CMR NOVATEL ON"}));
    EXPECT_EQ(p.correctionCommands.at(u"RTCM3"),
              (Commands{u"INTERFACEMODE COM2 RTCMV3 NOVATEL ON", u"RTKSOURCE RTCMV3 ANY"}));
}

}  // namespace

// ---------------------------------------------------------------------------
// Scrambling
// ---------------------------------------------------------------------------

TEST_F(Profile, DefaultsBeforeAnyLoad)
{
    // A default-constructed profile is the baseline. The tests use nameplate 0 as the sign that
    // nothing loaded.
    const DeviceProfile p;
    EXPECT_EQ(p.nameplate, 0u);
    EXPECT_EQ(p.manufacturer, GNSS_MANUFACTURER_OTHER);
    EXPECT_EQ(p.oemType, MAINBD_COMMON);
    EXPECT_EQ(p.port, 1u);
    EXPECT_EQ(p.baud, 9600u);
    EXPECT_EQ(p.gstEnabled, 1u);
    EXPECT_EQ(p.scale, 1.0);
    EXPECT_TRUE(p.productionName.empty());
    EXPECT_TRUE(p.autonomousCommands.empty());
    EXPECT_TRUE(p.correctionCommands.empty());
}

TEST_F(Profile, UnscrambleRestoresTextsScrambledByAnotherEncoder)
{
    // The .dat files were made with a separate Base64 encoder from the
    // .xml files beside them (code page 936, "/" -> "$", "+" -> "#").
    const ProfileScrambleKey key = ProfileScrambleKey::Default();
    // The token is read as UTF-8 and then widened. This is how the registry path also receives a
    // scrambled text.
    std::u16string xml;
    ASSERT_TRUE(
        UnscrambleProfileText(tessary::Utf8ToUtf16(Token(ReadTestFile(kData + "single_novatel.dat"))), xml, key));
    EXPECT_EQ(xml, tessary::Utf8ToUtf16(ReadTestFile(kData + "single_novatel.xml")));

    // And the other way round: scrambling gives the same token.
    std::string stored;
    ASSERT_TRUE(ScrambleProfileText(xml, stored, key));
    // The comparison is with the token, not the whole file, because the file may hold a line end
    // after it.
    EXPECT_EQ(stored, Token(ReadTestFile(kData + "single_novatel.dat")));

    // A text in the system code page survives both ways.
    const std::u16string chinese = u"<P><ProductionName>\u6D4B\u91CF\u624B\u7C3F</ProductionName></P>";
    ASSERT_TRUE(ScrambleProfileText(chinese, stored, key));
    ASSERT_TRUE(UnscrambleProfileBytes(stored, xml, key));
    EXPECT_EQ(xml, chinese);
}

// The temporary registry has no setting yet, so FromSetting gives the compiled four-character
// default.
TEST_F(Profile, ScrambleKeyIsASettingWithTheCompiledDefault)
{
    EXPECT_EQ(ProfileScrambleKey::FromSetting().ToText(), u"#+$/");

    ASSERT_EQ(tessary::RegPutString(
                  HKEY_LOCAL_MACHINE, ProfileScrambleKey::kSettingKey, ProfileScrambleKey::kSettingValue, u"*+!/"),
              ERROR_SUCCESS);
    const ProfileScrambleKey key = ProfileScrambleKey::FromSetting();
    EXPECT_EQ(key.ToText(), u"*+!/");

    // A profile scrambled under the setting loads under the setting only.
    const std::u16string xml = tessary::Utf8ToUtf16(ReadTestFile(kData + "single_novatel.xml"));
    std::string stored;
    ASSERT_TRUE(ScrambleProfileText(xml, stored, key));
    // None of these characters appears in the stored text, so what follows depends on the key from
    // the setting and not on the default.
    EXPECT_EQ(stored.find_first_of("#$+/"), std::string::npos);
    std::ofstream(InProgram("Receiver.dat")) << stored;
    // The given path is empty, and Receiver.dat in the program folder is the first source tried.
    EXPECT_EQ(Loader().LoadSingle(u""), DeviceProfileSource::ReceiverDat);
    ExpectNovatelProfile(m_profile);

    DeviceProfile other;
    // The same file under the explicit default key fails: the source is None and the nameplate
    // stays 0. The empty log callback is accepted.
    DeviceProfileLoader withDefault(other, {m_program.path(), m_system.path()}, {}, ProfileScrambleKey::Default());
    EXPECT_EQ(withDefault.LoadSingle(u""), DeviceProfileSource::None);
    EXPECT_EQ(other.nameplate, 0u);
}

TEST_F(Profile, InvalidScrambleSettingsFallBackToTheDefault)
{
    const char16_t* settings[] = {
        u"",       // empty
        u"#+$",    // too short
        u"#+$/x",  // too long
        u"#+#/",   // a character twice
        u"A+$/",   // first character in the Base64 alphabet: could not be undone
        u"#+=/",   // third character is the padding
        u"# $/",   // a blank
        u"#+$\u00e9",
    };
    // Each value overwrites the one before it. Every invalid text makes FromSetting return the
    // default.
    for (const char16_t* text : settings) {
        SCOPED_TRACE(tessary::Utf16ToUtf8(text));
        ASSERT_EQ(tessary::RegPutString(
                      HKEY_LOCAL_MACHINE, ProfileScrambleKey::kSettingKey, ProfileScrambleKey::kSettingValue, text),
                  ERROR_SUCCESS);
        EXPECT_EQ(ProfileScrambleKey::FromSetting().ToText(), u"#+$/");
    }
}

TEST_F(Profile, TextsThatAreNotBase64DoNotUnscramble)
{
    const ProfileScrambleKey key = ProfileScrambleKey::Default();
    std::u16string xml;
    // A character outside the Base64 alphabet.
    EXPECT_FALSE(UnscrambleProfileBytes("PD94!bWwg", xml, key));
    EXPECT_FALSE(UnscrambleProfileBytes("<?xml", xml, key));
    // Bytes above 0x7F, which are not Base64 characters.
    EXPECT_FALSE(UnscrambleProfileBytes("\xB2\xEE\xB7\xD6", xml, key));
    // Non-ASCII UTF-16 text. After all four rejections xml is still empty, so none of these
    // failures wrote into the output.
    EXPECT_FALSE(UnscrambleProfileText(u"\u5DEE\u5206", xml, key));
    EXPECT_TRUE(xml.empty());
}

// ---------------------------------------------------------------------------
// Single-profile sources
// ---------------------------------------------------------------------------

TEST_F(Profile, ScrambledFileLoadsEveryField)
{
    // The temporary folders start empty, so the given path is the first source that exists. A
    // single-profile load logs nothing here.
    EXPECT_EQ(Loader().LoadSingle(Given("single_novatel.dat")), DeviceProfileSource::GivenPath);
    ExpectNovatelProfile(m_profile);
    EXPECT_TRUE(m_logLines.empty());
}

TEST_F(Profile, ScrambledFileReadsItsFirstTokenOnly)
{
    // Blanks before the token, a second token after it, code-page text inside.
    EXPECT_EQ(Loader().LoadSingle(Given("single_gbk.dat")), DeviceProfileSource::GivenPath);
    EXPECT_EQ(m_profile.productionName,
              u"\u6D4B\u91CF\u624B\u7C3F ~~~??"
              "?>>>");
    EXPECT_EQ(m_profile.port, 6u);
    EXPECT_EQ(m_profile.correctionCommands.at(u"RTCM3"), (Commands{u"\u5DEE\u5206 ON"}));
}

TEST_F(Profile, SourcesAreTriedInOrderUntilOneLoads)
{
    // Each case names the fixture for each of the four sources; null means that source is absent.
    struct Case {
        const char* legend;
        const char* receiverDat;  // in the program folder
        const char* given;
        const char* systemDat;  // Device.dat in the system folder
        const char* registry;   // scrambled file whose token goes into the registry
        DeviceProfileSource expected;
    };
    // In the first four cases only the expected source holds single_novatel and the lower ones
    // hold single_gbk. The full Novatel check therefore also proves that no later source overwrote
    // the winner.
    const Case cases[] = {
        {"program folder first",
         "single_novatel.dat",
         "single_gbk.dat",
         "single_gbk.dat",
         "single_gbk.dat",
         DeviceProfileSource::ReceiverDat},
        {"then the given path",
         nullptr,
         "single_novatel.dat",
         "single_gbk.dat",
         "single_gbk.dat",
         DeviceProfileSource::GivenPath},
        {"then the system folder",
         nullptr,
         nullptr,
         "single_novatel.dat",
         "single_gbk.dat",
         DeviceProfileSource::SystemFolder},
        {"then the registry", nullptr, nullptr, nullptr, "single_novatel.dat", DeviceProfileSource::Registry},
        {"damaged sources fall through",
         "damaged_not_base64.dat",
         "damaged_truncated.dat",
         "damaged_cut_xml.dat",
         "single_novatel.dat",
         DeviceProfileSource::Registry},
        {"nothing anywhere", nullptr, nullptr, nullptr, nullptr, DeviceProfileSource::None},
    };
    // Every source is cleared before a case, so nothing carries over from an earlier case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        ::unlink(InProgram("Receiver.dat").c_str());
        ::unlink(InSystem("Device.dat").c_str());
        RegDeleteKeyW(HKEY_CLASSES_ROOT, u"Copyright");
        if (c.receiverDat)
            CopyFile(kData + c.receiverDat, InProgram("Receiver.dat"));
        if (c.systemDat)
            CopyFile(kData + c.systemDat, InSystem("Device.dat"));
        if (c.registry)
            PutRegistryProfile(tessary::Utf8ToUtf16(Token(ReadTestFile(kData + c.registry))));
        // A fresh profile is needed because a source that is tried and rejected can leave fields
        // behind (see the next test).
        m_profile = DeviceProfile();
        // When no given file is named, the given path points at a fixture that does not exist, so
        // that source fails.
        const std::u16string given = c.given ? Given(c.given) : tessary::Utf8ToUtf16(kData + "absent.dat");
        EXPECT_EQ(Loader().LoadSingle(given), c.expected);
        if (c.expected == DeviceProfileSource::None)
            EXPECT_EQ(m_profile.nameplate, 0u);
        else
            ExpectNovatelProfile(m_profile);
    }
}

// Receiver.dat decodes but lacks CorrectedSolution, so it is rejected after its fields were
// already written. Device.dat then loads over them.
TEST_F(Profile, ARejectedSourceLeavesItsKeysAndKeySearchesGoForwardOnly)
{
    // Receiver.dat: Nameplate, ProductionName, Port 7, Baud 38400 and an
    // autonomous list, but no CorrectedSolution. Device.dat: ManufacturerID
    // 2, Baud 4800 before Port 4, then CorrectedSolution.
    CopyFile(kData + "single_no_corrections.dat", InProgram("Receiver.dat"));
    CopyFile(kData + "single_out_of_order.dat", InSystem("Device.dat"));
    EXPECT_EQ(Loader().LoadSingle(u""), DeviceProfileSource::SystemFolder);
    EXPECT_EQ(m_profile.nameplate, 1u);                    // from the rejected source
    EXPECT_EQ(m_profile.productionName, u"Half profile");  // from the rejected source
    EXPECT_EQ(m_profile.port, 4u);
    // The key search in Device.dat only moves forward. Port 4 is found first, no Baud follows it,
    // and the 38400 from Receiver.dat stays.
    EXPECT_EQ(m_profile.baud, 38400u);  // Baud before Port is not seen
    EXPECT_EQ(m_profile.manufacturer, GNSS_MANUFACTURER_TREMO);
    EXPECT_EQ(m_profile.autonomousCommands, (Commands{u"UNLOGALL"}));
    EXPECT_EQ(m_profile.correctionCommands.at(u"RTCM2"), (Commands{u"$JDIFF,BEACON"}));
}

TEST_F(Profile, DamagedScrambledFilesNeverLoad)
{
    const char* files[] = {
        "empty.dat",               // no token at all
        "damaged_not_base64.dat",  // characters outside Base64
        "damaged_truncated.dat",   // token cut in the middle
        "damaged_not_xml.dat",     // Base64 of a text that is no XML
        "damaged_cut_xml.dat",     // Base64 of half a document
        "damaged_plain_xml.dat",   // plain XML where scrambled text belongs
        "Device.xml",              // the other kind
        "absent.dat",              // no file
        "",                        // the data folder itself
    };
    // LoadScrambledFile is called alone, without the fallback chain.
    for (const char* name : files) {
        SCOPED_TRACE(name);
        m_profile = DeviceProfile();
        EXPECT_FALSE(Loader().LoadScrambledFile(kData + name));
        // For these files no field is written at all, unlike the decoded but incomplete
        // Receiver.dat in the test above.
        EXPECT_EQ(m_profile.nameplate, 0u);
        EXPECT_TRUE(m_profile.correctionCommands.empty());
    }
}

TEST_F(Profile, RegistryValueOfAnyLengthLoads)
{
    // A profile far longer than 2048 characters once scrambled.
    std::u16string xml = u"<P><Nameplate/><AutonomusSolution>";
    // %03d gives LINE000 to LINE299. Checking the last item shows that nothing was cut off and the
    // order is kept.
    for (int i = 0; i < 300; ++i)
        xml += tessary::FormatWide("<Item>LOG COM1 LINE%03d ONTIME 1</Item>", i);
    xml += u"</AutonomusSolution><CorrectedSolution/></P>";
    std::string stored;
    ASSERT_TRUE(ScrambleProfileText(xml, stored, ProfileScrambleKey::Default()));
    // This guards the premise: the stored value really exceeds 4096 bytes.
    ASSERT_GT(stored.size(), 4096u);
    PutRegistryProfile(tessary::Utf8ToUtf16(stored));
    EXPECT_TRUE(Loader().LoadFromRegistry());
    ASSERT_EQ(m_profile.autonomousCommands.size(), 300u);
    EXPECT_EQ(m_profile.autonomousCommands[299], u"LOG COM1 LINE299 ONTIME 1");
}

TEST_F(Profile, DamagedRegistryValuesDoNotLoad)
{
    // The cases become harder one step at a time: no key, a key with no value, a DWORD value, a
    // REG_SZ of three bytes (not whole UTF-16 units), an empty text, and non-Base64 text. Each
    // must return false.
    EXPECT_FALSE(Loader().LoadFromRegistry());  // no key
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, u"Copyright", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    EXPECT_FALSE(Loader().LoadFromRegistry());  // no value
    const DWORD number = 5;
    ASSERT_EQ(RegSetValueExW(key, u"Ciphertext", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4),
              ERROR_SUCCESS);
    EXPECT_FALSE(Loader().LoadFromRegistry());  // not a text
    const BYTE odd[] = {'P', 0, 'D'};
    ASSERT_EQ(RegSetValueExW(key, u"Ciphertext", 0, REG_SZ, odd, sizeof odd), ERROR_SUCCESS);
    EXPECT_FALSE(Loader().LoadFromRegistry());  // an odd number of bytes
    // The raw handle is closed before PutRegistryProfile writes the same value through its own
    // call.
    RegCloseKey(key);
    PutRegistryProfile(u"");
    EXPECT_FALSE(Loader().LoadFromRegistry());
    PutRegistryProfile(u"!!!!");
    EXPECT_FALSE(Loader().LoadFromRegistry());
    EXPECT_EQ(m_profile.nameplate, 0u);
}

// ---------------------------------------------------------------------------
// Multi-profile sources (Device.xml)
// ---------------------------------------------------------------------------

TEST_F(Profile, DeviceIsChosenByExactNameElseTheLastOne)
{
    struct Case {
        const char16_t* name;
        const char16_t* productionName;
        uint32_t port;
    };
    // T20 is the last Device in Device.xml, so it serves both as an exact match and as the
    // fallback. The h300 case shows that H300 and h300 are separate entries.
    const Case cases[] = {
        {u"H300", u"Handheld H300", 2},
        {u"h300", u"Lower-case twin", 9},  // names compare with case
        {u"T20", u"Tablet T20", 5},
        {u"nobody", u"Tablet T20", 5},  // no match: the last Device
        {u"", u"Tablet T20", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(tessary::Utf16ToUtf8(c.name));
        m_profile = DeviceProfile();
        EXPECT_EQ(Loader().LoadMulti(Given("Device.xml"), c.name), DeviceProfileSource::GivenPath);
        EXPECT_EQ(m_profile.productionName, c.productionName);
        EXPECT_EQ(m_profile.port, c.port);
    }
}

TEST_F(Profile, MultiProfileFieldsAndScaleLine)
{
    // The log line prints the scale with six decimals, so 0.5 appears as "Scale 0.500000".
    EXPECT_EQ(Loader().LoadMulti(Given("Device.xml"), u"T20"), DeviceProfileSource::GivenPath);
    EXPECT_EQ(m_profile.nameplate, 1u);
    EXPECT_EQ(m_profile.manufacturer, GNSS_MANUFACTURER_TREMO);
    EXPECT_EQ(m_profile.oemType, MAINBD_TREMO);
    EXPECT_EQ(m_profile.baud, 115200u);
    EXPECT_EQ(m_profile.isReceiver, 1u);
    EXPECT_EQ(m_profile.scale, 0.5);
    EXPECT_EQ(m_profile.autonomousCommands, (Commands{u"RTK OFF"}));
    ASSERT_EQ(m_profile.correctionCommands.size(), 2u);
    // Map order puts "CMR+" before "RTCM3".
    EXPECT_EQ(m_profile.correctionCommands.begin()->first, u"CMR+");
    EXPECT_EQ(m_profile.correctionCommands.at(u"RTCM3"), (Commands{u"RTCM3 ON"}));
    EXPECT_EQ(m_logLines, (std::vector<std::u16string>{u"Scale 0.500000"}));
}

TEST_F(Profile, InitTwiceKeepsOnlyTheSecondListsButEarlierScalars)
{
    // Both loads fill the same m_profile.
    EXPECT_EQ(Loader().LoadMulti(Given("Device.xml"), u"H300"), DeviceProfileSource::GivenPath);
    EXPECT_EQ(m_profile.oemType, MAINBD_HEMISPHERE);
    EXPECT_EQ(m_profile.autonomousCommands, (Commands{u"$JDIFF,OTHER"}));
    // Device_no_scale_no_port has no Scale and no Port. The scalars from H300 stay, while the
    // command lists are replaced as a whole.
    EXPECT_EQ(Loader().LoadMulti(Given("Device_no_scale_no_port.xml"), u"Mini"), DeviceProfileSource::GivenPath);
    EXPECT_EQ(m_profile.productionName, u"Mini");
    EXPECT_EQ(m_profile.port, 2u);    // kept from H300
    EXPECT_EQ(m_profile.scale, 1.5);  // kept from H300
    EXPECT_EQ(m_profile.oemType, MAINBD_HEMISPHERE);
    EXPECT_TRUE(m_profile.autonomousCommands.empty());
    ASSERT_EQ(m_profile.correctionCommands.size(), 1u);
    EXPECT_EQ(m_profile.correctionCommands.at(u"RTCM3"), (Commands{u"MINI RTCM3"}));
    // Two identical lines: the second load logs the 1.5 it kept, although its own file has no
    // Scale.
    EXPECT_EQ(m_logLines, (std::vector<std::u16string>{u"Scale 1.500000", u"Scale 1.500000"}));
}

TEST_F(Profile, MultiProfileSourcesInOrderWithTheRegistryLast)
{
    // Receiver.dat in the program folder is read as plain Device.xml here.
    CopyFile(kData + "Device.xml", InProgram("Receiver.dat"));
    // The multi-profile walk reads Receiver.dat as plain XML, so a copy of Device.xml loads from
    // the program folder.
    EXPECT_EQ(Loader().LoadMulti(u"", u"T20"), DeviceProfileSource::ReceiverDat);
    ::unlink(InProgram("Receiver.dat").c_str());

    CopyFile(kData + "Device.xml", InSystem("Device.xml"));
    // The given Device_truncated.xml fails, so the walk goes on to Device.xml in the system
    // folder.
    EXPECT_EQ(Loader().LoadMulti(Given("Device_truncated.xml"), u"H300"), DeviceProfileSource::SystemFolder);
    EXPECT_EQ(m_profile.productionName, u"Handheld H300");
    ::unlink(InSystem("Device.xml").c_str());

    // The registry holds a scrambled single profile; the name plays no part.
    PutRegistryProfile(tessary::Utf8ToUtf16(Token(ReadTestFile(kData + "single_novatel.dat"))));
    m_profile = DeviceProfile();
    // No file source is left that loads: the given file has two roots and the system folder is
    // empty. The registry's scrambled single profile is used whatever the name.
    EXPECT_EQ(Loader().LoadMulti(Given("Device_two_roots.xml"), u"x"), DeviceProfileSource::Registry);
    ExpectNovatelProfile(m_profile);
}

TEST_F(Profile, DamagedPlainFilesNeverLoad)
{
    // These cover a cut document, two roots, an empty file, scrambled text where XML belongs, a
    // missing file and the data folder itself.
    const char* files[] = {
        "Device_truncated.xml", "Device_two_roots.xml", "empty.dat", "single_novatel.dat", "absent.xml", ""};
    for (const char* name : files) {
        SCOPED_TRACE(name);
        m_profile = DeviceProfile();
        EXPECT_FALSE(Loader().LoadPlainFile(kData + name, u"H300"));
        EXPECT_EQ(m_profile.nameplate, 0u);
    }
}

// Receiver.dat that is not a regular file within the bound is a source that
// does not load, read at once: the next source is taken, and the name stays
// as it is. The same for the plain multi-profile reading of Receiver.dat.
TEST_F(Profile, AProfileFileThatIsNotARegularFileFallsThroughAtOnce)
{
    using tessary::test::FileKind;
    // Each reading names the good Receiver.dat content, the fallback source in the system folder
    // under its file name, the load to run and the source expected when Receiver.dat is unusable.
    const struct {
        const char* legend;
        std::string good;      // Receiver.dat when it is a good file
        std::string fallback;  // the source after it
        const char* fallbackName;
        std::function<DeviceProfileSource(DeviceProfileLoader&)> load;
        DeviceProfileSource next;
    } readings[] = {
        {"single",
         ReadTestFile(kData + "single_novatel.dat"),
         ReadTestFile(kData + "single_novatel.dat"),
         "Device.dat",
         [](DeviceProfileLoader& loader) { return loader.LoadSingle(u""); },
         DeviceProfileSource::SystemFolder},
        {"multi",
         ReadTestFile(kData + "Device.xml"),
         ReadTestFile(kData + "Device.xml"),
         "Device.xml",
         [](DeviceProfileLoader& loader) { return loader.LoadMulti(u"", u"H300"); },
         DeviceProfileSource::SystemFolder},
    };
    // The fallback is written once for each reading and removed after all file kinds have been
    // tried.
    for (const auto& r : readings) {
        WriteTestFile(InSystem(r.fallbackName), r.fallback);
        for (const auto& c : tessary::test::kFileKinds) {
            SCOPED_TRACE(std::string(r.legend) + ": " + c.legend);
            const std::string path = InProgram("Receiver.dat");
            // Only a good file loads from Receiver.dat. Every other kind must fall through to the
            // system folder.
            const DeviceProfileSource expected = c.kind == FileKind::Good ? DeviceProfileSource::ReceiverDat : r.next;
            const auto reading = [&] {
                m_profile = DeviceProfile();
                DeviceProfileLoader loader = Loader();
                // The result is 0 only when the expected source loaded. Because both the good file
                // and the fallback hold a full profile, nameplate 1 shows that the load completed.
                return r.load(loader) == expected && m_profile.nameplate == 1u ? 0 : 1;
            };
            // The good content and the loader's file limit are passed in. The result is expected
            // to be 0.
            EXPECT_EQ(tessary::test::RunOnFileKind(c.kind, path, r.good, DeviceProfileLoader::kFileLimit, reading), 0);
            // A folder made in place of the file needs rmdir; every other kind is removed with
            // unlink, so the next kind starts from an empty path.
            if (c.kind == FileKind::Folder)
                ::rmdir(path.c_str());
            else
                ::unlink(path.c_str());
        }
        ::unlink(InSystem(r.fallbackName).c_str());
    }
}
