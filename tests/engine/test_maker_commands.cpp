// Device-management commands of our own receivers: the frames of every
// command on both links, the conditions on radio model and replies, the
// caster login through the modem, and board commands in RZ frames.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/Em_Gnss.h"
#include "engine/maker/Em_MnfctrTremo.h"
#include "tests/engine/dollar_frame_builder.h"

using namespace Tessary2011::VnParse;
using namespace dollar_test;

namespace {

Bytes Of(const _STR_CMD& r) { return Bytes(r.data, r.data + r.length); }

void Feed(Em_MnfctrTremo& m, const Bytes& b)
{
    m.Buffer().Write(b.data(), static_cast<DWORD>(b.size()));
    while (m.Parse_Buffer() != 0) {
    }
}

Bytes Vi(uint8_t letter, const Bytes& data) { return Reply("VI", Cat({ModuleReply(letter, data), B({0, 0})})); }

// System information naming radio model `model` (1, 2, 5, 6 or 7).
Bytes SystemInfo(int model)
{
    Bytes block(128, 0);
    std::memcpy(block.data(), "K27T", 4);
    block[59] = model == 2 ? 3 : (model == 5 ? 4 : 0);
    block[126] = model == 6 ? 3 : (model == 7 ? 5 : 0);
    return Cat(
        {Reply("SI", Bytes(block.begin(), block.begin() + 64)), Reply("SI", Bytes(block.begin() + 64, block.end()))});
}

struct Golden {
    const char* name;
    std::function<void(Em_MnfctrTremo&, Em_CmdList&)> build;
    const char* code;  // "VS" for module commands
    uint8_t letter;    // module letter
    Bytes data;
    DWORD delay;
};

std::vector<Golden> Goldens()
{
    Bytes crs(128);
    for (int i = 0; i < 128; ++i)
        crs[i] = static_cast<uint8_t>(i * 3);
    return {
        {"Get_DeviceInfo", [](auto& m, auto& c) { m.Get_DeviceInfo(c); }, "SI", 0, {}, 200},
        {"Get_Battery", [](auto& m, auto& c) { m.Get_Battery(c); }, "SD", 0, {}, 200},
        {"Get_CloseReceiver", [](auto& m, auto& c) { m.Get_CloseReceiver(c); }, "SG", 0, B({0}), 200},
        {"Get_200Data on", [](auto& m, auto& c) { m.Get_200Data(c, true); }, "RG", 0, B({200}), 100},
        {"Get_200Data off", [](auto& m, auto& c) { m.Get_200Data(c, false); }, "RG", 0, B({0}), 100},
        {"Send_Gprs_DiffInfo", [](auto& m, auto& c) { m.Send_Gprs_DiffInfo(c); }, "RX", 0, {}, 200},
        {"Send_DevcInfo_Update_Str", [](auto& m, auto& c) { m.Send_DevcInfo_Update_Str(c); }, "SS", 0, B({1, 6}), 100},
        {"Send_DevcInfo_Update_Crs",
         [crs](auto& m, auto& c) { m.Send_DevcInfo_Update_Crs(c, 0x0102, crs.data(), 128); },
         "SX",
         0,
         Cat({B({0, 0, 0, 1, 2}), crs}),
         100},
        {"Set_DevcInfo", [](auto& m, auto& c) { m.Set_DevcInfo(c, 0x3E, 0x1FF); }, "SJ", 0, B({0x3E, 0xFF}), 200},
        {"Get_Gprs_Info", [](auto& m, auto& c) { m.Get_Gprs_Info(c); }, "VS", 'Y', {}, 200},
        {"Get_Gprs_Status", [](auto& m, auto& c) { m.Get_Gprs_Status(c); }, "VS", 'c', {}, 200},
        {"Get_Gprs_Signal", [](auto& m, auto& c) { m.Get_Gprs_Signal(c); }, "VS", 'e', {}, 200},
        {"Get_Gprs_Eroinfo", [](auto& m, auto& c) { m.Get_Gprs_Eroinfo(c); }, "VS", 'h', {}, 200},
        {"Get_Gprs_Reset", [](auto& m, auto& c) { m.Get_Gprs_Reset(c); }, "VS", '+', {}, 200},
        {"Get_Gprs_CosMdl", [](auto& m, auto& c) { m.Get_Gprs_CosMdl(c); }, "VS", 'j', {}, 200},
        {"Set_Gprs_CosMdl", [](auto& m, auto& c) { m.Set_Gprs_CosMdl(c, 2); }, "VS", 'i', B({2}), 200},
        {"Set_Gprs_Modle",
         [](auto& m, auto& c) { m.Set_Gprs_Modle(c, static_cast<Gprs_Modle>(1)); },
         "VS",
         ']',
         B({1}),
         200},
        {"Set_Gprs_BaseId",
         [](auto& m, auto& c) { m.Set_Gprs_BaseId(c, reinterpret_cast<const BYTE*>("0042"), 4); },
         "VS",
         '^',
         Text("0042"),
         200},
        {"Send_Gprs_GetList", [](auto& m, auto& c) { m.Send_Gprs_GetList(c); }, "VS", 't', {}, 200},
        {"Send_Gprs_DisConct", [](auto& m, auto& c) { m.Send_Gprs_DisConct(c); }, "VS", 'q', {}, 200},
        {"Send_Dial_Prtl", [](auto& m, auto& c) { m.Send_Dial_Prtl(c); }, "VS", 'g', {}, 200},
        {"Set_Dial_Prtl", [](auto& m, auto& c) { m.Set_Dial_Prtl(c, 3); }, "VS", 'f', B({3}), 200},
        {"Send_Cors_Info_Auto", [](auto& m, auto& c) { m.Send_Cors_Info_Auto(c); }, "VS", 'l', {}, 200},
        {"Set_Radio_Mdl",
         [](auto& m, auto& c) { m.Set_Radio_Mdl(c, static_cast<Rdo_Mdl>(4)); },
         "VS",
         0x60,
         B({4}),
         200},
    };
}

TEST(MakerCommands, EveryCommandOnBothLinks)
{
    struct Link {
        Com_Status status;
        uint8_t plain;
        uint8_t module;
    };
    const Link links[] = {{COM_STATUS_CABLE, kCable, kCableVs}, {COM_STATUS_BLUETOOTH, kBluetooth, kBluetoothVs}};
    for (const Link& link : links) {
        for (const Golden& g : Goldens()) {
            SCOPED_TRACE(std::string(g.name) + (link.status == COM_STATUS_CABLE ? " cable" : " bluetooth"));
            Em_MnfctrTremo m;
            m.SetComStatus(link.status);
            Em_CmdList cmds;
            g.build(m, cmds);
            ASSERT_EQ(cmds.size(), 1u);
            const Bytes expected = std::string(g.code) == "VS" ? ModuleFrame(g.letter, g.data, link.module)
                                                               : Frame(g.code, link.plain, g.data);
            EXPECT_EQ(Of(cmds[0]), expected);
            EXPECT_EQ(cmds[0].delay, g.delay);
        }
    }
}

TEST(MakerCommands, NoLinkVariantQueuesEmptyRecords)
{
    for (const Golden& g : Goldens()) {
        SCOPED_TRACE(g.name);
        Em_MnfctrTremo m;
        m.SetComStatus(COM_STATUS_OTHER);
        Em_CmdList cmds;
        g.build(m, cmds);
        ASSERT_EQ(cmds.size(), 1u);
        EXPECT_EQ(cmds[0].length, 0u);
    }
}

TEST(MakerCommands, FacadeSendsTheEightDeviceSettingsWithTheirKeys)
{
    Em_Gnss gnss(GNSS_MANUFACTURER_TREMO, MAINBD_NOVATEL);
    gnss.Set_Com_Status(COM_STATUS_BLUETOOTH);
    Em_CmdList cmds;
    gnss.Set_DevcInfo_Mask(cmds, 1);
    gnss.Set_DevcInfo_RrdTp(cmds, 2);
    gnss.Set_DevcInfo_RrdTime(cmds, 3);
    gnss.Set_DevcInfo_RrdFrq(cmds, 4);
    gnss.Set_DevcInfo_OutPut(cmds, 5);
    gnss.Set_DevcInfo_StrtTp(cmds, 6);
    gnss.Set_DevcInfo_TrsmtPort(cmds, 7);
    gnss.Set_DevcInfo_TrsmtFmat(cmds, 0x108);
    const char keys[] = "2*+1(`>?";
    ASSERT_EQ(cmds.size(), 8u);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(Of(cmds[i]), Frame("SJ", kBluetooth, B({keys[i], (i + 1) & 0xFF}))) << keys[i];
        EXPECT_EQ(cmds[i].delay, 200u);
    }
    // Another maker's engine queues nothing.
    Em_Gnss other(GNSS_MANUFACTURER_OTHER, MAINBD_NOVATEL);
    cmds.clear();
    other.Set_DevcInfo_Mask(cmds, 1);
    other.Get_DeviceInfo(cmds);
    EXPECT_TRUE(cmds.empty());
}

