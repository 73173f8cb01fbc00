// Cursor movement and reading of texts and attributes.
#include <gtest/gtest.h>

#include "tests/xml/xml_test_util.h"
#include "xml/CXmlDoc.h"
#include "xml/XmlScanner.h"

namespace {

const char16_t kSettings[] = u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                             u"<Config>\r\n"
                             u"<Port>\r\n<Name>COM1</Name>\r\n<Baud>115200</Baud>\r\n</Port>\r\n"
                             u"<Ntrip host='caster.example' port=2101 secure>\r\n<User>u1</User>\r\n</Ntrip>\r\n"
                             u"<Empty/>\r\n"
                             u"</Config>\r\n";

}  // namespace

// The cursor holds three entries: parent, current and child. SeekElement searches forward among
// the parent's children for the current element, and SeekChild searches forward among the current
// element's children for the child.
TEST(XmlNavigation, ReaderWalksValuesInDocumentOrder)
{
    CXmlDoc doc(kSettings);
    // The results log is streamed on failure, so a parse problem in kSettings shows up here rather
    // than as a later failed seek.
    ASSERT_EQ(1, doc.IsSoundDocument()) << U8(doc.Results());
    ASSERT_EQ(1, doc.SeekElement(u"Config"));
    // Descend makes Config the parent and clears the current element, so the next SeekElement
    // starts at Config's first child.
    ASSERT_EQ(1, doc.Descend());
    ASSERT_EQ(1, doc.SeekElement(u"Port"));
    ASSERT_EQ(1, doc.SeekChild(u"Name"));
    EXPECT_EQ("COM1", U8(doc.ChildText()));
    ASSERT_EQ(1, doc.SeekChild(u"Baud"));
    EXPECT_EQ("115200", U8(doc.ChildText()));
    // Searches never wrap: Name lies before the cursor now.
    EXPECT_EQ(0, doc.SeekChild(u"Name"));
    // A failed SeekChild leaves the child slot where it was, still on Baud.
    EXPECT_EQ(u"Baud", doc.TagNameAt(doc.ChildElement()));

    // The search continues from Port, so Ntrip is found as a later sibling under Config.
    ASSERT_EQ(1, doc.SeekElement(u"Ntrip"));
    EXPECT_EQ("caster.example", U8(doc.AttributeOf(doc.CurrentElement(), u"host")));
    EXPECT_EQ("2101", U8(doc.AttributeOf(doc.CurrentElement(), u"port")));
    // An attribute written without a value reads back as its own name.
    EXPECT_EQ("secure", U8(doc.AttributeOf(doc.CurrentElement(), u"secure")));
    // A missing attribute, a null name and entry 0 all read as an empty string rather than
    // failing.
    EXPECT_EQ("", U8(doc.AttributeOf(doc.CurrentElement(), u"absent")));
    EXPECT_EQ("", U8(doc.AttributeOf(doc.CurrentElement(), nullptr)));
    EXPECT_EQ("", U8(doc.AttributeOf(0, u"host")));
    // A null name matches the first child, here User.
    ASSERT_EQ(1, doc.SeekChild(nullptr));
    EXPECT_EQ("u1", U8(doc.ChildText()));
    ASSERT_EQ(1, doc.SeekElement(u"Empty"));
    EXPECT_EQ("", U8(doc.ElementText()));
    // Empty is Config's last child, so a forward search for any element finds nothing.
    EXPECT_EQ(0, doc.SeekElement(nullptr));  // no element after Empty

    // Ascend moves the cursor up one level, so Config becomes current and its parent is entry 0,
    // the document. A second Ascend fails because nothing lies above entry 0.
    ASSERT_EQ(1, doc.Ascend());
    EXPECT_EQ(u"Config", doc.TagNameAt(doc.CurrentElement()));
    EXPECT_EQ(0u, doc.ParentElement());
    EXPECT_EQ(0, doc.Ascend());
}

