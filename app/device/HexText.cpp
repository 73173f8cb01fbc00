/*
 * Turns bytes into hex text, two digits and a blank per byte; FormatHexText first folds the
 * escapes \r and \n into CR and LF, FormatHexBytes takes the bytes as they are.
 */
#include "app/device/HexText.h"

namespace {

void AppendHex(std::string& out, uint8_t b)
{
    static const char kDigits[] = "0123456789ABCDEF";
    out += kDigits[b >> 4];
    out += kDigits[b & 0x0F];
    out += ' ';
}

}  // namespace

void FormatHexText(const uint8_t* bytes, size_t count, std::string& out)
{
    out.clear();
    if (!bytes)
        return;
    for (size_t i = 0; i < count; ++i) {
        uint8_t b = bytes[i];
        // A backslash as the last byte fails the bound test and is written as 5C; for "\t" the 't'
        // is dropped and 5C is written.
        if (b == '\\' && i + 1 < count) {
            ++i;
            const uint8_t next = bytes[i];
            if (next == 'r' || next == 'R')
                b = 0x0D;
            else if (next == 'n' || next == 'N')
                b = 0x0A;
            // Any other byte is consumed with the backslash, which stands for itself.
        }
        AppendHex(out, b);
    }
}

std::string FormatHexBytes(const uint8_t* bytes, size_t count)
{
    std::string out;
    if (!bytes)
        return out;
    out.reserve(count * 3);
    for (size_t i = 0; i < count; ++i)
        AppendHex(out, bytes[i]);
    return out;
}
