// Appending elements, setting attributes and replacing texts, with the index
// patched after every edit.
#include <gtest/gtest.h>

#include "tests/xml/xml_test_util.h"
#include "xml/CXmlDoc.h"

namespace {

// After an edit the patched index must equal a fresh parse of the text.
void ExpectIndexMatchesReparse(const CXmlDoc& doc)
{
    // Parses the edited text from scratch, so every offset, length and level that the edit patched
    // in place can be checked against what a fresh parse derives.
    CXmlDoc fresh(doc.Text().c_str());
    ExpectSameIndex(doc, fresh);
}

}  // namespace

// Builds a whole settings document from an empty text using only appends and cursor moves. It then
// checks the exact markup, that the document is sound, and that the patched index equals a
// reparse.
TEST(XmlEditing, WriterBuildsTheSettingsLayout)
{
    CXmlDoc doc;
    // Assigning an empty text and then the declaration starts the writer from a document that
    // holds no element and has nothing selected.
    doc.AssignText(u"");
    doc.AssignText(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n");
    // With no current element and flags 0, Config goes at document level after the declaration and
    // becomes the current element.
    ASSERT_EQ(1, doc.AppendElement(u"Config", nullptr, 0));
    // Descend makes Config the parent, so each later flags-0 append (Port, Ntrip) becomes one of
    // its children and the new current element. XmlAddAsChild puts Baud and Name under Port and
    // the second Port under Ntrip.
    ASSERT_EQ(1, doc.Descend());
    ASSERT_EQ(1, doc.AppendElement(u"Port", nullptr, 0));
    ASSERT_EQ(1, doc.AppendElement(u"Baud", u"115200", XmlAddAsChild));
    ASSERT_EQ(1, doc.AppendElement(u"Name", u"COM1", XmlAddAsChild));
    ASSERT_EQ(1, doc.AppendElement(u"Ntrip", nullptr, 0));
    // The integer is written as its decimal text, so 2101 appears as "2101" in the markup.
    ASSERT_EQ(1, doc.AppendElementInt(u"Port", 2101, XmlAddAsChild));
    // Ascend only moves the cursor. The expected text shows nothing added by it.
    ASSERT_EQ(1, doc.Ascend());
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
              "<Config>\r\n"
              "<Port>\r\n<Baud>115200</Baud>\r\n<Name>COM1</Name>\r\n</Port>\r\n"
              "<Ntrip>\r\n<Port>2101</Port>\r\n</Ntrip>\r\n"
              "</Config>\r\n",
              U8(doc.Text()));
    EXPECT_EQ(1, doc.IsSoundDocument());
    ExpectIndexMatchesReparse(doc);
}

// Each case appends one element "a" to an empty document and checks the markup one flag produces.
// With XmlAddCdata the text "a]]>b" is split into two CDATA sections, so "]]>" never stands inside
// one.
TEST(XmlEditing, AppendMarkupForms)
{
    struct Case {
        const char* legend;
        const char16_t* text;
        DWORD flags;
        const char* markup;
    } cases[] = {
        {"text escaped", u"x<y", 0, "<a>x&lt;y</a>\r\n"},
        {"cdata split at ]]>", u"a]]>b", XmlAddCdata, "<a><![CDATA[a]]]]><![CDATA[>b]]></a>\r\n"},
        {"empty", nullptr, 0, "<a/>\r\n"},
        {"empty with blank", u"", XmlAddSpacedEmpty, "<a />\r\n"},
        {"no line break", u"1", XmlAddNoLineBreak, "<a>1</a>"},
        {"references kept", u"&amp; &x", XmlAddKeepReferences, "<a>&amp; &amp;x</a>\r\n"},
        {"references escaped", u"&amp;", 0, "<a>&amp;amp;</a>\r\n"},
        {"no end tag", nullptr, XmlAddNoEndTag, "<a>\r\n"},
    };
    for (const Case& c : cases) {
        CXmlDoc doc;
        ASSERT_EQ(1, doc.AppendElement(u"a", c.text, c.flags)) << c.legend;
        EXPECT_EQ(c.markup, U8(doc.Text())) << c.legend;
        const XmlElementEntry& e = doc.Entry(doc.CurrentElement());
        EXPECT_EQ(0u, e.start) << c.legend;
        // The entry length runs from "<" to the end of the markup and leaves out the trailing line
        // break. "<a>x&lt;y</a>\r\n" is 15 units long, so its length is 13. With XmlAddNoLineBreak
        // the whole text counts.
        EXPECT_EQ(U8(doc.Text()).find("\r\n") == std::string::npos ? doc.Text().size() : doc.Text().size() - 2,
                  e.length)
            << c.legend;
        // Only an append with XmlAddNoEndTag sets XmlEntryNoEndTag on the new entry.
        EXPECT_EQ((c.flags & XmlAddNoEndTag) != 0, (e.flagsLevel & XmlEntryNoEndTag) != 0) << c.legend;
    }
}