// A failed forward search must leave all three cursor slots untouched, so a caller can try another
// name from the same place.
TEST(XmlNavigation, SeekElementForANameBeforeTheCursorLeavesTheCursor)
{
    CXmlDoc doc(u"<r><a/><b/><c/></r>");
    ASSERT_EQ(1, doc.SeekChild(u"b"));
    // Descend shifts the cursor down one level: the current element becomes the parent and the
    // child becomes current.
    ASSERT_EQ(1, doc.Descend());  // parent r, current b
    DWORD parent = doc.ParentElement(), current = doc.CurrentElement(), child = doc.ChildElement();
    EXPECT_EQ(0, doc.SeekElement(u"a"));
    EXPECT_EQ(parent, doc.ParentElement());
    EXPECT_EQ(current, doc.CurrentElement());
    EXPECT_EQ(child, doc.ChildElement());
    EXPECT_EQ(1, doc.SeekElement(u"c"));
    // SetCursor goes back.
    doc.SetCursor(parent, 0, 0);
    EXPECT_EQ(1, doc.SeekElement(u"a"));
}

// On a fresh cursor, SeekChild first makes the root current and then searches its children.
TEST(XmlNavigation, SeekChildOnAFreshCursorEntersTheRoot)
{
    CXmlDoc doc(u"<r><a>1</a></r>");
    ASSERT_EQ(1, doc.SeekChild(u"a"));
    EXPECT_EQ(u"r", doc.TagNameAt(doc.CurrentElement()));
    EXPECT_EQ("1", U8(doc.ChildText()));

    CXmlDoc noRoot(u"just text");
    // Without a root element there is nothing to enter, so the cursor stays empty. A
    // default-constructed document behaves the same way.
    EXPECT_EQ(0, noRoot.SeekChild(nullptr));
    EXPECT_EQ(0u, noRoot.CurrentElement());
    CXmlDoc empty;
    EXPECT_EQ(0, empty.SeekChild(u"a"));
}

TEST(XmlNavigation, DescendWithoutChildThenSeekFindsTheFirstChild)
{
    CXmlDoc doc(u"<r><a/><b/></r>");
    ASSERT_EQ(1, doc.SeekElement(u"r"));
    ASSERT_EQ(1, doc.Descend());
    // Descending from an element with no child slot set leaves current at 0 and r as parent.
    EXPECT_EQ(0u, doc.CurrentElement());
    EXPECT_EQ(u"r", doc.TagNameAt(doc.ParentElement()));
    ASSERT_EQ(1, doc.SeekElement(nullptr));
    EXPECT_EQ(u"a", doc.TagNameAt(doc.CurrentElement()));
    // Descend needs a current element.
    doc.SetCursor(0, 0, 0);
    // With no current element there is nothing to make the parent, so Descend returns 0.
    EXPECT_EQ(0, doc.Descend());
}

// Only the first path step is matched by name. Absolute and `//` paths, unclosed or empty
// predicates and stray units make the path invalid. Accepted predicates and attribute tails do not
// change which element is found: b[2] still finds the only b.
TEST(XmlNavigation, PathFormsOfTheSearches)
{
    struct Case {
        const char* legend;
        const char16_t* path;
        const char16_t* found;  // tag name found, nullptr = nothing
    } cases[] = {
        {"plain name", u"b", u"b"},
        {"no name takes the first", nullptr, u"a"},
        {"empty name takes the first", u"", u"a"},
        {"from the root finds nothing", u"/r", nullptr},
        {"from anywhere finds nothing", u"//b", nullptr},
        {"unclosed predicate is invalid", u"b[", nullptr},
        {"further steps are not evaluated", u"b/x", u"b"},
        {"position predicate", u"b[2]", u"b"},
        {"attribute predicate", u"b[@x='1']", u"b"},
        {"attribute tail", u"b/@x", u"b"},
        {"stray unit after a step", u"b]x", nullptr},
        {"two steps after //", u"//b/c", nullptr},
        {"attribute predicate needs a name", u"b[@]", nullptr},
        {"digit 0 reads as a name predicate", u"b[0]", u"b"},
        {"name is compared whole", u"bb", nullptr},
    };
    // Each case gets its own document, so a successful search cannot move the cursor past a name
    // that a later case looks for.
    for (const Case& c : cases) {
        CXmlDoc doc(u"<r><a/><b x='1'/><c/></r>");
        ASSERT_EQ(1, doc.SeekElement(u"r"));
        // The cursor is inside r with current 0, so every search begins at a.
        ASSERT_EQ(1, doc.Descend());
        int r = doc.SeekElement(c.path);
        if (c.found) {
            EXPECT_EQ(1, r) << c.legend;
            EXPECT_EQ(std::u16string(c.found), doc.TagNameAt(doc.CurrentElement())) << c.legend;
        } else {
            EXPECT_EQ(0, r) << c.legend;
        }
    }
}

