// NTRIP settings: the selected record's answers and the settings file
// with its element spellings and the sealed password.
#include <gtest/gtest.h>

#include <string>

#include "corrections/NtripSettingsFile.h"
#include "platform/secret/secret.h"
#include "platform/text.h"
#include "tests/app/app_test_util.h"

namespace {

// Format is built from the name, so "B" gives "B-format". This lets a test tell which of several
// records with the same name was chosen.
MountpointInfo Record(const std::u16string& name, const std::u16string& nmea, const std::u16string& auth)
{
    MountpointInfo r;
    r.Name = name;
    r.SendNMEA = nmea;
    r.Authertication = auth;
    r.Format = name + u"-format";
    return r;
}

// Every mountpoint field gets its own text, such as "m0 field 1" or "m1 field 16". A field swapped
// or dropped during a save and load round trip then shows up as a mismatch.
NtripSettings FullSettings()
{
    NtripSettings s;
    s.server = u"192.168.1.20";
    s.port = 2101;
    s.user = u"rover7";
    s.password = u"s3cret pass";
    s.selectedMountpoint = u"RTCM3EPH";
    for (int n = 0; n < 2; ++n) {
        MountpointInfo r;
        for (size_t i = 0; i < kMountpointFieldCount; ++i) {
            std::string text = "m" + std::to_string(n) + " field " + std::to_string(i + 1);
            // Each entry of kMountpointFields holds a pointer to a member, so one loop fills every
            // listed field.
            r.*kMountpointFields[i].field = tessary::Utf8ToUtf16(text);
        }
        // Inner and surrounding spaces, a comma, '&' and angle brackets test that values keep
        // their spaces and that the marks survive the file.
        r.Fee = u"N o";
        r.Bitrate = u" 9600 ";
        r.Misc = u"rest of the line, with spaces & <marks>";
        s.mountpoints.push_back(r);
    }
    // A name outside ASCII tests that the save and load keep characters beyond one byte.
    s.mountpoints[1].Name = u"漢字MP";
    return s;
}

}  // namespace

TEST(NtripSettingsSelection, AuthenticationAndNmeaOfTheSelectedRecord)
{
    // Each row gives the selected name, the values of the record named "MP", and the results
    // expected from NeedsAuthentication and SendNMEA.
    struct Row {
        const char16_t* selected;
        const char16_t* nmea;
        const char16_t* auth;
        bool needsAuth;
        bool sendNmea;
    };
    // By these rows, an authentication value of N, in either case and with spaces around it, means
    // no login is needed. Any other value, including an empty one, needs a login. SendNMEA is true
    // only for "1" with surrounding white space including \r, and false for "01". With no
    // selection or an unknown selection, both results are false.
    const Row rows[] = {
        {u"", u"1", u"B", false, false},       // nothing selected
        {u"OTHER", u"1", u"B", false, false},  // not in the list
        {u"MP", u"1", u" n ", false, true},
        {u"MP", u" 1 ", u"N", false, true},
        {u"MP", u"0", u"B", true, false},
        {u"MP", u"01", u"", true, false},
        {u"MP", u"1\r", u"D", true, true},
        {u"mp", u"1", u"N", false, false},  // names compare exactly
    };
    for (const Row& row : rows) {
        // The trace shows only the selected name, so the rows that select "MP" all carry the same
        // label.
        SCOPED_TRACE(tessary::Utf16ToUtf8(row.selected));
        NtripSettings s;
        s.mountpoints.push_back(Record(u"MP", row.nmea, row.auth));
        s.selectedMountpoint = row.selected;
        EXPECT_EQ(s.NeedsAuthentication(), row.needsAuth);
        EXPECT_EQ(s.SendNMEA(), row.sendNmea);
    }
}

TEST(NtripSettingsSelection, FormatOfTheFirstMatchingRecord)
{
    NtripSettings s;
    // The two records named "B" differ only in Format, so the result shows which of them is used.
    s.mountpoints = {Record(u"A", u"", u""), Record(u"B", u"", u""), Record(u"B", u"", u"")};
    s.mountpoints[2].Format = u"second";
    s.selectedMountpoint = u"B";
    // The first record named "B" wins, not the later one whose Format is "second".
    EXPECT_EQ(s.SelectedFormat(), u"B-format");
    s.selectedMountpoint = u"C";
    // When no record matches, the format is empty.
    EXPECT_EQ(s.SelectedFormat(), u"");
}

