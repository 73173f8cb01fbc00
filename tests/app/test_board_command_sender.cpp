// The command composer with a recording receiver channel and sleep: the
// start-up output programming per board type, the terminal's command texts,
// and OutputCommand.xml (written, read back, refused, failed).
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <filesystem>
#include <string>
#include <vector>

#include "app/command/CBoardCommandSender.h"
#include "app/command/CCommandChannel.h"
#include "app/command/CNovatelBoardCommand.h"
#include "app/command/COutputCommandFile.h"
#include "app/command/CTrimBoardCommand.h"
#include "app/config/CAppConfig.h"
#include "app/config/CNmeaOutputInfo.h"
#include "platform/codepage.h"
#include "platform/text.h"
#include "tests/app/app_test_util.h"
#include "tests/app/board_command_test_util.h"

namespace {

using tessary::Utf16ToUtf8;
using tessary::Utf8ToUtf16;

// Every call as one line: "sleep 200", "unlog", "bin 0", "text UNLOG...",
// "hex 0200...".
class RecordingChannel : public CCommandChannel {
public:
    // Each channel call and each sleep lands here as one line, in call order, so a test can
    // compare the whole sequence, waits included, with one EXPECT_EQ.
    std::vector<std::string> calls;
    // Returned by GetOEMType. At 2 the log/unlog board's lines are also written to
    // OutputCommand.xml; the test that sets 1 finds the same lines sent but no file.
    int oemType = 2;

    void SendGnssUnlogData() override { calls.push_back("unlog"); }
    void SetGnssBin(BOOL on) override { calls.push_back(on ? "bin 1" : "bin 0"); }
    // The hex flag picks the prefix. The UTF-16 text is turned into UTF-8 so expectations can be
    // plain strings, which means a code-page byte above 0x7F shows up here as its UTF-8 bytes.
    void SendCommand(const std::u16string& text, BOOL hex) override
    {
        calls.push_back(std::string(hex ? "hex " : "text ") + Utf16ToUtf8(text));
    }
    int GetOEMType() override { return oemType; }
};

// Each test gets a fresh temporary folder, configuration and recording channel, and Env ties all
// three into one sender environment.
class Composer : public ::testing::Test {
protected:
    // mainSet stays null unless a test hands in a command set, and then boardType alone decides
    // which set the sender builds. The program folder ends in a slash because OutputCommand.xml is
    // expected directly inside it, at CommandFile.
    CBoardCommandSender::Environment Env(int boardType, CBoardCommand* mainSet = nullptr)
    {
        CBoardCommandSender::Environment env;
        env.boardType = boardType;
        env.boardCommand = mainSet;
        env.config = &config;
        env.programFolder = Utf8ToUtf16(folder.path() + "/");
        env.channel = &channel;
        // The sleep only records its milliseconds into the same list as the channel calls. No test
        // really waits, and the place of each wait between sends is checked.
        env.sleep = [this](DWORD ms) { channel.calls.push_back("sleep " + std::to_string(ms)); };
        return env;
    }
    std::string CommandFile() const { return folder.file("OutputCommand.xml"); }

