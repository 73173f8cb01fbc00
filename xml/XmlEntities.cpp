/*
 * Escapes text for markup, decodes character references and wraps text in CDATA. Named references
 * are resolved through a bucketed entity table that XmlEntityCodePoint searches, while numeric
 * ones are parsed in place. XmlEncodeEntities can keep references that are already well formed, so
 * encoding an encoded text does not double their ampersands. XmlDecodeEntitiesInto leaves any
 * reference it cannot resolve as plain text.
 */
#include "xml/XmlEntities.h"

#include "xml/XmlChars.h"

namespace {

#include "xml/XmlEntityTable.inc"

// The bucket sums ASCII-folded units, so names that differ only in case share a bucket, while the
// match in XmlEntityCodePoint is exact.
uint32_t BucketOfName(const WCHAR* name, size_t length)
{
    uint32_t sum = 0;
    for (size_t i = 0; i < length; ++i)
        sum += XmlFoldAscii(name[i]);
    return sum % 130;
}

bool StartsReferenceName(WCHAR c) { return XmlIsAsciiLetter(c) || c == '#' || c == '_' || c == ':' || c >= 128; }

bool ContinuesReferenceName(WCHAR c)
{
    return XmlIsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':' || c == '_' || c >= 128;
}

// Length through the ";" of a well-formed reference at text[i] == '&', else 0.
size_t WellFormedReferenceLength(const WCHAR* text, size_t length, size_t i)
{
    // E.g. '&amp;x' with '&' at i gives 5 and '&#123;' gives 6; a reference cut off by the end of
    // the text gives 0.
    size_t j = i + 1;
    if (j >= length || !StartsReferenceName(text[j]))
        return 0;
    for (++j; j < length; ++j) {
        if (text[j] == ';')
            return j - i + 1;
        if (!ContinuesReferenceName(text[j]))
            return 0;
    }
    return 0;
}

// Value of a numeric reference "#123" or "#x7B" (without "&" and ";"):
// digits are read as far as they go; a value above U+10FFFF, or one whose
// digits overflow, counts as 0.
uint32_t NumericReferenceValue(const WCHAR* ref, size_t length)
{
    size_t i = 1;
    uint32_t base = 10;
    if (i < length && (ref[i] == 'x' || ref[i] == 'X')) {
        base = 16;
        ++i;
    }
    uint32_t value = 0;
    // value is at most 0x10FFFF before each step, so value * 16 + 15 still fits in 32 bits and the
    // check below catches overflow before any wrap. A non-digit stops the reading: '#12a' gives 12
    // and '#x' gives 0.
    for (; i < length; ++i) {
        int digit = XmlDigitValue(ref[i]);
        if (digit < 0 || static_cast<uint32_t>(digit) >= base)
            break;
        value = value * base + static_cast<uint32_t>(digit);
        if (value > 0x10FFFF)
            return 0;
    }
    return value;
}

}  // namespace

uint32_t XmlEntityCodePoint(const WCHAR* name, size_t length)
{
    // Names are 1 to 9 units long. Each entry is a one-digit name length, a four-digit decimal
    // code point and then the name, and a zero unit ends the bucket. Returns 0 when the name is
    // absent.
    if (length == 0 || length > 9)
        return 0;
    const WCHAR* p = kEntityBuckets[BucketOfName(name, length)];
    while (*p) {
        size_t nameLength = static_cast<size_t>(p[0] - '0');
        uint32_t code = 0;
        for (int k = 1; k <= 4; ++k)
            code = code * 10 + static_cast<uint32_t>(p[k] - '0');
        const WCHAR* entryName = p + 5;
        if (nameLength == length && std::char_traits<char16_t>::compare(entryName, name, length) == 0)
            return code;
        p = entryName + nameLength;
    }
    return 0;
}

std::u16string XmlEncodeEntities(const WCHAR* text, DWORD flags)
{
    if (!text)
        return std::u16string();
    return XmlEncodeEntities(text, std::char_traits<char16_t>::length(text), flags);
}

std::u16string XmlEncodeEntities(const WCHAR* text, size_t length, DWORD flags)
{
    std::u16string out;
    if (!text)
        return out;
    out.reserve(length + length / 10 + 7);
    for (size_t i = 0; i < length; ++i) {
        WCHAR c = text[i];
        switch (c) {
        case '<': out += u"&lt;"; break;
        case '>': out += u"&gt;"; break;
        case '&': {
            // With XmlEncodeKeepReferences a well-formed reference is copied whole and the loop
            // jumps to its ';'; otherwise each '&' becomes '&amp;'.
            size_t keep = (flags & XmlEncodeKeepReferences) ? WellFormedReferenceLength(text, length, i) : 0;
            if (keep) {
                out.append(text + i, keep);
                i += keep - 1;
            } else {
                out += u"&amp;";
            }
            break;
        }
        case '\'':
            if (flags & XmlEncodeQuotes)
                out += u"&apos;";
            else
                out += c;
            break;
        case '"':
            if (flags & XmlEncodeQuotes)
                out += u"&quot;";
            else
                out += c;
            break;
        default: out += c;
        }
    }
    return out;
}

// Appends to `out` without clearing it first.
void XmlDecodeEntitiesInto(const WCHAR* text, size_t length, std::u16string& out)
{
    for (size_t i = 0; i < length; ++i) {
        WCHAR c = text[i];
        if (c != '&') {
            out += c;
            continue;
        }
        // Up to 9 units below 128 may follow before the ";".
        size_t j = i + 1;
        // A ';' must appear within 9 units below 128 after the '&'. Otherwise, or when the value
        // is 0, the '&' is copied and the units after it are read again as plain text.
        size_t limit = i + 1 + 9;
        while (j < length && j < limit && text[j] < 128 && text[j] != ';')
            ++j;
        uint32_t value = 0;
        if (j < length && j < limit && text[j] == ';') {
            const WCHAR* ref = text + i + 1;
            size_t refLength = j - i - 1;
            if (refLength > 0 && ref[0] == '#')
                value = NumericReferenceValue(ref, refLength);
            else
                value = XmlEntityCodePoint(ref, refLength);
        }
        if (value == 0) {
            out += c;
            continue;
        }
        XmlAppendCodePoint(out, value);
        // Resumes after the ';', so '&lt;b' appends '<' and then 'b'.
        i = j;
    }
}

std::u16string XmlDecodeEntities(const WCHAR* text, int length)
{
    std::u16string out;
    if (!text)
        return out;
    // A negative length means the text is null-terminated.
    size_t n = length < 0 ? std::char_traits<char16_t>::length(text) : static_cast<size_t>(length);
    out.reserve(n);
    XmlDecodeEntitiesInto(text, n, out);
    return out;
}

std::u16string XmlWrapCdata(const WCHAR* text)
{
    std::u16string out = u"<![CDATA[";
    if (text) {
        for (const WCHAR* p = text; *p; ++p) {
            // Each ']]>' is split across two sections so the text cannot close the section early.
            // Reading p[1] and p[2] does not pass the terminator, because the comparisons fail in
            // order before reaching it.
            if (p[0] == ']' && p[1] == ']' && p[2] == '>') {
                out += u"]]]]><![CDATA[>";
                p += 2;
            } else {
                out += *p;
            }
        }
    }
    out += u"]]>";
    return out;
}
