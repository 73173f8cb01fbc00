/*
 * Cuts a wide text into node spans and reads tokens from it. NextNode chooses a helper from the
 * unit after "<". Each helper sets the span's kind and length, moves the position past the node
 * and, for tags and processing instructions, leaves the node's name as the token. Malformed or
 * unfinished markup becomes an error span through Error or Unterminated. The token runs from
 * m_tokenStart to m_tokenEnd inclusive and is empty when the end lies one before the start.
 * LocateAttribute reuses the same token fields to hand back an attribute value.
 */
#include "xml/XmlScanner.h"

#include "xml/CXmlDoc.h"
#include "xml/XmlChars.h"

namespace {

const char kWordDelimiters[] = " \t\n\r<>=\\/?!\"';";
const char kNameFollowers[] = " =/[]";

}  // namespace

bool XmlNameCompareNoCase(const WCHAR* a, const WCHAR* b, size_t length)
{
    // Once two equal units of 128 or more have passed, any later difference fails, even one of
    // case alone.
    bool wideSeen = false;
    for (size_t i = 0; i < length; ++i) {
        if (a[i] == b[i]) {
            if (a[i] >= 128)
                wideSeen = true;
            continue;
        }
        if (wideSeen)
            return false;
        if (!XmlIsAsciiLetter(a[i]) || !XmlIsAsciiLetter(b[i]) || XmlFoldAscii(a[i]) != XmlFoldAscii(b[i]))
            return false;
    }
    return true;
}

// A null text gets length 0, so every scan ends at once. Of the flags only the no-case bit is
// kept, so a quoted-token bit passed in is dropped.
XmlScanner::XmlScanner(const WCHAR* text, int32_t length, DWORD flags, int32_t position)
    : m_text(text), m_length(text ? length : 0), m_flags(flags & XmlScanNoCase), m_position(position)
{
}

std::u16string XmlScanner::Token() const
{
    // An end one before the start is the empty-token convention set by SkipSpace and NextNode.
    if (m_tokenEnd < m_tokenStart)
        return std::u16string();
    return std::u16string(m_text + m_tokenStart, static_cast<size_t>(TokenLength()));
}

bool XmlScanner::SkipSpace()
{
    while (m_position < m_length && XmlIsBlank(m_text[m_position]))
        ++m_position;
    // Leaves an empty token at the new position, so a caller sees no stale word when only blanks
    // remained.
    m_tokenStart = m_position;
    m_tokenEnd = m_position - 1;
    return m_position < m_length;
}

bool XmlScanner::NextWord()
{
    if (!SkipSpace())
        return false;
    int32_t p = m_position;
    // A delimiter met first is a word of one unit: "=" in "a=b" comes back alone.
    if (XmlIsOneOf(m_text[p], kWordDelimiters)) {
        ++p;
    } else {
        while (p < m_length && !XmlIsBlank(m_text[p]) && !XmlIsOneOf(m_text[p], kWordDelimiters))
            ++p;
    }
    m_tokenStart = m_position;
    m_tokenEnd = p - 1;
    m_position = p;
    return true;
}

bool XmlScanner::IsName(const WCHAR* name) const
{
    if (!name)
        return false;
    int32_t n = TokenLength();
    for (int32_t i = 0; i < n; ++i) {
        // Checking that `name` has at least n units before its terminator keeps the comparison
        // from reading past it.
        if (name[i] == 0)
            return false;
    }
    if (n > 0) {
        bool same = (m_flags & XmlScanNoCase)
                        ? XmlNameCompareNoCase(m_text + m_tokenStart, name, static_cast<size_t>(n))
                        : std::char_traits<char16_t>::compare(m_text + m_tokenStart, name, static_cast<size_t>(n)) == 0;
        if (!same)
            return false;
    }
    // Token "item" matches the names "item", "item[2]" and "item/sub" but not "items". An empty
    // token matches only an empty name or one that starts with a follower.
    WCHAR next = name[n];
    return next == 0 || XmlIsOneOf(next, kNameFollowers);
}

