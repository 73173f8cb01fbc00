#include "service/BoardCommandLine.h"

#include "platform/codepage.h"

namespace {

// Value of one hexadecimal character. Digits and capitals as the board
// manuals write them; small letters count like capitals. Other characters
// keep the classic arithmetic (code - 55) so a line never stops half-way.
int NibbleValue(unsigned char c)
{
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    int digit = static_cast<int>(c) - 48;
    return digit <= 9 ? digit : static_cast<int>(c) - 55;
}

}  // namespace

std::string HexCommandBytes(std::u16string_view line)
{
    std::u16string compact;
    compact.reserve(line.size());
    for (char16_t c : line) {
        if (c != u' ' && c != u'\t') {
            compact.push_back(c);
        }
    }
    std::string text = ToSystemCodePage(compact);
    std::string bytes;
    bytes.reserve(text.size() / 2);
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        int high = NibbleValue(static_cast<unsigned char>(text[i]));
        int low = NibbleValue(static_cast<unsigned char>(text[i + 1]));
        bytes.push_back(static_cast<char>(static_cast<unsigned>(high * 16 + low) & 0xFFu));
    }
    return bytes;
}

std::string TextCommandBytes(std::u16string_view line)
{
    std::string text = ToSystemCodePage(line);
    static const std::string kEscaped = "\\r\\n";
    for (size_t at = text.find(kEscaped); at != std::string::npos; at = text.find(kEscaped, at + 2)) {
        text.replace(at, kEscaped.size(), "\r\n");
    }
    return text;
}
