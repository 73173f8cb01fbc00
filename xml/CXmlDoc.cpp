/*
 * Keeps an XML text and a table of element entries in step: BuildIndex scans the text once through
 * IndexElements to link each element to its parent and siblings, and each edit made by the editing
 * methods goes through EditText, which changes the text and then lets PatchIndex shift or grow the
 * affected entries instead of rescanning. A cursor of parent, current and child entries drives the
 * seek, descend and ascend calls and decides where AppendElement links a new element. Entry 0
 * stands for the whole document, and offsets are UTF-16 units into m_text. Parse problems become
 * flags on entries and small XML elements that LogResult appends to a results text, which it edits
 * through a quiet CXmlDoc.
 */
#include "xml/CXmlDoc.h"

#include <algorithm>

#include "platform/text.h"
#include "xml/XmlChars.h"
#include "xml/XmlPathParser.h"
#include "xml/XmlScanner.h"

namespace {

// Ends a tag name for TagNameEquals and TagNameAt; ScannedName stops only at blanks, "/" and ">",
// so for "<a=b>" these give "a" while ScannedName gives "a=b".
const char kTagNameDelimiters[] = " \t\n\r<>=\\/?!\"';";

// Widths of the tag-length fields of an entry: 22 bits for the start tag,
// 10 bits for the end tag ("</" name ">").
constexpr size_t kMaxStartTag = 0x3FFFFF;
// Checked before editing because SetTagLengths keeps only 22 bits of the start tag and shifts the
// end tag into the top 10 bits; an end tag for a 1021-unit name would need 1024 units.
constexpr size_t kMaxEndTag = 0x3FF;

size_t WideLen(const WCHAR* s) { return s ? std::char_traits<char16_t>::length(s) : 0; }

}  // namespace

// ---------------------------------------------------------------- table

void XmlElementTable::Reserve(DWORD capacity)
{
    if (capacity <= m_capacity)
        return;
    const DWORD seg = kSegmentSize;
    // Segment counts round up: capacity 65537 needs two segments, the second holding one entry.
    size_t oldSegments = (static_cast<size_t>(m_capacity) + seg - 1) / seg;
    size_t newSegments = (static_cast<size_t>(capacity) + seg - 1) / seg;
    // The pointer array grows two segments at a time.
    if (m_segments.size() < newSegments)
        m_segments.resize(newSegments + (newSegments - m_segments.size()) % 2);
    // Only the last old segment can be partial, so growth starts there and full earlier segments
    // are left alone.
    size_t first = oldSegments ? oldSegments - 1 : 0;
    for (size_t s = first; s < newSegments; ++s) {
        // Every segment but the new last one is full and the last holds the remainder; growing
        // from 10 to 15 entries reallocates segment 0 from 10 to 15 entries and copies the 10 old
        // ones.
        size_t want = (s == newSegments - 1) ? capacity - s * seg : seg;
        size_t have = 0;
        if (s < oldSegments)
            have = (s == oldSegments - 1) ? m_capacity - s * seg : seg;
        if (want <= have)
            continue;
        // The segment's array is replaced by a larger zeroed one, so an entry reference taken
        // before a NewEntry call that grows the table points into the old array.
        std::unique_ptr<XmlElementEntry[]> grown(new XmlElementEntry[want]());
        if (have)
            std::copy(m_segments[s].get(), m_segments[s].get() + have, grown.get());
        m_segments[s] = std::move(grown);
    }
    m_capacity = capacity;
}

void XmlElementTable::Clear()
{
    // m_nextEntry is left as is; BuildIndex resets it and reserves again before any entry is used.
    m_segments.clear();
    m_capacity = 0;
}

// ---------------------------------------------------------------- construction

CXmlDoc::CXmlDoc() { AssignText(nullptr); }

CXmlDoc::CXmlDoc(const WCHAR* text) { AssignText(text); }

// A quiet document logs nothing; LogResult uses one to edit a results text.
CXmlDoc::CXmlDoc(Quiet) : m_quiet(true) { AssignText(nullptr); }

CXmlDoc::~CXmlDoc() = default;

int CXmlDoc::AssignText(const WCHAR* text)
{
    // Previous results and cursor are always dropped; a null text also frees the text's memory and
    // every table segment before BuildIndex reserves room for the empty document entry again.
    if (!text) {
        m_text.clear();
        m_text.shrink_to_fit();
        m_table.Clear();
    } else {
        m_text.assign(text);
    }
    m_results.clear();
    return BuildIndex();
}