    AppFolder folder;
    CAppConfig config;
    RecordingChannel channel;
};

// Every SendOutputCommands run starts with this preparation: wait 200 ms, stop the output, wait
// 300 ms, binary off. With no output to set up it is all that is sent; the dollar-J case sends
// "bin 1" in its last place.
const std::vector<std::string> kResetCalls = {"sleep 200", "unlog", "sleep 300", "bin 0"};

// These are the eleven lines the log/unlog board gets with the default configuration. One test
// counts them as kResetCalls.size() + 11.
const std::vector<std::string> kLogUnlogDefaults = {
    "UNLOGALL THISPORT\r\n",
    "RTKTIMEOUT 10\r\n",
    "PSRDIFFTIMEOUT 10\r\n",
    "LOG RANGECMPB ONTIME 5.000000\r\n",
    "LOG GPGGA ONTIME 1.0\r\n",
    "LOG GPGSV ONTIME 5.0\r\n",
    "LOG GPRMC ONTIME 1.0\r\n",
    "LOG GPVTG ONTIME 1.0\r\n",
    "LOG GPGST ONTIME 1.0\r\n",
    "LOG GPGSA ONTIME 1.0\r\n",
    "SAVECONFIG\r\n",
};

// Builds expected call lines. For example, prefix "text " and "SAVECONFIG\r\n" give "text
// SAVECONFIG\r\n".
std::vector<std::string> Prefixed(const char* prefix, const std::vector<std::string>& lines)
{
    std::vector<std::string> out;
    for (const std::string& l : lines)
        out.push_back(prefix + l);
    return out;
}

// a is taken by value, so the shared constants passed in stay unchanged.
std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<std::string> Utf8(const std::vector<std::u16string>& texts)
{
    std::vector<std::string> out;
    for (const std::u16string& t : texts)
        out.push_back(Utf16ToUtf8(t));
    return out;
}

// Rate indices 0 to 6 map to codes 11, 3, 4, 5, 6, 0, 0. The dollar-J test uses two of them: index
// 3 gives code 5, sent as 0.2, and index 0 gives code 11, sent as 2.0.
TEST(ComposerTables, RateIndicesAndDefaultBauds)
{
    const int codes[] = {11, 3, 4, 5, 6, 0, 0};
    for (int index = 0; index < 7; ++index)
        EXPECT_EQ(CBoardCommandSender::RateIndexToCode(index), codes[index]) << index;
    // An index outside the table, here -1, gives code 0 like the unused last entries.
    EXPECT_EQ(CBoardCommandSender::RateIndexToCode(-1), 0);
    EXPECT_EQ(CBoardCommandSender::GetDefaultBaud(1), 38400);
    EXPECT_EQ(CBoardCommandSender::GetDefaultBaud(2), 115200);
    EXPECT_EQ(CBoardCommandSender::GetDefaultBaud(4), 9600);
    // Type 0, which has no command set, gets the same 9600 as type 4.
    EXPECT_EQ(CBoardCommandSender::GetDefaultBaud(0), 9600);

    // Each family told by its version request.
    const struct {
        int type;
        std::string version;
    } families[] = {
        {1, "02 28 6F 00 97 03"}, {2, "4C 4F 47 20 56 45 52 53 49 4F 4E 0D 0A"}, {4, "24 4A 53 48 4F 57 0D 0A"}};
    // The three factory sets are told apart by the exact bytes of their version request, one
    // record each.
    for (const auto& f : families) {
        std::unique_ptr<CBoardCommand> set = CBoardCommandSender::CreateBoardCommand(f.type);
        ASSERT_NE(set, nullptr) << f.type;
        CmdList list;
        set->Get_Gnss_Version(list);
        EXPECT_EQ(HexesOf(list), std::vector<std::string>{f.version}) << f.type;
    }
    // Types 0, 3, 5 and 6 get no command set at all.
    for (int type : {0, 3, 5, 6})
        EXPECT_EQ(CBoardCommandSender::CreateBoardCommand(type), nullptr) << type;
}

TEST_F(Composer, LogUnlogBoardGetsItsElevenLinesAndKeepsThemInTheFile)
{
    CBoardCommandSender sender(Env(2));
    // With the default configuration, the preparation is followed by the eleven lines as text
    // calls.
    sender.SendOutputCommands();
    EXPECT_EQ(channel.calls, Concat(kResetCalls, Prefixed("text ", kLogUnlogDefaults)));

    std::vector<std::u16string> texts;
    // Load returns the saved lines in order, so the file holds exactly what was sent.
    ASSERT_TRUE(COutputCommandFile::GetInstance().Load(Utf8ToUtf16(CommandFile()), texts));
    EXPECT_EQ(Utf8(texts), kLogUnlogDefaults);
    const std::string file = ReadFile(CommandFile());
    // rfind(..., 0) can only match at position 0. This asserts that the file starts with the UTF-8
    // declaration, CRLF and the OutputCommand root.
    EXPECT_EQ(file.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<OutputCommand>", 0), 0u) << file;
    EXPECT_NE(file.find("<Item>UNLOGALL THISPORT"), std::string::npos) << file;
}

TEST_F(Composer, LogUnlogLinesKeepTheirDecimalPointUnderADecimalCommaLocale)
{
    // The name is copied at once because the buffer setlocale returns may be reused by the next
    // setlocale call.
    const char* old = std::setlocale(LC_ALL, nullptr);
    const std::string saved = old ? old : "C";
    // Under de_DE the C library prints 5.0 as "5,0". The skip keeps machines without that locale
    // from failing for the wrong reason.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "no de_DE.UTF-8 locale on this machine";
    CBoardCommandSender sender(Env(2));
    sender.SendOutputCommands();
    // The locale is restored before the assertions, so a failing expectation does not leave the
    // rest of the run under a decimal comma.
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(channel.calls, Concat(kResetCalls, Prefixed("text ", kLogUnlogDefaults)));
}

TEST_F(Composer, BinaryBoardGetsSixPacketsAsHexOnTheConnectionPortsBoardPort)
{
    const struct {
        int connectPort;
        uint8_t boardPort;
    } ports[] = {{1, 0}, {6, 1}, {5, 0}};
    for (const auto& p : ports) {
        SCOPED_TRACE(p.connectPort);
        // The fixture's channel is shared across iterations, so earlier packets are cleared first.
        channel.calls.clear();
        config.ConnectPort = p.connectPort;
        CBoardCommandSender sender(Env(1));
        sender.SendOutputCommands();
        // Default record: GGA 1 Hz, GSV every 5 s, RMC, VTG, GST, GSA 1 Hz.
        const uint8_t sentences[][2] = {{0x06, 3}, {0x12, 5}, {0x28, 3}, {0x0C, 3}, {0x0D, 3}, {0x26, 3}};
        std::vector<std::string> packets;
        for (const auto& s : sentences) {
            // Each sentence becomes one application file {0x07, 4, sentence, board port, rate
            // code, 0}. The helper's hex is spaced, and the spaces are stripped because the
            // channel receives the hex without them.
            std::string hex = AppFile({0x07, 4, s[0], p.boardPort, s[1], 0});
            hex.erase(std::remove(hex.begin(), hex.end(), ' '), hex.end());
            packets.push_back(hex);
        }
        EXPECT_EQ(channel.calls, Concat(kResetCalls, Prefixed("hex ", packets)));
        // For board port 0 the first packet is also pinned as literal bytes. A change in AppFile
        // itself therefore cannot make both sides drift together.
        if (p.boardPort == 0) {
            EXPECT_EQ(packets[0], "0200640D000000030601000704060003008F03");
        }
        EXPECT_FALSE(FileExists(CommandFile())) << "only the log/unlog board's lines are kept";
    }
}

TEST_F(Composer, DollarJBoardGetsItsSentencesWithoutFile)
{
    CNmeaOutputInfo info{};
    info.Port = config.ConnectPort;
    InitNmeaOutputInfo(info);
    // Raw on, GSV off, GGA at index 3 and RMC at index 0. Through RateIndexToCode these become
    // codes 5 and 11, sent as 0.2 and 2.0.
    info.IsOutputRaw = 1;
    info.IsOutputGSV = 0;
    info.OutputRateGGA = 3;  // every 5 s
    info.OutputRateRMC = 0;  // 2 Hz
    info.IsOutputPJK = 1;    // nothing on this board
    // Keyed by the connection port, which is the entry the composer reads for this connection.
    config.NmeaOutputMap[config.ConnectPort] = info;
    channel.oemType = 2;
    CBoardCommandSender sender(Env(4));
    sender.SendOutputCommands();
    // Compared with the default run: "bin 1" after the second wait, no GSV line, GGA and RMC at
    // their new rates, no PJK line, and $JSAVE at the end.
    EXPECT_EQ(channel.calls,
              (std::vector<std::string>{"sleep 200",
                                        "unlog",
                                        "sleep 300",
                                        "bin 1",
                                        "text $JASC,GPGGA,0.2\r\n",
                                        "text $JASC,GPRMC,2.0\r\n",
                                        "text $JASC,GPVTG,1.0\r\n",
                                        "text $JASC,GPGST,1.0\r\n",
                                        "text $JASC,GPGSA,1.0\r\n",
                                        "text $JSAVE\r\n"}));
    // The dollar-J lines are sent but never saved.
    EXPECT_FALSE(FileExists(CommandFile()));
}

TEST_F(Composer, NoNmeaOutputOrNoCommandSetOnlyStopsTheOutput)
{
    // Seeded so the end of the test can show that neither path overwrites or deletes the file.
    WriteFile(CommandFile(), "kept");
    CNmeaOutputInfo off{};
    InitNmeaOutputInfo(off);
    off.Port = config.ConnectPort;
    // NMEA output off for the connection port: only the preparation goes out, and Current() shows
    // that no command set is kept.
    off.IsOutputNMEA = 0;
    config.NmeaOutputMap[config.ConnectPort] = off;
    {
        CBoardCommandSender sender(Env(2));
        sender.SendOutputCommands();
        EXPECT_EQ(channel.calls, kResetCalls);
        EXPECT_EQ(sender.Current(), nullptr);
    }
    // With the default configuration back, the board type alone decides. Types without a set also
    // stop after the preparation.
    config.NmeaOutputMap.clear();
    for (int type : {0, 3, 5, 6}) {
        SCOPED_TRACE(type);
        channel.calls.clear();
        CBoardCommandSender sender(Env(type));
        sender.SendOutputCommands();
        EXPECT_EQ(channel.calls, kResetCalls);
    }
    EXPECT_EQ(ReadFile(CommandFile()), "kept");
}

TEST_F(Composer, LogUnlogLinesAreKeptOnlyWhenTheComponentDrivesThatBoard)
{
    channel.oemType = 1;  // device profile of the binary board, handheld of the log/unlog board
    CBoardCommandSender sender(Env(2));
    sender.SendOutputCommands();
    // The same eleven lines reach the board; only saving them depends on the OEM type.
    EXPECT_EQ(channel.calls.size(), kResetCalls.size() + 11);
    EXPECT_FALSE(FileExists(CommandFile()));
}

TEST_F(Composer, AllSentencesOffLeavesThePreparationAndTheSave)
{
    CNmeaOutputInfo info{};
    InitNmeaOutputInfo(info);
    info.Port = config.ConnectPort;
    // Walks the field table through member pointers and clears every IsOutput flag except the raw
    // and NMEA switches. That leaves only ALM and GLL, which are turned back on below.
    for (const CNmeaOutputField& f : kNmeaOutputFields)
        if (std::u16string(f.element).rfind(u"IsOutput", 0) == 0 && f.field != &CNmeaOutputInfo::IsOutputRaw &&
            f.field != &CNmeaOutputInfo::IsOutputNMEA)
            info.*f.field = 0;
    info.IsOutputALM = 1;
    info.OutputRateALM = 7;  // no such entry: rate code 0
    info.IsOutputGLL = 1;
    info.OutputRateGLL = 9;
    config.NmeaOutputMap[config.ConnectPort] = info;
    CBoardCommandSender sender(Env(2));
    sender.SendOutputCommands();
    // GLL's index 9 also lies past the table, so it gets code 0 and becomes UNLOG GPGLL. ALM
    // ignores its code and stays LOG GPALM ONCHANGED. Raw output is still on, so RANGECMPB stays,
    // and GLL precedes ALM in the board's sentence order.
    EXPECT_EQ(channel.calls,
              Concat(kResetCalls,
                     Prefixed("text ",
                              {"UNLOGALL THISPORT\r\n",
                               "RTKTIMEOUT 10\r\n",
                               "PSRDIFFTIMEOUT 10\r\n",
                               "LOG RANGECMPB ONTIME 5.000000\r\n",
                               "UNLOG GPGLL\r\n",
                               "LOG GPALM ONCHANGED\r\n",
                               "SAVECONFIG\r\n"})));

    channel.calls.clear();
    CBoardCommandSender binary(Env(1));
    // ApplyOutputSettings skips the preparation, so only the records for the two flags set above
    // are counted.
    binary.ApplyOutputSettings(info);
    EXPECT_EQ(channel.calls.size(), 2u) << "GLL and ALM; ALM has no record, no save on this board";
}

TEST_F(Composer, PacketsHoldingTheEscapeByteArriveWhole)
{
    // 02 00 56 03 00 03 00 5C 03: the checksum is 0x5C and the ETX follows it.
    CBoardCommandSender sender(Env(1));
    CmdList list;
    CTrimBoardCommand set;
    set.Send_Gnss_Obs(list, 5);
    // SendCommands empties the list it is given. The two records are the 0x56 packet and the
    // application file that follows it.
    sender.SendCommands(list);
    EXPECT_TRUE(list.empty());
    ASSERT_EQ(channel.calls.size(), 2u);
    // The whole packet goes out as one hex call, the 0x5C byte included.
    EXPECT_EQ(channel.calls[0], "hex 020056030003005C03");

    CTrimBoardCommand obs;
    CmdList again;
    obs.Send_Gnss_Obs(again, 5);
    config.NmeaOutputMap.clear();
    // Saving the binary list and reading it back gives each packet as unspaced hex text, the same
    // form the channel receives.
    ASSERT_TRUE(COutputCommandFile::GetInstance().Save(Utf8ToUtf16(CommandFile()), again, 1));
    std::vector<std::u16string> texts;
    ASSERT_TRUE(COutputCommandFile::GetInstance().Load(Utf8ToUtf16(CommandFile()), texts));
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(Utf16ToUtf8(texts[0]), "020056030003005C03");
}

TEST_F(Composer, OnlyAsciiLettersAreUpperCased)
{
    // Western code page: 0xE4 is a-umlaut, which stays small even under a
    // German locale; the ASCII letters around it become capitals.
    tessary::SetSystemCodePage(1252);
    const char* old = std::setlocale(LC_ALL, nullptr);
    const std::string saved = old ? old : "C";
    // The result is not checked, so without de_DE the test still runs under the previous locale.
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    CBoardCommandSender sender(Env(2));
    CmdList list;
    CBoardCommand::AppendText(list,
                              "log \xE4"
                              "b\r\n",
                              50);
    // Only the ASCII letters become capitals. The code-page byte keeps its case and is converted
    // to its UTF-8 form on the way to the channel.
    sender.SendCommands(list);
    std::setlocale(LC_ALL, saved.c_str());
    tessary::SetSystemCodePage(0);
    EXPECT_EQ(channel.calls,
              std::vector<std::string>{"text LOG \xC3\xA4"
                                       "B\r\n"});
}

TEST_F(Composer, TerminalTextsShowTheFirstRecord)
{
    CTrimBoardCommand binary;
    CNovatelBoardCommand logUnlog;
    // The dollar-J set comes from the factory for type 4.
    std::unique_ptr<CBoardCommand> dollarJ = CBoardCommandSender::CreateBoardCommand(4);
    const struct {
        const char* legend;
        int boardType;
        CBoardCommand* set;
        int id;
        std::string text;
    } cases[] = {
        {"binary board information", 1, &binary, 2, "02 28 6F 00 97 03 \r\r\n"},
        {"binary reset", 1, &binary, 1, "02 00 58 07 FF 03 52 45 53 45 54 E4 03 \r\r\n"},
        {"binary default baud 38400", 1, &binary, 4, AppFile({0x02, 4, 0, 5, 0, 0}) + " \r\r\n"},
        {"binary ephemeris-free save: nothing", 1, &binary, 6, ""},
        {"log/unlog default baud", 2, &logUnlog, 4, "COM THISPORT 115200\r\n"},
        {"log/unlog 115200", 2, &logUnlog, 5, "COM THISPORT 115200\r\n"},
        {"log/unlog initialisation: first line only", 2, &logUnlog, 21, "RTKTIMEOUT 10\r\n"},
        {"log/unlog GLONASS idle", 2, &logUnlog, 27, "ASSIGNALL GLONASS IDLE\r\n"},
        {"log/unlog SBAS: one record of three lines",
         2,
         &logUnlog,
         7,
         "SELECTCHANCONFIG 2\r\nSBASCONTROL ENABLE AUTO\r\nSAVECONFIG\r\n"},
        {"firmware upgrade entry", 2, &logUnlog, 23, ""},
        {"entry 24", 2, &logUnlog, 24, ""},
        {"unknown id", 2, &logUnlog, 99, ""},
        {"dollar-J default baud 9600", 4, dollarJ.get(), 4, "$JBAUD,9600\r\n"},
        {"dollar-J binary output", 4, dollarJ.get(), 8, "$JBIN,99,1\r\n"},
        {"no command set", 0, nullptr, 2, ""},
        {"board type without a set", 3, &logUnlog, 2, ""},
    };
    // Binary records show as spaced hex plus " \r\r\n", and text records as they are, in capitals.
    // Only the first record is shown, so entry 21 shows "RTKTIMEOUT 10" alone. Entries without
    // records (6, 23, 24, 99) show nothing, and so does board type 3 even with a set handed in.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        CBoardCommandSender sender(Env(c.boardType, c.set));
        EXPECT_EQ(Utf16ToUtf8(sender.GetCommandText(c.id)), c.text);
    }
    // GetCommandText only composes; nothing reaches the channel.
    EXPECT_TRUE(channel.calls.empty()) << "texts are only shown";

    CBoardCommandSender sender(Env(2, &logUnlog));
    // BuildCommand returns every record, so entry 21 has the two records the terminal text hides.
    EXPECT_EQ(sender.BuildCommand(21).size(), 2u);
    EXPECT_EQ(sender.BuildCommand(3).size(), 1u);
}

// ---------------------------------------------------------------------------
// OutputCommand.xml

TEST_F(Composer, OutputFileRoundTripsTextsAndEmptyLists)
{
    // Save and Load go through one shared instance.
    COutputCommandFile& file = COutputCommandFile::GetInstance();
    const std::u16string path = Utf8ToUtf16(CommandFile());
    CmdList list;
    // Lower-case input comes back in capitals, and the < and & survive the XML round trip.
    CBoardCommand::AppendText(list, "log gpgga ontime 1.0\r\n", 50);
    CBoardCommand::AppendText(list, "a<b&c\r\n", 50);
    ASSERT_TRUE(file.Save(path, list, 2));
    // Pre-filled so the check shows that Load replaces the vector's contents rather than
    // appending.
    std::vector<std::u16string> texts = {u"left over"};
    ASSERT_TRUE(file.Load(path, texts));
    EXPECT_EQ(Utf8(texts), (std::vector<std::string>{"LOG GPGGA ONTIME 1.0\r\n", "A<B&C\r\n"}));

    // An empty list still produces a file with the declaration and root, and Load reports success
    // with no texts.
    ASSERT_TRUE(file.Save(path, CmdList(), 2));
    texts = {u"left over"};
    EXPECT_TRUE(file.Load(path, texts));
    EXPECT_TRUE(texts.empty());
    const std::string bytes = ReadFile(CommandFile());
    EXPECT_EQ(bytes.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n", 0), 0u);
    EXPECT_NE(bytes.find("OutputCommand"), std::string::npos) << bytes;
}

TEST_F(Composer, OutputFileRefusesShortPathsAndReportsFailures)
{
    COutputCommandFile& file = COutputCommandFile::GetInstance();
    CmdList list;
    CBoardCommand::AppendText(list, "SAVECONFIG\r\n", 50);
    std::error_code ec;
    // Errors go to ec and are ignored. The working folder is moved so that a relative name, if it
    // were written, would appear in the test folder.
    const std::filesystem::path cwd = std::filesystem::current_path(ec);
    std::filesystem::current_path(folder.path(), ec);
    // Paths of four characters or fewer, the empty one included, are refused and leave no file
    // behind.
    EXPECT_FALSE(file.Save(u"a.xm", list, 2)) << "4 characters";
    EXPECT_FALSE(file.Save(u"", list, 2));
    EXPECT_FALSE(FileExists(folder.file("a.xm")));
    std::filesystem::current_path(cwd, ec);

    // Missing folder: false, nothing written.
    EXPECT_FALSE(file.Save(Utf8ToUtf16(folder.file("no/such/OutputCommand.xml")), list, 2));
    // The path is a folder holding a file: false, the folder and its file stay.
    std::filesystem::create_directory(folder.file("taken.xml"));
    // A folder sits where the file would go. Save fails and leaves the folder's contents
    // untouched.
    WriteFile(folder.file("taken.xml") + "/inside", "kept");
    EXPECT_FALSE(file.Save(Utf8ToUtf16(folder.file("taken.xml")), list, 2));
    EXPECT_EQ(ReadFile(folder.file("taken.xml") + "/inside"), "kept");

    std::vector<std::u16string> texts = {u"left over"};
    // A missing file gives false and still clears the texts.
    EXPECT_FALSE(file.Load(Utf8ToUtf16(folder.file("missing.xml")), texts));
    EXPECT_TRUE(texts.empty());
    WriteFile(folder.file("other.xml"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Other><Item>X</Item></Other>\r\n");
    texts = {u"left over"};
    // A readable file with another root counts as success but yields no texts, because items
    // outside OutputCommand are not read.
    EXPECT_TRUE(file.Load(Utf8ToUtf16(folder.file("other.xml")), texts));
    EXPECT_TRUE(texts.empty());
}

}  // namespace