// The block is always 128 bytes: at most the caller's length is copied and
// the rest is zero.
TEST(MakerCommands, CorrectionBlockTakesAtMostTheCallersLength)
{
    Em_MnfctrTremo m;
    const Bytes part(40, 0xEE);
    Em_CmdList cmds;
    m.Send_DevcInfo_Update_Crs(cmds, 7, part.data(), 40);
    m.Send_DevcInfo_Update_Crs(cmds, 8, nullptr, 128);
    ASSERT_EQ(cmds.size(), 2u);
    EXPECT_EQ(Of(cmds[0]), Frame("SX", kCable, Cat({B({0, 0, 0, 0, 7}), part, Bytes(88, 0)})));
    EXPECT_EQ(Of(cmds[1]), Frame("SX", kCable, Cat({B({0, 0, 0, 0, 8}), Bytes(128, 0)})));
}

TEST(MakerCommands, ModemInformationQueryFollowsTheModuleVersion)
{
    Em_MnfctrTremo m;
    m.Reset_GnsMd(MAINBD_NOVATEL);
    Em_CmdList cmds;
    EXPECT_FALSE(m.Send_Gprs_Version(cmds));
    EXPECT_TRUE(cmds.empty());
    Feed(m, SystemInfo(1));
    EXPECT_TRUE(m.Send_Gprs_Version(cmds));
    m.Get_Gprs_Info(cmds);
    Feed(m, Vi('_', Text("2.90")));
    m.Get_Gprs_Info(cmds);
    ASSERT_EQ(cmds.size(), 3u);
    EXPECT_EQ(Of(cmds[0]), ModuleFrame('_', {}));
    EXPECT_EQ(Of(cmds[1]), ModuleFrame('Y', {}));
    EXPECT_EQ(Of(cmds[2]), ModuleFrame('s', {}));
}