int CXmlDoc::IsSoundDocument() const
{
    const XmlElementEntry& doc = E(0);
    // Indexing sets XmlEntryDocumentErrors on entry 0 for markup errors and for lone or unended
    // tags; an empty document has no first child and so returns 0.
    if (doc.flagsLevel & XmlEntryDocumentErrors)
        return 0;
    if (!IsElement(doc.firstChild))
        return 0;
    return E(doc.firstChild).nextSibling == 0 ? 1 : 0;
}

DWORD CXmlDoc::NewEntry()
{
    // Grows by half the capacity, at least one entry (108 becomes 162), and resets the new slot to
    // zero so links from an earlier index never carry over.
    if (m_nextEntry >= m_table.Capacity()) {
        DWORD capacity = m_table.Capacity();
        m_table.Reserve(capacity + std::max<DWORD>(1, capacity / 2));
    }
    DWORD n = m_nextEntry++;
    E(n) = XmlElementEntry{};
    return n;
}

void CXmlDoc::Log(const WCHAR* word, const WCHAR* text, DWORD flags, int32_t number, int32_t number2)
{
    // LogResult parses the results text with a quiet document, so this check keeps that parse from
    // logging into itself and recursing.
    if (!m_quiet)
        LogResult(m_results, word, text, flags, number, number2);
}

// ---------------------------------------------------------------- cursor

void CXmlDoc::SetCursor(DWORD parent, DWORD current, DWORD child)
{
    m_parent = parent;
    m_current = current;
    m_child = child;
    // m_cursorKind is 1 whenever an element is current; AttributeOf and PutAttribute refuse to
    // work while it is 0.
    m_cursorKind = current ? 1 : 0;
}

bool CXmlDoc::TagNameEquals(DWORD entry, const WCHAR* name, size_t length) const
{
    const XmlElementEntry& e = E(entry);
    // The name runs from after "<" to the first delimiter, so "Port" matches "<Port baud=...>" but
    // not "<Ports>"; lengths must agree before units are compared.
    size_t p = e.start + 1;
    size_t end = p;
    while (end < m_text.size() && !XmlIsOneOf(m_text[end], kTagNameDelimiters))
        ++end;
    if (end - p != length)
        return false;
    if (m_flags & XmlDocNoCase)
        return XmlNameCompareNoCase(m_text.data() + p, name, length);
    return std::char_traits<char16_t>::compare(m_text.data() + p, name, length) == 0;
}

DWORD CXmlDoc::FindSibling(const WCHAR* path, DWORD after, DWORD parent) const
{
    if (!XmlPathParser::Validate(path))
        return 0;
    XmlPathParser::Kind kind = XmlPathParser::KindOf(path);
    // Only relative paths are searched here; paths of the Anywhere or FromRoot kind give 0.
    if (kind == XmlPathParser::Anywhere || kind == XmlPathParser::FromRoot)
        return 0;
    DWORD candidate;
    // With `after` the search continues past that element, which lets repeated calls step through
    // same-named siblings; without it the search begins at the first child of `parent`, where 0 is
    // the document entry.
    if (after) {
        if (!IsElement(after))
            return 0;
        candidate = E(after).nextSibling;
    } else {
        if (parent && !IsElement(parent))
            return 0;
        candidate = E(parent).firstChild;
    }
    size_t nameLength = XmlPathParser::LeadingNameLength(path);
    // Only the leading name of the path is compared, and the None kind takes the first element
    // whatever its name.
    for (; IsElement(candidate); candidate = E(candidate).nextSibling) {
        if (kind == XmlPathParser::None || TagNameEquals(candidate, path, nameLength))
            return candidate;
    }
    return 0;
}

int CXmlDoc::SeekElement(const WCHAR* name)
{
    // Searches m_parent's children after m_current, so each call moves to the next match; with
    // m_current 0 it starts at the first child.
    DWORD found = FindSibling(name, m_current, m_parent);
    if (!found)
        return 0;
    m_current = found;
    // The child position is reset so a following SeekChild starts at the new element's first
    // child.
    m_parent = E(found).parent;
    m_child = 0;
    m_cursorKind = 1;
    return 1;
}

int CXmlDoc::SeekChild(const WCHAR* name)
{
    if (!m_current && !SeekElement(nullptr))
        return 0;
    if (!IsElement(m_current))
        return 0;
    // Searches the current element's children after m_child, so repeated calls step through
    // matching children while m_current and m_parent stay put.
    DWORD found = FindSibling(name, m_child, m_current);
    if (!found)
        return 0;
    m_child = found;
    return 1;
}

int CXmlDoc::Descend()
{
    if (!IsElement(m_current))
        return 0;
    // The child found by SeekChild becomes current; with no child the cursor sits before the first
    // child, so the next SeekElement searches the old current's children from the start.
    m_parent = m_current;
    m_current = m_child;
    m_child = 0;
    m_cursorKind = m_current ? 1 : 0;
    return 1;
}

