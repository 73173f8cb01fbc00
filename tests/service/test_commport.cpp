/*
 * Exercises the port layer on pseudo terminals and temporary files. Serial ports are reached
 * through a registry entry that maps a COM name to the terminal's device path. CreatePortInstance
 * builds, opens and records the current port; ExitPortInstance frees it and clears the pointer.
 * The tests cover port naming, what a serial Close purges, SetBaud, read and write failures on a
 * lost line, and the factory's result codes. Replay ports read a file through a position shared by
 * every replay port, which Replay rewinds around each test.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/pty.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "service/CommPort_File.h"
#include "service/CommPort_Serial.h"
#include "service/PortFactory.h"
#include "tests/platform/temp_folder.h"
#include "tests/support/PurgeLog.h"
#include "tests/support/TempRegistryFolder.h"
#include "tests/support/Wait.h"

using namespace Tessary2011::VnComm;
using tessary::PseudoTerminal;
using tessary::test::PurgeLog;

namespace {

PARAM_COM Record(BYTE port, DWORD baud = 115200)
{
    // 8 data bits, 0 for parity and stop-bit codes, 1024-byte queues, and 115200 baud unless
    // given.
    PARAM_COM r{};
    r.Port = port;
    r.BaudRate = baud;
    r.DataBits = 8;
    r.Parity = 0;
    r.StopBits = 0;
    r.RxQueue = 1024;
    r.TxQueue = 1024;
    return r;
}

// Reads from the port until `length` bytes came or 10 s passed.
std::string ReadAll(CommPort* port, size_t length)
{
    std::string out;
    BYTE buffer[2048];
    // Polls until the lambda returns true or 10 s pass, appending each read, so a line that comes
    // in pieces is rebuilt. On timeout the result is shorter than `length`.
    tessary::test::WaitFor(
        [&] {
            const DWORD n = port->Read(buffer, sizeof buffer);
            out.append(reinterpret_cast<char*>(buffer), n);
            return out.size() >= length;
        },
        std::chrono::seconds(10));
    return out;
}

// The temporary registry folder keeps the port mappings from outliving the test. SetUp points COM9
// at the terminal. TearDown frees whatever port a test left in m_port.
class Ports : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_line.Open());
        Map(u"COM9");
    }
    void TearDown() override { ExitPortInstance(&m_port); }
    void Map(const char16_t* name)
    {
        // Stores the terminal's device path as UTF-16 under the port name. This is the mapping the
        // serial open follows to reach the pseudo terminal.
        ASSERT_EQ(tessary::RegPutString(
                      HKEY_LOCAL_MACHINE, u"Software\\Tessary\\Ports", name, tessary::Utf8ToUtf16(m_line.PortPath())),
                  ERROR_SUCCESS);
    }

    tessary::test::TempRegistryFolder m_registry;
    PseudoTerminal m_line;
    CommPort* m_port = nullptr;
};

}  // namespace

// Ports 1 to 9 use the short "COMn:" form; 10 and above use the "\\.\COMn" device form.
TEST(PortNames, ShortNamesBelowTenDeviceNamesFromTenOn)
{
    struct Case {
        int port;
        std::u16string name;
    } cases[] = {{1, u"COM1:"}, {9, u"COM9:"}, {10, u"\\\\.\\COM10"}, {12, u"\\\\.\\COM12"}};
    for (const auto& c : cases)
        EXPECT_EQ(CommPort_Serial::DeviceName(c.port), c.name) << c.port;
}

TEST_F(Ports, SerialPortOnAPseudoTerminal)
{
    // Each pass remaps its name to the same terminal and ends with ExitPortInstance, so the second
    // pass starts with no current port.
    for (BYTE number : {BYTE(9), BYTE(12)}) {  // "COM9:" and "\\.\COM12"
        Map(number == 9 ? u"COM9" : u"COM12");
        PARAM_COM record = Record(number);
        // 0 means success, and the factory then reports the new port as current.
        ASSERT_EQ(CreatePortInstance(PortKind_Serial, &record, m_port), 0u) << int(number);
        ASSERT_NE(m_port, nullptr);
        EXPECT_EQ(CurrentPort(), m_port);
        // Kind 0 is serial; the replay test expects 3 for file ports.
        EXPECT_EQ(m_port->GetKind(), 0u);
        EXPECT_TRUE(m_port->IsOpen());
        unsigned baud = 0;
        // The terminal's side confirms the baud rate the record asked for really reached the line.
        ASSERT_TRUE(m_line.PortSpeed(baud));
        EXPECT_EQ(baud, 115200u);

        BYTE buffer[16];
        // Read does not block: with nothing queued it returns 0 at once.
        EXPECT_EQ(m_port->Read(buffer, sizeof buffer), 0u) << "nothing queued: 0 at once";

        const std::string gga = "$GPGGA,092750.000,5321.6802,N,00630.3372,W,1,8,1.03,61.7,M,55.2,M,,*76\r\n";
        ASSERT_TRUE(m_line.Send(gga));
        EXPECT_EQ(ReadAll(m_port, gga.size()), gga);

        const std::string command = "LOG COM1 BESTPOSA ONTIME 1\r\n";
        EXPECT_EQ(m_port->Write(reinterpret_cast<const BYTE*>(command.data()), DWORD(command.size())),
                  DWORD(command.size()));
        EXPECT_EQ(m_line.Receive(command.size(), 10000), command);

        EXPECT_TRUE(m_port->SetBreak());
        EXPECT_TRUE(m_port->ClearBreak());

        // After Close, Read, Write and SetBreak all fail quietly, returning 0 or false.
        m_port->Close();
        EXPECT_FALSE(m_port->IsOpen());
        EXPECT_EQ(m_port->Read(buffer, sizeof buffer), 0u);
        EXPECT_EQ(m_port->Write(buffer, 1), 0u);
        EXPECT_FALSE(m_port->SetBreak());
        ExitPortInstance(&m_port);
        EXPECT_EQ(m_port, nullptr);
        EXPECT_EQ(CurrentPort(), nullptr);
    }
}

// What a close of the serial port discards: both queues, as every close
// did (the firmware upgrade's port closes so); only the receive queue after
// KeepOutputAtClose (a drain before the close completed), so that the
// system sends what the port still holds; both again when the line is lost
// by then, or when the port was opened anew since.
TEST_F(Ports, ACloseKeepsTheOutputOnlyAfterACompletedDrainOnALiveLine)
{
    // The purge-flag bits as PurgeLog records them.
    constexpr DWORD kTx = PurgeLog::kTransmit;
    constexpr DWORD kRx = PurgeLog::kReceive;
    struct Case {
        const char* legend;
        bool keep;
        bool lineLost;
        bool reopened;
        DWORD purged;
    } cases[] = {
        {"a close as ever", false, false, false, kTx | kRx},
        {"after a completed drain", true, false, false, kRx},
        {"after a completed drain, the line lost", true, true, false, kTx | kRx},
        {"after a completed drain, opened anew", true, false, true, kTx | kRx},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        // A new terminal for each case, since the line-lost case closes its own, and COM9 is
        // remapped to it.
        PseudoTerminal line;
        ASSERT_TRUE(line.Open());
        ASSERT_EQ(tessary::RegPutString(
                      HKEY_LOCAL_MACHINE, u"Software\\Tessary\\Ports", u"COM9", tessary::Utf8ToUtf16(line.PortPath())),
                  ERROR_SUCCESS);
        const PARAM_COM record = Record(9);
        // Used directly rather than through the factory, so no current-port record is involved.
        CommPort_Serial port;
        ASSERT_EQ(port.Open(&record), 0u);
        if (c.keep)
            port.KeepOutputAtClose();
        // Opening again after KeepOutputAtClose clears the keep, so this case expects both queues
        // purged.
        if (c.reopened) {
            ASSERT_EQ(port.Open(&record), 0u);
        }
        if (c.lineLost) {
            line.Close();  // the cable is pulled
            ASSERT_TRUE(tessary::test::WaitFor([&] { return port.IsLost(); }));
        }
        // Made just before the closes, so only purges made by Close are recorded. The expected
        // vector holds exactly one entry because the second Close adds none.
        PurgeLog purges;
        port.Close();
        port.Close();  // a second close purges nothing
        EXPECT_EQ(purges.Flags(), std::vector<DWORD>{c.purged});
    }
}

TEST_F(Ports, BluetoothRecordOpensASerialPort)
{
    // A Bluetooth record with port 9 goes through the COM9 mapping and comes back as a serial port
    // (kind 0) at 9600 baud.
    PARAM_BT record{};
    record.Port = 9;
    record.BaudRate = 9600;
    record.DataBits = 8;
    ASSERT_EQ(CreatePortInstance(PortKind_Bluetooth, &record, m_port), 0u);
    EXPECT_EQ(m_port->GetKind(), 0u);
    unsigned baud = 0;
    ASSERT_TRUE(m_line.PortSpeed(baud));
    EXPECT_EQ(baud, 9600u);
}

TEST_F(Ports, CreationFailures)
{
    PARAM_COM good = Record(9);
    ASSERT_EQ(CreatePortInstance(PortKind_Serial, &good, m_port), 0u);
    // The first port stays open so the "busy device" case finds the device taken.
    CommPort* const first = m_port;

    PARAM_SOCK sock{};
    PARAM_COM noDevice = Record(200);  // /dev/ttyS199
    PARAM_COM badBaud = Record(9, 12345);
    struct Case {
        const char* legend;
        int32_t kind;
        const void* parameter;
        DWORD result;
        bool clearsCurrent;
    } cases[] = {
        {"socket kind", PortKind_Socket, &sock, 2, false},
        {"unknown kind", 7, &good, 2, false},
        {"null serial record", PortKind_Serial, nullptr, 4, true},
        {"busy device (not shared)", PortKind_Serial, &good, 4, true},
        {"no such device", PortKind_Serial, &noDevice, 4, true},
        {"settings refused: the platform's code", PortKind_Serial, &badBaud, ERROR_INVALID_PARAMETER, true},
        {"null replay path", PortKind_File, nullptr, 1, true},
        {"missing replay file", PortKind_File, "/nonexistent/replay.bin", 1, true},
    };
    for (const auto& c : cases) {
        // Every failure leaves the out pointer alone.
        CommPort* out = first;
        // The busy case needs the first port still open; the refused
        // settings need it closed so that only the baud rate fails.
        if (std::string(c.legend).rfind("settings", 0) == 0)
            first->Close();
        // `out` starts as `first`, so an unchanged pointer proves failure wrote nothing.
        EXPECT_EQ(CreatePortInstance(c.kind, c.parameter, out), c.result) << c.legend;
        EXPECT_EQ(out, first) << c.legend;
        if (c.clearsCurrent) {
            EXPECT_EQ(CurrentPort(), nullptr) << c.legend;
        }
    }
    // The port whose settings were refused was closed again: it opens anew.
    CommPort* again = nullptr;
    // After all the failures the same record opens again and becomes current.
    ASSERT_EQ(CreatePortInstance(PortKind_Serial, &good, again), 0u);
    EXPECT_EQ(CurrentPort(), again);
    ExitPortInstance(&again);
    ExitPortInstance(nullptr);  // ignored
}

TEST_F(Ports, SetBaudReachesTheCurrentSerialPortOnly)
{
    // SetBaud acts only on the current serial port. With no port, a closed port or a rate the line
    // refuses, it does nothing and reports nothing.
    SetBaud(38400);  // no port: nothing happens
    PARAM_COM record = Record(9, 9600);
    ASSERT_EQ(CreatePortInstance(PortKind_Serial, &record, m_port), 0u);
    SetBaud(38400);
    unsigned baud = 0;
    ASSERT_TRUE(m_line.PortSpeed(baud));
    EXPECT_EQ(baud, 38400u);
    // The line keeps 38400 and the port stays open.
    SetBaud(12345);  // refused by the line: swallowed, the port runs on
    ASSERT_TRUE(m_line.PortSpeed(baud));
    EXPECT_EQ(baud, 38400u);
    EXPECT_TRUE(m_port->IsOpen());

    m_port->Close();
    SetBaud(4800);  // a closed current port: swallowed as well
    ExitPortInstance(&m_port);
    SetBaud(4800);
}

TEST_F(Ports, NoReadFailureEscapes)
{
    PARAM_COM record = Record(9);
    ASSERT_EQ(CreatePortInstance(PortKind_Serial, &record, m_port), 0u);
    BYTE buffer[64];
    // A null buffer or a zero length both return 0 without reading.
    EXPECT_EQ(m_port->Read(nullptr, 64), 0u);
    EXPECT_EQ(m_port->Read(buffer, 0), 0u);
    // Seven bytes are sent before the line is closed, so a read may still return some of them,
    // hence the bound of 7.
    ASSERT_TRUE(m_line.Send("partial"));
    m_line.Close();  // the cable is pulled with bytes under way
    for (int i = 0; i < 3; ++i) {
        DWORD n = 99;
        EXPECT_NO_THROW(n = m_port->Read(buffer, sizeof buffer));
        EXPECT_LE(n, 7u);
    }
    DWORD n = 99;
    EXPECT_NO_THROW(n = m_port->Write(buffer, 4));
    EXPECT_EQ(n, 0u);

    // A port that was never opened also returns 0 instead of throwing.
    CommPort_Serial never_opened;
    EXPECT_NO_THROW(n = never_opened.Read(buffer, sizeof buffer));
    EXPECT_EQ(n, 0u);
}

// The replay position is shared by every replay port, so it is rewound before each test and again
// after it to keep tests independent.
class Replay : public ::testing::Test {
protected:
    void SetUp() override { CommPort_File::RewindReplay(); }
    void TearDown() override
    {
        ExitPortInstance(&m_port);
        CommPort_File::RewindReplay();
    }
    std::string MakeFile(const std::string& name, const std::string& bytes)
    {
        std::string path = m_folder.path() + "/" + name;
        EXPECT_EQ(tessary::WriteFileAtomically(path, bytes), 0);
        return path;
    }
    TempFolder m_folder;
    CommPort* m_port = nullptr;
};

TEST_F(Replay, ShortFileComesInOneReadThenEndOfFile)
{
    // The length 15 is given so the embedded zero bytes stay in the string.
    const std::string bytes("\xAA\x44\x12\x1C\x00\x00\r\n$GPGSV", 15);
    std::string path = MakeFile("short.bin", bytes);
    ASSERT_EQ(CreatePortInstance(PortKind_File, path.c_str(), m_port), 0u);
    // Kind 3 is a file port. It takes no writes and no breaks.
    EXPECT_EQ(m_port->GetKind(), 3u);
    EXPECT_TRUE(m_port->IsOpen());
    EXPECT_EQ(m_port->Write(reinterpret_cast<const BYTE*>("x"), 1), 0u);
    EXPECT_FALSE(m_port->SetBreak());
    EXPECT_FALSE(m_port->ClearBreak());

    BYTE buffer[2048];
    // A 2048-byte buffer takes the whole 15-byte file in one read. The next read returns 0 at end
    // of file, and the position stays at 15.
    DWORD n = m_port->Read(buffer, sizeof buffer);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), n), bytes);
    EXPECT_EQ(m_port->Read(buffer, sizeof buffer), 0u);
    EXPECT_EQ(CommPort_File::ReplayPosition(), 15u);
}

TEST_F(Replay, PositionCarriesOverClosesAndPorts)
{
    std::string path = MakeFile("stream.bin", "0123456789ABCDEF");
    BYTE buffer[4];
    ASSERT_EQ(CreatePortInstance(PortKind_File, path.c_str(), m_port), 0u);
    ASSERT_EQ(m_port->Read(buffer, 4), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 4), "0123");

    // The position lives outside the port object. After Close the next read reopens the file at
    // byte 4, and a new port goes on from byte 8.
    m_port->Close();  // the next read opens the file again and goes on
    ASSERT_EQ(m_port->Read(buffer, 4), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 4), "4567");
    ExitPortInstance(&m_port);

    ASSERT_EQ(CreatePortInstance(PortKind_File, path.c_str(), m_port), 0u);
    ASSERT_EQ(m_port->Read(buffer, 4), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 4), "89AB") << "a second port continues";
}

TEST_F(Replay, OverlongPathIsRefusedNotCut)
{
    // A file whose path is exactly 255 bytes, and a 256-byte path whose
    // first 255 bytes name that file.
    std::string base = m_folder.path() + "/";
    // Sized so that base plus name is exactly 255 bytes: a 40-byte base gives 215 'r's.
    std::string name(255 - base.size(), 'r');
    std::string path255 = MakeFile(name, "wrong file");
    ASSERT_EQ(path255.size(), 255u);
    std::string path256 = path255 + "x";

    // The 256-byte path is refused with 1 rather than cut to 255, which would open "wrong file".
    // m_port stays null.
    EXPECT_EQ(CreatePortInstance(PortKind_File, path256.c_str(), m_port), 1u);
    EXPECT_EQ(m_port, nullptr);
    std::string longer = path255 + std::string(1000, 'y');
    EXPECT_EQ(CreatePortInstance(PortKind_File, longer.c_str(), m_port), 1u);

    // A 255-byte path is still accepted, and Path reports it whole.
    ASSERT_EQ(CreatePortInstance(PortKind_File, path255.c_str(), m_port), 0u) << "255 bytes still open";
    EXPECT_EQ(static_cast<CommPort_File*>(m_port)->Path(), path255);
}