TEST(MakerCommands, ServerAddressInTheModemsLayout)
{
    IP_ADRES ip{};
    const BYTE octets[4] = {192, 168, 1, 20};
    std::memcpy(ip.octets, octets, 4);
    std::strcpy(ip.text, "caster.example.net");
    ip.text_length = 18;
    Em_MnfctrTremo m;
    m.Reset_GnsMd(MAINBD_NOVATEL);
    Em_CmdList cmds;
    m.Set_Gprs_Ip(cmds, ip, 2101, static_cast<Protocol_Net>(1));
    Feed(m, SystemInfo(1));
    Feed(m, Vi('_', Text("3.60")));
    m.Set_Gprs_Ip(cmds, ip, 2101, static_cast<Protocol_Net>(1));
    ip.text_length = 500;  // longer than the text field: cut to it
    std::memset(ip.text, 'a', sizeof ip.text);
    m.Set_Gprs_Ip(cmds, ip, 80, static_cast<Protocol_Net>(0));
    ASSERT_EQ(cmds.size(), 3u);
    EXPECT_EQ(Of(cmds[0]), ModuleFrame('R', B({192, 168, 1, 20, 0x08, 0x35, 1})));
    EXPECT_EQ(Of(cmds[1]), ModuleFrame('r', Cat({Text("caster.example.net"), B({0, 0x08, 0x35, 1})})));
    EXPECT_EQ(Of(cmds[2]), ModuleFrame('r', Cat({Bytes(64, 'a'), B({0, 0, 80, 0})})));
}

