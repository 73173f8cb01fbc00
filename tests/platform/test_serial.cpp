/*
 * Runs the serial-port calls against a pseudo-terminal: SetUp opens the pty and maps COM9 to its
 * path in the registry, each test opens COM9 exclusively through OpenPort, and TearDown closes
 * whatever handle m_port still holds. Bytes sent from the pty side are polled for with WaitQueued
 * before a read, so reads never race their arrival. Name mapping, exclusive opening, line
 * settings, time-outs, purging and hang-up detection are checked in turn.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/pty.h"
#include "platform/registry.h"
#include "platform/serial.h"
#include "platform/text.h"
#include "tests/support/TempRegistryFolder.h"
#include "tests/support/Wait.h"

using namespace tessary;

namespace {

// Members are built in declaration order, so m_registry exists before SetUp writes the COM9 entry,
// and it is destroyed after m_line.
class SerialPort : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_line.Open());
        ASSERT_EQ(
            RegPutString(HKEY_LOCAL_MACHINE, u"Software\\Tessary\\Ports", u"COM9", Utf8ToUtf16(m_line.PortPath())),
            ERROR_SUCCESS);
    }
    void TearDown() override
    {
        if (m_port != INVALID_HANDLE_VALUE)
            CloseHandle(m_port);
    }

    HANDLE OpenPort(const char16_t* name = u"COM9:")
    {
        m_port = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        return m_port;
    }

    // Waits (bounded) until the port has `n` bytes queued.
    DWORD WaitQueued(DWORD n)
    {
        // Polls for up to 10 s and returns the last count seen, so a caller's ASSERT_EQ shows how
        // many bytes did arrive when time ran out.
        COMSTAT stat{};
        tessary::test::WaitFor(
            [&] {
                ClearCommError(m_port, nullptr, &stat);
                return stat.cbInQue >= n;
            },
            std::chrono::seconds(10));
        return stat.cbInQue;
    }

    tessary::test::TempRegistryFolder m_registry;
    PseudoTerminal m_line;
    HANDLE m_port = INVALID_HANDLE_VALUE;
};

}  // namespace

TEST(ComPortNames, NumberAndDevice)
{
    struct Case {
        const char* legend;
        std::u16string name;
        int number;
    } cases[] = {
        {"below 10 with colon", u"COM9:", 9},
        {"from 10 on, device namespace", u"\\\\.\\COM12", 12},
        {"lower case, no colon", u"com3", 3},
        {"no digits", u"COM:", 0},
        {"letters", u"COMX:", 0},
        {"other device", u"LPT1:", 0},
        {"too large", u"COM256", 0},
        {"a path", u"/dev/ttyUSB0", 0},
    };
    // Accepted spellings are an optional colon, either letter case and the device namespace;
    // anything else, and a number of 256, gives 0.
    for (const auto& c : cases)
        EXPECT_EQ(ComPortNumber(c.name), c.number) << c.legend;

    // Without a registry entry COMn falls back to /dev/ttyS(n-1), so 12 gives ttyS11; a registry
    // entry for the port overrides that.
    tessary::test::TempRegistryFolder empty;
    EXPECT_EQ(ComPortDevice(1), "/dev/ttyS0");
    EXPECT_EQ(ComPortDevice(12), "/dev/ttyS11");
    RegPutString(HKEY_LOCAL_MACHINE, u"Software\\Tessary\\Ports", u"COM12", u"/dev/ttyUSB0");
    EXPECT_EQ(ComPortDevice(12), "/dev/ttyUSB0");
}

TEST_F(SerialPort, OpensThroughTheRegistryAndIsNotShared)
{
    ASSERT_NE(OpenPort(), INVALID_HANDLE_VALUE);
    // Another spelling of the same COM9, which is already held with share mode 0, so it is refused
    // with ERROR_ACCESS_DENIED.
    HANDLE second = CreateFileW(u"\\\\.\\COM9", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(second, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));

    // COM200 has no entry, so it falls back to /dev/ttyS199, which is absent, and the open fails
    // with ERROR_FILE_NOT_FOUND.
    HANDLE missing = CreateFileW(u"COM200", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(missing, INVALID_HANDLE_VALUE) << "/dev/ttyS199 does not exist";
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

TEST_F(SerialPort, LineSettingsReachTheDevice)
{
    ASSERT_NE(OpenPort(), INVALID_HANDLE_VALUE);
    struct Case {
        const char* legend;
        DWORD baud;
        BYTE size, parity, stop;
        bool accepted;
    } cases[] = {
        {"115200 8N1", 115200, 8, NOPARITY, ONESTOPBIT, true},
        {"9600 7E2", 9600, 7, EVENPARITY, TWOSTOPBITS, true},
        {"4800 8O1", 4800, 8, ODDPARITY, ONESTOPBIT, true},
        {"unknown baud", 12345, 8, NOPARITY, ONESTOPBIT, false},
        {"9 data bits", 9600, 9, NOPARITY, ONESTOPBIT, false},
        {"1.5 stop bits", 9600, 8, NOPARITY, ONE5STOPBITS, false},
    };
    for (const auto& c : cases) {
        // Each round starts from the port's current state, so only the four fields set below
        // change.
        DCB dcb{};
        ASSERT_TRUE(GetCommState(m_port, &dcb));
        dcb.BaudRate = c.baud;
        dcb.ByteSize = c.size;
        dcb.Parity = c.parity;
        dcb.StopBits = c.stop;
        EXPECT_EQ(SetCommState(m_port, &dcb) != FALSE, c.accepted) << c.legend;
        if (!c.accepted)
            continue;
        unsigned kernelBaud = 0;
        // Read back from the pty itself, so the speed is shown to reach the kernel and not just
        // the DCB.
        ASSERT_TRUE(m_line.PortSpeed(kernelBaud)) << c.legend;
        EXPECT_EQ(kernelBaud, c.baud) << c.legend;
        DCB back{};
        ASSERT_TRUE(GetCommState(m_port, &back));
        EXPECT_EQ(back.BaudRate, c.baud) << c.legend;
        // A pseudo-terminal always carries 8 bits without parity, whatever
        // was asked; a real line keeps the framing.
    }
    DCB dcb{};
    ASSERT_TRUE(GetCommState(m_port, &dcb));
    EXPECT_EQ(dcb.ByteSize, 8);
    EXPECT_EQ(dcb.Parity, NOPARITY);
}

TEST_F(SerialPort, ReadsWhatIsQueuedAndWritesToTheLine)
{
    ASSERT_NE(OpenPort(), INVALID_HANDLE_VALUE);
    // In Win32 field order: a 65535 ms interval, no read total, and writes bounded by 10 ms per
    // byte plus 1000 ms, so 10*14+1000 = 1140 ms for the 14 bytes below.
    COMMTIMEOUTS t{65535, 0, 0, 10, 1000};
    ASSERT_TRUE(SetCommTimeouts(m_port, &t));

    const std::string frame = "$GPGGA,1*00\r\n\x00\xff";
    ASSERT_TRUE(m_line.Send(std::string(frame.data(), 16)));
    // Waiting for all 16 bytes keeps the read from ending with only part of the frame.
    ASSERT_EQ(WaitQueued(16), 16u);
    char buffer[64];
    DWORD got = 0;
    ASSERT_TRUE(ReadFile(m_port, buffer, 16, &got, nullptr));
    EXPECT_EQ(std::string(buffer, got), std::string(frame.data(), 16)) << "raw: CR LF, NUL and 0xFF pass untouched";

    DWORD put = 0;
    ASSERT_TRUE(WriteFile(m_port, "log bestposa\r\n", 14, &put, nullptr));
    EXPECT_EQ(put, 14u);
    EXPECT_EQ(m_line.Receive(14, 10000), "log bestposa\r\n");

    // Immediate reads return at once with nothing queued.
    COMMTIMEOUTS immediate{MAXDWORD, 0, 0, 0, 0};
    ASSERT_TRUE(SetCommTimeouts(m_port, &immediate));
    // The queue was drained by the 16-byte read, so this 64-byte request succeeds with 0 bytes at
    // once.
    ASSERT_TRUE(ReadFile(m_port, buffer, sizeof buffer, &got, nullptr));
    EXPECT_EQ(got, 0u);
    // A total time-out ends a read that gets too little.
    COMMTIMEOUTS total{0, 0, 30, 0, 0};
    ASSERT_TRUE(SetCommTimeouts(m_port, &total));
    ASSERT_TRUE(m_line.Send("AB"));
    ASSERT_EQ(WaitQueued(2), 2u);
    // Asks for 64 bytes, gets the 2 queued, and ends successfully when the 30 ms total runs out.
    ASSERT_TRUE(ReadFile(m_port, buffer, sizeof buffer, &got, nullptr));
    EXPECT_EQ(std::string(buffer, got), "AB");
}

TEST_F(SerialPort, PurgeBreakAndAGoneLine)
{
    ASSERT_NE(OpenPort(), INVALID_HANDLE_VALUE);
    ASSERT_TRUE(m_line.Send("stale bytes"));
    ASSERT_EQ(WaitQueued(11), 11u);
    // Drops the 11 stale bytes, so the input count then reads 0.
    ASSERT_TRUE(PurgeComm(m_port, PURGE_RXCLEAR | PURGE_TXCLEAR));
    COMSTAT stat{};
    ASSERT_TRUE(ClearCommError(m_port, nullptr, &stat));
    EXPECT_EQ(stat.cbInQue, 0u);

    EXPECT_TRUE(SetCommBreak(m_port));
    EXPECT_TRUE(ClearCommBreak(m_port));
    EXPECT_TRUE(SetupComm(m_port, 1024, 1024));
    EXPECT_TRUE(SetCommMask(m_port, 0));

    m_line.Close();  // the cable is pulled
    char buffer[8];
    // Starts at 99 so the check proves a failed read still writes 0.
    DWORD got = 99;
    EXPECT_FALSE(ReadFile(m_port, buffer, sizeof buffer, &got, nullptr));
    EXPECT_EQ(got, 0u);

    ASSERT_TRUE(CloseHandle(m_port));
    EXPECT_FALSE(ReadFile(m_port, buffer, sizeof buffer, &got, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(SetCommBreak(m_port));
    // Cleared so TearDown does not close the handle again.
    m_port = INVALID_HANDLE_VALUE;
}

// The purge observer sees every PurgeComm call with its handle and flags,
// also one on a handle that is no port, until it is removed.
TEST_F(SerialPort, ThePurgeObserverSeesEachPurgeUntilRemoved)
{
    ASSERT_NE(OpenPort(), INVALID_HANDLE_VALUE);
    struct Seen {
        HANDLE port;
        DWORD flags;
    };
    std::vector<Seen> seen;
    SetPurgeObserver([&](HANDLE port, DWORD flags) { seen.push_back({port, flags}); });
    EXPECT_TRUE(PurgeComm(m_port, PURGE_RXCLEAR));
    EXPECT_TRUE(PurgeComm(m_port, PURGE_TXABORT | PURGE_TXCLEAR));
    // A null handle fails the purge, yet it is still reported with its flags.
    EXPECT_FALSE(PurgeComm(nullptr, PURGE_RXCLEAR));
    SetPurgeObserver(nullptr);
    // Not recorded, because the observer is cleared; hence 3 entries.
    EXPECT_TRUE(PurgeComm(m_port, PURGE_RXCLEAR | PURGE_TXCLEAR));
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].port, m_port);
    EXPECT_EQ(seen[0].flags, DWORD(PURGE_RXCLEAR));
    EXPECT_EQ(seen[1].port, m_port);
    EXPECT_EQ(seen[1].flags, DWORD(PURGE_TXABORT | PURGE_TXCLEAR));
    EXPECT_EQ(seen[2].port, nullptr);
    EXPECT_EQ(seen[2].flags, DWORD(PURGE_RXCLEAR));
}

// A line whose far end closed reads nothing for ever: it shows as lost (at
// once, without waiting), and a closed handle never does.
TEST_F(SerialPort, AHungUpLineShowsAsLost)
{
    ASSERT_NE(OpenPort(), INVALID_HANDLE_VALUE);
    ASSERT_TRUE(m_line.Send("bytes"));
    ASSERT_EQ(WaitQueued(5), 5u);
    EXPECT_FALSE(CommLineLost(m_port)) << "a live line with bytes queued";
    char buffer[8] = {};
    DWORD got = 0;
    // Drained: a live line with nothing queued, which must not count as lost.
    ASSERT_TRUE(ReadFile(m_port, buffer, 5, &got, nullptr));
    EXPECT_FALSE(CommLineLost(m_port)) << "a live, empty line";

    m_line.Close();  // the cable is pulled
    // Polled for up to 10 s; a true result ends the wait at once.
    EXPECT_TRUE(test::WaitFor([&] { return CommLineLost(m_port); }, std::chrono::seconds(10)));

    ASSERT_TRUE(CloseHandle(m_port));
    EXPECT_FALSE(CommLineLost(m_port));
    m_port = INVALID_HANDLE_VALUE;
}
