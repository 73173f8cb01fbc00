/*
 * Maps encoding names to platform code pages through a bucketed name table, decodes and checks
 * UTF-8, finds the encoding a text declares, and converts between encodings. XmlCodePageOf serves
 * both the converter and callers that only need unit sizes. XmlTextConverter keeps a source buffer
 * and its encoding name. Convert resolves both names, handles UTF-32 itself in FromUtf32 and
 * ToUtf32, copies UTF-16 to UTF-16, and sends everything else through the platform's
 * WideCharToMultiByte and MultiByteToWideChar, with UTF-16 as the middle step between two byte
 * encodings. Callers call Convert once with a null destination to get the size and again to fill
 * the buffer; m_lost is set by WideToBytes, stays set across calls and is read through Lost.
 */
#include "xml/XmlEncoding.h"

#include <cstring>
#include <vector>

#include "platform/codepage.h"
#include "xml/CXmlDoc.h"
#include "xml/XmlChars.h"
#include "xml/XmlScanner.h"

namespace {

#include "xml/XmlCharsetTable.inc"

// Expects an ASCII-lowercased name. It picks a bucket from the sum of the units modulo 155 and
// walks the entries until a zero unit ends the bucket. Each entry is a two-digit name length, a
// five-digit code page and then the name, e.g. digits 04 and 01234 followed by a four-unit name
// match only that exact name and return 1234. Returns -1 when the name is absent.
int32_t LookUpCharset(const std::u16string& lowerName)
{
    uint32_t sum = 0;
    for (char16_t c : lowerName)
        sum += c;
    const WCHAR* p = kCharsetBuckets[sum % 155];
    while (*p) {
        size_t nameLength = static_cast<size_t>((p[0] - '0') * 10 + (p[1] - '0'));
        int32_t codePage = 0;
        for (int k = 2; k < 7; ++k)
            codePage = codePage * 10 + (p[k] - '0');
        const WCHAR* name = p + 7;
        if (nameLength == lowerName.size() &&
            std::char_traits<char16_t>::compare(name, lowerName.data(), nameLength) == 0)
            return codePage;
        p = name + nameLength;
    }
    return -1;
}

// Lengths must match first, so XmlNameCompareNoCase is only given names of equal length n.
bool EqualsNoCase(const WCHAR* a, size_t length, const char16_t* b)
{
    size_t n = std::char_traits<char16_t>::length(b);
    return n == length && XmlNameCompareNoCase(a, b, n);
}

// Writes one code point as 1 to 4 UTF-8 bytes chosen by range; e.g. U+00E9 is below 0x800 and
// gives 0xC0|3 = C3, then 0x80|0x29 = A9.
void AppendUtf8(std::string& out, uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | ((cp >> 18) & 0x07));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Copies `units` destination units into `destination` when it is large
// enough; returns the count (0 when too small).
template <typename T>
int32_t Deliver(const std::basic_string<T>& out, void* destination, int32_t capacity)
{
    // A null destination returns only the count. A result beyond INT32_MAX units, or a destination
    // smaller than the result, returns 0 and copies nothing.
    if (out.size() > static_cast<size_t>(INT32_MAX))
        return 0;
    int32_t n = static_cast<int32_t>(out.size());
    if (!destination)
        return n;
    if (n > capacity)
        return 0;
    std::memcpy(destination, out.data(), out.size() * sizeof(T));
    return n;
}

}  // namespace

// ---------------------------------------------------------------- names

int32_t XmlCodePageOf(const WCHAR* name)
{
    // Null or empty names mean the system code page. The UTF-32 prefix is compared exactly as
    // written, before any case folding, so any name beginning with it maps to XmlCodePageUtf32.
    // Names of 100 units or more are rejected before the copy, and other names are
    // ASCII-lowercased to match the table.
    if (!name || !*name)
        return 0;
    if (std::char_traits<char16_t>::length(name) >= 6 && std::char_traits<char16_t>::compare(name, u"UTF-32", 6) == 0)
        return XmlCodePageUtf32;
    size_t length = std::char_traits<char16_t>::length(name);
    if (length >= 100)
        return -1;
    std::u16string lower(name, length);
    for (char16_t& c : lower)
        c = XmlFoldAscii(c);
    return LookUpCharset(lower);
}

int XmlCodePageLacksLossFlag(int32_t codePage)
{
    // For these code pages WideToBytes passes no lost-character pointer to the platform, so no
    // loss is recorded for them; the range test covers 57002 through 57011.
    switch (codePage) {
    case 50220:
    case 50221:
    case 50222:
    case 50225:
    case 50227:
    case 50229:
    case 52936:
    case 54936:
    case 65000:
    case 65001: return 1;
    default: return (codePage >= 57002 && codePage <= 57011) ? 1 : 0;
    }
}