TEST(MakerCommands, ServiceTextsInThreeFrames)
{
    SvcInfo info{};
    std::strcpy(info.text1, "apn");
    std::strcpy(info.text2, "user");
    std::strcpy(info.text3, "pass");
    std::memset(info.text4, 'x', sizeof info.text4);  // no terminator: the whole field
    Em_MnfctrTremo m;
    Em_CmdList cmds;
    m.Set_Gprs_SvcInfo(cmds, info);
    ASSERT_EQ(cmds.size(), 3u);
    EXPECT_EQ(Of(cmds[0]), ModuleFrame('V', Text("pass")));
    EXPECT_EQ(Of(cmds[1]), ModuleFrame('X', Bytes(55, 'x')));
    EXPECT_EQ(Of(cmds[2]), ModuleFrame('W', Cat({Text("apn"), B({0}), Text("user")})));
}

cors_info Login(const std::string& mp, const std::string& user, const std::string& pw)
{
    cors_info c{};
    std::strncpy(c.mountpoint, mp.c_str(), sizeof c.mountpoint - 1);
    std::strncpy(c.user, user.c_str(), sizeof c.user - 1);
    std::strncpy(c.password, pw.c_str(), sizeof c.password - 1);
    return c;
}

TEST(MakerCommands, AutomaticLoginOnlyWhenTheTextsAreShort)
{
    Em_MnfctrTremo m;
    Em_CmdList cmds;
    const std::string mp(20, 'M'), user(10, 'u');
    m.Set_Cors_Info_Auto(cmds, Login(mp, user, std::string(13, 'p')), 1);
    m.Set_Cors_Info_Auto(cmds, Login(mp, user, std::string(14, 'p')), 1);
    m.Set_Cors_Info_Auto(cmds, Login("A", "b", "c"), 2);
    m.Set_Cors_Info_Auto(cmds, Login("A", "b", "c"), 7);
    ASSERT_EQ(cmds.size(), 3u);
    EXPECT_EQ(Of(cmds[0]),
              ModuleFrame('k', Cat({Text(mp), B({0, 'M', 0}), Text(user), B({0}), Bytes(13, 'p'), B({0})})));
    EXPECT_EQ(Of(cmds[1]), ModuleFrame('k', Cat({Text("A"), B({0, 'm', 0}), Text("b"), B({0}), Text("c"), B({0})})));
    EXPECT_EQ(Of(cmds[2]), ModuleFrame('k', Cat({Text("A"), B({0, '-', 0}), Text("b"), B({0}), Text("c"), B({0})})));
}

const std::string kHead = " HTTP/1.0\r\nUser-Agent: NTRIP GNSSInternetRadio/1.4.5\r\nConnection: Keep-Alive\r\nAccept: "
                          "*/*\r\nAuthorization: Basic";

std::string Joined(const Em_CmdList& cmds, std::vector<size_t>* sizes = nullptr)
{
    std::string text;
    for (const _STR_CMD& r : cmds) {
        EXPECT_EQ(Bytes(r.data, r.data + 6), B({'$', '$', 'V', 'L', kCableVs, static_cast<int>(r.length - 9)}));
        text.append(reinterpret_cast<const char*>(r.data + 6), r.length - 9);
        if (sizes)
            sizes->push_back(r.length - 9);
        EXPECT_EQ(Of(r), Frame("VL", kCableVs, Bytes(r.data + 6, r.data + r.length - 3)));
        EXPECT_EQ(r.delay, 100u);
    }
    return text;
}

TEST(MakerCommands, CasterLoginThroughTheModem)
{
    Em_MnfctrTremo m;
    Em_CmdList cmds;
    m.Set_Cors_Login(cmds, Login("RTCM32", "user", "pass"));
    // "user:pass" in Base64 is "dXNlcjpwYXNz".
    EXPECT_EQ(Joined(cmds), "GET /RTCM32" + kHead + " dXNlcjpwYXNz\r\n\r\n");

    // Without a password no credentials are sent: "Basic" meets the blank line.
    cmds.clear();
    m.Set_Cors_Login(cmds, Login("RTCM32", "user", ""));
    EXPECT_EQ(Joined(cmds), "GET /RTCM32" + kHead + "\r\n\r\n");
}

