// The log/unlog board's binary log header: the message id of a block that
// begins with one, nothing for any other block.
#include <gtest/gtest.h>

#include <vector>

#include "app/command/NovatelLogHeader.h"

namespace {

TEST(NovatelLogHeader, MessageIdOfABlockThatBeginsWithTheHeader)
{
    const struct {
        const char* legend;
        std::vector<BYTE> bytes;
        bool isLog;
        int id;
    } cases[] = {
        {"log 42, header and data follow", {0xAA, 0x44, 0x12, 0x1C, 0x2A, 0x00, 0x02, 0x20}, true, 42},
        {"id above 255, low byte first", {0xAA, 0x44, 0x12, 0x1C, 0x17, 0x04}, true, 1047},
        {"id with the high bit of its high byte", {0xAA, 0x44, 0x12, 0x1C, 0x01, 0x80}, true, 0x8001},
        {"cut before the id's high byte", {0xAA, 0x44, 0x12, 0x1C, 0x2A}, false, 0},
        {"third sync byte of another header", {0xAA, 0x44, 0x13, 0x1C, 0x2A, 0x00}, false, 0},
        {"first sync byte wrong", {0xAB, 0x44, 0x12, 0x1C, 0x2A, 0x00}, false, 0},
        {"text", {'$', 'G', 'P', 'G', 'G', 'A', ','}, false, 0},
        {"empty", {}, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        int id = -1;
        EXPECT_EQ(NovatelLogId(c.bytes.data(), c.bytes.size(), &id), c.isLog);
        EXPECT_EQ(id, c.isLog ? c.id : -1) << "left alone for other blocks";
    }
}

}  // namespace
