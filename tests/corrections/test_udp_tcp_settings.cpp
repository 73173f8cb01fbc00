// The settings files of the UDP service and TCP sources: element order and
// spellings, round trips through the COM objects, the station's one
// character, the sealed login key, and paths that cannot be used.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "corrections/CQIROInternetSetting.h"
#include "corrections/CTCPDirectInternetSetting.h"
#include "corrections/QiroSettingsFile.h"
#include "corrections/TcpDirectSettingsFile.h"
#include "platform/secret/secret.h"
#include "tests/app/app_test_util.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";

// Each of `parts` stands in the text, each after the one before.
void ExpectInOrder(const std::string& text, const std::vector<std::string>& parts)
{
    size_t at = 0;
    for (const std::string& part : parts) {
        const size_t found = text.find(part, at);
        ASSERT_NE(found, std::string::npos) << part << " missing or out of order in\n" << text;
        at = found + part.size();
    }
}

template <class T>
CComObject<T>* Make()
{
    CComObject<T>* object = nullptr;
    EXPECT_TRUE(SUCCEEDED(CComObject<T>::CreateInstance(&object)));
    object->AddRef();
    return object;
}

bool Save(IQIROInternetSetting* udp, const std::u16string& path)
{
    VARIANT_BOOL ok = VARIANT_FALSE;
    EXPECT_EQ(udp->SaveConfigToFile(CComBSTR(path.c_str()), &ok), S_OK);
    return ok == VARIANT_TRUE;
}

bool Load(IQIROInternetSetting* udp, const std::u16string& path)
{
    VARIANT_BOOL ok = VARIANT_FALSE;
    EXPECT_EQ(udp->LoadConfigFromFile(CComBSTR(path.c_str()), &ok), S_OK);
    return ok == VARIANT_TRUE;
}

std::u16string Get(HRESULT (IQIROInternetSetting::*getter)(BSTR*), IQIROInternetSetting* udp)
{
    CComBSTR text;
    EXPECT_EQ((udp->*getter)(&text), S_OK);
    return CorrectionText(text);
}

}  // namespace

TEST(QiroSettingsFile, SixSettingsRoundTripThroughTheInterfaceInTheirOrder)
{
    AppFolder folder;
    CComObject<CQIROInternetSetting>* udp = Make<CQIROInternetSetting>();
    udp->put_ServerName(CComBSTR(u"192.168.1.20"));
    udp->put_ServerPort(9902);
    udp->put_LocalID(CComBSTR(u"HANDHELD01"));
    udp->put_BaseID(CComBSTR(u"BASE7"));
    udp->put_Station(CComBSTR(u"XYZ"));
    udp->put_SelectedMountpoint(CComBSTR(u"RTCM3"));
    ASSERT_TRUE(Save(udp, folder.wide("Qiro.xml")));

    const std::string file = ReadFile(folder.file("Qiro.xml"));
    EXPECT_EQ(file.rfind(kDeclaration, 0), 0u);
    ExpectInOrder(file,
                  {"<Qiro>",
                   "<ServerIP>192.168.1.20</ServerIP>",
                   "<ServerPort>9902</ServerPort>",
                   "<LocalID>HANDHELD01</LocalID>",
                   "<BaseID>BASE7</BaseID>",
                   "<Station>X</Station>",
                   "<SourceType>RTCM3</SourceType>",
                   "</Qiro>"});
    EXPECT_EQ(file.find("LoginKey"), std::string::npos);  // the default key is not written
    EXPECT_EQ(file.find("QuinceMarbleTwig"), std::string::npos);

    CComObject<CQIROInternetSetting>* other = Make<CQIROInternetSetting>();
    ASSERT_TRUE(Load(other, folder.wide("Qiro.xml")));
    EXPECT_EQ(Get(&IQIROInternetSetting::get_ServerName, other), u"192.168.1.20");
    LONG port = 0;
    other->get_ServerPort(&port);
    EXPECT_EQ(port, 9902);
    EXPECT_EQ(Get(&IQIROInternetSetting::get_LocalID, other), u"HANDHELD01");
    EXPECT_EQ(Get(&IQIROInternetSetting::get_BaseID, other), u"BASE7");
    EXPECT_EQ(Get(&IQIROInternetSetting::get_Station, other), u"X");
    EXPECT_EQ(Get(&IQIROInternetSetting::get_SelectedMountpoint, other), u"RTCM3");
    EXPECT_EQ(other->SettingsCopy().loginKey.kind, QiroLoginKey::Kind::Default);
    other->Release();
    udp->Release();
}