// Every refused append returns 0 and leaves the text and the cursor as they were.
TEST(XmlEditing, AppendIsRefusedWithoutContainerOrWithTextAndNoEndTag)
{
    CXmlDoc doc(u"<r/>");
    // "<r/>" is parsed but not selected, so CurrentElement is 0 and there is no container for a
    // child.
    EXPECT_EQ(0, doc.AppendElement(u"a", u"1", XmlAddAsChild));  // no current element
    EXPECT_EQ("<r/>", U8(doc.Text()));
    // Text together with XmlAddNoEndTag is refused, even at document level.
    EXPECT_EQ(0, doc.AppendElement(u"a", u"1", XmlAddNoEndTag));
    // A null tag name is refused, and so is an empty one.
    EXPECT_EQ(0, doc.AppendElement(nullptr, nullptr, 0));
    EXPECT_EQ(0, doc.AppendElement(u"", nullptr, 0));
    EXPECT_EQ("<r/>", U8(doc.Text()));
    EXPECT_EQ(0u, doc.CurrentElement());
}

// The first child opens the self-closing G into a start tag and an end tag with line breaks. Later
// children go after the last one. After each append the child cursor holds the new element, and G
// stays current.
TEST(XmlEditing, ThreeChildrenOpenASelfClosingGroup)
{
    CXmlDoc doc(u"<G/>");
    ASSERT_EQ(1, doc.SeekElement(u"G"));
    ASSERT_EQ(1, doc.AppendElement(u"a", u"1", XmlAddAsChild));
    ASSERT_EQ(1, doc.AppendElement(u"b", u"2", XmlAddAsChild));
    ASSERT_EQ(1, doc.AppendElement(u"c", u"3", XmlAddAsChild));
    EXPECT_EQ("<G>\r\n<a>1</a>\r\n<b>2</b>\r\n<c>3</c>\r\n</G>", U8(doc.Text()));
    EXPECT_EQ(u"c", doc.TagNameAt(doc.ChildElement()));
    EXPECT_EQ(u"G", doc.TagNameAt(doc.CurrentElement()));
    ExpectIndexMatchesReparse(doc);
}

// Each case finds "p" by scanning the entry table and puts the cursor on it with its own parent,
// then appends a child. In the never-closed case the new child and an end tag for p go right after
// p's start tag, and b stays outside it. After text content the child follows the text with no
// line break before it.
TEST(XmlEditing, ContainerStatesDecideTheInsertionPoint)
{
    struct Case {
        const char* legend;
        const char16_t* xml;
        DWORD flags;
        const char* result;
    } cases[] = {
        {"self-closing", u"<p/>", 0, "<p>\r\n<new/>\r\n</p>"},
        {"self-closing with blank", u"<p />", 0, "<p >\r\n<new/>\r\n</p>"},
        {"self-closing, no line break", u"<p/>", XmlAddNoLineBreak, "<p><new/></p>"},
        {"start and end tag, empty", u"<p></p>", 0, "<p>\r\n<new/>\r\n</p>"},
        {"after last child", u"<p>\r\n<a/>\r\n</p>", 0, "<p>\r\n<a/>\r\n<new/>\r\n</p>"},
        {"text content", u"<p>x</p>", 0, "<p>x<new/>\r\n</p>"},
        {"never closed", u"<q><p><b/></q>", 0, "<q><p>\r\n<new/>\r\n</p><b/></q>"},
    };
    for (const Case& c : cases) {
        CXmlDoc doc(c.xml);
        // The scan starts at entry 1. The count is one more than the elements, as the segment test
        // shows: r plus 70000 children gives 70002.
        for (DWORD n = 1; n < doc.EntryCount(); ++n) {
            if (doc.TagNameAt(n) == u"p")
                doc.SetCursor(doc.Entry(n).parent, n, 0);
        }
        ASSERT_EQ(u"p", doc.TagNameAt(doc.CurrentElement())) << c.legend;
        ASSERT_EQ(1, doc.AppendElement(u"new", nullptr, c.flags | XmlAddAsChild)) << c.legend;
        EXPECT_EQ(c.result, U8(doc.Text())) << c.legend;
        const XmlElementEntry& added = doc.Entry(doc.ChildElement());
        // The new entry's start points at its "<", so the three units after it are the tag name.
        EXPECT_EQ(u"new", doc.Text().substr(added.start + 1, 3)) << c.legend;
        // A child's level is always one more than its container's level.
        EXPECT_EQ(doc.Entry(doc.CurrentElement()).Level() + 1, added.Level()) << c.legend;
        ExpectIndexInvariants(doc);
    }
}

