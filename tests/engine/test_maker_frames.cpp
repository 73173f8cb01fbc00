// "$$" frames toward our own receivers: text notation, binary frames, module
// packets, link variants and the splitting of long records into pieces.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/maker/Em_MnfctrTremo.h"
#include "tests/engine/dollar_frame_builder.h"

using namespace Tessary2011::VnParse;
using namespace dollar_test;

namespace {

// Runs the text encoder into a zeroed 300-byte buffer and keeps only the n bytes it reports. 300
// covers the largest frame: 2 sync + 2 code + address + length + 250 data + checksum + CR LF = 259
// bytes. variant and kind go straight through: with the default kind 8, variant 1 gives the kCable
// address, and kind 11 gives kCableVs.
Bytes Encode(const std::string& text, int variant, BYTE kind = 8)
{
    BYTE out[300] = {};
    const DWORD n = Em_MnfctrTremo::EncodeCmdText(text.c_str(), out, variant, kind);
    return Bytes(out, out + n);
}

// Copies only the used length of a command record, so frames compare byte for byte without the
// rest of its data array.
Bytes Of(const _STR_CMD& r) { return Bytes(r.data, r.data + r.length); }

// Worked by hand: 0x53 ^ 0x49 ^ 0x18 ^ 0x00 = 0x02; 0x52 ^ 0x47 ^ 0x38 ^ 0x01 ^ 0xC8 = 0xE4.
TEST(MakerFrames, HandWorkedFramesOfTheManual)
{
    // The XOR starts at the code, so the "$$" sync bytes and the CR LF never enter it. The frame
    // is "$$", the code "SI", address 0x18, length 0, the checksum, then CR LF.
    EXPECT_EQ(Encode("SI", 1), B({0x24, 0x24, 0x53, 0x49, 0x18, 0x00, 0x02, 0x0D, 0x0A}));
    // Variant 3 changes only the address byte, from 0x18 to 0x38. "B200" becomes the single data
    // byte 0xC8, so the length byte becomes 1.
    EXPECT_EQ(Encode("RG,B200", 3), B({0x24, 0x24, 0x52, 0x47, 0x38, 0x01, 0xC8, 0xE4, 0x0D, 0x0A}));
}

// One notation case: the command text, the two-letter code the encoder must pick out, and the data
// bytes that must follow it.
struct NotationCase {
    const char* text;
    const char* code;
    Bytes data;
};

TEST(MakerFrames, TextNotationWritesNumbersLeastSignificantByteFirst)
{
    // B, W and L write 1, 2 and 4 bytes, and the lower-case letters do the same. Values wider than
    // their field are cut: 300 = 0x12C keeps 0x2C, and 70000 = 0x11170 keeps 0x1170, written as
    // 0x70 0x11.
    const NotationCase cases[] = {
        {"ST,B1,B254", "ST", B({0x01, 0xFE})},
        {"RM,B173", "RM", B({0xAD})},
        {"SJ,B96,B3", "SJ", B({0x60, 0x03})},
        {"SG,B0", "SG", B({0x00})},
        {"XY,W4660", "XY", B({0x34, 0x12})},
        {"XY,L305419896", "XY", B({0x78, 0x56, 0x34, 0x12})},
        {"XY,b300", "XY", B({0x2C})},          // only the low 8 bits
        {"XY,W70000", "XY", B({0x70, 0x11})},  // only the low 16 bits
        {"XY B1 w2 l3", "XY", B({1, 2, 0, 3, 0, 0, 0})},
        {"XY,B1B2", "XY", B({1})},             // a number disarms until the next comma
        {"XY,Q5,B7", "XY", B({7})},            // other characters are ignored
        {"1S2I", "SI", Bytes{}},               // characters before the code are skipped
        {"VL,Shi, B5", "VL", Text("hi, B5")},  // S copies the rest as it stands
    };
    for (const NotationCase& c : cases) {
        SCOPED_TRACE(c.text);
        // The expected frame comes from the separate Frame builder with the cable address, so the
        // encoder and the builder must agree on address, length and checksum.
        EXPECT_EQ(Encode(c.text, 1), Frame(c.code, kCable, c.data));
    }
}

TEST(MakerFrames, TextWithoutLettersGivesTheEmptyFrame)
{
    // With no letter no code is found, and the output is five bytes: the two sync bytes, one zero
    // and CR LF, with no code, address or checksum.
    EXPECT_EQ(Encode("12,34 ;", 1), B({0x24, 0x24, 0x00, 0x0D, 0x0A}));
}

TEST(MakerFrames, DataStopAfter250Bytes)
{
    const std::string text = "VL,S" + std::string(300, 'x');
    // Kind 11 selects the kCableVs address, and only the first 250 of the 300 characters after "S"
    // reach the frame.
    const Bytes frame = Encode(text, 1, 11);
    EXPECT_EQ(frame, Frame("VL", kCableVs, Bytes(250, 'x')));
}

TEST(MakerFrames, BinaryFramesAndTheirLimit)
{
    BYTE out[300];
    const BYTE data[2] = {0x01, 0x06};
    // With variant 3 EncodeCmdBinary gives the Bluetooth address and copies the data bytes as they
    // are, with no notation parsing.
    DWORD n = Em_MnfctrTremo::EncodeCmdBinary("SS", data, 2, out, 3);
    EXPECT_EQ(Bytes(out, out + n), Frame("SS", kBluetooth, B({0x01, 0x06})));
    const Bytes big(251, 0x55);
    // One byte past the 250-byte limit returns 0 rather than a shortened frame.
    EXPECT_EQ(Em_MnfctrTremo::EncodeCmdBinary("RZ", big.data(), 251, out, 1), 0u);
    n = Em_MnfctrTremo::EncodeCmdBinary("RZ", big.data(), 250, out, 1);
    // 250 data bytes plus 9 bytes of framing give 259.
    EXPECT_EQ(n, 259u);
}

TEST(MakerFrames, ModulePacketRidesInAVsFrame)
{
    BYTE out[300];
    // 0x40 ^ 0x63 ^ 0x9C ^ 0 ^ 0 = 0xBF, worked by hand.
    DWORD n = Em_MnfctrTremo::BuildModulePacket('c', nullptr, 0, out, 1);
    // On variant 1 the packet travels as the data of a VS frame with the cable VS address.
    EXPECT_EQ(Bytes(out, out + n), Frame("VS", kCableVs, B({0x40, 0x63, 0x9C, 0x00, 0x00, 0xBF})));
    const BYTE one = 7;
    // Variant 3 puts the same kind of packet behind the Bluetooth VS address.
    n = Em_MnfctrTremo::BuildModulePacket('i', &one, 1, out, 3);
    EXPECT_EQ(Bytes(out, out + n), ModuleFrame('i', B({7}), kBluetoothVs));
}

// A packet that does not fit one frame is never cut (it would go out with a
// wrong length and checksum): nothing is built.
TEST(MakerFrames, ModulePacketAboveOneFrameBuildsNothing)
{
    BYTE out[300];
    const Bytes fits(244, 0x11);
    // Six bytes of packet framing around 244 data bytes fill the 250-byte frame data exactly.
    DWORD n = Em_MnfctrTremo::BuildModulePacket('^', fits.data(), 244, out, 1);
    EXPECT_EQ(Bytes(out, out + n), ModuleFrame('^', fits));
    // Byte 5 is the frame length byte: 244 + 6 = 250.
    EXPECT_EQ(out[5], 250);
    const Bytes big(245, 0x11);
    // 245 data bytes would need 251, so the result is 0.
    EXPECT_EQ(Em_MnfctrTremo::BuildModulePacket('^', big.data(), 245, out, 1), 0u);

    Em_MnfctrTremo maker;
    Em_CmdList cmds;
    // Set_Gprs_BaseId keeps the same limit. An identity that is too long appends no command, and
    // one that fits becomes exactly one '^' module frame.
    maker.Set_Gprs_BaseId(cmds, big.data(), 245);
    EXPECT_TRUE(cmds.empty());
    maker.Set_Gprs_BaseId(cmds, fits.data(), 244);
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(Of(cmds[0]), ModuleFrame('^', fits));
}

TEST(MakerFrames, LinkStatusChoosesTheAddressOrAnEmptyRecord)
{
    struct Case {
        Com_Status status;
        Bytes expected;
    };
    // A link that is neither cable nor Bluetooth still yields one command, but with length zero,
    // so the caller gets a record that carries only its delay.
    const Case cases[] = {
        {COM_STATUS_CABLE, Frame("SD", kCable, {})},
        {COM_STATUS_BLUETOOTH, Frame("SD", kBluetooth, {})},
        {COM_STATUS_OTHER, Bytes{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        Em_MnfctrTremo maker;
        maker.SetComStatus(c.status);
        Em_CmdList cmds;
        maker.Get_Battery(cmds);
        ASSERT_EQ(cmds.size(), 1u);
        EXPECT_EQ(Of(cmds[0]), c.expected);
        // Every link status gives the battery request the same delay of 200.
        EXPECT_EQ(cmds[0].delay, 200u);
    }
}

// Expected split of one board record: its length, the length of each RZ piece, and the delay each
// piece must carry.
struct SplitCase {
    DWORD length;
    std::vector<DWORD> pieces;
    std::vector<DWORD> delays;
};

TEST(MakerFrames, BoardRecordsAreTunnelledIn55BytePieces)
{
    // A record of up to 55 bytes stays whole and keeps its own delay of 50. Once it is split,
    // every piece carries 100 instead. 170 = 3 x 55 + 5 gives four pieces.
    const SplitCase cases[] = {
        {10, {10}, {50}},
        {55, {55}, {50}},
        {56, {55, 1}, {100, 100}},
        {110, {55, 55}, {100, 100}},
        {170, {55, 55, 55, 5}, {100, 100, 100, 100}},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.length);
        Em_MnfctrTremo maker;
        _STR_CMD r{};
        // Each byte holds its own index, so every piece can be matched to its own slice of the
        // record.
        for (DWORD i = 0; i < c.length; ++i)
            r.data[i] = static_cast<BYTE>(i);
        r.length = c.length;
        r.delay = 50;
        Em_CmdList out;
        // No link status is set, so the RZ pieces use the cable address.
        maker.TunnelBoardCmds({r}, out);
        ASSERT_EQ(out.size(), c.pieces.size());
        DWORD at = 0;
        for (size_t k = 0; k < out.size(); ++k) {
            const Bytes piece(r.data + at, r.data + at + c.pieces[k]);
            EXPECT_EQ(Of(out[k]), Frame("RZ", kCable, piece));
            EXPECT_EQ(out[k].delay, c.delays[k]);
            at += c.pieces[k];
        }
    }
}

TEST(MakerFrames, ModemTextGoesInVlFrames)
{
    Em_MnfctrTremo maker;
    // The Bluetooth link selects the Bluetooth VS address for the VL frames.
    maker.SetComStatus(COM_STATUS_BLUETOOTH);
    _STR_CMD r{};
    const std::string text = std::string(60, 'a') + " B1,S";
    std::memcpy(r.data, text.data(), text.size());
    r.length = static_cast<DWORD>(text.size());
    r.delay = 100;
    Em_CmdList out;
    // 65 bytes split into 55 + 10. " B1,S" stays plain text, because no notation is parsed on this
    // path.
    maker.TunnelModemText({r}, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(Of(out[0]), Frame("VL", kBluetoothVs, Text(text.substr(0, 55))));
    EXPECT_EQ(Of(out[1]), Frame("VL", kBluetoothVs, Text(text.substr(55))));
}

TEST(MakerFrames, CorrectionDataInVdPiecesTenMillisecondsApart)
{
    Em_MnfctrTremo maker;
    Bytes data(120);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(0xD3 ^ i);
    Em_CmdList out;
    // 120 bytes split into 55 + 55 + 10, each piece with delay 10.
    maker.Send_DiffDataToGnss(out, data.data(), 120);
    ASSERT_EQ(out.size(), 3u);
    const DWORD sizes[] = {55, 55, 10};
    size_t at = 0;
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(Of(out[k]), Frame("VD", kCable, Bytes(data.begin() + at, data.begin() + at + sizes[k])));
        EXPECT_EQ(out[k].delay, 10u);
        at += sizes[k];
    }
    out.clear();
    // A null data pointer appends nothing, even with a nonzero length.
    maker.Send_DiffDataToGnss(out, nullptr, 10);
    EXPECT_TRUE(out.empty());
}

TEST(MakerFrames, ModeSwitchFollowsTheLinkOnly)
{
    Em_CmdList cmds;
    // Get_TmMdl is static and appends to the list it is given. Mode 1 becomes the data 0x01 0xFE
    // and mode 0 the single byte 0x00. The OTHER link appends nothing, so only two commands
    // result.
    Em_MnfctrTremo::Get_TmMdl(COM_STATUS_CABLE, cmds, 1);
    Em_MnfctrTremo::Get_TmMdl(COM_STATUS_BLUETOOTH, cmds, 0);
    Em_MnfctrTremo::Get_TmMdl(COM_STATUS_OTHER, cmds, 1);
    ASSERT_EQ(cmds.size(), 2u);
    EXPECT_EQ(Of(cmds[0]), Frame("ST", kCable, B({0x01, 0xFE})));
    EXPECT_EQ(Of(cmds[1]), Frame("ST", kBluetooth, B({0x00})));
    EXPECT_EQ(cmds[0].delay, 100u);
}

}  // namespace