// ---------------------------------------------------------------- UTF-8

bool XmlReadUtf8Char(const uint8_t* bytes, size_t length, size_t* pos, uint32_t* codePoint)
{
    // Requires *pos < length; bytes below 0x80 stand for themselves.
    size_t i = *pos;
    uint8_t lead = bytes[i];
    if (lead < 0x80) {
        *codePoint = lead;
        *pos = i + 1;
        return true;
    }
    // Continuation count from the lead byte: 0x20 clear = 1, then 0x10
    // clear = 2, then 0x08 clear = 3; 0x08 set is invalid.
    int extra;
    uint32_t cp;
    if (!(lead & 0x20)) {
        extra = 1;
        cp = lead & 0x1F;
    } else if (!(lead & 0x10)) {
        extra = 2;
        cp = lead & 0x0F;
    } else if (!(lead & 0x08)) {
        extra = 3;
        cp = lead & 0x07;
    } else {
        *pos = i + 1;
        return false;
    }
    // Each continuation byte adds its low 6 bits. A missing byte or one below 0x80 fails and
    // advances only one byte, so the caller picks up again at the next byte. E.g. for C3 A9 the
    // lead gives 0x03, then (3 << 6) | 0x29 = 0xE9.
    for (int k = 1; k <= extra; ++k) {
        if (i + k >= length || bytes[i + k] < 0x80) {
            *pos = i + 1;
            return false;
        }
        cp = (cp << 6) | (bytes[i + k] & 0x3F);
    }
    *codePoint = cp;
    *pos = i + 1 + extra;
    return true;
}

int XmlCheckUtf8(const uint8_t* bytes, size_t length, int32_t* count, int* incomplete)
{
    int32_t sequences = 0;
    if (incomplete)
        *incomplete = 0;
    size_t pos = 0;
    // A zero byte ends the check as valid, and the bytes after it are not examined.
    while (pos < length && bytes[pos] != 0) {
        size_t at = pos;
        uint32_t cp;
        if (!XmlReadUtf8Char(bytes, length, &pos, &cp)) {
            // `incomplete` is 1 only when the lead byte announces 1 to 3 continuations, every byte
            // from there to the end is 0x80 or above, and the sequence would run past the end.
            // E.g. a buffer ending in E2 82 has at + 2 >= length, so it gives 1.
            if (incomplete) {
                // Ran out of bytes inside a sequence whose bytes so far were sound.
                bool allContinuations = true;
                for (size_t k = at + 1; k < length; ++k)
                    allContinuations = allContinuations && bytes[k] >= 0x80;
                uint8_t lead = bytes[at];
                int extra = !(lead & 0x20) ? 1 : !(lead & 0x10) ? 2 : !(lead & 0x08) ? 3 : 0;
                *incomplete = (extra && allContinuations && at + extra >= length) ? 1 : 0;
            }
            if (count)
                *count = sequences;
            return 0;
        }
        // Only sequences longer than one byte are counted, so pure ASCII yields 0.
        if (pos - at > 1)
            ++sequences;
    }
    if (count)
        *count = sequences;
    return 1;
}

// Each undecodable byte becomes one '?', and so does any decoded value above U+10FFFF; e.g. FF 41
// yields '?' then 'A'.
std::u16string XmlUtf8ToText(const uint8_t* bytes, size_t length)
{
    std::u16string out;
    out.reserve(length);
    size_t pos = 0;
    while (pos < length) {
        uint32_t cp;
        if (XmlReadUtf8Char(bytes, length, &pos, &cp) && cp <= 0x10FFFF)
            XmlAppendCodePoint(out, cp);
        else
            out += u'?';
    }
    return out;
}

// ---------------------------------------------------------------- declaration

