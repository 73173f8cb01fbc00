// Encodings of XML files: names to code pages, UTF-8 checking, conversion
// between UTF-16 text and the bytes of a file, and the encoding a text
// declares for itself.
#pragma once

#include <cstdint>
#include <string>

#include "platform/wintypes.h"

// Code pages of the converter (the platform's numbers).
constexpr int32_t XmlCodePageUtf16 = 1200;
constexpr int32_t XmlCodePageUtf32 = 65005;  // handled by the converter itself
constexpr int32_t XmlCodePageUtf8 = 65001;

// Code page for an encoding name: 0 (the system code page) for "", 65005 for
// names starting "UTF-32", -1 for names that are unknown or 100 units long.
int32_t XmlCodePageOf(const WCHAR* name);
// 1 for code pages whose conversion accepts no lost-character report.
int XmlCodePageLacksLossFlag(int32_t codePage);

// 1 when the bytes are valid UTF-8 (stopping at a zero byte or at the end);
// `count` gets the number of multi-byte sequences, `incomplete` whether the
// failure came at the end of the bytes (both optional).
int XmlCheckUtf8(const uint8_t* bytes, size_t length, int32_t* count, int* incomplete);
// Reads one character at bytes[*pos]; returns false (and skips one byte)
// when the sequence is undecodable.
bool XmlReadUtf8Char(const uint8_t* bytes, size_t length, size_t* pos, uint32_t* codePoint);
// UTF-8 to UTF-16 with every undecodable sequence as "?".
std::u16string XmlUtf8ToText(const uint8_t* bytes, size_t length);

// The encoding named by the XML declaration at the very start of the text,
// or by an HTML meta tag "Content-Type"; "" when none.
std::u16string XmlEncodingFromDeclaration(const WCHAR* text, size_t length);
inline std::u16string XmlEncodingFromDeclaration(const std::u16string& text)
{
    return XmlEncodingFromDeclaration(text.data(), text.size());
}

// One conversion. Source and destination units are bytes for byte
// encodings, char16_t for UTF-16 and uint32_t for UTF-32.
class XmlTextConverter {
public:
    XmlTextConverter(const WCHAR* fromEncoding, const void* source, int32_t sourceUnits);

    // Converts into `destination` (capacity in destination units); a null
    // destination only counts. Returns the destination units, 0 when the
    // conversion is not possible or the destination is too small.
    int32_t Convert(void* destination, int32_t capacity, const WCHAR* toEncoding);
    // The platform replaced characters that had no mapping.
    bool Lost() const { return m_lost; }

private:
    int32_t FromUtf32(void* destination, int32_t capacity, int32_t toCodePage);
    int32_t ToUtf32(void* destination, int32_t capacity, int32_t fromCodePage);
    int32_t WideToBytes(const WCHAR* wide, int32_t units, void* destination, int32_t capacity, int32_t codePage);

    std::u16string m_from;
    const void* m_source;
    int32_t m_sourceUnits;
    bool m_lost = false;
};
