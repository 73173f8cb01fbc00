// Cuts a wide XML text into nodes (tags, text, CDATA sections, comments,
// processing instructions, declarations) and reads the words and attributes
// of a tag. Never fails: malformed markup comes back as an error node with
// its result words.
#pragma once

#include <cstdint>
#include <string>

#include "platform/wintypes.h"

// Kinds of node returned by XmlScanner::NextNode.
enum XmlNodeKind : int {
    XmlNodeEndOfText = -2,
    XmlNodeMarkupError = -1,
    XmlNodeEndTag = 0,
    XmlNodeStartTag = 1,
    XmlNodeText = 2,
    XmlNodeWhitespace = 4,
    XmlNodeCdata = 8,
    XmlNodeProcessingInstruction = 16,
    XmlNodeComment = 32,
    XmlNodeDocumentType = 64,
    XmlNodeEndTagToWrite = 128,
};

// Scanner flags: 8 = names compare without ASCII case (as the document flag).
enum XmlScannerFlags : DWORD {
    XmlScanNoCase = 8,
    XmlScanQuotedToken = 0x8000,  // the last token was a quoted value
};

// Span flag: the start tag ends with "/>".
constexpr DWORD XmlSpanSelfClosing = 0x10000;

struct XmlNodeSpan {
    int kind = XmlNodeEndOfText;
    int32_t start = 0;
    int32_t length = 0;
    DWORD flags = 0;
    std::u16string results;  // result words of syntax errors in this node
};

// Name comparison under the no-case flag: equal units match; unequal ASCII
// letters match when they differ only in case, unless an identical unit of
// 128 or more came earlier in the comparison.
bool XmlNameCompareNoCase(const WCHAR* a, const WCHAR* b, size_t length);

class XmlScanner {
public:
    // Scans `text` [0, length); position starts at `position`.
    XmlScanner(const WCHAR* text, int32_t length, DWORD flags, int32_t position = 0);

    int NextNode(XmlNodeSpan& span);
    // Skips blanks; the token starts at the new position. 0 at end of text.
    bool SkipSpace();
    // Next word: blanks skipped, ends before one of " \t\n\r<>=\\/?!\"';"; a
    // delimiter met first is a one-unit word. 0 at end of text.
    bool NextWord();
    // 1 when the token equals the first token-length units of `name` and
    // `name` ends there or continues with one of " =/[]".
    bool IsName(const WCHAR* name) const;
    // The position must be just after a start tag's "<": finds the named
    // attribute and makes its value the token (the name itself when it has
    // no "=" and value).
    bool LocateAttribute(const WCHAR* name);
    // Offset of the next "<" when only blanks lie between, else `offset`.
    int32_t SkipSpaceBeforeTag(int32_t offset) const;

    int32_t Position() const { return m_position; }
    void SetPosition(int32_t position) { m_position = position; }
    int32_t TokenStart() const { return m_tokenStart; }
    int32_t TokenLength() const { return m_tokenEnd - m_tokenStart + 1; }
    const WCHAR* TokenData() const { return m_text + m_tokenStart; }
    std::u16string Token() const;
    bool TokenQuoted() const { return (m_flags & XmlScanQuotedToken) != 0; }
    DWORD Flags() const { return m_flags; }
    // After LocateAttribute: where the found attribute's name lies (the
    // token is the name itself when the attribute has no value).
    int32_t FoundNameStart() const { return m_foundStart; }
    int32_t FoundNameLength() const { return m_foundLength; }

private:
    int Error(XmlNodeSpan& span, const char16_t* word, int32_t from);
    int Unterminated(XmlNodeSpan& span, const char16_t* type);
    int ScanStartTag(XmlNodeSpan& span);
    int ScanToMarker(XmlNodeSpan& span, int kind, int32_t from, const char16_t* marker, const char16_t* type);
    int ScanDocumentType(XmlNodeSpan& span);
    int32_t NameEnd(int32_t from) const;
    // Reads one attribute-search token; false at end of text.
    bool NextTagToken(bool valueExpected);

    const WCHAR* m_text;
    int32_t m_length;
    DWORD m_flags;
    int32_t m_position;
    int32_t m_tokenStart = 0;
    int32_t m_tokenEnd = -1;
    int32_t m_foundStart = 0;  // where a found attribute's name lies
    int32_t m_foundLength = 0;
};