int32_t XmlScanner::SkipSpaceBeforeTag(int32_t offset) const
{
    int32_t p = offset;
    while (p < m_length && XmlIsBlank(m_text[p]))
        ++p;
    if (p < m_length && m_text[p] == '<')
        return p;
    return offset;
}

int32_t XmlScanner::NameEnd(int32_t from) const
{
    int32_t e = from;
    while (e < m_length && !XmlIsBlank(m_text[e]) && m_text[e] != '/' && m_text[e] != '>')
        ++e;
    return e;
}

int XmlScanner::Error(XmlNodeSpan& span, const char16_t* word, int32_t from)
{
    // An error node extends to its ">", or stops before a "<" met first.
    int32_t e = from;
    // For "<!x a<b>" started at the "x", the span stops before "<b>", so the next node starts
    // there.
    while (e < m_length) {
        if (m_text[e] == '>') {
            ++e;
            break;
        }
        if (m_text[e] == '<')
            break;
        ++e;
    }
    span.kind = XmlNodeMarkupError;
    span.length = e - span.start;
    m_position = e;
    CXmlDoc::LogResult(span.results, word, nullptr, 0, span.start, -1);
    return XmlNodeMarkupError;
}

int XmlScanner::Unterminated(XmlNodeSpan& span, const char16_t* type)
{
    span.kind = XmlNodeMarkupError;
    span.length = m_length - span.start;
    m_position = m_length;
    CXmlDoc::LogResult(span.results, u"unterminated_tag_syntax", type, XmlLogType, span.start, -1);
    return XmlNodeMarkupError;
}

int XmlScanner::ScanToMarker(XmlNodeSpan& span, int kind, int32_t from, const char16_t* marker, const char16_t* type)
{
    size_t markerLength = std::char_traits<char16_t>::length(marker);
    // For "<!---->" the search starts at s+4 and finds "-->" there, giving an end of s+7 and a
    // length of 7. Starting past the opener keeps "<!--" from also serving as part of the closing
    // marker.
    for (int32_t e = from; e + static_cast<int32_t>(markerLength) <= m_length; ++e) {
        if (std::char_traits<char16_t>::compare(m_text + e, marker, markerLength) == 0) {
            int32_t end = e + static_cast<int32_t>(markerLength);
            span.kind = kind;
            span.length = end - span.start;
            m_position = end;
            return kind;
        }
    }
    return Unterminated(span, type);
}

int XmlScanner::ScanStartTag(XmlNodeSpan& span)
{
    int32_t s = span.start;
    int32_t nameEnd = NameEnd(s + 1);
    m_tokenStart = s + 1;
    m_tokenEnd = nameEnd - 1;
    // A quote opens a quoted value only right after "=" (blanks may stand
    // between); inside it ">" is ordinary.
    bool afterEquals = false;
    // For `<a x="1>2">` the ">" inside the quotes is skipped, and the tag ends at the last ">".
    int32_t e = nameEnd;
    while (e < m_length && m_text[e] != '>') {
        WCHAR c = m_text[e];
        // A quote not after "=" is ordinary, so `<a "x>` ends at its ">".
        if ((c == '"' || c == '\'') && afterEquals) {
            int32_t q = e + 1;
            while (q < m_length && m_text[q] != c)
                ++q;
            if (q >= m_length)
                return Unterminated(span, u"start_tag");
            e = q + 1;
            afterEquals = false;
            continue;
        }
        if (c == '=')
            afterEquals = true;
        else if (!XmlIsBlank(c))
            afterEquals = false;
        ++e;
    }
    if (e >= m_length)
        return Unterminated(span, u"start_tag");
    span.kind = XmlNodeStartTag;
    span.length = e + 1 - s;
    // Self-closing: "/" before ">", itself right after the name, a blank or a quote.
    if (e - 1 > s && m_text[e - 1] == '/') {
        WCHAR before = m_text[e - 2];
        if (e - 1 == nameEnd || XmlIsBlank(before) || before == '"' || before == '\'')
            span.flags |= XmlSpanSelfClosing;
    }
    m_position = e + 1;
    return XmlNodeStartTag;
}