TEST(QiroSettingsFile, ValuesAsReadFromAFile)
{
    struct Case {
        const char* legend;
        std::string body;
        uint16_t port;
        char station;
    } cases[] = {
        {"port above 16 bits keeps the low ones",
         "<ServerPort>70000</ServerPort><Station>B</Station>",
         70000 - 65536,
         'B'},
        {"port that is not a number", "<ServerPort>abc</ServerPort><Station>Rover</Station>", 0, 'R'},
        {"empty station", "<ServerPort>1</ServerPort><Station></Station>", 1, '\0'},
        {"missing elements keep what was held", "", 4321, 'Q'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        AppFolder folder;
        WriteFile(folder.file("q.xml"), std::string(kDeclaration) + "<Qiro>" + c.body + "</Qiro>\r\n");
        QiroSettings s;
        s.port = 4321;
        s.station = 'Q';
        ASSERT_TRUE(LoadQiroXml(s, folder.wide("q.xml").c_str()));
        EXPECT_EQ(s.port, c.port);
        EXPECT_EQ(s.station, c.station);
    }
}

TEST(QiroSettingsFile, LoginKeyIsSealedReadInTheClearAndNeverShown)
{
    AppFolder folder;
    // A clear key written by hand is taken and sealed at the next save.
    WriteFile(folder.file("clear.xml"),
              std::string(kDeclaration) + "<Qiro><ServerIP>10.0.0.1</ServerIP><SourceType>RTCM3</SourceType>"
                                          "<LoginKey>HandTypedKey1234</LoginKey></Qiro>\r\n");
    QiroSettings s;
    ASSERT_TRUE(LoadQiroXml(s, folder.wide("clear.xml").c_str()));
    EXPECT_EQ(s.loginKey.kind, QiroLoginKey::Kind::Set);
    EXPECT_EQ(s.loginKey.value, u"HandTypedKey1234");
    ASSERT_TRUE(SaveQiroXml(s, folder.wide("sealed.xml").c_str()));
    const std::string sealed = ReadFile(folder.file("sealed.xml"));
    EXPECT_EQ(sealed.find("HandTypedKey1234"), std::string::npos) << "login key stored in the clear";
    ExpectInOrder(sealed, {"<SourceType>RTCM3</SourceType>", "<LoginKey>", "</LoginKey>", "</Qiro>"});
    QiroSettings again;
    ASSERT_TRUE(LoadQiroXml(again, folder.wide("sealed.xml").c_str()));
    EXPECT_EQ(again.loginKey.kind, QiroLoginKey::Kind::Set);
    EXPECT_EQ(again.loginKey.value, u"HandTypedKey1234");

    // Sealed under another user's key: unreadable, and written back as it stood.
    std::string foreign;
    {
        AppFolder other;
        std::optional<std::string> text = tessary::ProtectToText("SomeoneElsesKey!");
        ASSERT_TRUE(text.has_value());
        foreign = *text;
    }
    WriteFile(folder.file("moved.xml"),
              std::string(kDeclaration) + "<Qiro><LoginKey>" + foreign + "</LoginKey></Qiro>\r\n");
    QiroSettings moved;
    ASSERT_TRUE(LoadQiroXml(moved, folder.wide("moved.xml").c_str()));
    EXPECT_EQ(moved.loginKey.kind, QiroLoginKey::Kind::Unreadable);
    ASSERT_TRUE(SaveQiroXml(moved, folder.wide("moved-again.xml").c_str()));
    EXPECT_NE(ReadFile(folder.file("moved-again.xml")).find("<LoginKey>" + foreign + "</LoginKey>"), std::string::npos);

    // An empty element or none: the default key.
    WriteFile(folder.file("empty.xml"), std::string(kDeclaration) + "<Qiro><LoginKey></LoginKey></Qiro>\r\n");
    ASSERT_TRUE(LoadQiroXml(moved, folder.wide("empty.xml").c_str()));
    EXPECT_EQ(moved.loginKey.kind, QiroLoginKey::Kind::Default);
}

TEST(TcpDirectSettingsFile, ThreeSettingsRoundTripThroughTheInterfaceInTheirOrder)
{
    AppFolder folder;
    CComObject<CTCPDirectInternetSetting>* tcp = Make<CTCPDirectInternetSetting>();
    tcp->put_ServerName(CComBSTR(u"10.20.30.40"));
    tcp->put_ServerPort(2101);
    tcp->put_SelectedMountpoint(CComBSTR(u"CMR"));
    VARIANT_BOOL ok = VARIANT_FALSE;
    ASSERT_EQ(tcp->SaveConfigToFile(CComBSTR(folder.wide("Tcp.xml").c_str()), &ok), S_OK);
    ASSERT_EQ(ok, VARIANT_TRUE);
    const std::string file = ReadFile(folder.file("Tcp.xml"));
    EXPECT_EQ(file.rfind(kDeclaration, 0), 0u);
    ExpectInOrder(file,
                  {"<TCPDirect>",
                   "<ServerIP>10.20.30.40</ServerIP>",
                   "<ServerPort>2101</ServerPort>",
                   "<SourceType>CMR</SourceType>",
                   "</TCPDirect>"});

    CComObject<CTCPDirectInternetSetting>* other = Make<CTCPDirectInternetSetting>();
    ASSERT_EQ(other->LoadConfigFromFile(CComBSTR(folder.wide("Tcp.xml").c_str()), &ok), S_OK);
    ASSERT_EQ(ok, VARIANT_TRUE);
    const TcpDirectSettings read = other->SettingsCopy();
    EXPECT_EQ(read.server, u"10.20.30.40");
    EXPECT_EQ(read.port, 2101);
    EXPECT_EQ(read.format, u"CMR");

    WriteFile(folder.file("nan.xml"), std::string(kDeclaration) + "<TCPDirect><ServerPort>x1</ServerPort></TCPDirect>");
    TcpDirectSettings s;
    s.port = 9;
    ASSERT_TRUE(LoadTcpDirectXml(s, folder.wide("nan.xml").c_str()));
    EXPECT_EQ(s.port, 0);
    other->Release();
    tcp->Release();
}

TEST(UdpTcpSettingsFiles, PathsThatCannotBeWrittenOrReadAnswerFalseAndChangeNothing)
{
    AppFolder folder;
    WriteFile(folder.file("broken.xml"), "\x01\x02 not xml <<<");
    const std::u16string unwritable[] = {folder.wide("no/such/folder/x.xml"), u""};
    const std::u16string unreadable[] = {folder.wide("absent.xml"), folder.wide("broken.xml"), u""};

    QiroSettings q;
    q.server = u"1.2.3.4";
    TcpDirectSettings t;
    t.server = u"5.6.7.8";
    for (const std::u16string& path : unwritable) {
        EXPECT_FALSE(SaveQiroXml(q, path.c_str()));
        EXPECT_FALSE(SaveTcpDirectXml(t, path.c_str()));
    }
    for (const std::u16string& path : unreadable) {
        EXPECT_FALSE(LoadQiroXml(q, path.c_str()));
        EXPECT_FALSE(LoadTcpDirectXml(t, path.c_str()));
    }
    EXPECT_EQ(q.server, u"1.2.3.4");
    EXPECT_EQ(t.server, u"5.6.7.8");

    // An existing file is kept whole when the save cannot be made.
    WriteFile(folder.file("kept.xml"), "old");
    ::chmod(folder.path().c_str(), 0500);
    const bool saved = SaveQiroXml(q, folder.wide("kept.xml").c_str());
    ::chmod(folder.path().c_str(), 0700);
    if (::geteuid() != 0) {
        EXPECT_FALSE(saved);
        EXPECT_EQ(ReadFile(folder.file("kept.xml")), "old");
    }
}