TEST(XmlNavigation, NamesCompareExactlyUnlessTheNoCaseFlagIsSet)
{
    // By default names are compared exactly, so "root" misses Root and attribute name "a" misses
    // A.
    CXmlDoc doc(u"<Root><Item A='1'/></Root>");
    EXPECT_EQ(0, doc.SeekElement(u"root"));
    ASSERT_EQ(1, doc.SeekElement(u"Root"));
    ASSERT_EQ(1, doc.SeekChild(u"Item"));
    EXPECT_EQ("", U8(doc.AttributeOfChild(u"a")));

    CXmlDoc nocase;
    // The case flag is set before AssignText loads the text.
    nocase.SetFlags(XmlDocNoCase);
    nocase.AssignText(u"<Root><Item A='1'/></Root>");
    ASSERT_EQ(1, nocase.SeekElement(u"ROOT"));
    ASSERT_EQ(1, nocase.SeekChild(u"item"));
    EXPECT_EQ("1", U8(nocase.AttributeOfChild(u"a")));
}

// The third argument is the number of units to compare. ASCII letters fold while the units before
// them differ only in case. Once an identical unit above ASCII is seen (é), later units must match
// exactly: B and b then differ, but B and B still match.
TEST(XmlNavigation, NoCaseComparisonStopsFoldingAfterAnIdenticalWideUnit)
{
    EXPECT_TRUE(XmlNameCompareNoCase(u"AbC", u"aBc", 3));
    EXPECT_TRUE(XmlNameCompareNoCase(u"a\u00e9B", u"A\u00e9B", 3));
    EXPECT_FALSE(XmlNameCompareNoCase(u"\u00e9B", u"\u00e9b", 2));
    EXPECT_FALSE(XmlNameCompareNoCase(u"a1", u"a2", 2));
}

// ElementText joins text and CDATA nodes and drops comments and processing instructions. A
// whitespace-only node is dropped when it sits next to markup, as in the cdata case, but blanks
// inside a text node are kept. Entities are decoded in text but not inside CDATA, and an unknown
// entity or a reference to 0 is kept as written.
TEST(XmlNavigation, TextContentNodeByNode)
{
    struct Case {
        const char* legend;
        const char16_t* xml;
        const char* text;
    } cases[] = {
        {"comment between text", u"<a>x<!--c-->y</a>", "xy"},
        {"cdata between blanks", u"<a> <![CDATA[<b>]]> </a>", "<b>"},
        {"blanks kept without markup", u"<a> x </a>", " x "},
        {"entities decoded", u"<a>a &amp; b &#x41;&#66;</a>", "a & b AB"},
        {"unknown entity kept", u"<a>&bogus;</a>", "&bogus;"},
        {"zero reference kept", u"<a>&#0;</a>", "&#0;"},
        {"small o slash", u"<a>&oslash;</a>", "\xC3\xB8"},
        {"capital O slash", u"<a>&Oslash;</a>", "\xC3\x98"},
        {"empty element", u"<a/>", ""},
        {"empty content", u"<a></a>", ""},
        {"processing instruction skipped", u"<a>1<?pi x?>2</a>", "12"},
        {"text around cdata decoded", u"<a>&lt;<![CDATA[&lt;]]></a>", "<&lt;"},
    };
    for (const Case& c : cases) {
        CXmlDoc doc(c.xml);
        ASSERT_EQ(1, doc.SeekElement(nullptr)) << c.legend;
        EXPECT_EQ(c.text, U8(doc.ElementText())) << c.legend;
    }
}

