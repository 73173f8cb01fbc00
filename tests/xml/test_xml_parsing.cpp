// Tokenizer and indexer: node kinds, malformed markup and the result words
// it leaves in the results log.
#include <gtest/gtest.h>

#include "tests/xml/xml_test_util.h"
#include "xml/CXmlDoc.h"
#include "xml/XmlScanner.h"

namespace {

// Each case names the kind and length of the first node that NextNode should return for the text.
struct NodeCase {
    const char* legend;
    const char16_t* text;
    int kind;        // kind of the first node
    int32_t length;  // its length
};

}  // namespace

// NextNode returns the node's kind and fills the span, and the scanner's position must always end
// up just past that span. For malformed markup the error span stops before the next `<` (length 2
// in "< <a/>") or runs to the end of the text. A quote opens a value only after `=`, and a comment
// or PI may contain `>` freely.
TEST(XmlParsing, NodeKindsAndLengths)
{
    const NodeCase cases[] = {
        {"start tag", u"<a x='1'>", XmlNodeStartTag, 9},
        {"quoted gt inside a value", u"<a x='1>2'/>", XmlNodeStartTag, 12},
        {"quote not after = is ordinary", u"<a 'b>c'>", XmlNodeStartTag, 6},
        {"end tag", u"</a >", XmlNodeEndTag, 5},
        {"text", u"ab<", XmlNodeText, 2},
        {"whitespace", u" \t\r\n<a/>", XmlNodeWhitespace, 4},
        {"comment with gt inside", u"<!-- a > b -->x", XmlNodeComment, 14},
        {"cdata ends at the first ]]>", u"<![CDATA[ a ] ]> b ]]>x", XmlNodeCdata, 22},
        {"processing instruction", u"<?xml version=\"1.0\"?>", XmlNodeProcessingInstruction, 21},
        {"pi gt inside", u"<?p a>b?>", XmlNodeProcessingInstruction, 9},
        {"doctype with internal subset",
         u"<!DOCTYPE r [<!ENTITY e '>'><!ATTLIST r x CDATA #IMPLIED>]>x",
         XmlNodeDocumentType,
         59},
        {"first tag syntax", u"<1a>b", XmlNodeMarkupError, 4},
        {"first tag syntax stops before <", u"< <a/>", XmlNodeMarkupError, 2},
        {"exclamation syntax", u"<!x>", XmlNodeMarkupError, 4},
        {"comment syntax", u"<!-x>", XmlNodeMarkupError, 5},
        {"cdata syntax", u"<![X>", XmlNodeMarkupError, 5},
        {"doctype nested syntax", u"<!DOCTYPE r [<!-- c -->]>", XmlNodeMarkupError, 23},
        {"unterminated start tag", u"<a", XmlNodeMarkupError, 2},
        {"empty", u"", XmlNodeEndOfText, 0},
    };
    for (const NodeCase& c : cases) {
        // The length excludes the terminator, so the scanner sees exactly the characters of the
        // case.
        size_t n = std::char_traits<char16_t>::length(c.text);
        XmlScanner scanner(c.text, static_cast<int32_t>(n), 0);
        XmlNodeSpan span;
        EXPECT_EQ(c.kind, scanner.NextNode(span)) << c.legend;
        EXPECT_EQ(c.length, span.length) << c.legend;
        EXPECT_EQ(scanner.Position(), span.start + span.length) << c.legend;
    }
}

