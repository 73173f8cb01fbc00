// Reset of the log/unlog board: break signals, power cycle of the GNSS
// module through the power switch, restoring the baud rate; the power switch
// over a switch file or a switch program; other boards refused at once.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/client/CReceiverClient.h"
#include "app/config/CAppConfig.h"
#include "app/device/CGnssBoardControl.h"
#include "app/device/CReceiverBoardLink.h"
#include "platform/gnsspower.h"
#include "tests/app/app_test_util.h"

namespace {

// Every call and every wait, one line each, in order.
struct Journal {
    // The lines are compared whole against expected lists, so an extra, missing or reordered call
    // or wait fails a test.
    std::vector<std::string> lines;
    void Add(const std::string& line) { lines.push_back(line); }
};

// Journals every call that acts on the board and answers each query from a public field, which a
// test sets before it calls the board control.
class FakeLink : public IGnssBoardLink {
public:
    explicit FakeLink(Journal& journal) : m_journal(journal) {}
    // Among the types these tests try, 2 is the only one the board control acts on; 0, 1, 3 and 4
    // make both operations return FALSE before anything is journaled.
    int oem_type = 2;
    int connect_baud = 115200;
    // This is what IsTracking reports. In a restore, false means the board did not answer at 9600,
    // so the rate commands, the stop and its wait are skipped.
    bool tracking = true;
    // When set, BreakBoad throws instead of journaling, and ResetBoard turns that into FALSE.
    bool throw_on_break = false;

    int GetOEMType() override { return oem_type; }
    BOOL BreakBoad() override
    {
        if (throw_on_break)
            throw std::runtime_error("port gone");
        m_journal.Add("break");
        return TRUE;
    }
    BOOL SetCommBaud(int baud) override
    {
        m_journal.Add("baud " + std::to_string(baud));
        return TRUE;
    }
    BOOL StartTracking() override
    {
        m_journal.Add("start");
        return TRUE;
    }
    BOOL StopTracking() override
    {
        m_journal.Add("stop");
        return TRUE;
    }
    BOOL IsTracking() override { return tracking ? TRUE : FALSE; }
    BOOL SendCommand(const std::string& text) override
    {
        m_journal.Add("send " + text);
        return TRUE;
    }
    void SetEventsEnabled(bool enabled) override { m_journal.Add(enabled ? "events on" : "events off"); }
    int ConnectBaud() override { return connect_baud; }

private:
    Journal& m_journal;
};

class FakePower : public CGnssPowerSwitch {
public:
    explicit FakePower(Journal& journal) : m_journal(journal) {}
    BOOL PowerOff() override
    {
        m_journal.Add("power off");
        return TRUE;
    }
    BOOL PowerOn() override
    {
        m_journal.Add("power on");
        return TRUE;
    }

private:
    Journal& m_journal;
};

class BoardControl : public ::testing::Test {
protected:
    // The board control is one instance for the whole process, so each test wires in this
    // fixture's link and power switch. It also installs a sleeper that journals each wait instead
    // of sleeping, so every delay becomes an exact journal entry.
    void SetUp() override
    {
        control.SetLink(&link);
        control.SetPowerSwitch(std::make_unique<FakePower>(journal));
        control.SetSleeper([this](DWORD ms) { journal.Add("wait " + std::to_string(ms)); });
    }
    void TearDown() override
    {
        // These are cleared again because the link and the journal die with the fixture while the
        // instance lives on.
        control.SetLink(nullptr);
        control.SetPowerSwitch(nullptr);
        control.SetSleeper({});
    }
    Journal journal;
    FakeLink link{journal};
    CGnssBoardControl& control = CGnssBoardControl::GetInstance();
};

TEST_F(BoardControl, ResetBreaksTwiceAndCyclesThePower)
{
    // The flag is set first so the test can show that a successful reset clears it.
    control.SetCorrectionsUsed(true);
    EXPECT_EQ(control.ResetBoard(), TRUE);
    // Each break is followed by 200 ms, the power stays off for 100 ms, and 500 ms pass after it
    // comes back on.
    const std::vector<std::string> expected = {
        "break", "wait 200", "break", "wait 200", "power off", "wait 100", "power on", "wait 500"};
    EXPECT_EQ(journal.lines, expected);
    EXPECT_FALSE(control.CorrectionsUsed());
}

TEST_F(BoardControl, RestoreBaudTable)
{
    // All cases run on the same fixture; only the link's rate and tracking fields change between
    // them.
    const struct {
        const char* legend;
        int connect_baud;
        bool tracking;
        std::vector<std::string> expected;
    } cases[] = {
        {"configured 9600: reconnect only, no command",
         9600,
         true,
         {"wait 500", "baud 9600", "start", "events on", "wait 500"}},
        {"configured 115200, board answers at 9600",
         115200,
         true,
         {"baud 9600",
          "start",
          "events off",
          "wait 1500",
          "send COM THISPORT 115200\r\n",
          "wait 300",
          "send SAVECONFIG\r\n",
          "wait 300",
          "stop",
          "wait 1500",
          "wait 500",
          "baud 115200",
          "start",
          "events on",
          "wait 500"}},
        {"configured 38400, board silent at 9600: commands skipped",
         38400,
         false,
         {"baud 9600", "start", "events off", "wait 1500", "wait 500", "baud 38400", "start", "events on", "wait 500"}},
    };
    // A restore first reconnects at 9600 unless the configured rate is 9600 itself. If the board
    // tracks there, it sends the COM and SAVECONFIG commands with the configured rate and stops;
    // it then reconnects at the configured rate with events switched back on.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        journal.lines.clear();
        link.connect_baud = c.connect_baud;
        link.tracking = c.tracking;
        EXPECT_EQ(control.RestoreBoardBaud(), TRUE);
        EXPECT_EQ(journal.lines, c.expected);
    }
}

