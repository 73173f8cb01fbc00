// Command texts in hex form, and binary packets byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/device/HexText.h"

namespace {

TEST(HexText, EscapesOfCommandTexts)
{
    const struct {
        const char* legend;
        std::vector<uint8_t> bytes;
        const char* expected;
    } cases[] = {
        {"backslash r is CR", {0x41, 0x5C, 0x72, 0x42}, "41 0D 42 "},
        {"backslash t: the backslash stays, t consumed", {0x41, 0x5C, 0x74, 0x42}, "41 5C 42 "},
        {"one byte below 16", {0x05}, "05 "},
        {"upper-case R and N", {0x5C, 0x52, 0x5C, 0x4E}, "0D 0A "},
        {"backslash as the last byte stands for itself", {0x41, 0x5C}, "41 5C "},
        {"two backslashes: one", {0x5C, 0x5C, 0x41}, "5C 41 "},
        {"high bytes upper-case", {0xAB, 0xFF, 0x00}, "AB FF 00 "},
        {"empty", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        std::string out = "left over";
        FormatHexText(c.bytes.data(), c.bytes.size(), out);
        EXPECT_EQ(out, c.expected);
    }
}

TEST(HexText, PacketsKeepEveryByte)
{
    // A binary packet with 0x5C followed by 'r' as data: both bytes shown.
    const uint8_t packet[] = {0xAA, 0x44, 0x5C, 0x72, 0x0D};
    EXPECT_EQ(FormatHexBytes(packet, sizeof(packet)), "AA 44 5C 72 0D ");
    EXPECT_EQ(FormatHexBytes(nullptr, 3), "");
}

}  // namespace
