// The records of a text command builder read back as texts, each record
// checked for the form a text command takes: the 50 ms delay of text
// commands, at least one byte, and zero bytes after its text.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Em_Cmd.h"

namespace cmd_test {

using Texts = std::vector<std::string>;

enum class LengthBound {
    // At most the 512 bytes a record holds.
    Checked,
    Unchecked,
};

inline Texts TextRecords(const Tessary2011::VnParse::Em_CmdList& cmds, LengthBound bound = LengthBound::Checked)
{
    Texts out;
    for (const Tessary2011::VnParse::_STR_CMD& cmd : cmds) {
        EXPECT_EQ(cmd.delay, 50u);
        EXPECT_GE(cmd.length, 1u);
        if (bound == LengthBound::Checked) {
            EXPECT_LE(cmd.length, 512u);
        }
        for (size_t i = cmd.length; i < sizeof cmd.data; ++i) {
            if (cmd.data[i] != 0) {
                ADD_FAILURE() << "byte " << i << " after the command is not zero";
                break;
            }
        }
        out.emplace_back(reinterpret_cast<const char*>(cmd.data), cmd.length);
    }
    return out;
}

}  // namespace cmd_test
