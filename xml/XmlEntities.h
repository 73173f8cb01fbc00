// Escaping of texts for element content and attribute values, decoding of
// character and entity references, and CDATA wrapping.
#pragma once

#include <string>

#include "platform/wintypes.h"

// Flags of XmlEncodeEntities (shared with the append and replace flags).
enum XmlEncodeFlags : DWORD {
    XmlEncodeKeepReferences = 8,  // an "&" that begins a well-formed reference is kept
    XmlEncodeQuotes = 0x100,      // "'" and '"' are escaped too (attribute values)
};

// Escaped copy of a text: "<" "&" ">" become "&lt;" "&amp;" "&gt;", and with
// XmlEncodeQuotes "'" and '"' become "&apos;" and "&quot;". A null text gives "".
std::u16string XmlEncodeEntities(const WCHAR* text, DWORD flags);
std::u16string XmlEncodeEntities(const WCHAR* text, size_t length, DWORD flags);

// Decoded copy of `length` units of `text` (-1 = up to the terminator).
// "&#65;", "&#x41;" and the named references (HTML 4.01 set plus "apos") are
// replaced; a reference that is unknown, zero, above U+10FFFF, too long or
// has no ";" within reach keeps its "&" as it is.
std::u16string XmlDecodeEntities(const WCHAR* text, int length);
void XmlDecodeEntitiesInto(const WCHAR* text, size_t length, std::u16string& out);

// The text as one or more CDATA sections: every "]]>" inside is split as
// "]]]]><![CDATA[>".
std::u16string XmlWrapCdata(const WCHAR* text);

// Code point of a named reference (exact case), 0 when unknown.
uint32_t XmlEntityCodePoint(const WCHAR* name, size_t length);