int CXmlDoc::Ascend()
{
    // Fails at the top level, where m_parent is the document entry 0.
    if (!IsElement(m_parent))
        return 0;
    // The element left becomes the child, so a later SeekChild continues after it.
    m_child = m_current;
    m_current = m_parent;
    m_parent = E(m_parent).parent;
    m_cursorKind = 1;
    return 1;
}

// ---------------------------------------------------------------- reading

std::u16string CXmlDoc::NodeText(DWORD entry) const
{
    std::u16string out;
    if (!IsElement(entry))
        return out;
    const XmlElementEntry& e = E(entry);
    // Elements with child elements, self-closed elements and those with only a start tag read as
    // empty text.
    if (e.length <= e.StartTagLength() || e.firstChild)
        return out;
    DWORD contentStart = e.start + e.StartTagLength();
    DWORD contentEnd = e.End() - e.EndTagLength();
    if (contentEnd <= contentStart || contentEnd > m_text.size())
        return out;
    const WCHAR* t = m_text.data();
    // Content without markup is decoded in one piece; otherwise the scanner walks it and only text
    // and CDATA nodes contribute, so comments and other nodes are dropped.
    if (std::find(t + contentStart, t + contentEnd, u'<') == t + contentEnd) {
        XmlDecodeEntitiesInto(t + contentStart, contentEnd - contentStart, out);
        return out;
    }
    XmlScanner scanner(t, static_cast<int32_t>(contentEnd), m_flags, static_cast<int32_t>(contentStart));
    XmlNodeSpan span;
    int kind;
    while ((kind = scanner.NextNode(span)) != XmlNodeEndOfText) {
        if (kind == XmlNodeText) {
            XmlDecodeEntitiesInto(t + span.start, static_cast<size_t>(span.length), out);
        } else if (kind == XmlNodeCdata && span.length >= 12) {
            // Strips the 9-unit "<![CDATA[" and the 3-unit "]]>": "<![CDATA[ab]]>" has length 14
            // and yields the 2 units "ab".
            out.append(t + span.start + 9, static_cast<size_t>(span.length - 12));
        }
    }
    return out;
}

std::u16string CXmlDoc::AttributeOf(DWORD entry, const WCHAR* name) const
{
    if (!IsElement(entry) || m_cursorKind == 0 || !name)
        return std::u16string();
    const XmlElementEntry& e = E(entry);
    // The scanner is bounded to the start tag and begins after "<", so only this element's own
    // attributes are searched.
    XmlScanner scanner(
        m_text.data(), static_cast<int32_t>(e.start + e.StartTagLength()), m_flags, static_cast<int32_t>(e.start + 1));
    if (!scanner.LocateAttribute(name))
        return std::u16string();
    std::u16string out;
    XmlDecodeEntitiesInto(scanner.TokenData(), static_cast<size_t>(scanner.TokenLength()), out);
    return out;
}

std::u16string CXmlDoc::TagNameAt(DWORD entry) const
{
    if (!IsElement(entry))
        return std::u16string();
    size_t p = E(entry).start + 1;
    size_t end = p;
    while (end < m_text.size() && !XmlIsOneOf(m_text[end], kTagNameDelimiters))
        ++end;
    return m_text.substr(p, end - p);
}

std::u16string CXmlDoc::ScannedName(DWORD entry) const
{
    // Does not check the entry; OpenElement builds end tags from this name.
    size_t p = E(entry).start + 1;
    size_t end = p;
    while (end < m_text.size() && !XmlIsBlank(m_text[end]) && m_text[end] != '/' && m_text[end] != '>')
        ++end;
    return m_text.substr(p, end - p);
}

// ---------------------------------------------------------------- editing

void CXmlDoc::EditText(DWORD at, DWORD removed, const std::u16string& inserted)
{
    size_t newLength = m_text.size() - removed + inserted.size();
    // Capacity grows to 1.5 times the needed length plus 128, so a run of appends does not
    // reallocate on every edit.
    if (newLength > m_text.capacity())
        m_text.reserve(newLength + newLength / 2 + 128);
    m_text.replace(at, removed, inserted);
    int64_t delta = static_cast<int64_t>(inserted.size()) - removed;
    // PatchIndex runs after the text has changed and also sets the document's length to the new
    // text size.
    PatchIndex(at, removed, delta);
}

