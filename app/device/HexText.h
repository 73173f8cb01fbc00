// Command texts in the hex form of binary board commands: every byte as two
// upper-case hex digits and a blank. In the text, "\r" and "\n" (either case)
// stand for CR and LF; a backslash before any other character stands for
// itself and takes that character with it; a backslash at the end stays.
//
//   bytes        text
//   41 5C 72 42  "41 0D 42 "
//   41 5C 74 42  "41 5C 42 "
//   05           "05 "
//
// For binary packets (which may hold 0x5C as data) use FormatHexBytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

void FormatHexText(const uint8_t* bytes, size_t count, std::string& out);

// Every byte as it stands, two upper-case hex digits and a blank each.
std::string FormatHexBytes(const uint8_t* bytes, size_t count);