TEST_F(BoardControl, OtherBoardsAndNoClientRefusedAtOnce)
{
    // Type 2 is left out because it is the one type the board control acts on.
    for (int type : {0, 1, 3, 4}) {
        SCOPED_TRACE(type);
        link.oem_type = type;
        EXPECT_EQ(control.ResetBoard(), FALSE);
        EXPECT_EQ(control.RestoreBoardBaud(), FALSE);
    }
    // With no link at all, both calls also give FALSE, and none of these cases journaled anything.
    control.SetLink(nullptr);
    EXPECT_EQ(control.ResetBoard(), FALSE);
    EXPECT_EQ(control.RestoreBoardBaud(), FALSE);
    EXPECT_TRUE(journal.lines.empty());
}

TEST_F(BoardControl, FailureDuringTheStepsGivesFalse)
{
    // The exception from the first break ends the reset with FALSE, and the corrections flag set
    // beforehand is kept.
    link.throw_on_break = true;
    control.SetCorrectionsUsed(true);
    EXPECT_EQ(control.ResetBoard(), FALSE);
    EXPECT_TRUE(control.CorrectionsUsed());

    // A failure while restoring leaves the events switched on.
    journal.lines.clear();
    // The sleeper throws at the first 1500 ms wait, which comes right after the events were
    // switched off at 9600, so the events have to be switched on again on the way out.
    control.SetSleeper([this](DWORD ms) {
        journal.Add("wait " + std::to_string(ms));
        if (ms == 1500)
            throw std::runtime_error("port gone");
    });
    EXPECT_EQ(control.RestoreBoardBaud(), FALSE);
    ASSERT_FALSE(journal.lines.empty());
    EXPECT_EQ(journal.lines.back(), "events on");
}

