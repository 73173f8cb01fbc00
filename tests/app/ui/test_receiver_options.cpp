// The binary board's option list: decoding of the reply's three words (most
// significant byte first), the 34 lines in list order, the bits no feature
// takes, short and foreign blocks, and dialog 107 showing the text.
#include "app/dialogs/CReceiverOptionList.h"
#include "app/dialogs/CReceiverOptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/text.h"
#include "ui_test_util.h"

using uitest::U;

namespace {

// The feature names in list order, as the board's documentation lists them
// (written out here, not taken from the table under test).
const char* const kNames[] = {
    "cmr input",
    "cmr outpurt",
    "rtcm input",
    "rtcm output",
    "BinaryOutputsRt17",
    "moving base",
    "Measurements10Hz",
    "Measurements20Hz",
    "event markers",
    "ForceRtkPosition",
    "DisableL2Output",
    "L2CsSupport",
    "DisableNmea",
    "DisableVrs",
    "RtcmDgpsOnly",
    "GPSL5SignalProcess",
    "SupportOmniStar",
    "DisablesEverestMultipath",
    "Glonass",
    "WebUiSupport",
    "HeadingModeOnly",
    "ForceCmr",
    "OnlyScrambledCmr",
    "DisableSbas",
    "DisableFtp",
    "DisableCmrxOutput",
    "DisableCmrxInput",
    "BeiDou",
    "Galileo",
    "ScrambleCmrx",
    "ScrambleCmrxOutput",
    "DisableVectorAntenna",
    "Qzss",
    "L1Rtk10Hz",
};

// A 26-byte option reply with bytes 12..23 as given.
std::vector<BYTE> Reply(std::vector<std::pair<int, BYTE>> bytes, size_t length = 26)
{
    std::vector<BYTE> reply(length, 0);
    reply[0] = 0x02;
    reply[1] = 0x00;
    reply[2] = 0x4B;
    reply[3] = 0x15;
    for (auto [index, value] : bytes)
        reply[index] = value;
    return reply;
}

// The expected text: every feature "disable" except those named.
std::u16string Expected(const std::vector<std::string>& enabled)
{
    std::string text;
    for (const char* name : kNames) {
        bool on = false;
        for (const std::string& e : enabled)
            on = on || e == name;
        text += std::string(name) + (on ? ":enable\r\n" : ":disable\r\n");
    }
    return U(text.c_str());
}

std::u16string TextOf(const std::vector<BYTE>& reply)
{
    return CReceiverOptionList(reply.data(), reply.size()).FormatText();
}

struct OptionCase {
    const char* what;
    std::vector<std::pair<int, BYTE>> bytes;
    std::vector<std::string> enabled;
};

TEST(ReceiverOptionList, DecodesEachWordMostSignificantByteFirst)
{
    const std::vector<OptionCase> cases = {
        {"all zero", {}, {}},
        {"byte 15 bit 0 (option 0)", {{15, 0x01}}, {"cmr input"}},
        {"byte 12 bit 7 (option 31)", {{12, 0x80}}, {"DisablesEverestMultipath"}},
        {"bytes 16-19 = 00 00 00 01 (option 32)", {{19, 0x01}}, {"Glonass"}},
        {"byte 23 = 10 (option 68)", {{23, 0x10}}, {"L1Rtk10Hz"}},
        {"byte 14 = 01 (option 8)", {{14, 0x01}}, {"moving base"}},
        {"byte 23 = 04 (option 66)", {{23, 0x04}}, {"Qzss"}},
        {"unused bits 4 5 6 11", {{15, 0x70}, {14, 0x08}}, {}},
        {"every bit of the third word", {{20, 0xFF}, {21, 0xFF}, {22, 0xFF}, {23, 0xFF}}, {"Qzss", "L1Rtk10Hz"}},
        {"bytes outside 12-23 ignored", {{11, 0xFF}, {24, 0xFF}, {25, 0xFF}}, {}},
    };
    for (const OptionCase& c : cases)
        EXPECT_EQ(TextOf(Reply(c.bytes)), Expected(c.enabled)) << c.what;
}

TEST(ReceiverOptionList, AllBitsSetEnablesAllThirtyFourInOrder)
{
    std::vector<std::pair<int, BYTE>> all;
    for (int i = 12; i < 24; ++i)
        all.push_back({i, 0xFF});
    std::vector<std::string> names(std::begin(kNames), std::end(kNames));
    const std::u16string text = TextOf(Reply(all));
    EXPECT_EQ(text, Expected(names));
    size_t lines = 0;
    for (size_t p = text.find(u"\r\n"); p != std::u16string::npos; p = text.find(u"\r\n", p + 2))
        ++lines;
    EXPECT_EQ(lines, 34u);
}

TEST(ReceiverOptionList, BlocksThatAreNoReplyDecodeToNothing)
{
    // 25 bytes, a wrong start byte, a wrong type, no bytes: every feature off.
    auto shortReply = Reply({{15, 0x01}}, 25);
    auto wrongStart = Reply({{15, 0x01}});
    wrongStart[0] = 0x03;
    auto wrongType = Reply({{15, 0x01}});
    wrongType[2] = 0x4A;
    for (const auto& block : {shortReply, wrongStart, wrongType}) {
        EXPECT_FALSE(CReceiverOptionList::IsOptionReply(block.data(), block.size()));
        EXPECT_EQ(TextOf(block), Expected({}));
    }
    EXPECT_FALSE(CReceiverOptionList::IsOptionReply(nullptr, 30));
    EXPECT_TRUE(CReceiverOptionList::IsOptionReply(Reply({}).data(), 26));
}

TEST(ReceiverOptionList, TestBitAndFlagLine)
{
    EXPECT_EQ(CReceiverOptionList::TestBit(0x80000000u, 31), 1);
    EXPECT_EQ(CReceiverOptionList::TestBit(0x80000000u, 30), 0);
    EXPECT_EQ(CReceiverOptionList::TestBit(0x00000001u, 0), 1);
    EXPECT_EQ(CReceiverOptionList::TestBit(0xFFFFFFFFu, 32), 0);
    EXPECT_EQ(CReceiverOptionList::AppendFlagLine(1), u":enable\r\n");
    EXPECT_EQ(CReceiverOptionList::AppendFlagLine(0), u":disable\r\n");
}

TEST(ReceiverOptionsDialog, ShowsTheListAndKeepsItsOwnCopy)
{
    auto reply = Reply({{19, 0x01}, {15, 0x01}});
    CReceiverOptions* dialog = nullptr;
    {
        CReceiverOptionList list(reply.data(), reply.size());
        dialog = new CReceiverOptions(nullptr, list);
    }  // the list is gone; the dialog has its copy
    reply.assign(reply.size(), 0);
    ASSERT_TRUE(dialog->CreateModeless());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("接收机属性"));
    // The edit shows the lines with LF.
    std::u16string expected = Expected({"cmr input", "Glonass"});
    expected.erase(std::remove(expected.begin(), expected.end(), u'\r'), expected.end());
    EXPECT_EQ(dialog->ItemText(CReceiverOptions::kText), expected);
    uitest::SaveScreenshot(dialog, "receiver_options");
    dialog->DestroyModeless();
    delete dialog;
}

}  // namespace