int XmlScanner::ScanDocumentType(XmlNodeSpan& span)
{
    WCHAR quote = 0;
    int depth = 0;
    // Starts after "<!D". The rest of "DOCTYPE" is not checked.
    int32_t e = span.start + 3;
    while (e < m_length) {
        WCHAR c = m_text[e];
        // Inside quotes "<" and ">" are ordinary, so a system literal may hold them.
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '<' && e + 1 < m_length && m_text[e + 1] == '!') {
            // A "<!" at the very end leaves the loop and ends as unterminated.
            if (e + 2 >= m_length)
                break;
            WCHAR k = m_text[e + 2];
            // Only "<!E", "<!A" and "<!N" declarations nest. Each raises the depth, and its own
            // ">" lowers it again before a ">" at depth 0 can end the document type.
            if (k != 'E' && k != 'A' && k != 'N')
                return Error(span, u"doctype_tag_syntax", e + 2);
            ++depth;
            e += 3;
            continue;
        } else if (c == '>') {
            if (depth == 0) {
                span.kind = XmlNodeDocumentType;
                span.length = e + 1 - span.start;
                m_position = e + 1;
                return XmlNodeDocumentType;
            }
            --depth;
        }
        ++e;
    }
    return Unterminated(span, u"document_type");
}

int XmlScanner::NextNode(XmlNodeSpan& span)
{
    // Resets the span and the token before anything else, so an end-of-text return leaves an empty
    // span at the position.
    span.kind = XmlNodeEndOfText;
    span.start = m_position;
    span.length = 0;
    span.flags = 0;
    span.results.clear();
    m_tokenStart = m_position;
    m_tokenEnd = m_position - 1;
    m_flags &= ~XmlScanQuotedToken;
    int32_t s = m_position;
    if (s >= m_length)
        return XmlNodeEndOfText;

    if (m_text[s] != '<') {
        int32_t e = s;
        // A run is whitespace only when every unit up to the next "<" or the end is blank.
        bool blanks = true;
        while (e < m_length && m_text[e] != '<') {
            if (!XmlIsBlank(m_text[e]))
                blanks = false;
            ++e;
        }
        span.kind = blanks ? XmlNodeWhitespace : XmlNodeText;
        span.length = e - s;
        m_tokenEnd = e - 1;
        m_position = e;
        return span.kind;
    }

    if (s + 1 >= m_length)
        return Unterminated(span, u"tag");
    WCHAR c = m_text[s + 1];
    if (XmlIsAsciiLetter(c) || c == '_' || c == ':' || c >= 0x61)
        return ScanStartTag(span);
    if (c == '/') {
        int32_t nameEnd = NameEnd(s + 2);
        int32_t e = nameEnd;
        while (e < m_length && m_text[e] != '>')
            ++e;
        if (e >= m_length)
            return Unterminated(span, u"end_tag");
        m_tokenStart = s + 2;
        m_tokenEnd = nameEnd - 1;
        span.kind = XmlNodeEndTag;
        span.length = e + 1 - s;
        m_position = e + 1;
        return XmlNodeEndTag;
    }
    if (c == '?') {
        // The name is measured before the marker search so the processing instruction's target can
        // become the token.
        int32_t nameEnd = NameEnd(s + 2);
        int kind = ScanToMarker(span, XmlNodeProcessingInstruction, s + 2, u"?>", u"processing_instruction");
        if (kind == XmlNodeProcessingInstruction) {
            m_tokenStart = s + 2;
            // The target is cut at the span's end, so "<?x?>" gives the token "x?" rather than
            // running past "?>".
            m_tokenEnd = (nameEnd < s + span.length ? nameEnd : s + span.length) - 1;
        }
        return kind;
    }
    if (c != '!')
        return Error(span, u"first_tag_syntax", s + 1);

    if (s + 2 >= m_length)
        return Unterminated(span, u"tag");
    WCHAR k = m_text[s + 2];
    if (k == '-') {
        if (s + 3 >= m_length)
            return Unterminated(span, u"tag");
        if (m_text[s + 3] != '-')
            return Error(span, u"comment_tag_syntax", s + 3);
        return ScanToMarker(span, XmlNodeComment, s + 4, u"-->", u"comment");
    }
    if (k == '[') {
        if (s + 3 >= m_length)
            return Unterminated(span, u"tag");
        if (m_text[s + 3] != 'C')
            return Error(span, u"cdata_section_syntax", s + 3);
        return ScanToMarker(span, XmlNodeCdata, s + 4, u"]]>", u"cdata_section");
    }
    if (k == 'D')
        return ScanDocumentType(span);
    return Error(span, u"exclamation_tag_syntax", s + 2);
}