// The driver's power switch as the machine offers it.
class PowerSwitch : public ::testing::Test {
protected:
    // Each test sets the power setting, so it is set back to empty for the next one.
    void TearDown() override { tessary::SetGnssPowerSetting(""); }
    std::string Read(const std::string& path)
    {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    TempFolder folder;
};

TEST_F(PowerSwitch, NoSwitchConfiguredFails)
{
    // Each of these settings leaves both requests failing: empty, a form that is neither file: nor
    // command:, a file: with no path, a missing file and a missing program.
    for (const char* setting : {"", "gpio17", "file:", "file:/nonexistent/value", "command:/nonexistent/prog"}) {
        SCOPED_TRACE(setting);
        tessary::SetGnssPowerSetting(setting);
        // For the empty setting, the environment variable is cleared as well, so this case does
        // not depend on the environment the tests run in.
        if (!*setting)
            ::unsetenv("TESSARY_GNSS_POWER");
        CGnssPowerSwitch power;
        EXPECT_EQ(power.PowerOff(), FALSE);
        EXPECT_EQ(power.PowerOn(), FALSE);
    }
}

TEST_F(PowerSwitch, SwitchFileGetsZeroThenOne)
{
    const std::string value = folder.path() + "/value";
    {
        // The file starts at 1 so that the 0 written by PowerOff shows as a change.
        std::ofstream(value) << "1";
    }
    tessary::SetGnssPowerSetting("file:" + value);
    CGnssPowerSwitch power;
    EXPECT_EQ(power.PowerOff(), TRUE);
    // The whole file is compared, so the switch must write the single digit with no line end.
    EXPECT_EQ(Read(value), "0");
    EXPECT_EQ(power.PowerOn(), TRUE);
    EXPECT_EQ(Read(value), "1");
}

TEST_F(PowerSwitch, SwitchProgramGetsOffAndOnAsItsArgument)
{
    const std::string log = folder.path() + "/calls";
    const std::string program = folder.path() + "/power switch";  // a blank in the path stays one argument
    {
        std::ofstream script(program);
        // The script appends its argument count and first argument to the log and exits with 3 for
        // on. The log therefore shows one argument per call, and the exit code decides the result;
        // the chmod below makes the script executable.
        script << "#!/bin/sh\necho \"$#:$1\" >> '" << log << "'\n[ \"$1\" = on ] && exit 3\nexit 0\n";
    }
    ::chmod(program.c_str(), 0700);
    tessary::SetGnssPowerSetting("command:" + program);
    CGnssPowerSwitch power;
    EXPECT_EQ(power.PowerOff(), TRUE);
    EXPECT_EQ(power.PowerOn(), FALSE);  // exit code 3
    EXPECT_EQ(Read(log), "1:off\n1:on\n");
}

TEST_F(PowerSwitch, OnlyTheTwoRequestsOfTheOneDriver)
{
    const std::string value = folder.path() + "/value";
    {
        std::ofstream(value) << "1";
    }
    tessary::SetGnssPowerSetting("file:" + value);
    tessary::GnssPowerDriver driver;
    // Only BAR1: opens the driver, and a request made before a successful open fails.
    EXPECT_EQ(driver.Open("COM1:"), FALSE);
    EXPECT_EQ(driver.IoControl(tessary::kGnssPowerOffRequest), FALSE);  // not open
    ASSERT_EQ(driver.Open("BAR1:"), TRUE);
    // 0x220540 is refused and leaves the file at 1, while 0x220548 is accepted and writes 0.
    EXPECT_EQ(driver.IoControl(0x220540), FALSE);
    EXPECT_EQ(Read(value), "1");
    EXPECT_EQ(driver.IoControl(0x220548), TRUE);
    EXPECT_EQ(Read(value), "0");
}

}  // namespace

namespace {

// Through the receiver client without a receiver component (none registered
// in the test's registry store): the board type is unknown, so the board
// control refuses at once; the events flag and the configured rate pass.
TEST(ReceiverBoardLink, WithoutReceiverTheBoardIsNotReset)
{
    // This gives the client a registry store of its own, in which no receiver component is
    // registered.
    AppFolder folder;
    CReceiverClient client;
    CAppConfig config;
    config.ConnectBaud = 57600;
    CReceiverBoardLink link(client, config);
    // Without a receiver, the board type reads 0, which the board control refuses.
    EXPECT_EQ(link.GetOEMType(), 0);
    EXPECT_EQ(link.ConnectBaud(), 57600);
    link.SetEventsEnabled(true);
    EXPECT_TRUE(client.EventsEnabled());
    link.SetEventsEnabled(false);
    EXPECT_FALSE(client.EventsEnabled());
    // Setting a rate fails because there is no receiver to set it on.
    EXPECT_EQ(link.SetCommBaud(0), FALSE);

    CGnssBoardControl& control = CGnssBoardControl::GetInstance();
    control.SetLink(&link);
    EXPECT_EQ(control.ResetBoard(), FALSE);
    EXPECT_EQ(control.RestoreBoardBaud(), FALSE);
    // This is cleared so the process-wide board control keeps no pointer to this local link.
    control.SetLink(nullptr);
}

}  // namespace