void CXmlDoc::ShiftSubtree(DWORD root, int64_t delta)
{
    E(root).start = static_cast<DWORD>(E(root).start + delta);
    // Visits every descendant in document order without a stack: down through first children,
    // then, at a node without one, up through parents to the nearest one with a next sibling,
    // ending when the climb reaches root. Lengths stay, since only positions change.
    DWORD n = E(root).firstChild;
    while (n) {
        E(n).start = static_cast<DWORD>(E(n).start + delta);
        if (E(n).firstChild) {
            n = E(n).firstChild;
            continue;
        }
        while (n != root && !E(n).nextSibling)
            n = E(n).parent;
        if (n == root)
            break;
        n = E(n).nextSibling;
    }
}

void CXmlDoc::PatchIndex(DWORD at, DWORD removed, int64_t delta)
{
    // Children lie in text order inside their parent, so walking each level
    // from its last child backwards meets first the elements that follow the
    // edit (they move, with everything inside them), then at most one that
    // encloses it (it grows, and the walk goes down into it); everything
    // before that is untouched.
    const DWORD editEnd = at + removed;
    DWORD container = 0;
    while (container < m_nextEntry) {
        const DWORD first = E(container).firstChild;
        if (!first)
            break;
        DWORD enclosing = 0;
        // The first child's prevSibling is the level's last child. In "<a><b/></a>" with 4 units
        // inserted at 7, a (0 to 11) encloses 7 and grows to 15; inside a the last child b ends at
        // 7, which does not enclose the edit, so the walk stops.
        DWORD c = E(first).prevSibling;
        while (true) {
            XmlElementEntry& e = E(c);
            // An insertion exactly at an element's start moves it; one exactly at its end leaves
            // it alone, as End must lie beyond the edit.
            if (e.start >= editEnd) {
                ShiftSubtree(c, delta);
            } else {
                if (e.start < at && e.End() > editEnd) {
                    e.length = static_cast<DWORD>(e.length + delta);
                    enclosing = c;
                }
                break;
            }
            if (c == first)
                break;
            c = e.prevSibling;
        }
        if (!enclosing)
            break;
        container = enclosing;
    }
    E(0).length = static_cast<DWORD>(m_text.size());
}

DWORD CXmlDoc::OpenElement(DWORD entry, const std::u16string& inner)
{
    // A copy of the entry as it was before EditText grows its length.
    XmlElementEntry before = E(entry);
    std::u16string name = ScannedName(entry);
    DWORD startTag = before.StartTagLength();
    DWORD closing = before.start + startTag - 1;  // the final ">"
    std::u16string insert = u">" + inner + u"</" + name;
    DWORD innerAt;
    bool selfClosing = !(before.flagsLevel & XmlEntryNoEndTag) && closing > before.start && m_text[closing - 1] == '/';
    // Both edits fall strictly inside the old start tag, so PatchIndex treats this element as
    // enclosing and grows its length by the inserted size.
    if (selfClosing) {
        // "<p/>" -> "<p>" inner "</p>": the "/" gives way, the old ">" ends the end tag.
        EditText(closing - 1, 1, insert);
        // For "<p/>" at 0 the ">" is at 3; after the edit "<p>x</p>" the inner text starts at 3
        // and the start tag shrinks to 3 units.
        innerAt = closing;
        startTag -= 1;
    } else {
        // "<p>" never closed -> "<p>" inner "</p>".
        EditText(closing, 0, insert);
        // For "<p>" at 0, ">x</p" goes in before the ">" at 2, giving "<p>x</p>" with inner text
        // at 3.
        innerAt = closing + 1;
    }
    XmlElementEntry& e = E(entry);
    // The end tag is "</", the scanned name and ">", so its length is the name plus 3.
    e.SetTagLengths(startTag, static_cast<DWORD>(name.size() + 3));
    e.flagsLevel &= ~XmlEntryNoEndTag;
    return innerAt;
}

void CXmlDoc::LinkAfter(DWORD entry, DWORD container, DWORD predecessor)
{
    DWORD first = E(container).firstChild;
    // Predecessor 0 with existing children means appending after the last child, read from the
    // first child's prevSibling; a new entry never goes in front of existing children.
    if (!predecessor && first)
        predecessor = E(first).prevSibling;
    XmlElementEntry& e = E(entry);
    e.parent = container;
    // A sole child's prevSibling points at itself, being also the last child.
    if (!predecessor) {
        E(container).firstChild = entry;
        e.flagsLevel |= XmlEntryFirstChild;
        e.prevSibling = entry;
        e.nextSibling = 0;
        return;
    }
    DWORD next = E(predecessor).nextSibling;
    e.nextSibling = next;
    e.prevSibling = predecessor;
    E(predecessor).nextSibling = entry;
    // When the new entry is last, the first child's prevSibling moves to it to keep the last-child
    // link.
    if (next)
        E(next).prevSibling = entry;
    else
        E(first).prevSibling = entry;
}

