// Packets of the UDP correction service: the login and keep-alive bytes
// against hand-worked vectors, and the datagram parse over a table of
// framings, damaged packets and lengths beyond the store.
#include <gtest/gtest.h>

#include <string>

#include "corrections/QiroPacket.h"
#include "tests/corrections/qiro_test_packets.h"

using namespace qiro;

namespace {

std::string Zeros(size_t n) { return std::string(n, '\0'); }

Datagram Parse(const std::string& bytes)
{
    return ParseQiroPacket(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size());
}

LoginFields Handheld()
{
    LoginFields f;
    f.localId = "HANDHELD01";
    f.baseId = "BASE7";
    f.server = u"192.168.1.20";
    f.port = 9902;
    return f;
}

}  // namespace

TEST(QiroPacket, LoginByteForByte)
{
    const std::string expected = Bytes({0x24, 0x03, 0xFC, 0x39, 0x00}) + "HANDHELD01" + Zeros(6) + "QuinceMarbleTwig" +
                                 Bytes({0x14, 0x01, 0xA8, 0xC0, 0xAE, 0x26, 0x00, 0x00, 0x52}) + "BASE7" + Zeros(11) +
                                 Bytes({0x5D, 0x0D, 0x0A});
    ASSERT_EQ(expected.size(), 65u);
    EXPECT_EQ(BuildQiroLogin(Handheld()), expected);
}