// A tag counts as self-closing only when `/` comes directly before `>` and follows a name, a blank
// or a closing quote. In `x=1/` the slash belongs to the bare value, and `/ >` is not accepted.
TEST(XmlParsing, SelfClosingRule)
{
    struct Case {
        const char16_t* text;
        bool selfClosing;
    } cases[] = {
        {u"<a/>", true},
        {u"<a />", true},
        {u"<a x='1'/>", true},
        {u"<a x=\"1\"/>", true},
        {u"<a x=1/>", false},
        {u"<a/ >", false},
        {u"<a>", false},
    };
    for (const Case& c : cases) {
        XmlScanner scanner(c.text, static_cast<int32_t>(std::char_traits<char16_t>::length(c.text)), 0);
        XmlNodeSpan span;
        ASSERT_EQ(XmlNodeStartTag, scanner.NextNode(span)) << U8(c.text);
        EXPECT_EQ(c.selfClosing, (span.flags & XmlSpanSelfClosing) != 0) << U8(c.text);
        // Token gives the tag name alone, without attributes or the slash.
        EXPECT_EQ(u"a", scanner.Token()) << U8(c.text);
    }
}

// Each malformed construct logs one word giving the offset where its markup starts. A doctype with
// a bad inner declaration is reported at the doctype's own offset, 0. An unterminated tag also
// leaves its open parent unended, and offset2 is the end of the text (5 for "<r><a").
TEST(XmlParsing, ResultWordsOfMalformedMarkup)
{
    struct Case {
        const char* legend;
        const char16_t* xml;
        const char* results;
    } cases[] = {
        {"first tag", u"<r>< x</r>", "<first_tag_syntax offset=\"3\"/>"},
        {"exclamation", u"<r><!x></r>", "<exclamation_tag_syntax offset=\"3\"/>"},
        {"comment", u"<r><!-x></r>", "<comment_tag_syntax offset=\"3\"/>"},
        {"cdata", u"<r><![x></r>", "<cdata_section_syntax offset=\"3\"/>"},
        {"doctype", u"<!DOCTYPE r [<!x>]><r/>", "<doctype_tag_syntax offset=\"0\"/>"},
        {"unterminated start tag",
         u"<r><a",
         "<unterminated_tag_syntax type=\"start_tag\" offset=\"3\"/>"
         "<unended_start_tag tagname=\"r\" offset=\"0\" offset2=\"5\"/>"},
        {"unterminated end tag",
         u"<r></r",
         "<unterminated_tag_syntax type=\"end_tag\" offset=\"3\"/>"
         "<unended_start_tag tagname=\"r\" offset=\"0\" offset2=\"6\"/>"},
        {"unterminated comment", u"<r/><!-- x", "<unterminated_tag_syntax type=\"comment\" offset=\"4\"/>"},
        {"unterminated cdata", u"<r/><![CDATA[x", "<unterminated_tag_syntax type=\"cdata_section\" offset=\"4\"/>"},
        {"unterminated pi", u"<r/><?p", "<unterminated_tag_syntax type=\"processing_instruction\" offset=\"4\"/>"},
        {"unterminated doctype", u"<r/><!DOCTYPE r", "<unterminated_tag_syntax type=\"document_type\" offset=\"4\"/>"},
        {"undecided tag", u"<r/><", "<unterminated_tag_syntax type=\"tag\" offset=\"4\"/>"},
        {"lone end tag", u"<r></x></r>", "<lone_end_tag tagname=\"x\" offset=\"3\"/>"},
        {"unended inside", u"<r><a><b/></r>", "<unended_start_tag tagname=\"a\" offset=\"3\" offset2=\"11\"/>"},
        {"no root", u"text only", "<no_root_element/>"},
        {"two roots", u"<a/><b/>", "<root_has_sibling/>"},
        {"sound", u"<?xml version=\"1.0\"?><r a='1'><!-- c --><![CDATA[x]]></r>", ""},
        {"empty text", u"", ""},
    };
    for (const Case& c : cases) {
        CXmlDoc doc(c.xml);
        EXPECT_EQ(c.results, U8(doc.Results())) << c.legend;
        // A document is sound only when the log is empty and the text is not: empty text logs
        // nothing yet is still unsound.
        EXPECT_EQ(std::string(c.results).empty() && *c.xml ? 1 : 0, doc.IsSoundDocument()) << c.legend;
        // The index must stay consistent even for malformed input.
        ExpectIndexInvariants(doc);
    }
}