// After Descend, a is current under parent r. A flags-0 append then inserts b right after a and
// before c, and makes b current.
TEST(XmlEditing, AppendAfterCurrentGoesBetweenSiblings)
{
    CXmlDoc doc(u"<r>\r\n<a/>\r\n<c/>\r\n</r>");
    ASSERT_EQ(1, doc.SeekChild(u"a"));
    ASSERT_EQ(1, doc.Descend());  // parent r, current a
    ASSERT_EQ(1, doc.AppendElement(u"b", u"2", 0));
    EXPECT_EQ("<r>\r\n<a/>\r\n<b>2</b>\r\n<c/>\r\n</r>", U8(doc.Text()));
    EXPECT_EQ(u"b", doc.TagNameAt(doc.CurrentElement()));
    // With a null name the seek takes the next element after the current one, whatever its tag.
    ASSERT_EQ(1, doc.SeekElement(nullptr));
    EXPECT_EQ(u"c", doc.TagNameAt(doc.CurrentElement()));
    ExpectIndexMatchesReparse(doc);
}

// At document level a flags-0 append goes after the last top-level element, so two appends make
// two roots. The document is then not sound, but the index still keeps its invariants.
TEST(XmlEditing, AppendAtDocumentLevelAfterTheRoot)
{
    CXmlDoc doc(u"<?xml version=\"1.0\"?>\r\n");
    ASSERT_EQ(1, doc.AppendElement(u"r", nullptr, 0));
    ASSERT_EQ(1, doc.AppendElement(u"s", nullptr, 0));
    EXPECT_EQ("<?xml version=\"1.0\"?>\r\n<r/>\r\n<s/>\r\n", U8(doc.Text()));
    EXPECT_EQ(0, doc.IsSoundDocument());  // two top-level elements
    ExpectIndexInvariants(doc);
}

// Each case puts one attribute on the first element, then checks the raw markup and the value read
// back. The written value is always double-quoted, with quotes, apostrophes and ampersands
// escaped. An existing attribute is replaced where it stands. A new one goes after the last
// attribute, before any blank or "/>".
TEST(XmlEditing, PutAttributeReplacesOrAdds)
{
    struct Case {
        const char* legend;
        const char16_t* xml;
        const char16_t* name;
        const char16_t* value;
        const char* result;
    } cases[] = {
        {"bare value replaced and quoted", u"<a x=1 />", u"x", u"2", "<a x=\"2\" />"},
        {"added before the blank", u"<a />", u"y", u"2", "<a y=\"2\" />"},
        {"added to a self-closing tag", u"<a/>", u"y", u"2", "<a y=\"2\"/>"},
        {"added after the last attribute", u"<a x='1'></a>", u"y", u"2", "<a x='1' y=\"2\"></a>"},
        {"single-quoted value replaced", u"<a x='1' y='2'/>", u"x", u"10", "<a x=\"10\" y='2'/>"},
        {"quote escaped", u"<a/>", u"q", u"say \"hi\" & 'bye'", "<a q=\"say &quot;hi&quot; &amp; &apos;bye&apos;\"/>"},
        {"name without value gets one", u"<a flag />", u"flag", u"on", "<a flag=\"on\" />"},
        {"null value", u"<a x='1'/>", u"x", nullptr, "<a x=\"\"/>"},
    };
    for (const Case& c : cases) {
        CXmlDoc doc(c.xml);
        ASSERT_EQ(1, doc.SeekElement(nullptr)) << c.legend;
        ASSERT_EQ(1, doc.PutAttribute(doc.CurrentElement(), c.name, c.value, 0)) << c.legend;
        EXPECT_EQ(c.result, U8(doc.Text())) << c.legend;
        // A null value is written as an empty string and reads back as one.
        EXPECT_EQ(U8(c.value ? std::u16string(c.value) : u""), U8(doc.AttributeOf(doc.CurrentElement(), c.name)))
            << c.legend;
        ExpectIndexMatchesReparse(doc);
    }
}