bool XmlScanner::NextTagToken(bool valueExpected)
{
    m_flags &= ~XmlScanQuotedToken;
    if (!SkipSpace())
        return false;
    int32_t p = m_position;
    WCHAR c = m_text[p];
    if (c == '"' || c == '\'') {
        int32_t q = p + 1;
        while (q < m_length && m_text[q] != c)
            ++q;
        m_tokenStart = p + 1;
        m_tokenEnd = q - 1;
        // An unclosed quote makes the token run to the end of the text and leaves the position
        // there.
        m_position = q < m_length ? q + 1 : q;
        m_flags |= XmlScanQuotedToken;
        return true;
    }
    // When a value is expected, "=", "/" and "?" do not stop it, so an unquoted value like "a/b"
    // stays one token.
    const char* stops = valueExpected ? " \t\n\r>" : "= \t\n\r>/?";
    if (XmlIsOneOf(c, stops)) {
        ++p;
    } else {
        while (p < m_length && !XmlIsOneOf(m_text[p], stops))
            ++p;
    }
    m_tokenStart = m_position;
    m_tokenEnd = p - 1;
    m_position = p;
    return true;
}

bool XmlScanner::LocateAttribute(const WCHAR* name)
{
    if (!name)
        return false;
    bool tagNamePassed = false;
    bool valueExpected = false;
    bool found = false;
    while (true) {
        // Kept so that the position can be put back before a token that ends the search.
        int32_t before = m_position;
        if (!NextTagToken(valueExpected))
            break;
        bool quoted = TokenQuoted();
        WCHAR first = m_text[m_tokenStart];
        // The position goes back before the ">", "/" or "?" so that the tag's end is still unread.
        if (!quoted && TokenLength() == 1 && (first == '>' || first == '/' || first == '?')) {
            // End of the tag.
            m_position = before;
            if (found) {
                m_flags &= ~XmlScanQuotedToken;
                m_tokenStart = m_foundStart;
                m_tokenEnd = m_foundStart + m_foundLength - 1;
                return true;
            }
            return false;
        }
        if (valueExpected) {
            valueExpected = false;
            // The value right after the found name's "=" is the token returned, and its quoted
            // flag stays set.
            if (found)
                return true;
            continue;
        }
        if (!quoted && TokenLength() == 1 && first == '=') {
            valueExpected = true;
            continue;
        }
        // Another name after the found one means the found name had no value. The position goes
        // back before that other name.
        if (found) {
            // The matched name has no "=": the name itself is the value.
            m_position = before;
            m_flags &= ~XmlScanQuotedToken;
            m_tokenStart = m_foundStart;
            m_tokenEnd = m_foundStart + m_foundLength - 1;
            return true;
        }
        // The first token after "<" is the tag's own name and is never matched as an attribute.
        if (!tagNamePassed) {
            tagNamePassed = true;
            continue;
        }
        // Quoted tokens here are values that follow no "=", so they are never taken as names.
        if (!quoted && IsName(name)) {
            found = true;
            m_foundStart = m_tokenStart;
            m_foundLength = TokenLength();
        }
    }
    // Text ending right after a found name, or after its "=", still counts as found, with the name
    // as the token.
    if (found) {
        m_tokenStart = m_foundStart;
        m_tokenEnd = m_foundStart + m_foundLength - 1;
        m_flags &= ~XmlScanQuotedToken;
        return true;
    }
    return false;
}