TEST(XmlParsing, UnendedElementHandsItsChildrenToItsParent)
{
    CXmlDoc doc(u"<r><a><b/></r>");
    EXPECT_EQ(0, doc.IsSoundDocument());
    ASSERT_EQ(1, doc.SeekChild(u"a"));
    const XmlElementEntry& a = doc.Entry(doc.ChildElement());
    // An unended element spans only its start tag, 3 units for "<a>", is flagged as having no end
    // tag, and keeps no children.
    EXPECT_EQ(3u, a.length);  // "<a>"
    EXPECT_NE(0u, a.flagsLevel & XmlEntryNoEndTag);
    EXPECT_EQ(0u, a.firstChild);
    ASSERT_EQ(1, doc.SeekChild(nullptr));
    EXPECT_EQ(u"b", doc.TagNameAt(doc.ChildElement()));
    // b is handed to the nearest ended ancestor, so it becomes r's child.
    EXPECT_EQ(doc.CurrentElement(), doc.Entry(doc.ChildElement()).parent);
    const XmlElementEntry& r = doc.Entry(doc.CurrentElement());
    // r spans the whole 14-unit text, and its end tag "</r>" is 4 units.
    EXPECT_EQ(14u, r.length);
    EXPECT_EQ(4u, r.EndTagLength());
    // A new last child of r goes after b.
    doc.SetCursor(0, doc.CurrentElement(), 0);
    ASSERT_EQ(1, doc.AppendElement(u"n", nullptr, XmlAddAsChild | XmlAddNoLineBreak));
    EXPECT_EQ("<r><a><b/><n/></r>", U8(doc.Text()));
    // The first child's prevSibling names the last child, which is now the new element n.
    EXPECT_EQ(doc.ChildElement(), doc.Entry(r.firstChild).prevSibling);  // the last-child link
    ExpectIndexInvariants(doc);
}

// A stray end tag inside a marks a with a content error and marks entry 0 as holding document
// errors. The sibling b is unaffected.
TEST(XmlParsing, ContentErrorMarksTheInnermostOpenElement)
{
    CXmlDoc doc(u"<r><a>x</y></a><b/></r>");
    ASSERT_EQ(1, doc.SeekChild(u"a"));
    EXPECT_NE(0u, doc.Entry(doc.ChildElement()).flagsLevel & XmlEntryContentError);
    EXPECT_NE(0u, doc.Entry(0).flagsLevel & XmlEntryDocumentErrors);
    ASSERT_EQ(1, doc.SeekChild(u"b"));
    EXPECT_EQ(0u, doc.Entry(doc.ChildElement()).flagsLevel & XmlEntryContentError);
    // The mark of an unended element moves to its parent.
    CXmlDoc moved(u"<r><a><!x></r>");
    ASSERT_EQ(1, moved.SeekChild(u"a"));
    EXPECT_EQ(0u, moved.Entry(moved.ChildElement()).flagsLevel & XmlEntryContentError);
    EXPECT_NE(0u, moved.Entry(moved.CurrentElement()).flagsLevel & XmlEntryContentError);
}

TEST(XmlParsing, MalformedDocumentsStayNavigable)
{
    CXmlDoc alone(u"<r>");
    EXPECT_EQ(0, alone.IsSoundDocument());
    EXPECT_EQ("<unended_start_tag tagname=\"r\" offset=\"0\" offset2=\"3\"/>", U8(alone.Results()));

    // Two roots are logged as an error, yet each can still be reached by a forward search.
    CXmlDoc two(u"<a/><b/>");
    ASSERT_EQ(1, two.SeekElement(nullptr));
    ASSERT_EQ(1, two.SeekElement(nullptr));
    EXPECT_EQ(u"b", two.TagNameAt(two.CurrentElement()));

    CXmlDoc empty(u"");
    // Empty text and a PI-only text both index only entry 0. Only the PI-only text logs
    // no_root_element.
    EXPECT_EQ(1u, empty.EntryCount());
    EXPECT_EQ(0, empty.IsSoundDocument());
    EXPECT_EQ("", U8(empty.Results()));

    CXmlDoc pi(u"<?xml version=\"1.0\"?>");
    EXPECT_EQ(1u, pi.EntryCount());
    EXPECT_EQ("<no_root_element/>", U8(pi.Results()));
}

