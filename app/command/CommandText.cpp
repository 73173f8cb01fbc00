#include "app/command/CommandText.h"

#include <algorithm>

#include "app/device/HexText.h"
#include "platform/codepage.h"

namespace {

size_t RecordLength(const CmdRecord& record) { return std::min<size_t>(record.length, sizeof record.data); }

}  // namespace

void AsciiUpper(std::u16string& text)
{
    for (char16_t& c : text)
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - u'a' + u'A');
}

std::u16string CommandAsText(const CmdRecord& record)
{
    std::u16string text =
        tessary::FromSystemCodePage(std::string_view(reinterpret_cast<const char*>(record.data), RecordLength(record)));
    AsciiUpper(text);
    return text;
}

std::u16string CommandAsHex(const CmdRecord& record, bool blanks)
{
    const std::string hex = FormatHexBytes(record.data, RecordLength(record));
    std::u16string text;
    text.reserve(hex.size());
    for (char c : hex)
        if (blanks || c != ' ')
            text += static_cast<char16_t>(c);
    return text;
}
