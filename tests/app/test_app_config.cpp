// Appconfig.xml: first start, every field through a save and a load,
// duplicate and missing records, sealed passwords, failed and concurrent
// saves, damaged files kept aside or left alone, the detached configuration
// of screens without one.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "app/config/CAppConfig.h"
#include "app_test_util.h"
#include "failing_saves.h"
#include "platform/files.h"
#include "platform/secret/secret.h"
#include "platform/text.h"
#include "tests/support/FileKinds.h"
#include "xml/CXmlDoc.h"

namespace {

// The file of a first start, written out by hand.
const char kDefaultFile[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "<Config>\r\n"
    "<MainConfig>\r\n<CloseApp>0</CloseApp>\r\n</MainConfig>\r\n"
    "<ConnectionConfig>\r\n"
    "<ConnectDeviceType>0</ConnectDeviceType>\r\n<ConnectPort>1</ConnectPort>\r\n"
    "<ConnectBaud>0</ConnectBaud>\r\n<IsAutoConnect>0</IsAutoConnect>\r\n"
    "</ConnectionConfig>\r\n"
    "<CORSConfig>\r\n"
    "<CORSName/>\r\n<CORSIP/>\r\n<CORSPort>0</CORSPort>\r\n<CORSUserName/>\r\n<CORSPassword/>\r\n"
    "<CORSSource/>\r\n<IsAutoLogin>0</IsAutoLogin>\r\n<CORSProtocol>Ntrip</CORSProtocol>\r\n"
    "</CORSConfig>\r\n"
    "<NMEAOutputConfig/>\r\n"
    "<TransDataConfig>\r\n"
    "<TransType>0</TransType>\r\n<COM>0</COM>\r\n<TransFormat>0</TransFormat>\r\n<IsAutoTrans>0</IsAutoTrans>\r\n"
    "</TransDataConfig>\r\n"
    "</Config>\r\n";

std::string Narrow(const std::u16string& text) { return tessary::Utf16ToUtf8(text); }

// Text of the first `name` element of a file (escaped form), "" when none.
std::string ElementOf(const std::string& file, const std::string& name, size_t from = 0)
{
    size_t open = file.find("<" + name + ">", from);
    if (open == std::string::npos)
        return "";
    open += name.size() + 2;
    return file.substr(open, file.find("</" + name + ">", open) - open);
}

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST(AppConfig, FirstStartWritesTheDefaultsInFileOrder)
{
    AppFolder folder;
    CAppConfig config;
    ASSERT_TRUE(config.Load(folder.wide("Appconfig.xml").c_str()));
    EXPECT_EQ(ReadFile(folder.file("Appconfig.xml")), kDefaultFile);
    EXPECT_EQ(config.ConnectPort, 1);
    EXPECT_EQ(Narrow(config.CORSProtocol), "Ntrip");
    EXPECT_TRUE(config.ServerList.empty());
    EXPECT_TRUE(config.NmeaOutputMap.empty());
    EXPECT_FALSE(FileExists(folder.file("Appconfig.xml.bad")));
}

CAppConfig& FillEveryField(CAppConfig& c)
{
    c.CloseApp = 1;
    c.IsAutoConnect = 1;
    c.ConnectPort = 7;
    c.ConnectBaud = 115200;
    c.ConnectDeviceType = 3;
    c.IsAutoLogin = 1;
    c.CORSName = u"Home <caster> & \"co\"";
    c.CORSIP = u"192.0.2.10";
    c.CORSPort = 2101;
    c.CORSUserName = u"用户";
    c.CORSPassword = u"p@ss%d<&>";
    c.CORSSource = u"RTCM3_MOUNT";
    c.CORSProtocol = u"CORS";
    c.ServerList = {
        {u"one", u"Ntrip", u"198.51.100.1", u"2101", u"M1", u"u1", u"first pw"},
        {u"two", u"CORS", u"host.example", u"8000", u"", u"", u""},
    };
    for (int port : {9, 2}) {
        CNmeaOutputInfo info{};
        InitNmeaOutputInfo(info);
        info.Port = port;
        info.Baud = 9600 * port;
        info.IsOutputRaw = 1;
        info.OutputType = port;
        info.IsOutputPJT = 1;
        info.OutputRatePJT = port + 4;
        info.IsOutputGGA = 0;
        info.OutputRateGGA = 5;
        c.NmeaOutputMap[port] = info;
    }
    c.TransType = 1;
    c.COM = 4;
    c.TransFormat = 2;
    c.IsAutoTrans = 1;
    return c;
}

void ExpectSameFields(const CAppConfig& a, const CAppConfig& b)
{
    EXPECT_EQ(a.CloseApp, b.CloseApp);
    EXPECT_EQ(a.IsAutoConnect, b.IsAutoConnect);
    EXPECT_EQ(a.ConnectPort, b.ConnectPort);
    EXPECT_EQ(a.ConnectBaud, b.ConnectBaud);
    EXPECT_EQ(a.ConnectDeviceType, b.ConnectDeviceType);
    EXPECT_EQ(a.IsAutoLogin, b.IsAutoLogin);
    EXPECT_EQ(a.CORSName, b.CORSName);
    EXPECT_EQ(a.CORSIP, b.CORSIP);
    EXPECT_EQ(a.CORSPort, b.CORSPort);
    EXPECT_EQ(a.CORSUserName, b.CORSUserName);
    EXPECT_EQ(a.CORSPassword, b.CORSPassword);
    EXPECT_EQ(a.CORSSource, b.CORSSource);
    EXPECT_EQ(a.CORSProtocol, b.CORSProtocol);
    ASSERT_EQ(a.ServerList.size(), b.ServerList.size());
    for (size_t i = 0; i < a.ServerList.size(); ++i)
        for (const CServerInfoField& f : kServerInfoFields)
            EXPECT_EQ(a.ServerList[i].*f.field, b.ServerList[i].*f.field) << i << " " << Narrow(f.element);
    ASSERT_EQ(a.NmeaOutputMap.size(), b.NmeaOutputMap.size());
    for (const auto& [port, info] : a.NmeaOutputMap) {
        ASSERT_EQ(b.NmeaOutputMap.count(port), 1u) << port;
        for (const CNmeaOutputField& f : kNmeaOutputFields)
            EXPECT_EQ(info.*f.field, b.NmeaOutputMap.at(port).*f.field) << port << " " << Narrow(f.element);
    }
    EXPECT_EQ(a.TransType, b.TransType);
    EXPECT_EQ(a.COM, b.COM);
    EXPECT_EQ(a.TransFormat, b.TransFormat);
    EXPECT_EQ(a.IsAutoTrans, b.IsAutoTrans);
}

TEST(AppConfig, EveryFieldSurvivesASaveAndALoad)
{
    AppFolder folder;
    CAppConfig written;
    ASSERT_TRUE(written.Load(folder.wide("Appconfig.xml").c_str()));
    FillEveryField(written);
    ASSERT_TRUE(written.Save());

    CAppConfig read;
    ASSERT_TRUE(read.Load(folder.wide("Appconfig.xml").c_str()));
    ExpectSameFields(written, read);
    EXPECT_EQ(read.UnreadablePasswords(), 0);

    // The records are written in ascending port order, flag and rate
    // alternating; the text is escaped.
    const std::string file = ReadFile(folder.file("Appconfig.xml"));
    EXPECT_LT(file.find("<Port>2</Port>"), file.find("<Port>9</Port>"));
    EXPECT_NE(file.find("<IsOutputGGA>0</IsOutputGGA>\r\n<OutputRateGGA>5</OutputRateGGA>\r\n<IsOutputGSV>"),
              std::string::npos);
    EXPECT_NE(file.find("Home &lt;caster&gt; &amp;"), std::string::npos);
    EXPECT_LT(file.find("<CORSProtocol>"), file.find("<CORSInfo>"));
}

TEST(AppConfig, StoredPasswordsAreNeverClearText)
{
    AppFolder folder;
    CAppConfig config;
    ASSERT_TRUE(config.Load(folder.wide("Appconfig.xml").c_str()));
    FillEveryField(config);
    ASSERT_TRUE(config.Save());
    const std::string file = ReadFile(folder.file("Appconfig.xml"));
    EXPECT_EQ(file.find("p@ss"), std::string::npos);
    EXPECT_EQ(file.find("first pw"), std::string::npos);
    // Each stored form opens to the password under the user's key.
    EXPECT_EQ(tessary::UnprotectText(ElementOf(file, "CORSPassword")).value_or("?"), "p@ss%d<&>");
    EXPECT_EQ(tessary::UnprotectText(ElementOf(file, "Password")).value_or("?"), "first pw");
    // An empty password stays empty.
    EXPECT_NE(file.find("<Password/>"), std::string::npos);
}

TEST(AppConfig, ClearPasswordsOfAnEarlierVersionLoadAndAreSealedAtOnce)
{
    AppFolder folder;
    WriteFile(folder.file("Appconfig.xml"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Config>\r\n<CORSConfig>\r\n"
              "<CORSUserName>bob</CORSUserName>\r\n<CORSPassword>old&amp;clear</CORSPassword>\r\n"
              "<CORSInfo>\r\n<Name>s</Name>\r\n<Password>older</Password>\r\n</CORSInfo>\r\n"
              "</CORSConfig>\r\n</Config>\r\n");
    CAppConfig config;
    ASSERT_TRUE(config.Load(folder.wide("Appconfig.xml").c_str()));
    EXPECT_EQ(Narrow(config.CORSPassword), "old&clear");
    ASSERT_EQ(config.ServerList.size(), 1u);
    EXPECT_EQ(Narrow(config.ServerList[0].Password), "older");

    // Sealed by the load itself, before any save.
    const std::string file = ReadFile(folder.file("Appconfig.xml"));
    EXPECT_EQ(file.find("old&amp;clear"), std::string::npos);
    EXPECT_EQ(file.find("older"), std::string::npos);
    CAppConfig again;
    ASSERT_TRUE(again.Load(folder.wide("Appconfig.xml").c_str()));
    EXPECT_EQ(Narrow(again.CORSPassword), "old&clear");
    EXPECT_EQ(Narrow(again.ServerList[0].Password), "older");
}

TEST(AppConfig, ClearPasswordThatCannotBeSealedOnLoadLeavesTheFileAsItWas)
{
    AppFolder folder;
    const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Config>\r\n<CORSConfig>\r\n"
                             "<CORSPassword>plain</CORSPassword>\r\n</CORSConfig>\r\n</Config>\r\n";
    WriteFile(folder.file("Appconfig.xml"), text);
    ASSERT_TRUE(tessary::ProtectToText("makes the key file"));
    WriteFile(tessary::SecretKeyPath(), "not a key");
    CAppConfig config;
    ASSERT_TRUE(config.Load(folder.wide("Appconfig.xml").c_str()));
    EXPECT_EQ(Narrow(config.CORSPassword), "plain");
    EXPECT_EQ(ReadFile(folder.file("Appconfig.xml")), text);
}

TEST(AppConfig, PasswordsSealedUnderALostKeyReadAsEmpty)
{
    AppFolder folder;
    CAppConfig config;
    ASSERT_TRUE(config.Load(folder.wide("Appconfig.xml").c_str()));
    FillEveryField(config);
    ASSERT_TRUE(config.Save());
    ASSERT_EQ(std::remove(tessary::SecretKeyPath().c_str()), 0);

    CAppConfig read;
    ASSERT_TRUE(read.Load(folder.wide("Appconfig.xml").c_str()));
    EXPECT_TRUE(read.CORSPassword.empty());
    EXPECT_TRUE(read.ServerList[0].Password.empty());
    EXPECT_EQ(read.UnreadablePasswords(), 2);
    EXPECT_EQ(Narrow(read.CORSUserName), "用户") << "the other fields still load";
}

TEST(AppConfig, OfTwoRecordsForOnePortTheFirstCountsAndOneIsWrittenBack)
{
    AppFolder folder;
    WriteFile(folder.file("Appconfig.xml"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Config>\r\n<NMEAOutputConfig>\r\n"
              "<NMEAOutputInfo>\r\n<Port>3</Port>\r\n<Baud>9600</Baud>\r\n</NMEAOutputInfo>\r\n"
              "<NMEAOutputInfo>\r\n<Port>3</Port>\r\n<Baud>4800</Baud>\r\n</NMEAOutputInfo>\r\n"
              "<NMEAOutputInfo>\r\n<Baud>1200</Baud>\r\n</NMEAOutputInfo>\r\n"
              "</NMEAOutputConfig>\r\n</Config>\r\n");
    CAppConfig config;
    ASSERT_TRUE(config.Load(folder.wide("Appconfig.xml").c_str()));
    ASSERT_EQ(config.NmeaOutputMap.size(), 1u) << "a record without Port has no key and is skipped";
    EXPECT_EQ(config.NmeaOutputMap.at(3).Baud, 9600);
    ASSERT_TRUE(config.Save());
    EXPECT_EQ(Count(ReadFile(folder.file("Appconfig.xml")), "<NMEAOutputInfo>"), 1u);
}

TEST(AppConfig, MissingElementsKeepTheirValues)
{
    AppFolder folder;
    // Only a few elements; the record takes the defaults for what it lacks.
    WriteFile(folder.file("Appconfig.xml"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Config>\r\n"
              "<ConnectionConfig>\r\n<ConnectBaud>38400</ConnectBaud>\r\n</ConnectionConfig>\r\n"
              "<CORSConfig>\r\n<CORSIP>10.0.0.1</CORSIP>\r\n<CORSInfo>\r\n<IP>a</IP>\r\n</CORSInfo>\r\n"
              "</CORSConfig>\r\n"
              "<NMEAOutputConfig>\r\n<NMEAOutputInfo>\r\n<Port>4</Port>\r\n<OutputRateGSV>7</OutputRateGSV>\r\n"
              "</NMEAOutputInfo>\r\n</NMEAOutputConfig>\r\n"
              "<TransDataConfig>\r\n<IsAutoTrans>1</IsAutoTrans>\r\n</TransDataConfig>\r\n"
              "</Config>\r\n");
    CAppConfig config;
    ASSERT_TRUE(config.Load(folder.wide("Appconfig.xml").c_str()));
    EXPECT_EQ(config.ConnectBaud, 38400);
    EXPECT_EQ(config.ConnectPort, 1);
    EXPECT_EQ(Narrow(config.CORSIP), "10.0.0.1");
    EXPECT_EQ(Narrow(config.CORSProtocol), "Ntrip");
    ASSERT_EQ(config.ServerList.size(), 1u);
    EXPECT_EQ(Narrow(config.ServerList[0].IP), "a");
    EXPECT_TRUE(config.ServerList[0].Name.empty());
    const CNmeaOutputInfo& info = config.NmeaOutputMap.at(4);
    EXPECT_EQ(info.OutputRateGSV, 7);
    EXPECT_EQ(info.IsOutputNMEA, 1);
    EXPECT_EQ(info.IsOutputGST, 1);
    EXPECT_EQ(info.IsOutputZDA, 0);
    EXPECT_EQ(info.OutputRateGGA, 1);
    EXPECT_EQ(config.IsAutoTrans, 1);
    EXPECT_EQ(config.TransType, 0);

    // A document without Config reads nothing and keeps the values.
    WriteFile(folder.file("Other.xml"), "<?xml version=\"1.0\"?>\r\n<Settings/>\r\n");
    EXPECT_TRUE(config.Load(folder.wide("Other.xml").c_str()));
    EXPECT_EQ(config.ConnectBaud, 38400);
}

// Searches go forward only: an element written before one that was
// already found is not seen (files are read in the order they are written).
TEST(AppConfig, ElementsAreReadInTheOrderTheyAreWritten)
{
    AppFolder folder;
    WriteFile(folder.file("Appconfig.xml"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Config>\r\n"
              "<TransDataConfig>\r\n<COM>3</COM>\r\n</TransDataConfig>\r\n"
              "<ConnectionConfig>\r\n<ConnectBaud>4800</ConnectBaud>\r\n<ConnectDeviceType>2</ConnectDeviceType>\r\n"
              "</ConnectionConfig>\r\n</Config>\r\n");
    CAppConfig config;
    ASSERT_TRUE(config.Load(folder.wide("Appconfig.xml").c_str()));
    EXPECT_EQ(config.ConnectDeviceType, 2);
    EXPECT_EQ(config.ConnectBaud, 0) << "before ConnectDeviceType";
    EXPECT_EQ(config.COM, 0) << "TransDataConfig is looked for after ConnectionConfig";
}

TEST(AppConfig, NumbersReadLikeTheWideTextToLongConversion)
{
    struct Case {
        const char* text;
        int value;
    } cases[] = {
        {"42", 42},
        {" 2", 2},
        {"-5", -5},
        {"+8", 8},
        {"12abc", 12},
        {"abc", 0},
        {"", 0},
        {"99999999999", 2147483647},
        {"-99999999999", -2147483647 - 1},
    };
    AppFolder folder;
    for (const Case& c : cases) {
        WriteFile(folder.file("Appconfig.xml"),
                  std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Config>\r\n<MainConfig>\r\n<CloseApp>") +
                      c.text + "</CloseApp>\r\n</MainConfig>\r\n</Config>\r\n");
        CAppConfig config;
        config.CloseApp = 77;
        ASSERT_TRUE(config.Load(folder.wide("Appconfig.xml").c_str()));
        EXPECT_EQ(config.CloseApp, c.value) << '"' << c.text << '"';
    }
}

// A start that ends without coming up takes back the launcher's mark: the
// text of CloseApp alone becomes "0" (every other byte as it was, a byte-order
// mark and odd spacing included); a file without a set mark, without the
// element or that cannot be read is left alone.
TEST(AppConfig, TheLaunchersMarkIsTakenBackAlone)
{
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Config>\r\n<MainConfig>\r\n";
    const std::string tail =
        "\r\n</MainConfig>\r\n<TransDataConfig>  <IsAutoTrans>1</IsAutoTrans>\n</TransDataConfig>\r\n"
        "<!-- kept -->\r\n</Config>\r\n";
    const std::string bom = "\xEF\xBB\xBF";
    struct Case {
        const char* legend;
        std::string before;
        bool cleared;
        std::string after;  // empty: as before
    } cases[] = {
        {"the mark set", head + "<CloseApp>1</CloseApp>" + tail, true, head + "<CloseApp>0</CloseApp>" + tail},
        {"set as the launcher reads it",
         head + "<CloseApp> 2</CloseApp>" + tail,
         true,
         head + "<CloseApp>0</CloseApp>" + tail},
        {"with a byte-order mark",
         bom + head + "<CloseApp>1</CloseApp>" + tail,
         true,
         bom + head + "<CloseApp>0</CloseApp>" + tail},
        {"not set", head + "<CloseApp>0</CloseApp>" + tail, false, ""},
        {"no number", head + "<CloseApp>abc</CloseApp>" + tail, false, ""},
        {"no CloseApp", head + "<Other>1</Other>" + tail, false, ""},
        {"not a document", "<Config><MainConfig><CloseApp>1</CloseApp>", false, ""},
    };
    AppFolder folder;
    const std::string path = folder.file("Appconfig.xml");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        WriteFile(path, c.before);
        EXPECT_EQ(CAppConfig::ClearLauncherMark(folder.wide("Appconfig.xml")) != FALSE, c.cleared);
        EXPECT_EQ(ReadFile(path), c.after.empty() ? c.before : c.after);
    }
    EXPECT_FALSE(CAppConfig::ClearLauncherMark(folder.wide("missing.xml")));
    EXPECT_TRUE(tessary::PathIsFree(folder.file("missing.xml"))) << "nothing made";
}

TEST(AppConfig, NmeaOutputRecordOfTheConnectionPort)
{
    AppFolder folder;
    CAppConfig config;
    ASSERT_TRUE(config.Load(folder.wide("Appconfig.xml").c_str()));
    config.ConnectPort = 5;

    CNmeaOutputInfo info{};
    info.Port = 42;
    info.OutputRateGGA = 9;
    EXPECT_FALSE(config.GetNmeaOutputInfo(info));
    // The defaults, by hand: NMEA on; GGA GSV RMC VTG GST GSA on; GSV rate 3.
    const int flags[15] = {1, 1, 1, 0, 1, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0};
    const int rates[15] = {1, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    EXPECT_EQ(info.Port, 42) << "left as the caller had it";
    EXPECT_EQ(info.Baud, 0);
    EXPECT_EQ(info.IsOutputRaw, 0);
    EXPECT_EQ(info.IsOutputNMEA, 1);
    EXPECT_EQ(info.OutputType, 0);
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(info.*kNmeaOutputFields[5 + 2 * i].field, flags[i]) << Narrow(kNmeaOutputFields[5 + 2 * i].element);
        EXPECT_EQ(info.*kNmeaOutputFields[6 + 2 * i].field, rates[i]) << Narrow(kNmeaOutputFields[6 + 2 * i].element);
    }

    info.Port = 5;
    info.Baud = 19200;
    info.IsOutputALM = 1;
    ASSERT_TRUE(config.SetNmeaOutputInfo(info));
    CNmeaOutputInfo back{};
    EXPECT_TRUE(config.GetNmeaOutputInfo(back));
    EXPECT_EQ(back.IsOutputALM, 1);
    EXPECT_EQ(back.Baud, 19200);

    // Stored under ConnectPort and saved at once.
    CAppConfig read;
    ASSERT_TRUE(read.Load(folder.wide("Appconfig.xml").c_str()));
    ASSERT_EQ(read.NmeaOutputMap.count(5), 1u);
    EXPECT_EQ(read.NmeaOutputMap.at(5).IsOutputALM, 1);
}

TEST(AppConfig, AWriteThatFailsIsReported)
{
    AppFolder folder;
    CAppConfig config;
    EXPECT_FALSE(config.Save()) << "no path yet";
    EXPECT_FALSE(config.Write(folder.wide("missing/Appconfig.xml").c_str()));
    EXPECT_FALSE(config.Write(nullptr));
    EXPECT_FALSE(config.Load(folder.wide("missing/Appconfig.xml").c_str()));
    EXPECT_EQ(config.ConnectPort, 1) << "the defaults stay in memory";
    EXPECT_TRUE(config.Write(folder.wide("Appconfig.xml").c_str()));
}

// A save whose file cannot be written fails, leaves the file as it was and
// says so in the program log; the next save that can write, writes.
TEST(AppConfig, ASaveThatCannotWriteLeavesTheFileAndIsLogged)
{
    for (SaveFailure way : kSaveFailures) {
        SCOPED_TRACE(NameOf(way));
        AppFolder folder;
        const std::string path = folder.file("Appconfig.xml");
        CAppConfig config;
        std::vector<std::u16string> log;
        config.SetLogger([&log](const std::u16string& text) { log.push_back(text); });
        ASSERT_TRUE(config.Load(folder.wide("Appconfig.xml").c_str()));
        const std::string before = ReadFile(path);
        config.ConnectPort = 6;
        {
            FailingSaves failing(way, path);
            if (!failing.Possible())
                continue;  // the superuser writes into read-only folders
            EXPECT_FALSE(config.Save());
        }
        EXPECT_EQ(ReadFile(path), before);
        ASSERT_EQ(log.size(), 1u);
        EXPECT_NE(log[0].find(folder.wide("Appconfig.xml")), std::u16string::npos) << Narrow(log[0]);
        EXPECT_TRUE(config.Save());
        EXPECT_EQ(ElementOf(ReadFile(path), "ConnectPort"), "6");
        EXPECT_EQ(log.size(), 1u);
    }
}

TEST(AppConfig, PasswordThatCannotBeSealedIsWrittenEmptyAndReported)
{
    AppFolder folder;
    CAppConfig config;
    ASSERT_TRUE(config.Load(folder.wide("Appconfig.xml").c_str()));
    ASSERT_TRUE(tessary::ProtectToText("makes the key file"));
    WriteFile(tessary::SecretKeyPath(), "not a key");
    config.CORSPassword = u"topsecret";
    config.CORSUserName = u"kept";
    EXPECT_FALSE(config.Save());
    const std::string file = ReadFile(folder.file("Appconfig.xml"));
    EXPECT_EQ(file.find("topsecret"), std::string::npos);
    EXPECT_NE(file.find("<CORSPassword/>"), std::string::npos);
    EXPECT_NE(file.find("<CORSUserName>kept</CORSUserName>"), std::string::npos);
}

TEST(AppConfig, AnUnreadableFileIsKeptAsBadBeforeTheDefaultsAreWritten)
{
    struct Case {
        const char* legend;
        std::string bytes;
    } cases[] = {
        {"cut off", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Config>\r\n<MainConfig>\r\n<CloseA"},
        {"empty", ""},
        {"binary", std::string("\x00\xff\x13garbage\x00", 11)},
    };
    for (const Case& c : cases) {
        AppFolder folder;
        WriteFile(folder.file("Appconfig.xml"), c.bytes);
        CAppConfig config;
        EXPECT_TRUE(config.Load(folder.wide("Appconfig.xml").c_str())) << c.legend;
        EXPECT_EQ(ReadFile(folder.file("Appconfig.xml.bad")), c.bytes) << c.legend;
        EXPECT_EQ(ReadFile(folder.file("Appconfig.xml")), kDefaultFile) << c.legend;
        // The damage is kept: saves go on as usual.
        config.ConnectPort = 6;
        EXPECT_TRUE(config.Save()) << c.legend;
        EXPECT_EQ(ElementOf(ReadFile(folder.file("Appconfig.xml")), "ConnectPort"), "6") << c.legend;
    }
}

// With every copy name taken by a folder (which stops root as well) the
// damaged file cannot be kept aside: it is all there is of the user's
// settings, so no save writes over it, and each refusal is logged. Once the
// file is gone from its place, saves write again.
TEST(AppConfig, ADamagedFileThatCannotBeKeptAsideIsNeverWrittenOver)
{
    AppFolder folder;
    const std::string path = folder.file("Appconfig.xml");
    const std::string damaged =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Config>\r\n<ConnectionConfig>\r\n<ConnectPort>7</Conn";
    WriteFile(path, damaged);
    for (int index = 0; index < tessary::kDamagedCopies; ++index)
        ASSERT_EQ(tessary::MakeDirectories(tessary::DamagedCopyName(path, index)), 0);

    CAppConfig config;
    std::vector<std::u16string> log;
    config.SetLogger([&log](const std::u16string& text) { log.push_back(text); });
    EXPECT_FALSE(config.Load(folder.wide("Appconfig.xml").c_str()));
    EXPECT_EQ(config.ConnectPort, 1) << "the defaults stay in memory";

    config.ConnectPort = 4;
    EXPECT_FALSE(config.Save());
    CNmeaOutputInfo info{};
    InitNmeaOutputInfo(info);
    info.Port = 4;
    EXPECT_FALSE(config.SetNmeaOutputInfo(info)) << "it saves too";
    EXPECT_EQ(ReadFile(path), damaged);
    for (int index = 0; index < tessary::kDamagedCopies; ++index) {
        struct stat st {};
        ASSERT_EQ(::stat(tessary::DamagedCopyName(path, index).c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << index;
    }
    ASSERT_EQ(log.size(), 2u);
    EXPECT_NE(log[0].find(folder.wide("Appconfig.xml")), std::u16string::npos) << Narrow(log[0]);

    // The user moved the file away: the next save writes the fields.
    ASSERT_EQ(std::rename(path.c_str(), folder.file("kept by hand.xml").c_str()), 0);
    EXPECT_TRUE(config.Save());
    EXPECT_EQ(ReadFile(folder.file("kept by hand.xml")), damaged);
    CAppConfig read;
    ASSERT_TRUE(read.Load(folder.wide("Appconfig.xml").c_str()));
    EXPECT_EQ(read.ConnectPort, 4);
    EXPECT_EQ(read.NmeaOutputMap.count(4), 1u);
    EXPECT_EQ(log.size(), 2u);
}

// Appconfig.xml that is not a regular file is read at once as a damaged file
// that cannot be kept aside: the defaults hold in memory and no save replaces
// it. A regular file beyond the bound is damaged like any other: kept as
// Appconfig.xml.bad, the defaults written.
TEST(AppConfig, AFileThatIsNotARegularFileIsReadAtOnceAndNeverWrittenOver)
{
    using tessary::test::FileKind;
    for (const auto& c : tessary::test::kFileKinds) {
        SCOPED_TRACE(c.legend);
        AppFolder folder;
        const std::string path = folder.file("Appconfig.xml");
        std::string good = kDefaultFile;
        good.replace(good.find("<ConnectPort>1<"), 15, "<ConnectPort>7<");
        const bool stays = c.kind != FileKind::TooLong && c.kind != FileKind::Good;
        const auto reading = [&] {
            CAppConfig config;
            if (config.Load(folder.wide("Appconfig.xml").c_str()) == stays)
                return 1;
            if (config.ConnectPort != (c.kind == FileKind::Good ? 7 : 1))
                return 2;
            config.ConnectPort = 4;
            return config.Save() != stays ? 0 : 3;
        };
        EXPECT_EQ(tessary::test::RunOnFileKind(c.kind, path, good, CXmlDoc::kFileLimit, reading), 0);
        if (stays) {
            EXPECT_TRUE(tessary::test::IsFileKind(c.kind, path));
            EXPECT_FALSE(FileExists(path + ".bad"));
        } else {
            EXPECT_EQ(ElementOf(ReadFile(path), "ConnectPort"), "4");
            EXPECT_EQ(FileExists(path + ".bad"), c.kind == FileKind::TooLong);
        }
    }
}

TEST(AppConfig, SavesLeaveNoTemporaryFilesAndOwnerOnlyMode)
{
    AppFolder folder;
    CAppConfig config;
    ASSERT_TRUE(config.Load(folder.wide("Appconfig.xml").c_str()));
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(config.Save());
    DIR* dir = ::opendir(folder.path().c_str());
    ASSERT_NE(dir, nullptr);
    std::vector<std::string> names;
    while (dirent* e = ::readdir(dir))
        names.push_back(e->d_name);
    ::closedir(dir);
    for (const std::string& name : names)
        EXPECT_TRUE(name == "." || name == ".." || name == "Appconfig.xml" || name == "registry") << name;
    struct stat st {};
    ASSERT_EQ(::stat(folder.file("Appconfig.xml").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(AppConfig, SavesFromTwoThreadsAreSerialisedAndTheFileIsAlwaysWhole)
{
    AppFolder folder;
    CAppConfig config;
    ASSERT_TRUE(config.Load(folder.wide("Appconfig.xml").c_str()));
    std::atomic<bool> done{false};
    std::atomic<int> failedSaves{0};
    std::atomic<int> brokenReads{0};

    // The caster worker stores a login, the user-interface thread edits
    // the server list; a third thread keeps reading the file.
    auto worker = [&] {
        for (int i = 0; i < 40; ++i) {
            auto lock = config.Lock();
            config.CORSPort = 2000 + i;
            config.CORSPassword = u"pw" + tessary::Utf8ToUtf16(std::to_string(i));
            failedSaves += config.Save() ? 0 : 1;
        }
    };
    auto ui = [&] {
        for (int i = 0; i < 40; ++i) {
            auto lock = config.Lock();
            config.ServerList.push_back({u"s", u"Ntrip", u"h", u"1", u"", u"", u"x"});
            failedSaves += config.Save() ? 0 : 1;
        }
    };
    std::thread reader([&] {
        while (!done) {
            CXmlDoc doc;
            if (!doc.LoadFromFile(folder.wide("Appconfig.xml").c_str()))
                ++brokenReads;
        }
    });
    std::thread a(worker), b(ui);
    a.join();
    b.join();
    done = true;
    reader.join();
    EXPECT_EQ(failedSaves, 0);
    EXPECT_EQ(brokenReads, 0);

    CAppConfig read;
    ASSERT_TRUE(read.Load(folder.wide("Appconfig.xml").c_str()));
    EXPECT_EQ(read.CORSPort, 2039);
    EXPECT_EQ(Narrow(read.CORSPassword), "pw39");
    EXPECT_EQ(read.ServerList.size(), 40u);
}

// What a screen works on: the configuration handed to it, else the one of
// the process that no file backs.
TEST(AppConfig, TheChosenConfigurationElseTheDetachedOneThatIsNeverSaved)
{
    CAppConfig chosen;
    EXPECT_EQ(&CAppConfig::Or(&chosen), &chosen);
    CAppConfig& detached = CAppConfig::Or(nullptr);
    EXPECT_NE(&detached, &chosen);
    EXPECT_EQ(&CAppConfig::Or(nullptr), &detached) << "one for the process";
    EXPECT_TRUE(detached.Path().empty());
    EXPECT_FALSE(detached.Save());
}

}  // namespace