TEST(QiroPacket, LoginFieldsAreCutOrZeroFilled)
{
    struct Case {
        const char* legend;
        void (*change)(LoginFields&);
        size_t at;
        std::string bytes;
    } cases[] = {
        {"local identifier cut to 16",
         [](LoginFields& f) { f.localId = "ABCDEFGHIJKLMNOPQRS"; },
         5,
         "ABCDEFGHIJKLMNOP"},
        {"empty local identifier", [](LoginFields& f) { f.localId.clear(); }, 5, Zeros(16)},
        {"base identifier cut to 16", [](LoginFields& f) { f.baseId = "0123456789abcdefXYZ"; }, 46, "0123456789abcdef"},
        {"login key of the settings file", [](LoginFields& f) { f.loginKey = "k3y"; }, 21, "k3y" + Zeros(13)},
        {"long login key", [](LoginFields& f) { f.loginKey = "LongerThanSixteenBytes"; }, 21, "LongerThanSixtee"},
        {"IPv6 server", [](LoginFields& f) { f.server = u"::1"; }, 37, Bytes({0xFF, 0xFF, 0xFF, 0xFF})},
        // Every part decimal, leading zeros and all: 192.168.1.10.
        {"leading zeros", [](LoginFields& f) { f.server = u"192.168.001.010"; }, 37, Bytes({0x0A, 0x01, 0xA8, 0xC0})},
        {"no octal digit", [](LoginFields& f) { f.server = u"10.0.0.08"; }, 37, Bytes({0x08, 0x00, 0x00, 0x0A})},
        // Forms outside the address rule, though the socket library's own
        // parse would take them.
        {"short form", [](LoginFields& f) { f.server = u"127.1"; }, 37, Bytes({0xFF, 0xFF, 0xFF, 0xFF})},
        {"part of four digits", [](LoginFields& f) { f.server = u"1.2.3.0004"; }, 37, Bytes({0xFF, 0xFF, 0xFF, 0xFF})},
        {"unspecified", [](LoginFields& f) { f.server = u"000.000.000.000"; }, 37, Bytes({0xFF, 0xFF, 0xFF, 0xFF})},
        {"10.0.0.1, port 2101",
         [](LoginFields& f) {
             f.server = u"10.0.0.1";
             f.port = 2101;
         },
         37,
         Bytes({0x01, 0x00, 0x00, 0x0A, 0x35, 0x08, 0x00, 0x00, 0x52})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        LoginFields f = Handheld();
        c.change(f);
        const std::string login = BuildQiroLogin(f);
        ASSERT_EQ(login.size(), 65u);
        EXPECT_EQ(login.substr(c.at, c.bytes.size()), c.bytes);
        unsigned char x = 0;
        for (size_t i = 0; i < 62; ++i)
            x ^= static_cast<unsigned char>(login[i]);
        EXPECT_EQ(static_cast<unsigned char>(login[62]), x);
        EXPECT_EQ(login.substr(63), "\r\n");
    }
}

TEST(QiroPacket, KeepAliveIsFixedAndBuildingChecksTheBuffer)
{
    const std::string& keepAlive = kQiroKeepAlive;
    EXPECT_EQ(BuildQiroKeepAlive(), keepAlive);

    struct Case {
        int kind;
        size_t capacity;
        int result;
        size_t length;
    } cases[] = {
        {LoginPacket, 1000, 0, 65},
        {LoginPacket, 64, 2, 65},
        {KeepAlivePacket, 16, 0, 16},
        {KeepAlivePacket, 15, 2, 16},
        {1, 1000, -1, 1000},
        {7, 1000, -1, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        std::string buffer(1000, '\x5A');
        size_t length = c.capacity;
        EXPECT_EQ(BuildQiroPacket(c.kind, Handheld(), reinterpret_cast<BYTE*>(buffer.data()), length), c.result);
        EXPECT_EQ(length, c.length);
        if (c.result == 2) {
            EXPECT_EQ(buffer, std::string(1000, '\x5A'));  // nothing written
        }
    }
    size_t length = 16;
    std::string buffer(16, '\0');
    ASSERT_EQ(BuildQiroPacket(KeepAlivePacket, Handheld(), reinterpret_cast<BYTE*>(buffer.data()), length), 0);
    EXPECT_EQ(buffer, keepAlive);
}

TEST(QiroPacket, DatagramParse)
{
    std::string payload200;
    for (int i = 0; i < 200; ++i)
        payload200 += static_cast<char>(i * 7 + 1);
    std::string damaged = QiroTestPacket(6, "ABCDEF");
    damaged[damaged.size() - 3] ^= 0x01;                                       // the checksum
    const std::string beyond = Bytes({0x24, 0x06, 0xF9, 0x01, 0x08}) + "xyz";  // declares 2049 bytes

    struct Case {
        const char* legend;
        std::string bytes;
        int type;
        std::string corrections;
        size_t packets;
    } cases[] = {
        {"acceptance, hand-worked", kQiroAcceptance, 2, "", 0},
        {"acceptance of type 4", QiroTestPacket(4, ""), 4, "", 0},
        {"200-byte corrections (C8 00)", QiroTestPacket(6, payload200), 6, payload200, 1},
        {"nothing for the board", QiroTestPacket(8, "status"), 8, "", 0},
        {"complement F8 is no header", Bytes({0x24, 0x06, 0xF8, 0x03, 0x00}) + "abc" + "\x5A\r\n", -1, "", 0},
        {"no '$' at all", "RTCM bytes without framing", -1, "", 0},
        {"our own login type is not taken", QiroTestPacket(3, "x"), -1, "", 0},
        {"bytes before and after", "junk" + QiroTestPacket(6, "RTCM") + "tail", 6, "RTCM", 1},
        {"two packets in order", QiroTestPacket(6, "first") + QiroTestPacket(6, "second"), 6, "firstsecond", 2},
        {"damaged checksum: type seen, nothing forwarded", damaged, 6, "", 0},
        {"damaged then sound", damaged + QiroTestPacket(6, "ok"), 6, "ok", 1},
        {"cut before CR LF", QiroTestPacket(6, "ABC").substr(0, 9), 6, "", 0},
        {"cut inside the payload", QiroTestPacket(6, payload200).substr(0, 100), 6, "", 0},
        {"bytes between CR and LF are skipped", QiroTestPacket(6, "AB").substr(0, 9) + "zz\n", 6, "AB", 1},
        {"no LF after CR", QiroTestPacket(6, "AB").substr(0, 9) + "zz", 6, "", 0},
        {"empty payload", QiroTestPacket(6, ""), 6, "", 1},
        {"length beyond the store is dropped", beyond + Zeros(40), 6, "", 0},
        {"last header wins: corrections then acceptance", QiroTestPacket(6, "c") + QiroTestPacket(2, ""), 2, "c", 1},
        {"empty datagram", "", -1, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        const Datagram d = Parse(c.bytes);
        EXPECT_EQ(d.type, c.type);
        EXPECT_EQ(d.corrections, c.corrections);
        EXPECT_EQ(d.correctionPackets, c.packets);
    }
    EXPECT_EQ(QiroTestPacket(6, payload200).substr(3, 2), Bytes({0xC8, 0x00}));
    EXPECT_EQ(ParseQiroPacket(nullptr, 10).type, -1);
}
