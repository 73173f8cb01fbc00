/*
 * Turns the format name a correction source reports into a key of the profile's command table, and
 * produces the board command lines for that format. The name is cut at its first comma, passed
 * through the system code page, stripped of blanks and version suffixes in a fixed order, and put
 * in capitals. The entry is then looked up, falling back to the smallest key. Each selected line
 * is copied, and INTERFACEMODE lines have COM1 and COM2 replaced by THISPORT.
 */
#include "service/CorrectionCommands.h"

#include "service/BoardCommandLine.h"

namespace {

// Every occurrence of `what` in the text as it stands, in one pass (what
// the removal joins together is not looked at again).
void RemoveAll(std::string& text, std::string_view what)
{
    std::string out;
    out.reserve(text.size());
    size_t from = 0;
    // The search goes on from the end of the last match in the original text, so pieces that a
    // removal brings together are not matched again. For example, removing ".0" from "..00" leaves
    // ".0".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, from)) {
        out.append(text, from, at - from);
        from = at + what.size();
    }
    out.append(text, from, std::string::npos);
    text.swap(out);
}

template <class Str>
void ReplaceAll(Str& text, const Str& what, const Str& with)
{
    // The next search starts after the inserted text, so a replacement is never scanned again.
    for (size_t at = text.find(what); at != Str::npos; at = text.find(what, at + with.size())) {
        text.replace(at, what.size(), with);
    }
}

bool StartsWithIgnoringCase(std::u16string_view text, std::u16string_view prefix)
{
    if (text.size() < prefix.size()) {
        return false;
    }
    for (size_t i = 0; i < prefix.size(); ++i) {
        char16_t a = text[i];
        char16_t b = prefix[i];
        // Only ASCII letters are folded; every other unit must match exactly.
        if (a >= u'a' && a <= u'z')
            a = static_cast<char16_t>(a - u'a' + u'A');
        if (b >= u'a' && b <= u'z')
            b = static_cast<char16_t>(b - u'a' + u'A');
        if (a != b) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::u16string NormaliseCorrectionFormat(std::u16string_view format)
{
    std::string text = ToSystemCodePage(format);
    size_t comma = text.find(',');
    if (comma != std::string::npos) {
        // Everything from the first comma on is dropped, e.g. "CMR+, GPS" becomes "CMR+".
        text.erase(comma);
    }
    // Order matters: ".0" and ".x" before the lone ".".
    for (std::string_view what :
         {std::string_view(" "), std::string_view(".0"), std::string_view(".x"), std::string_view(".")}) {
        // Removing "." first would break up ".0" and ".x": "RTCM 3.0" would give "RTCM30" instead
        // of "RTCM3".
        RemoveAll(text, what);
    }
    // Capitals on the wide text: in a double-byte code page the second byte
    // of a character may fall in a-z.
    std::u16string key = FromSystemCodePage(text);
    for (char16_t& c : key) {
        if (c >= u'a' && c <= u'z') {
            c = static_cast<char16_t>(c - u'a' + u'A');
        }
    }
    return key;
}

const std::vector<std::u16string>* SelectCorrectionEntry(const CorrectionCommandTable& table,
                                                         std::u16string_view format)
{
    if (table.empty()) {
        return nullptr;
    }
    auto found = table.find(NormaliseCorrectionFormat(format));
    // A std::map is ordered, so begin() is the smallest key. The pointer refers into the table and
    // holds only while that entry stays in it.
    return found != table.end() ? &found->second : &table.begin()->second;
}

std::u16string AdaptCorrectionLine(std::u16string_view line)
{
    std::u16string out(line);
    // The prefix test ignores case, but the port names are matched in exact case: "interfacemode
    // com2" is left unchanged.
    if (StartsWithIgnoringCase(line, u"INTERFACEMODE")) {
        ReplaceAll(out, std::u16string(u"COM1"), std::u16string(u"THISPORT"));
        ReplaceAll(out, std::u16string(u"COM2"), std::u16string(u"THISPORT"));
    }
    return out;
}

std::vector<std::u16string> CorrectionCommandLines(const CorrectionCommandTable& table, std::u16string_view format)
{
    std::vector<std::u16string> lines;
    if (const auto* entry = SelectCorrectionEntry(table, format)) {
        lines.reserve(entry->size());
        // The entry's order is kept; the table itself is not modified.
        for (const auto& line : *entry) {
            lines.push_back(AdaptCorrectionLine(line));
        }
    }
    return lines;
}