// PutAttributeInt writes -7 as signed decimal text. Element 0 is refused, and so is a null
// attribute name.
TEST(XmlEditing, PutAttributeIntAndRefusals)
{
    CXmlDoc doc(u"<r><a/><b/></r>");
    ASSERT_EQ(1, doc.SeekChild(u"a"));
    ASSERT_EQ(1, doc.PutAttributeInt(doc.ChildElement(), u"n", -7, 0));
    EXPECT_EQ("<r><a n=\"-7\"/><b/></r>", U8(doc.Text()));
    EXPECT_EQ(0, doc.PutAttribute(0, u"n", u"1", 0));
    EXPECT_EQ(0, doc.PutAttribute(doc.ChildElement(), nullptr, u"1", 0));
    ExpectIndexMatchesReparse(doc);
}

// ReplaceNodeText replaces everything between the start tag and the end tag, including a comment.
// A self-closing tag is opened, and a blank before its end is kept before ">".
TEST(XmlEditing, ReplaceNodeText)
{
    struct Case {
        const char* legend;
        const char16_t* xml;
        const char16_t* text;
        DWORD flags;
        const char* result;
    } cases[] = {
        {"content replaced", u"<a>old</a>", u"new", 0, "<a>new</a>"},
        {"self-closing opened", u"<a/>", u"new", 0, "<a>new</a>"},
        {"self-closing with blank opened", u"<a x='1' />", u"1", 0, "<a x='1' >1</a>"},
        {"escaped", u"<a>old</a>", u"1<2", 0, "<a>1&lt;2</a>"},
        {"as cdata", u"<a>old</a>", u"1<2", XmlAddCdata, "<a><![CDATA[1<2]]></a>"},
        {"emptied", u"<a>old</a>", u"", 0, "<a></a>"},
        {"comment content replaced", u"<a><!--c--></a>", u"x", 0, "<a>x</a>"},
    };
    for (const Case& c : cases) {
        CXmlDoc doc(c.xml);
        ASSERT_EQ(1, doc.SeekElement(nullptr)) << c.legend;
        ASSERT_EQ(1, doc.ReplaceNodeText(doc.CurrentElement(), c.text, c.flags)) << c.legend;
        EXPECT_EQ(c.result, U8(doc.Text())) << c.legend;
        // Whether the text was escaped or wrapped as CDATA, ElementText returns it as it was
        // passed in.
        EXPECT_EQ(U8(c.text), U8(doc.ElementText())) << c.legend;
        ExpectIndexMatchesReparse(doc);
    }
}

// Content that holds a child element is not replaced, element 0 is refused, and the text stays
// unchanged.
TEST(XmlEditing, ReplaceNodeTextIsRefusedForElementsWithChildren)
{
    CXmlDoc doc(u"<r><a/></r>");
    ASSERT_EQ(1, doc.SeekElement(nullptr));
    EXPECT_EQ(0, doc.ReplaceNodeText(doc.CurrentElement(), u"x", 0));
    EXPECT_EQ(0, doc.ReplaceNodeText(0, u"x", 0));
    EXPECT_EQ("<r><a/></r>", U8(doc.Text()));
}

// Growing a's content from 1 to 5 units must shift the later entries b, c and d by 4 and lengthen
// r, which encloses a. The reparse comparison after each edit checks every offset and length.
TEST(XmlEditing, LaterEntriesMoveAndEnclosingElementsGrow)
{
    CXmlDoc doc(u"<r><a>1</a><b><c>2</c></b><d/></r>");
    ASSERT_EQ(1, doc.SeekChild(u"a"));
    DWORD a = doc.ChildElement();
    ASSERT_EQ(1, doc.ReplaceNodeText(a, u"12345", 0));
    ExpectIndexMatchesReparse(doc);
    ASSERT_EQ(1, doc.SeekChild(u"b"));
    ASSERT_EQ(1, doc.PutAttribute(doc.ChildElement(), u"k", u"v", 0));
    ExpectIndexMatchesReparse(doc);
    EXPECT_EQ("<r><a>12345</a><b k=\"v\"><c>2</c></b><d/></r>", U8(doc.Text()));
}