int CXmlDoc::AppendElement(const WCHAR* name, const WCHAR* text, DWORD flags)
{
    const bool asChild = (flags & XmlAddAsChild) != 0;
    const bool hasText = text && *text;
    // Every check comes before the first text edit, so a refused call leaves text, index and
    // cursor unchanged.
    if (!name || !*name)
        return 0;
    if (asChild && !IsElement(m_current))
        return 0;
    if ((flags & XmlAddNoEndTag) && hasText)
        return 0;
    // As a child the element goes into m_current after m_child; otherwise into m_parent after
    // m_current.
    DWORD container = asChild ? m_current : m_parent;
    DWORD predecessor = asChild ? m_child : m_current;
    if (container && !IsElement(container))
        return 0;
    if (predecessor && (!IsElement(predecessor) || E(predecessor).parent != container))
        return 0;

    // Markup of the new element.
    std::u16string markup = u"<";
    markup += name;
    DWORD nameLength = static_cast<DWORD>(WideLen(name));
    if (nameLength + 3 > kMaxEndTag)
        return 0;  // the end tag would not fit its field
    DWORD startTag, endTag = 0;
    // Without text the whole markup is the start tag, e.g. "<Port/>" of 7 units with end-tag
    // length 0; with text, "<Baud>115200</Baud>" has a 6-unit start tag and a 7-unit end tag.
    if (!hasText) {
        markup += (flags & XmlAddNoEndTag) ? u">" : (flags & XmlAddSpacedEmpty) ? u" />" : u"/>";
        startTag = static_cast<DWORD>(markup.size());
    } else {
        markup += u'>';
        markup += (flags & XmlAddCdata) ? XmlWrapCdata(text) : XmlEncodeEntities(text, flags);
        markup += u"</";
        markup += name;
        markup += u'>';
        startTag = nameLength + 2;
        endTag = nameLength + 3;
    }
    // The length stops before the line break, so the CR LF lies between elements rather than
    // inside the new one.
    const DWORD elementLength = static_cast<DWORD>(markup.size());
    const std::u16string lineBreak = (flags & XmlAddNoLineBreak) ? u"" : u"\r\n";
    markup += lineBreak;

    DWORD newStart;
    const XmlElementEntry& box = E(container);
    // A container without an end tag gets one through OpenElement, so its name must fit the
    // end-tag field before anything changes.
    if (container && box.EndTagLength() == 0 && ScannedName(container).size() + 3 > kMaxEndTag)
        return 0;
    // In this case and for an empty container with both tags, the line break goes first so the new
    // element starts on its own line.
    if (container && box.EndTagLength() == 0) {
        newStart = OpenElement(container, lineBreak + markup) + static_cast<DWORD>(lineBreak.size());
    } else if (container && box.length == box.StartTagLength() + box.EndTagLength()) {
        DWORD at = box.start + box.StartTagLength();
        EditText(at, 0, lineBreak + markup);
        newStart = at + static_cast<DWORD>(lineBreak.size());
    } else {
        DWORD point;
        // Appending at the end puts it before the container's end tag, or at the text's end at top
        // level; otherwise right after the predecessor.
        if (!predecessor || E(predecessor).nextSibling == 0)
            point = container ? box.End() - box.EndTagLength() : static_cast<DWORD>(m_text.size());
        else
            point = E(predecessor).End();
        XmlScanner scanner(m_text.data(), static_cast<int32_t>(m_text.size()), 0);
        point = static_cast<DWORD>(scanner.SkipSpaceBeforeTag(static_cast<int32_t>(point)));
        EditText(point, 0, markup);
        newStart = point;
    }

    // The text was edited before the entry exists, so PatchIndex did not shift the new element;
    // its start is set here.
    DWORD n = NewEntry();
    XmlElementEntry& e = E(n);
    e.start = newStart;
    e.length = elementLength;
    e.SetTagLengths(startTag, endTag);
    // Top-level elements get level 0, and each nesting adds one.
    e.flagsLevel = container ? E(container).Level() + 1 : 0;
    if (flags & XmlAddNoEndTag)
        e.flagsLevel |= XmlEntryNoEndTag;
    LinkAfter(n, container, predecessor);

    // The cursor moves onto the new element, so further calls add after it in document order.
    if (asChild) {
        m_child = n;
    } else {
        m_current = n;
        m_child = 0;
    }
    m_cursorKind = m_current ? 1 : 0;
    return 1;
}