TEST(MakerCommands, LongRequestIsCutInto55ByteFrames)
{
    const size_t fixed = std::string("GET /").size() + kHead.size() + 4;
    const std::string mp(170 - fixed, 'm');
    Em_MnfctrTremo m;
    Em_CmdList cmds;
    m.Set_Cors_Login(cmds, Login(mp, "", ""));
    std::vector<size_t> sizes;
    const std::string text = Joined(cmds, &sizes);
    EXPECT_EQ(text.size(), 170u);
    EXPECT_EQ(sizes, (std::vector<size_t>{55, 55, 55, 5}));
}

// A mountpoint that carries CR LF would add header lines of its own.
TEST(MakerCommands, MountpointWithControlCharactersBuildsNothing)
{
    Em_MnfctrTremo m;
    Em_CmdList cmds;
    m.Set_Cors_Login(cmds, Login("MP HTTP/1.0\r\nHost: elsewhere", "u", "p"));
    m.Set_Cors_Login(cmds, Login(std::string("MP\tX"), "u", "p"));
    m.Set_Cors_Login(cmds, Login(std::string("MP\x7F"), "u", "p"));
    EXPECT_TRUE(cmds.empty());
}

TEST(MakerCommands, RadioPowerAndBaudOnlyOnModelsThatHaveThem)
{
    struct Case {
        int model;
        int power;  // Get/Set_Radio_Power result
        int baud;   // Get_Cmd/Set_Radio_Baudrate result
    };
    const Case cases[] = {{1, 0, 0}, {2, 0, 0}, {5, 0, 0}, {6, 1, 0}, {7, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        Em_MnfctrTremo m;
        m.Reset_GnsMd(MAINBD_NOVATEL);
        Feed(m, SystemInfo(c.model));
        Em_CmdList cmds;
        EXPECT_EQ(m.Get_Radio_Power(cmds), c.power);
        EXPECT_EQ(m.Set_Radio_Power(cmds, static_cast<Radio_Power>(3)), c.power);
        EXPECT_EQ(m.Get_Cmd_Radio_Baudrate(cmds), c.baud);
        EXPECT_EQ(m.Set_Radio_Baudrate(cmds, static_cast<Radio_Baudrate>(1)), c.baud);
        std::vector<Bytes> expected;
        if (c.power) {
            expected.push_back(ModuleFrame('v', {}));
            expected.push_back(ModuleFrame('u', B({3})));
        }
        if (c.baud) {
            expected.push_back(ModuleFrame('y', {}));
            expected.push_back(ModuleFrame('x', B({1})));
        }
        ASSERT_EQ(cmds.size(), expected.size());
        for (size_t i = 0; i < cmds.size(); ++i)
            EXPECT_EQ(Of(cmds[i]), expected[i]);
    }
}

TEST(MakerCommands, FrequencyQueryNeedsSystemInformationAndModuleVersion)
{
    Em_MnfctrTremo m;
    m.Reset_GnsMd(MAINBD_NOVATEL);
    Em_CmdList cmds;
    Radio_Info info{};
    Radio_Range range{};
    EXPECT_EQ(m.Get_Radio_Frq(cmds), 0);
    EXPECT_EQ(m.Get_Radio_Info(info), 0);
    Feed(m, SystemInfo(1));
    EXPECT_EQ(m.Get_Radio_Frq(cmds), 1);
    EXPECT_EQ(m.Get_Radio_Range(range), 1);
    EXPECT_TRUE(cmds.empty());
    Feed(m, Vi('_', Text("2.50")));
    EXPECT_EQ(m.Get_Radio_Frq(cmds), 2);
    Feed(m, Vi('_', Text("3.60")));  // model 1 -> 3
    EXPECT_EQ(m.Get_Radio_Frq(cmds), 2);
    ASSERT_EQ(cmds.size(), 2u);
    EXPECT_EQ(Of(cmds[0]), ModuleFrame('b', {}));
    EXPECT_EQ(Of(cmds[1]), ModuleFrame('n', {}));
    EXPECT_EQ(m.Get_Radio_Range(range), 2);
    EXPECT_EQ(range.upper, 470.0);
    EXPECT_EQ(range.lower, 450.0);
    EXPECT_EQ(range.spacing, 12.5);
}

TEST(MakerCommands, RadioInfoTable)
{
    struct Case {
        int model;
        double upper, lower, spacing;
        int settable;
        DWORD caps0;
    };
    const Case cases[] = {{1, 467, 455, 50, 0, 0x70000000},
                          {2, 430, 410, 50, 0, 0x70000000},
                          {5, 450, 430, 12.5, 0, 0x70000000},
                          {6, 463, 455, 25, 1, 0x10000000},
                          {7, 473, 403, 12.5, 1, 0x60000000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        Em_MnfctrTremo m;
        m.Reset_GnsMd(MAINBD_NOVATEL);
        Feed(m, SystemInfo(c.model));
        Feed(m, Vi('_', Text("2.50")));
        Radio_Info info{};
        ASSERT_EQ(m.Get_Radio_Info(info), 2);
        EXPECT_EQ(info.upper, c.upper);
        EXPECT_EQ(info.lower, c.lower);
        EXPECT_EQ(info.spacing, c.spacing);
        EXPECT_EQ(info.model, c.model);
        EXPECT_EQ(info.power_settable, c.settable);
        EXPECT_EQ(info.caps[0], c.caps0);
    }
}

TEST(MakerCommands, FrequencySettingSnapsToTheChannelGrid)
{
    struct Case {
        int model;
        const char* version;
        double mhz;
        uint8_t letter;
        Bytes data;
    };
    const Case cases[] = {
        {1, "2.50", 460.000, 'a', B({0x64, 0x00})},   // (460 - 455) x 20 = 100
        {1, "2.50", 460.030, 'a', B({0x64, 0x00})},   // down to the 50 kHz grid
        {1, "2.50", 470.000, 'a', B({0xF0, 0x00})},   // clamped to 467: 240
        {1, "3.60", 460.0125, 'm', B({0xC1, 0x8F})},  // model 3: 36801
        {2, "2.50", 400.000, 'a', B({0x00, 0x00})},   // clamped to 410
        {6, "2.50", 455.000, 'm', B({0x30, 0x8E})},   // 36400 = 0x8E30
        {7, "2.50", 403.000, 'm', B({0xF0, 0x7D})},   // model 7 in 12.5 kHz steps: 32240 = 0x7DF0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mhz);
        Em_MnfctrTremo m;
        m.Reset_GnsMd(MAINBD_NOVATEL);
        Feed(m, SystemInfo(c.model));
        Feed(m, Vi('_', Text(c.version)));
        Em_CmdList cmds;
        m.Set_Radio_Frq(cmds, c.mhz);
        ASSERT_EQ(cmds.size(), 1u);
        EXPECT_EQ(Of(cmds[0]), ModuleFrame(c.letter, c.data));
        EXPECT_EQ(cmds[0].delay, 100u);
    }
}

// ---- board commands -------------------------------------------------------------------

bool IsFrame(const _STR_CMD& r, const char* code)
{
    return r.length >= 9 && r.data[0] == '$' && r.data[1] == '$' && r.data[2] == code[0] && r.data[3] == code[1];
}

TEST(MakerBoardCommands, BoardCommandsTravelInRzFrames)
{
    Em_MnfctrTremo m;
    m.Reset_GnsMd(MAINBD_NOVATEL);
    Em_CmdList cmds;
    m.Get_Gnss_Inite(cmds);
    m.Set_Gnss_PosFrq(cmds, GNSS_FRQ_1HZ);
    m.Set_Gnss_Nmea(cmds, 1, GNSS_FRQ_1HZ);
    m.Get_Gnss_ElevMask(cmds);
    m.Send_Gnss_UnlogData(cmds);
    ASSERT_FALSE(cmds.empty());
    for (const _STR_CMD& r : cmds) {
        EXPECT_TRUE(IsFrame(r, "RZ"));
        EXPECT_LE(r.length, 55u + 9u);
    }
    EXPECT_TRUE(m.Board()->Watchdog().IsRunning());
}

TEST(MakerBoardCommands, NovatelBaseStartAddsControllerFrames)
{
    Em_MnfctrTremo m;
    m.Reset_GnsMd(MAINBD_NOVATEL);
    Em_CmdList cmds;
    m.Get_Gnss_StartBase(cmds);
    ASSERT_GE(cmds.size(), 3u);
    EXPECT_EQ(Of(cmds[0]), Frame("RK", kCable, B({0})));
    EXPECT_EQ(cmds[0].delay, 3000u);
    EXPECT_EQ(Of(cmds[cmds.size() - 2]), Frame("SJ", kCable, B({96, 3})));
    EXPECT_EQ(Of(cmds.back()), Frame("ST", kCable, B({1})));  // base output port 0
    for (size_t i = 1; i + 2 < cmds.size(); ++i)
        EXPECT_TRUE(IsFrame(cmds[i], "RZ"));
    m.SetBasePort(1);
    cmds.clear();
    m.Get_Gnss_StartBase(cmds);
    EXPECT_EQ(Of(cmds.back()), Frame("SJ", kCable, B({96, 3})));
}

TEST(MakerBoardCommands, TrimbleBaseStartStopsBoardDataFirst)
{
    Em_MnfctrTremo m;
    m.Reset_GnsMd(MAINBD_TRIMBLE);
    m.SetComStatus(COM_STATUS_BLUETOOTH);
    Em_CmdList cmds;
    m.Get_Gnss_StartBase(cmds);
    ASSERT_GE(cmds.size(), 2u);
    EXPECT_EQ(Of(cmds[0]), Frame("RG", kBluetooth, B({0})));
    EXPECT_EQ(cmds[0].delay, 100u);
    EXPECT_EQ(Of(cmds[1]), Frame("SJ", kBluetooth, B({96, 3})));
    for (size_t i = 2; i < cmds.size(); ++i)
        EXPECT_TRUE(IsFrame(cmds[i], "RZ"));
}

TEST(MakerBoardCommands, NovatelRoverStartSendsTheFormatCode)
{
    struct Case {
        DWORD format;
        BYTE elevation;
        int code;
    };
    const Case cases[] = {
        {3, 10, 32 | 10}, {4, 10, 64 | 10}, {5, 5, 160 | 5}, {7, 10, 96 | 10}, {13, 15, 128 | 15}, {7, 95, 96 | 13}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        Em_MnfctrTremo m;
        m.Reset_GnsMd(MAINBD_NOVATEL);
        m.Cmd()->RoverConfig().format = c.format;
        m.Cmd()->RoverConfig().elev_mask = c.elevation;
        Em_CmdList cmds;
        m.Get_Gnss_StartRover(cmds);
        ASSERT_GE(cmds.size(), 1u);
        EXPECT_EQ(Of(cmds.back()), Frame("RM", kCable, B({c.code})));
        EXPECT_EQ(cmds.back().delay, 2000u);
    }
}

TEST(MakerBoardCommands, ResetRestartsTheController)
{
    for (MAINBD_OEM_TYPE board : {MAINBD_NOVATEL, MAINBD_TREMO}) {
        Em_MnfctrTremo m;
        m.Reset_GnsMd(board);
        Em_CmdList cmds;
        cmds.push_back(_STR_CMD{});  // already queued: the restart goes before it
        m.Get_Gnss_Reset(cmds);
        ASSERT_GE(cmds.size(), 2u);
        EXPECT_EQ(Of(cmds[0]), Frame("RK", kCable, B({255})));
        EXPECT_EQ(cmds[0].delay, 3000u);
    }
    Em_MnfctrTremo none;
    Em_CmdList cmds;
    none.Get_Gnss_Reset(cmds);
    none.Get_Gnss_StartBase(cmds);
    EXPECT_TRUE(cmds.empty());
}

}  // namespace