// Once an element has a child element, ChildText reports nothing, even for text before that child.
// NodeText of entry 0 is empty as well.
TEST(XmlNavigation, TextOfAnElementWithChildElementsIsEmpty)
{
    CXmlDoc doc(u"<r><g>text<v>1</v></g></r>");
    ASSERT_EQ(1, doc.SeekChild(u"g"));
    EXPECT_EQ("", U8(doc.ChildText()));
    EXPECT_EQ("", U8(doc.NodeText(0)));
}

// Values may be double-quoted, single-quoted or bare. Blanks around `=` are allowed, and a `>`
// inside quotes does not end the tag. Names must match whole, and the tag name is not treated as
// an attribute.
TEST(XmlNavigation, AttributeValueForms)
{
    struct Case {
        const char* legend;
        const char16_t* xml;
        const char16_t* name;
        const char* value;
    } cases[] = {
        {"double quotes", u"<a x=\"1 2\"/>", u"x", "1 2"},
        {"single quotes", u"<a x='1\"2'/>", u"x", "1\"2"},
        {"bare value", u"<a x=12 y=3>", u"x", "12"},
        {"blanks around =", u"<a x = '5' />", u"x", "5"},
        {"without value yields the name", u"<a flag y='1'/>", u"flag", "flag"},
        {"entities decoded", u"<a x='&lt;&quot;&#x4E2D;'/>", u"x", "<\"\xE4\xB8\xAD"},
        {"quoted gt inside", u"<a x='1>2'/>", u"x", "1>2"},
        {"name is not a prefix match", u"<a xy='1'/>", u"x", ""},
        {"tag name is not an attribute", u"<a b='1'/>", u"a", ""},
        {"after another attribute", u"<a x='1' y='2'/>", u"y", "2"},
    };
    for (const Case& c : cases) {
        CXmlDoc doc(c.xml);
        ASSERT_EQ(1, doc.SeekElement(nullptr)) << c.legend;
        EXPECT_EQ(c.value, U8(doc.AttributeOf(doc.CurrentElement(), c.name))) << c.legend;
    }
}

// Reading or writing an attribute needs the cursor on an element. After SetCursor(0, 0, 0), a
// valid entry a still reads "" and PutAttribute returns 0.
TEST(XmlNavigation, AttributesNeedACursorOnAnElement)
{
    CXmlDoc doc(u"<a x='1'><b y='2'/></a>");
    ASSERT_EQ(1, doc.SeekElement(nullptr));
    DWORD a = doc.CurrentElement();
    doc.SetCursor(0, 0, 0);
    EXPECT_EQ("", U8(doc.AttributeOf(a, u"x")));
    EXPECT_EQ(0, doc.PutAttribute(a, u"x", u"2", 0));
}

TEST(XmlNavigation, TagNameEndsAtTheFirstDelimiter)
{
    // The tab ends the name, while the colon is kept as part of it.
    CXmlDoc doc(u"<a:b\tx='1'/>");
    ASSERT_EQ(1, doc.SeekElement(nullptr));
    EXPECT_EQ(u"a:b", doc.TagNameAt(doc.CurrentElement()));
    // Entry 0 and an index past the last entry both give an empty name.
    EXPECT_EQ(u"", doc.TagNameAt(0));
    EXPECT_EQ(u"", doc.TagNameAt(999));
}