int CXmlDoc::AppendElementInt(const WCHAR* name, int32_t value, DWORD flags)
{
    std::u16string text = tessary::FormatWide("%d", value);
    return AppendElement(name, text.c_str(), flags);
}

int CXmlDoc::PutAttribute(DWORD entry, const WCHAR* name, const WCHAR* value, DWORD flags)
{
    if (!IsElement(entry) || m_cursorKind == 0 || !name || !*name)
        return 0;
    // The value is entity-encoded with quotes escaped and wrapped in double quotes; a null value
    // writes an empty one.
    std::u16string quoted = u"\"" + XmlEncodeEntities(value ? value : u"", flags | XmlEncodeQuotes) + u"\"";
    // A copy, because EditText grows the entry's length while the old tag lengths are still
    // needed.
    const XmlElementEntry e = E(entry);
    const DWORD tagEnd = e.start + e.StartTagLength();
    XmlScanner scanner(m_text.data(), static_cast<int32_t>(tagEnd), m_flags, static_cast<int32_t>(e.start + 1));
    DWORD at, removed;
    std::u16string insert;
    if (scanner.LocateAttribute(name)) {
        if (!scanner.TokenQuoted() && scanner.TokenStart() == scanner.FoundNameStart()) {
            // Written without "=": the value goes right after the name.
            at = static_cast<DWORD>(scanner.FoundNameStart() + scanner.FoundNameLength());
            removed = 0;
            insert = u"=" + quoted;
        } else {
            at = static_cast<DWORD>(scanner.TokenStart());
            DWORD end = at + static_cast<DWORD>(scanner.TokenLength());
            // A quoted token excludes its quotes, so the range widens over the opening quote and a
            // matching closing one: x='1' becomes x="2".
            if (scanner.TokenQuoted()) {
                WCHAR quote = m_text[at - 1];
                at -= 1;
                if (end < tagEnd && m_text[end] == quote)
                    end += 1;
            }
            removed = end - at;
            insert = quoted;
        }
    } else {
        at = tagEnd - 1;  // the ">"
        bool selfClosing = e.EndTagLength() == 0 && !(e.flagsLevel & XmlEntryNoEndTag);
        if (selfClosing && at > e.start && m_text[at - 1] == '/')
            --at;
        // The attribute goes in before "/" and any blanks ahead of ">": in `<a x="1" />` it is
        // inserted at the blank after x="1", giving `<a x="1" y="2" />`.
        while (at > e.start + 1 && XmlIsBlank(m_text[at - 1]))
            --at;
        removed = 0;
        insert = u" ";
        insert += name;
        insert += u"=" + quoted;
    }
    if (e.StartTagLength() + insert.size() - removed > kMaxStartTag)
        return 0;  // the start tag would not fit its field
    EditText(at, removed, insert);
    // The edit lies inside the start tag, so PatchIndex has already grown the element's length;
    // only the start-tag length is set here.
    XmlElementEntry& edited = E(entry);
    edited.SetTagLengths(static_cast<DWORD>(e.StartTagLength() + insert.size() - removed), e.EndTagLength());
    return 1;
}

int CXmlDoc::PutAttributeInt(DWORD entry, const WCHAR* name, int32_t value, DWORD flags)
{
    std::u16string text = tessary::FormatWide("%d", value);
    return PutAttribute(entry, name, text.c_str(), flags);
}

int CXmlDoc::ReplaceNodeText(DWORD entry, const WCHAR* text, DWORD flags)
{
    // Only elements without child elements have their content replaced.
    if (!IsElement(entry) || E(entry).firstChild)
        return 0;
    // An element with only a start tag is opened through OpenElement, so its name must first fit
    // the end-tag field.
    if (E(entry).EndTagLength() == 0 && ScannedName(entry).size() + 3 > kMaxEndTag)
        return 0;
    std::u16string content = (flags & XmlAddCdata) ? XmlWrapCdata(text) : XmlEncodeEntities(text, flags);
    const XmlElementEntry e = E(entry);
    if (e.EndTagLength() > 0) {
        DWORD contentStart = e.start + e.StartTagLength();
        DWORD contentEnd = e.End() - e.EndTagLength();
        // Everything between the tags is replaced, comments and CDATA included.
        EditText(contentStart, contentEnd - contentStart, content);
    } else {
        OpenElement(entry, content);
    }
    // The new content replaces whatever the indexing flagged as a content error inside it.
    E(entry).flagsLevel &= ~XmlEntryContentError;
    return 1;
}

// ---------------------------------------------------------------- indexing

