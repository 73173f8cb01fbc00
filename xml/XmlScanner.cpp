#include "xml/XmlScanner.h"

#include "xml/CXmlDoc.h"
#include "xml/XmlChars.h"

namespace {

const char kWordDelimiters[] = " \t\n\r<>=\\/?!\"';";
const char kNameFollowers[] = " =/[]";

}  // namespace

bool XmlNameCompareNoCase(const WCHAR* a, const WCHAR* b, size_t length)
{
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

XmlScanner::XmlScanner(const WCHAR* text, int32_t length, DWORD flags, int32_t position)
    : text_(text), length_(text ? length : 0), flags_(flags & XmlScanNoCase), position_(position)
{
}

std::u16string XmlScanner::Token() const
{
    if (tokenEnd_ < tokenStart_)
        return std::u16string();
    return std::u16string(text_ + tokenStart_, static_cast<size_t>(TokenLength()));
}

bool XmlScanner::SkipSpace()
{
    while (position_ < length_ && XmlIsBlank(text_[position_]))
        ++position_;
    tokenStart_ = position_;
    tokenEnd_ = position_ - 1;
    return position_ < length_;
}

bool XmlScanner::NextWord()
{
    if (!SkipSpace())
        return false;
    int32_t p = position_;
    if (XmlIsOneOf(text_[p], kWordDelimiters)) {
        ++p;
    } else {
        while (p < length_ && !XmlIsBlank(text_[p]) && !XmlIsOneOf(text_[p], kWordDelimiters))
            ++p;
    }
    tokenStart_ = position_;
    tokenEnd_ = p - 1;
    position_ = p;
    return true;
}

bool XmlScanner::IsName(const WCHAR* name) const
{
    if (!name)
        return false;
    int32_t n = TokenLength();
    for (int32_t i = 0; i < n; ++i) {
        if (name[i] == 0)
            return false;
    }
    if (n > 0) {
        bool same = (flags_ & XmlScanNoCase)
                        ? XmlNameCompareNoCase(text_ + tokenStart_, name, static_cast<size_t>(n))
                        : std::char_traits<char16_t>::compare(text_ + tokenStart_, name, static_cast<size_t>(n)) == 0;
        if (!same)
            return false;
    }
    WCHAR next = name[n];
    return next == 0 || XmlIsOneOf(next, kNameFollowers);
}

int32_t XmlScanner::SkipSpaceBeforeTag(int32_t offset) const
{
    int32_t p = offset;
    while (p < length_ && XmlIsBlank(text_[p]))
        ++p;
    if (p < length_ && text_[p] == '<')
        return p;
    return offset;
}

int32_t XmlScanner::NameEnd(int32_t from) const
{
    int32_t e = from;
    while (e < length_ && !XmlIsBlank(text_[e]) && text_[e] != '/' && text_[e] != '>')
        ++e;
    return e;
}

int XmlScanner::Error(XmlNodeSpan& span, const char16_t* word, int32_t from)
{
    // An error node extends to its ">", or stops before a "<" met first.
    int32_t e = from;
    while (e < length_) {
        if (text_[e] == '>') {
            ++e;
            break;
        }
        if (text_[e] == '<')
            break;
        ++e;
    }
    span.kind = XmlNodeMarkupError;
    span.length = e - span.start;
    position_ = e;
    CXmlDoc::LogResult(span.results, word, nullptr, 0, span.start, -1);
    return XmlNodeMarkupError;
}

int XmlScanner::Unterminated(XmlNodeSpan& span, const char16_t* type)
{
    span.kind = XmlNodeMarkupError;
    span.length = length_ - span.start;
    position_ = length_;
    CXmlDoc::LogResult(span.results, u"unterminated_tag_syntax", type, XmlLogType, span.start, -1);
    return XmlNodeMarkupError;
}

int XmlScanner::ScanToMarker(XmlNodeSpan& span, int kind, int32_t from, const char16_t* marker,
                             const char16_t* type)
{
    size_t markerLength = std::char_traits<char16_t>::length(marker);
    for (int32_t e = from; e + static_cast<int32_t>(markerLength) <= length_; ++e) {
        if (std::char_traits<char16_t>::compare(text_ + e, marker, markerLength) == 0) {
            int32_t end = e + static_cast<int32_t>(markerLength);
            span.kind = kind;
            span.length = end - span.start;
            position_ = end;
            return kind;
        }
    }
    return Unterminated(span, type);
}

int XmlScanner::ScanStartTag(XmlNodeSpan& span)
{
    int32_t s = span.start;
    int32_t nameEnd = NameEnd(s + 1);
    tokenStart_ = s + 1;
    tokenEnd_ = nameEnd - 1;
    // A quote opens a quoted value only right after "=" (blanks may stand
    // between); inside it ">" is ordinary.
    bool afterEquals = false;
    int32_t e = nameEnd;
    while (e < length_ && text_[e] != '>') {
        WCHAR c = text_[e];
        if ((c == '"' || c == '\'') && afterEquals) {
            int32_t q = e + 1;
            while (q < length_ && text_[q] != c)
                ++q;
            if (q >= length_)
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
    if (e >= length_)
        return Unterminated(span, u"start_tag");
    span.kind = XmlNodeStartTag;
    span.length = e + 1 - s;
    // Self-closing: "/" before ">", itself right after the name, a blank or a quote.
    if (e - 1 > s && text_[e - 1] == '/') {
        WCHAR before = text_[e - 2];
        if (e - 1 == nameEnd || XmlIsBlank(before) || before == '"' || before == '\'')
            span.flags |= XmlSpanSelfClosing;
    }
    position_ = e + 1;
    return XmlNodeStartTag;
}

int XmlScanner::ScanDocumentType(XmlNodeSpan& span)
{
    WCHAR quote = 0;
    int depth = 0;
    int32_t e = span.start + 3;
    while (e < length_) {
        WCHAR c = text_[e];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '<' && e + 1 < length_ && text_[e + 1] == '!') {
            if (e + 2 >= length_)
                break;
            WCHAR k = text_[e + 2];
            if (k != 'E' && k != 'A' && k != 'N')
                return Error(span, u"doctype_tag_syntax", e + 2);
            ++depth;
            e += 3;
            continue;
        } else if (c == '>') {
            if (depth == 0) {
                span.kind = XmlNodeDocumentType;
                span.length = e + 1 - span.start;
                position_ = e + 1;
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
    span.kind = XmlNodeEndOfText;
    span.start = position_;
    span.length = 0;
    span.flags = 0;
    span.results.clear();
    tokenStart_ = position_;
    tokenEnd_ = position_ - 1;
    flags_ &= ~XmlScanQuotedToken;
    int32_t s = position_;
    if (s >= length_)
        return XmlNodeEndOfText;

    if (text_[s] != '<') {
        int32_t e = s;
        bool blanks = true;
        while (e < length_ && text_[e] != '<') {
            if (!XmlIsBlank(text_[e]))
                blanks = false;
            ++e;
        }
        span.kind = blanks ? XmlNodeWhitespace : XmlNodeText;
        span.length = e - s;
        tokenEnd_ = e - 1;
        position_ = e;
        return span.kind;
    }

    if (s + 1 >= length_)
        return Unterminated(span, u"tag");
    WCHAR c = text_[s + 1];
    if (XmlIsAsciiLetter(c) || c == '_' || c == ':' || c >= 0x61)
        return ScanStartTag(span);
    if (c == '/') {
        int32_t nameEnd = NameEnd(s + 2);
        int32_t e = nameEnd;
        while (e < length_ && text_[e] != '>')
            ++e;
        if (e >= length_)
            return Unterminated(span, u"end_tag");
        tokenStart_ = s + 2;
        tokenEnd_ = nameEnd - 1;
        span.kind = XmlNodeEndTag;
        span.length = e + 1 - s;
        position_ = e + 1;
        return XmlNodeEndTag;
    }
    if (c == '?') {
        int32_t nameEnd = NameEnd(s + 2);
        int kind = ScanToMarker(span, XmlNodeProcessingInstruction, s + 2, u"?>", u"processing_instruction");
        if (kind == XmlNodeProcessingInstruction) {
            tokenStart_ = s + 2;
            tokenEnd_ = (nameEnd < s + span.length ? nameEnd : s + span.length) - 1;
        }
        return kind;
    }
    if (c != '!')
        return Error(span, u"first_tag_syntax", s + 1);

    if (s + 2 >= length_)
        return Unterminated(span, u"tag");
    WCHAR k = text_[s + 2];
    if (k == '-') {
        if (s + 3 >= length_)
            return Unterminated(span, u"tag");
        if (text_[s + 3] != '-')
            return Error(span, u"comment_tag_syntax", s + 3);
        return ScanToMarker(span, XmlNodeComment, s + 4, u"-->", u"comment");
    }
    if (k == '[') {
        if (s + 3 >= length_)
            return Unterminated(span, u"tag");
        if (text_[s + 3] != 'C')
            return Error(span, u"cdata_section_syntax", s + 3);
        return ScanToMarker(span, XmlNodeCdata, s + 4, u"]]>", u"cdata_section");
    }
    if (k == 'D')
        return ScanDocumentType(span);
    return Error(span, u"exclamation_tag_syntax", s + 2);
}

bool XmlScanner::NextTagToken(bool valueExpected)
{
    flags_ &= ~XmlScanQuotedToken;
    if (!SkipSpace())
        return false;
    int32_t p = position_;
    WCHAR c = text_[p];
    if (c == '"' || c == '\'') {
        int32_t q = p + 1;
        while (q < length_ && text_[q] != c)
            ++q;
        tokenStart_ = p + 1;
        tokenEnd_ = q - 1;
        position_ = q < length_ ? q + 1 : q;
        flags_ |= XmlScanQuotedToken;
        return true;
    }
    const char* stops = valueExpected ? " \t\n\r>" : "= \t\n\r>/?";
    if (XmlIsOneOf(c, stops)) {
        ++p;
    } else {
        while (p < length_ && !XmlIsOneOf(text_[p], stops))
            ++p;
    }
    tokenStart_ = position_;
    tokenEnd_ = p - 1;
    position_ = p;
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
        int32_t before = position_;
        if (!NextTagToken(valueExpected))
            break;
        bool quoted = TokenQuoted();
        WCHAR first = text_[tokenStart_];
        if (!quoted && TokenLength() == 1 && (first == '>' || first == '/' || first == '?')) {
            // End of the tag.
            position_ = before;
            if (found) {
                flags_ &= ~XmlScanQuotedToken;
                tokenStart_ = foundStart_;
                tokenEnd_ = foundStart_ + foundLength_ - 1;
                return true;
            }
            return false;
        }
        if (valueExpected) {
            valueExpected = false;
            if (found)
                return true;
            continue;
        }
        if (!quoted && TokenLength() == 1 && first == '=') {
            valueExpected = true;
            continue;
        }
        if (found) {
            // The matched name has no "=": the name itself is the value.
            position_ = before;
            flags_ &= ~XmlScanQuotedToken;
            tokenStart_ = foundStart_;
            tokenEnd_ = foundStart_ + foundLength_ - 1;
            return true;
        }
        if (!tagNamePassed) {
            tagNamePassed = true;
            continue;
        }
        if (!quoted && IsName(name)) {
            found = true;
            foundStart_ = tokenStart_;
            foundLength_ = TokenLength();
        }
    }
    if (found) {
        tokenStart_ = foundStart_;
        tokenEnd_ = foundStart_ + foundLength_ - 1;
        flags_ &= ~XmlScanQuotedToken;
        return true;
    }
    return false;
}