std::u16string XmlEncodingFromDeclaration(const WCHAR* text, size_t length)
{
    if (!text || length == 0)
        return std::u16string();
    int32_t n = static_cast<int32_t>(length);
    XmlScanner scanner(text, n, XmlScanNoCase);
    XmlNodeSpan span;
    bool firstStartTag = true;
    int kind;
    // Walks the nodes in order until one settles the answer. A declaration at offset 0, a markup
    // error, the end tag of head, a first start tag other than html, or a meta Content-Type tag
    // each end the search.
    while ((kind = scanner.NextNode(span)) != XmlNodeEndOfText) {
        // Only a processing instruction at the very first unit counts as the declaration, and one
        // with another name is skipped. Later processing instructions reach the start-tag test and
        // are ignored.
        if (kind == XmlNodeProcessingInstruction && span.start == 0) {
            if (!EqualsNoCase(scanner.TokenData(), static_cast<size_t>(scanner.TokenLength()), u"xml"))
                continue;
            // Attributes start after "<?"; the first word is the name "xml".
            XmlScanner tag(text, span.start + span.length, XmlScanNoCase, span.start + 2);
            // The second scanner covers only the declaration's span; a declaration without an
            // encoding attribute gives an empty result.
            if (tag.LocateAttribute(u"encoding"))
                return tag.Token();
            return std::u16string();
        }
        if (kind == XmlNodeMarkupError)
            return std::u16string();
        if (kind == XmlNodeEndTag) {
            if (EqualsNoCase(scanner.TokenData(), static_cast<size_t>(scanner.TokenLength()), u"head"))
                return std::u16string();
            continue;
        }
        if (kind != XmlNodeStartTag)
            continue;
        const WCHAR* name = scanner.TokenData();
        size_t nameLength = static_cast<size_t>(scanner.TokenLength());
        // The first start tag must be html; any other first element means the text declares
        // nothing.
        if (firstStartTag) {
            firstStartTag = false;
            if (!EqualsNoCase(name, nameLength, u"html"))
                return std::u16string();
            continue;
        }
        if (!EqualsNoCase(name, nameLength, u"meta"))
            continue;
        // A scanner over just this tag, starting after '<', looks for http-equiv; meta tags with
        // no http-equiv, or with another value, are skipped.
        XmlScanner tag(text, span.start + span.length, XmlScanNoCase, span.start + 1);
        if (!tag.LocateAttribute(u"http-equiv") ||
            !EqualsNoCase(tag.TokenData(), static_cast<size_t>(tag.TokenLength()), u"Content-Type"))
            continue;
        // The search for content restarts at the tag start, so it does not depend on where
        // http-equiv was found.
        tag.SetPosition(span.start + 1);
        if (!tag.LocateAttribute(u"content"))
            return std::u16string();
        // Words of the content value: "text/html; charset=gb2312".
        XmlScanner words(text, tag.TokenStart() + tag.TokenLength(), 0, tag.TokenStart());
        // After the word charset comes '=', and the next word is returned as the value. Any other
        // word resets the state, so the words charset, =, abc return abc, while charset, x, =, abc
        // return nothing.
        int state = 0;  // 1 after "charset", 2 after "="
        while (words.NextWord()) {
            const WCHAR* w = words.TokenData();
            size_t wl = static_cast<size_t>(words.TokenLength());
            if (state == 2)
                return words.Token();
            if (state == 1 && wl == 1 && w[0] == '=')
                state = 2;
            else
                state = EqualsNoCase(w, wl, u"charset") ? 1 : 0;
        }
        // A Content-Type meta without a charset ends the search with an empty result, and later
        // meta tags are not read.
        return std::u16string();
    }
    return std::u16string();
}

// ---------------------------------------------------------------- conversion

XmlTextConverter::XmlTextConverter(const WCHAR* fromEncoding, const void* source, int32_t sourceUnits)
    : m_from(fromEncoding ? fromEncoding : u""), m_source(source), m_sourceUnits(source ? sourceUnits : 0)
{
}

int32_t XmlTextConverter::FromUtf32(void* destination, int32_t capacity, int32_t toCodePage)
{
    // Only UTF-8 and UTF-16 targets are produced, and any other gives 0. Values above U+10FFFF
    // become '?'.
    const uint32_t* in = static_cast<const uint32_t*>(m_source);
    if (toCodePage == XmlCodePageUtf8) {
        std::string out;
        for (int32_t i = 0; i < m_sourceUnits; ++i)
            AppendUtf8(out, in[i] <= 0x10FFFF ? in[i] : '?');
        return Deliver(out, destination, capacity);
    }
    if (toCodePage == XmlCodePageUtf16) {
        std::u16string out;
        for (int32_t i = 0; i < m_sourceUnits; ++i)
            XmlAppendCodePoint(out, in[i] <= 0x10FFFF ? in[i] : '?');
        return Deliver(out, destination, capacity);
    }
    return 0;
}