// The stray "</y>" inside a makes the parse set XmlEntryContentError. Replacing the content
// removes that text and clears the mark.
TEST(XmlEditing, ClearsTheContentErrorMarkOnReplace)
{
    CXmlDoc doc(u"<r><a>x</y></a></r>");
    ASSERT_EQ(1, doc.SeekChild(u"a"));
    DWORD a = doc.ChildElement();
    EXPECT_NE(0u, doc.Entry(a).flagsLevel & XmlEntryContentError);
    ASSERT_EQ(1, doc.ReplaceNodeText(a, u"ok", 0));
    EXPECT_EQ(0u, doc.Entry(a).flagsLevel & XmlEntryContentError);
    EXPECT_EQ("<r><a>ok</a></r>", U8(doc.Text()));
}

// The expected count is the 70000 children plus two, r among them. That many entries fill more
// than one segment of the table.
TEST(XmlEditing, ManyAppendsGrowTheTableAcrossSegments)
{
    CXmlDoc doc(u"<r/>");
    ASSERT_EQ(1, doc.SeekElement(u"r"));
    const int count = 70000;  // more than one 65536-entry segment
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(1, doc.AppendElementInt(u"v", i, XmlAddAsChild | XmlAddNoLineBreak));
    EXPECT_EQ(static_cast<DWORD>(count + 2), doc.EntryCount());
    ExpectIndexMatchesReparse(doc);
}

// "</" plus 1021 units plus ">" is 1024 units, one more than a 10-bit field holds. A name of 1020
// units gives 1023 and fits.
TEST(XmlEditing, NamesTooLongForTheTagFieldsAreRefused)
{
    // The end tag "</name>" has a 10-bit length field.
    std::u16string longName(1021, u'n');
    CXmlDoc doc(u"<r/>");
    ASSERT_EQ(1, doc.SeekElement(u"r"));
    EXPECT_EQ(0, doc.AppendElement(longName.c_str(), u"x", XmlAddAsChild));
    EXPECT_EQ("<r/>", U8(doc.Text()));
    std::u16string fits(1020, u'n');
    EXPECT_EQ(1, doc.AppendElement(fits.c_str(), u"x", XmlAddAsChild));

    // Parsed, such an end tag closes nothing and the element stays unended,
    // so a text replacement never cuts into the end tag.
    std::u16string text = u"<" + longName + u">old</" + longName + u">";
    CXmlDoc parsed(text.c_str());
    EXPECT_EQ(0, parsed.IsSoundDocument());
    ASSERT_EQ(1, parsed.SeekElement(nullptr));
    EXPECT_NE(0u, parsed.Entry(parsed.CurrentElement()).flagsLevel & XmlEntryNoEndTag);
    // The element is marked unended, so the replacement is refused and the text stays byte for
    // byte.
    EXPECT_EQ(0, parsed.ReplaceNodeText(parsed.CurrentElement(), u"new", 0));
    EXPECT_EQ(U8(text), U8(parsed.Text()));
}

// SetCursor takes parent, current and child, and it can set states that a parse never produces.
// Append refuses a current element that is not a child of the given parent, and a child that is
// not a child of the current element. It also refuses an index past the table.
TEST(XmlEditing, AppendRefusesACursorWhoseCurrentIsNotAChildOfItsParent)
{
    CXmlDoc doc(u"<r><a/><b><c/></b></r>");
    ASSERT_EQ(1, doc.SeekChild(u"a"));
    DWORD a = doc.ChildElement();
    ASSERT_EQ(1, doc.SeekChild(u"b"));
    DWORD b = doc.ChildElement();
    const std::u16string before = doc.Text();
    doc.SetCursor(b, a, 0);  // a is not a child of b
    EXPECT_EQ(0, doc.AppendElement(u"n", nullptr, 0));
    doc.SetCursor(0, b, a);  // a is not a child of b
    EXPECT_EQ(0, doc.AppendElement(u"n", nullptr, XmlAddAsChild));
    // 12345 lies beyond this small table's entries.
    doc.SetCursor(0, 12345, 0);
    EXPECT_EQ(0, doc.AppendElement(u"n", nullptr, XmlAddAsChild));
    EXPECT_EQ(before, doc.Text());
}