TEST(XmlParsing, LevelsAndLinksOfANestedDocument)
{
    CXmlDoc doc(u"<r><a><b/><c/></a><d/></r>");
    ASSERT_EQ(1, doc.IsSoundDocument());
    // Entries are numbered in document order by the parser.
    const char16_t* names[] = {u"r", u"a", u"b", u"c", u"d"};
    const DWORD levels[] = {0, 1, 2, 2, 1};
    ASSERT_EQ(6u, doc.EntryCount());
    for (DWORD n = 1; n <= 5; ++n) {
        EXPECT_EQ(std::u16string(names[n - 1]), doc.TagNameAt(n));
        EXPECT_EQ(levels[n - 1], doc.Entry(n).Level());
    }
    // The first child's prevSibling holds the last child (3 points to 4). The last child's
    // nextSibling is 0, ending the sibling chain.
    EXPECT_EQ(4u, doc.Entry(3).prevSibling);  // b's back link names the last child c
    EXPECT_EQ(0u, doc.Entry(4).nextSibling);
    EXPECT_EQ(5u, doc.Entry(2).nextSibling);
    EXPECT_EQ(1u, doc.Entry(0).firstChild);
    ExpectIndexInvariants(doc);
}

// Each of the 200 lone end tags logs a word. Words stop being added once the log passes 999 units,
// so its size ends between 999 and 1058. Appending to a copy that is already past the limit
// changes nothing.
TEST(XmlParsing, ResultsLogStopsGrowingPastItsLimit)
{
    std::u16string text = u"<r>";
    for (int i = 0; i < 200; ++i)
        text += u"</x>";
    text += u"</r>";
    CXmlDoc doc(text.c_str());
    EXPECT_GT(doc.Results().size(), 999u);
    EXPECT_LT(doc.Results().size(), 999u + 60u);
    std::u16string log = doc.Results();
    CXmlDoc::LogResult(log, u"bom", nullptr, 0, -1, -1);
    EXPECT_EQ(doc.Results(), log);
}

// The flags choose which attributes are written from the text and the two numbers, and -1 numbers
// are left out. Flags 0 with text write tagname, offset and offset2, with the text escaped (a<b
// becomes a&lt;b). XmlLogUpdate rewrites the encoding of the existing read word instead of adding
// a new word.
TEST(XmlParsing, LogResultAttributes)
{
    std::u16string log;
    CXmlDoc::LogResult(log, u"read", u"UTF-8", XmlLogEncoding | XmlLogLength, 412, -1);
    CXmlDoc::LogResult(log, u"file_error", u"No such file", XmlLogMsg | XmlLogN, 2, -1);
    CXmlDoc::LogResult(log, u"nulls_removed", nullptr, XmlLogCount, 3, -1);
    CXmlDoc::LogResult(log, u"unended_start_tag", u"a<b", 0, 1, 2);
    CXmlDoc::LogResult(log, u"bom", nullptr, 0, -1, -1);
    CXmlDoc::LogResult(log, u"read", u"GB2312", XmlLogEncoding | XmlLogUpdate, -1, -1);
    EXPECT_EQ("<read encoding=\"GB2312\" length=\"412\"/><file_error msg=\"No such file\" n=\"2\"/>"
              "<nulls_removed count=\"3\"/><unended_start_tag tagname=\"a&lt;b\" offset=\"1\" offset2=\"2\"/><bom/>",
              U8(log));
}