TEST(NtripSettingsFile, RoundTripsEveryFieldWithTheStoredSpellings)
{
    AppFolder folder;
    const NtripSettings written = FullSettings();
    ASSERT_TRUE(SaveCorsXml(written, folder.wide("CORSConfig.xml").c_str()));

    const std::string file = ReadFile(folder.file("CORSConfig.xml"));
    // rfind with position 0 checks that the file begins with the XML declaration followed by CRLF.
    EXPECT_EQ(file.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n", 0), 0u);
    // The element names must appear exactly as spelled here, since these are the spellings the
    // file uses.
    for (const char* element : {"<CORS>",
                                "<ServerIP>192.168.1.20</ServerIP>",
                                "<ServerPort>2101</ServerPort>",
                                "<UserID>rover7</UserID>",
                                "<SelectedMountpoint>RTCM3EPH</SelectedMountpoint>",
                                "<Mountpoints>",
                                "<Mountpoint>",
                                "<Name>",
                                "<Identifier>",
                                "<Format>",
                                "<FormatDetails>",
                                "<Carrier>",
                                "<NacSystem>",
                                "<Network>",
                                "<Country>",
                                "<Latitude>",
                                "<Longitude>",
                                "<SendNMEA>",
                                "<Solution>",
                                "<Generaror>",
                                "<Compression>",
                                "<Authertication>",
                                "<Fee>",
                                "<Bitrate>",
                                "<Misc>"}) {
        EXPECT_NE(file.find(element), std::string::npos) << element;
    }
    // The password is stored sealed, so no part of its text may appear in the file.
    EXPECT_EQ(file.find("s3cret"), std::string::npos) << "password stored in the clear";

    NtripSettings read;
    // The load reports two things apart: whether the file was read, and whether the password could
    // be opened.
    NtripSettingsLoad load = LoadCorsXml(read, folder.wide("CORSConfig.xml").c_str());
    ASSERT_TRUE(load.ok);
    EXPECT_FALSE(load.passwordUnreadable);
    EXPECT_EQ(read.server, written.server);
    EXPECT_EQ(read.port, written.port);
    EXPECT_EQ(read.user, written.user);
    EXPECT_EQ(read.password, written.password);
    EXPECT_EQ(read.selectedMountpoint, written.selectedMountpoint);
    ASSERT_EQ(read.mountpoints.size(), 2u);
    // Whole records are compared with ==, so every field must survive the round trip.
    EXPECT_TRUE(read.mountpoints[0] == written.mountpoints[0]);
    EXPECT_TRUE(read.mountpoints[1] == written.mountpoints[1]);
    EXPECT_EQ(read.mountpoints[0].Misc, u"rest of the line, with spaces & <marks>");
}

TEST(NtripSettingsFile, OlderClearPasswordLoadsAndIsSealedOnLoad)
{
    AppFolder folder;
    // The older layout has a clear password, a port that is not a number, and a mountpoint holding
    // only Name and Format.
    WriteFile(folder.file("old.xml"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<CORS><ServerIP>10.0.0.1</ServerIP>"
              "<ServerPort>not a number</ServerPort><UserID>u</UserID><Password>plainpw</Password>"
              "<SelectedMountpoint>M</SelectedMountpoint><Mountpoints><Mountpoint><Name>M</Name>"
              "<Format>RTCM 3.0</Format></Mountpoint></Mountpoints></CORS>\r\n");
    NtripSettings s;
    ASSERT_TRUE(LoadCorsXml(s, folder.wide("old.xml").c_str()).ok);
    EXPECT_EQ(s.password, u"plainpw");
    EXPECT_EQ(s.port, 0);  // text that is not a number
    ASSERT_EQ(s.mountpoints.size(), 1u);
    EXPECT_EQ(s.mountpoints[0].Format, u"RTCM 3.0");
    EXPECT_EQ(s.mountpoints[0].Identifier, u"");  // a missing element is empty
    // Loading a clear password rewrites the file at once with the password sealed, and a second
    // load still gives the clear text back.
    EXPECT_EQ(ReadFile(folder.file("old.xml")).find("plainpw"), std::string::npos) << "sealed on load";
    NtripSettings reread;
    ASSERT_TRUE(LoadCorsXml(reread, folder.wide("old.xml").c_str()).ok);
    EXPECT_EQ(reread.password, u"plainpw");
    EXPECT_EQ(reread.mountpoints.size(), 1u);

    // A save writes the password sealed as well, and the sealed value loads back unchanged.
    ASSERT_TRUE(SaveCorsXml(s, folder.wide("new.xml").c_str()));
    EXPECT_EQ(ReadFile(folder.file("new.xml")).find("plainpw"), std::string::npos);
    NtripSettings again;
    ASSERT_TRUE(LoadCorsXml(again, folder.wide("new.xml").c_str()).ok);
    EXPECT_EQ(again.password, u"plainpw");
}

TEST(NtripSettingsFile, SealedPasswordThatDoesNotOpenIsDropped)
{
    std::string sealed;
    {
        // The password is sealed while another AppFolder is in scope, so it uses a different key.
        // The folder below then cannot open it.
        AppFolder other;  // another user's key
        std::optional<std::string> text = tessary::ProtectToText("topsecret");
        ASSERT_TRUE(text.has_value());
        sealed = *text;
    }
    AppFolder folder;
    WriteFile(folder.file("moved.xml"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<CORS><ServerIP>10.0.0.1</ServerIP>"
              "<Password>" +
                  sealed + "</Password></CORS>\r\n");
    NtripSettings s;
    // The password is set before loading to show that an unreadable password empties the field
    // rather than keeping the old value, while the other fields still load.
    s.password = u"before";
    NtripSettingsLoad load = LoadCorsXml(s, folder.wide("moved.xml").c_str());
    ASSERT_TRUE(load.ok);
    EXPECT_TRUE(load.passwordUnreadable);
    EXPECT_EQ(s.password, u"");
    EXPECT_EQ(s.server, u"10.0.0.1");
}

TEST(NtripSettingsFile, FailuresChangeNothing)
{
    AppFolder folder;
    NtripSettings s = FullSettings();
    // A save fails both into a folder that does not exist and to an empty path.
    EXPECT_FALSE(SaveCorsXml(s, folder.wide("missing/folder/CORSConfig.xml").c_str()));
    EXPECT_FALSE(SaveCorsXml(s, u""));

    WriteFile(folder.file("broken.xml"), "\x01\x02 not xml at all <<<");
    // The copy taken here is compared after the two failed loads, which must leave the settings as
    // they were.
    NtripSettings before = s;
    EXPECT_FALSE(LoadCorsXml(s, folder.wide("broken.xml").c_str()).ok);
    EXPECT_FALSE(LoadCorsXml(s, folder.wide("absent.xml").c_str()).ok);
    EXPECT_EQ(s.server, before.server);
    EXPECT_EQ(s.mountpoints.size(), before.mountpoints.size());
}

TEST(NtripSettingsFile, ADamagedFileIsKeptAsideBeforeASaveReplacesIt)
{
    // There are four kinds of damage. The third uses an explicit length of 10 so that its \x00
    // bytes are kept in the string.
    const std::string damages[] = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<CORS>\r\n<ServerIP>10.0.0.1</Serv",  // cut off
        "",                                                                                  // empty
        std::string("\x00\xff\x13<CORS>\x00", 10),                                           // bytes only
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n",                                    // no element
    };
    for (const std::string& bytes : damages) {
        SCOPED_TRACE(bytes);
        AppFolder folder;
        const std::u16string path = folder.wide("CORSConfig.xml");
        WriteFile(folder.file("CORSConfig.xml"), bytes);
        NtripSettings s = FullSettings();
        // A load that fails on an existing file moves the file aside to ".bad", so no file remains
        // under the old name.
        EXPECT_FALSE(LoadCorsXml(s, path.c_str()).ok);
        EXPECT_EQ(s.server, u"192.168.1.20") << "the settings held stay";
        EXPECT_FALSE(FileExists(folder.file("CORSConfig.xml")));
        EXPECT_EQ(ReadFile(folder.file("CORSConfig.xml.bad")), bytes);

        // The save after a login writes a new file; the copy stays.
        ASSERT_TRUE(SaveCorsXml(s, path.c_str()));
        EXPECT_EQ(ReadFile(folder.file("CORSConfig.xml.bad")), bytes);
        NtripSettings read;
        EXPECT_TRUE(LoadCorsXml(read, path.c_str()).ok);
        EXPECT_EQ(read.user, u"rover7");

        // A second damage gets a copy of its own.
        WriteFile(folder.file("CORSConfig.xml"), "<CORS><UserID>second");
        // When ".bad" is already taken, the next damaged file goes to ".bad.1", and the first copy
        // keeps its bytes.
        EXPECT_FALSE(LoadCorsXml(read, path.c_str()).ok);
        EXPECT_EQ(ReadFile(folder.file("CORSConfig.xml.bad")), bytes);
        EXPECT_EQ(ReadFile(folder.file("CORSConfig.xml.bad.1")), "<CORS><UserID>second");
    }
    // A file that is not there leaves no copy.
    AppFolder folder;
    NtripSettings s;
    // When the file is missing, the load fails but no ".bad" copy is made.
    EXPECT_FALSE(LoadCorsXml(s, folder.wide("CORSConfig.xml").c_str()).ok);
    EXPECT_FALSE(FileExists(folder.file("CORSConfig.xml.bad")));
}