void CXmlDoc::CloseUnended(DWORD entry, DWORD parseRoot, int32_t offset2)
{
    XmlElementEntry& e = E(entry);
    // The element shrinks to its start tag and is flagged NoEndTag, so later editing opens it
    // through OpenElement.
    e.length = e.StartTagLength();
    e.SetTagLengths(e.StartTagLength(), 0);
    e.flagsLevel |= XmlEntryNoEndTag;
    DWORD firstChild = e.firstChild;
    e.firstChild = 0;
    DWORD parent = e.parent;
    // The erroneous content now belongs to the parent, so the flag moves there.
    if (e.flagsLevel & XmlEntryContentError) {
        e.flagsLevel &= ~XmlEntryContentError;
        E(parent).flagsLevel |= XmlEntryContentError;
    }
    if (firstChild) {
        // The former children follow the element in its parent's chain; the
        // element, still open, was its parent's last child.
        DWORD last = E(firstChild).prevSibling;
        // In "<a><b><c/></a>" b never closes, so c moves up to follow b as a's child.
        for (DWORD c = firstChild; c; c = E(c).nextSibling)
            E(c).parent = parent;
        E(firstChild).flagsLevel &= ~XmlEntryFirstChild;
        E(firstChild).prevSibling = entry;
        E(entry).nextSibling = firstChild;
        // The parent's first child holds the last child in prevSibling, which is now the last
        // lifted element.
        E(E(parent).firstChild).prevSibling = last;
    }
    E(parseRoot).flagsLevel |= XmlEntryDocumentErrors;
    std::u16string name = ScannedName(entry);
    Log(u"unended_start_tag", name.c_str(), 0, static_cast<int32_t>(E(entry).start), offset2);
}

DWORD CXmlDoc::IndexElements(DWORD parseRoot, XmlScanner& scanner)
{
    // Each open element keeps its name's offset and length so end tags can be compared with the
    // text.
    struct Open {
        DWORD entry;
        int32_t nameStart;
        int32_t nameLength;
    };
    std::vector<Open> open;
    DWORD first = 0;
    const DWORD rootLevel = E(parseRoot).Level();
    XmlNodeSpan span;
    int kind;
    // The innermost open element contains the next tag; with none open it is parseRoot.
    auto innermost = [&]() { return open.empty() ? parseRoot : open.back().entry; };
    while ((kind = scanner.NextNode(span)) != XmlNodeEndOfText) {
        if (kind == XmlNodeStartTag && static_cast<size_t>(span.length) > kMaxStartTag) {
            // Too long for the index: counted as a markup error.
            E(parseRoot).flagsLevel |= XmlEntryDocumentErrors;
            E(innermost()).flagsLevel |= XmlEntryContentError;
            Log(u"first_tag_syntax", nullptr, 0, span.start, -1);
        } else if (kind == XmlNodeStartTag) {
            DWORD container = innermost();
            DWORD n = NewEntry();
            XmlElementEntry& e = E(n);
            e.start = static_cast<DWORD>(span.start);
            e.length = static_cast<DWORD>(span.length);
            // Until its end tag is found, the length covers only the start tag.
            e.SetTagLengths(static_cast<DWORD>(span.length), 0);
            e.flagsLevel = static_cast<DWORD>(open.size()) + rootLevel;
            // Predecessor 0 appends after the last child, so children stay in text order.
            LinkAfter(n, container, 0);
            if (!first)
                first = n;
            // Self-closed elements are complete and take no children, so only others are pushed.
            if (!(span.flags & XmlSpanSelfClosing))
                open.push_back({n, scanner.TokenStart(), scanner.TokenLength()});
        } else if (kind == XmlNodeEndTag) {
            const WCHAR* token = scanner.TokenData();
            size_t tokenLength = static_cast<size_t>(scanner.TokenLength());
            size_t match = open.size();
            // An end tag too long for its field closes nothing.
            for (size_t i = static_cast<size_t>(span.length) > kMaxEndTag ? 0 : open.size(); i-- > 0;) {
                if (static_cast<size_t>(open[i].nameLength) != tokenLength)
                    continue;
                const WCHAR* name = m_text.data() + open[i].nameStart;
                bool same = (m_flags & XmlDocNoCase)
                                ? XmlNameCompareNoCase(token, name, tokenLength)
                                : std::char_traits<char16_t>::compare(token, name, tokenLength) == 0;
                if (same) {
                    match = i;
                    break;
                }
            }
            // An end tag matching no open element is logged and skipped; nothing closes.
            if (match == open.size()) {
                std::u16string name(token, tokenLength);
                Log(u"lone_end_tag", name.c_str(), 0, span.start, -1);
                E(parseRoot).flagsLevel |= XmlEntryDocumentErrors;
                E(innermost()).flagsLevel |= XmlEntryContentError;
                continue;
            }
            // Elements opened after the match never closed: in "<a><b></a>" b is closed as unended
            // before a takes its end tag.
            while (open.size() > match + 1) {
                CloseUnended(open.back().entry, parseRoot, span.start + 1);
                open.pop_back();
            }
            XmlElementEntry& e = E(open.back().entry);
            e.length = static_cast<DWORD>(span.start + span.length) - e.start;
            e.SetTagLengths(e.StartTagLength(), static_cast<DWORD>(span.length));
            open.pop_back();
        } else if (kind == XmlNodeMarkupError) {
            E(parseRoot).flagsLevel |= XmlEntryDocumentErrors;
            E(innermost()).flagsLevel |= XmlEntryContentError;
            // A quiet document never collects scanner results, and others stop adding them once
            // the results text exceeds 999 units.
            if (!m_quiet && m_results.size() <= 999)
                m_results += span.results;
        }
    }
    // Elements still open at the end of the text are closed as unended, innermost first.
    while (!open.empty()) {
        CloseUnended(open.back().entry, parseRoot, static_cast<int32_t>(m_text.size()));
        open.pop_back();
    }
    return first;
}

