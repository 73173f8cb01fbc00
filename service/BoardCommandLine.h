// Command lines typed by a user or taken from the device profile, turned into
// the bytes that go to the board.
//
// Hexadecimal lines: blanks are ignored, every two characters make one byte,
// the first character giving the high nibble; 0-9, A-F and a-f are digits.
// An odd last character is dropped.
//
//   "02 00 A2 02 1A 02 C0 03"   ->  02 00 A2 02 1A 02 C0 03   (Trimble initialisation packet)
//   "2a"                        ->  2A
//
// Text lines go as they are, in the system code page, with no line end
// added; the four characters \r\n (backslash, r, backslash, n) become a real
// CR LF:
//
//   "LOG COM1 GPGGA ONTIME 1\r\n"  ->  4C 4F 47 ... 31 0D 0A
#pragma once

#include <string>
#include <string_view>

#include "platform/codepage.h"
#include "platform/wintypes.h"

// Wide text <-> 8-bit text in the system code page (platform/codepage.h).
using tessary::FromSystemCodePage;
using tessary::ToSystemCodePage;

// The bytes of a hexadecimal command line.
TESSARY_EXPORT std::string HexCommandBytes(std::u16string_view line);
// The bytes of a text command line.
TESSARY_EXPORT std::string TextCommandBytes(std::u16string_view line);