int32_t XmlTextConverter::ToUtf32(void* destination, int32_t capacity, int32_t fromCodePage)
{
    std::u32string out;
    if (fromCodePage == XmlCodePageUtf16) {
        const WCHAR* in = static_cast<const WCHAR*>(m_source);
        for (int32_t i = 0; i < m_sourceUnits; ++i) {
            WCHAR u = in[i];
            // A surrogate unit takes the next unit as its partner, unless the text ends or the
            // next unit is zero, in which case it becomes '?'. E.g. D83D DE00 gives 0x10000 +
            // ((0x3D << 10) | 0x200) = 0x1F600.
            if (u >= 0xD800 && u <= 0xDFFF) {
                if (i + 1 >= m_sourceUnits || in[i + 1] == 0) {
                    out += U'?';
                    continue;
                }
                WCHAR partner = in[++i];
                out += static_cast<char32_t>(0x10000 + (((u & 0x3FF) << 10) | (partner & 0x3FF)));
            } else {
                out += u;
            }
        }
    } else if (fromCodePage == XmlCodePageUtf8) {
        // UTF-8 sources decode through XmlReadUtf8Char, with one '?' for each undecodable byte.
        const uint8_t* in = static_cast<const uint8_t*>(m_source);
        size_t pos = 0;
        while (pos < static_cast<size_t>(m_sourceUnits)) {
            uint32_t cp;
            out += XmlReadUtf8Char(in, static_cast<size_t>(m_sourceUnits), &pos, &cp) ? cp : U'?';
        }
    } else {
        // Only UTF-16 and UTF-8 sources can become UTF-32.
        return 0;
    }
    return Deliver(out, destination, capacity);
}

int32_t XmlTextConverter::WideToBytes(const WCHAR* wide, int32_t units, void* destination, int32_t capacity,
                                      int32_t codePage)
{
    // Zero units return 0, the same value as a failure.
    if (units == 0)
        return 0;
    BOOL used = FALSE;
    // For the listed code pages `used` stays FALSE, so m_lost is left as it was. A negative code
    // page falls back to 0, the system code page.
    LPBOOL report = XmlCodePageLacksLossFlag(codePage) ? nullptr : &used;
    UINT cp = static_cast<UINT>(codePage < 0 ? 0 : codePage);
    // A null destination passes capacity 0, which makes the platform return the size needed.
    int n = WideCharToMultiByte(
        cp, 0, wide, units, static_cast<LPSTR>(destination), destination ? capacity : 0, nullptr, report);
    if (used)
        m_lost = true;
    return n;
}

int32_t XmlTextConverter::Convert(void* destination, int32_t capacity, const WCHAR* toEncoding)
{
    // No source or a non-positive unit count converts nothing, and a real destination with no
    // capacity is refused before any work.
    if (!m_source || m_sourceUnits <= 0)
        return 0;
    if (destination && capacity <= 0)
        return 0;
    int32_t from = XmlCodePageOf(m_from.c_str());
    int32_t to = XmlCodePageOf(toEncoding);
    // Unknown names (-1) fall back to the system code page instead of failing.
    if (from < 0)
        from = 0;
    if (to < 0)
        to = 0;
    // UTF-32 on either side is handled before any platform call, so the platform is never given
    // XmlCodePageUtf32.
    if (from == XmlCodePageUtf32)
        return FromUtf32(destination, capacity, to);
    if (to == XmlCodePageUtf32)
        return ToUtf32(destination, capacity, from);
    // UTF-16 to UTF-16 is a plain copy through Deliver.
    if (from == XmlCodePageUtf16 && to == XmlCodePageUtf16) {
        std::u16string copy(static_cast<const WCHAR*>(m_source), static_cast<size_t>(m_sourceUnits));
        return Deliver(copy, destination, capacity);
    }
    if (from == XmlCodePageUtf16)
        return WideToBytes(static_cast<const WCHAR*>(m_source), m_sourceUnits, destination, capacity, to);
    UINT fromCp = static_cast<UINT>(from);
    LPCSTR bytes = static_cast<LPCSTR>(m_source);
    // Bytes to UTF-16 is a single platform call, which counts or fills depending on the
    // destination.
    if (to == XmlCodePageUtf16) {
        return MultiByteToWideChar(
            fromCp, 0, bytes, m_sourceUnits, static_cast<LPWSTR>(destination), destination ? capacity : 0);
    }
    // Between two byte encodings the bytes are first widened into a temporary UTF-16 buffer,
    // counted and then filled, and that buffer is encoded to the target. Loss is tracked only in
    // that second step.
    int wideUnits = MultiByteToWideChar(fromCp, 0, bytes, m_sourceUnits, nullptr, 0);
    if (wideUnits <= 0)
        return 0;
    std::u16string wide(static_cast<size_t>(wideUnits), u'\0');
    MultiByteToWideChar(fromCp, 0, bytes, m_sourceUnits, wide.data(), wideUnits);
    return WideToBytes(wide.data(), wideUnits, destination, capacity, to);
}