int CXmlDoc::BuildIndex()
{
    SetCursor(0, 0, 0);
    m_nextEntry = 1;
    // Starts with one entry per 64 text units plus 8, e.g. 108 for a 6400-unit text; NewEntry
    // grows from there.
    m_table.Reserve(std::max<DWORD>(1, static_cast<DWORD>(m_text.size() / 64 + 8)));
    // Entry 0 is the document, zeroed so it has no children yet.
    E(0) = XmlElementEntry{};
    if (!m_text.empty()) {
        XmlScanner scanner(m_text.data(), static_cast<int32_t>(m_text.size()), m_flags);
        DWORD first = IndexElements(0, scanner);
        E(0).length = static_cast<DWORD>(m_text.size());
        if (first) {
            // The first element made is always top-level, so the document has a first child here;
            // a second top-level element is logged but still indexed.
            if (E(E(0).firstChild).nextSibling)
                Log(u"root_has_sibling", nullptr, 0, -1, -1);
        } else {
            Log(u"no_root_element", nullptr, 0, -1, -1);
        }
    }
    SetCursor(0, 0, 0);
    return IsSoundDocument();
}

// ---------------------------------------------------------------- results log

void CXmlDoc::LogResult(std::u16string& results, const WCHAR* word, const WCHAR* text, DWORD flags, int32_t number,
                        int32_t number2)
{
    // Once the results text exceeds 999 units, further results are dropped.
    if (results.size() > 999 || !word || !*word)
        return;
    // The results text is parsed as a run of top-level elements by a quiet document, so errors in
    // it are not logged again.
    CXmlDoc log{Quiet{}};
    log.m_text = results;
    log.BuildIndex();
    DWORD element = 0;
    // With XmlLogUpdate the first top-level element named `word` is reused; BuildIndex left the
    // cursor at the document, so the search starts at its first child.
    if ((flags & XmlLogUpdate) && log.SeekElement(word))
        element = log.m_current;
    if (!element) {
        DWORD first = log.E(0).firstChild;
        DWORD last = first ? log.E(first).prevSibling : 0;
        // With the last top-level element current, AppendElement adds after it at the text's end,
        // without a line break.
        log.SetCursor(0, last, 0);
        if (!log.AppendElement(word, nullptr, XmlAddNoLineBreak))
            return;
        element = log.m_current;
    }
    if (text) {
        // The text's attribute name is picked in this order: type, encoding, msg, then tagname.
        const WCHAR* attribute = (flags & XmlLogType)       ? u"type"
                                 : (flags & XmlLogEncoding) ? u"encoding"
                                 : (flags & XmlLogMsg)      ? u"msg"
                                                            : u"tagname";
        log.PutAttribute(element, attribute, text, 0);
    }
    const WCHAR* numberName = (flags & XmlLogN)        ? u"n"
                              : (flags & XmlLogCount)  ? u"count"
                              : (flags & XmlLogLength) ? u"length"
                              : (number != -1)         ? u"offset"
                                                       : nullptr;
    if (numberName)
        log.PutAttributeInt(element, numberName, number, 0);
    if (number2 != -1)
        log.PutAttributeInt(element, u"offset2", number2, 0);
    // A call with word "lone_end_tag", text "b", flags 0, number 40 and number2 -1 on an empty
    // results text yields `<lone_end_tag tagname="b" offset="40"/>`.
    results = log.m_text;
}
