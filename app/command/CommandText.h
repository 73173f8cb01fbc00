// A command record as the receiver component takes it: text in the system
// code page, or hexadecimal digits for the binary board. Both come back in
// upper case (ASCII letters only: other characters are left as they are).
#pragma once

#include <string>

#include "app/command/CBoardCommand.h"

// The record's bytes as text (system code page), upper case, CR LF kept.
std::u16string CommandAsText(const CmdRecord& record);
// The record's bytes, every byte as two upper-case hex digits; with
// `blanks` a blank follows every byte. Bytes are written as they stand
// (a 0x5C in a packet is data, not an escape).
std::u16string CommandAsHex(const CmdRecord& record, bool blanks);
// a-z to A-Z; every other character unchanged.
void AsciiUpper(std::u16string& text);
