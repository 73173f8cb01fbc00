// Randomised edit sequences: after every append, attribute set and text
// replacement the patched index must equal the index of a fresh parse of
// the same text.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/xml/xml_test_util.h"
#include "xml/CXmlDoc.h"

namespace {

// Every start document must parse as sound. Together they cover declarations, comments, a CDATA
// section split around "]]>", a doctype, bare values and non-ASCII text.
const char16_t* const kStartDocuments[] = {
    u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<r/>\r\n",
    u"<r></r>",
    u"<?xml version=\"1.0\"?>\r\n<!-- settings -->\r\n<Config a='1' b=\"2\" c=3>\r\n"
    u"  <Port>\r\n    <Name>COM1</Name>\r\n    <Baud>115200</Baud>\r\n  </Port>\r\n"
    u"  <Text><![CDATA[<raw> & ]]]]><![CDATA[>]]></Text>\r\n  <Empty />\r\n"
    u"  <Mixed>a<?pi x?>b<!--c--></Mixed>\r\n</Config>\r\n<!-- end -->\r\n",
    u"<!DOCTYPE r [<!ENTITY e 'x'>]><r><a><b><c/></b></a><d>&lt;</d></r>",
    u"<r>\n\t<a x='&quot;'/>\n\t<b>\u4e2d\u6587</b>\n</r>",
};

const char16_t* const kNames[] = {u"a", u"b", u"item", u"\u540d", u"x:y"};
// The pieces include markup characters, references, line breaks and a surrogate pair, so edits
// exercise escaping and CDATA splitting.
const char16_t* const kPieces[] = {
    u"a", u"<", u">", u"&", u"\"", u"'", u"]]>", u" ", u"\r\n", u"\u4e2d", u"\U0001F600", u"&amp;", u"&#x41;", u"x"};
const char16_t* const kAttributeNames[] = {u"x", u"y", u"zz", u"b"};
const DWORD kAppendFlags[] = {
    0, XmlAddCdata, XmlAddNoLineBreak, XmlAddSpacedEmpty, XmlAddKeepReferences, XmlAddCdata | XmlAddNoLineBreak};

// A seeded generator drives every choice, so a seed number in a failure message replays the same
// edit sequence.
class RandomEditor {
public:
    explicit RandomEditor(uint32_t seed) : m_rng(seed) {}

    // Draws uniformly from 0 to n-1, so n must be at least 1.
    size_t Pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(m_rng); }

    std::u16string Text()
    {
        std::u16string t;
        // Zero to four pieces are joined, so empty text is possible.
        size_t pieces = Pick(5);
        for (size_t i = 0; i < pieces; ++i)
            t += kPieces[Pick(std::size(kPieces))];
        return t;
    }

    // Draws from entries 1 to EntryCount-1, skipping entry 0. This needs at least one element,
    // which the sound start documents provide.
    DWORD AnyElement(const CXmlDoc& doc) { return static_cast<DWORD>(1 + Pick(doc.EntryCount() - 1)); }

    // A random child of `entry` (0 = none) to append after.
    DWORD AnyChildOrNone(const CXmlDoc& doc, DWORD entry)
    {
        // Putting 0 first makes "no child" one of the choices alongside each existing child.
        std::vector<DWORD> children{0};
        for (DWORD c = doc.Entry(entry).firstChild; c; c = doc.Entry(c).nextSibling)
            children.push_back(c);
        return children[Pick(children.size())];
    }

    // One edit; returns a description for failure messages.
    std::string Edit(CXmlDoc& doc)
    {
        DWORD e = AnyElement(doc);
        std::u16string text = Text();
        // Values 2 and 3 both set an attribute, so attribute edits are twice as likely as each
        // other kind.
        switch (Pick(5)) {
        case 0: {  // append as a child of e
            doc.SetCursor(doc.Entry(e).parent, e, AnyChildOrNone(doc, e));
            DWORD flags = kAppendFlags[Pick(std::size(kAppendFlags))] | XmlAddAsChild;
            EXPECT_EQ(1, doc.AppendElement(kNames[Pick(std::size(kNames))], text.c_str(), flags));
            return "append child of " + U8(doc.TagNameAt(e)) + " text " + U8(text);
        }
        case 1: {  // append after e, or as its parent's last child
            DWORD parent = doc.Entry(e).parent;
            if (parent == 0)  // keep one root
                return "skip";
            // A current element of e appends after e, and 0 appends as the parent's last child.
            doc.SetCursor(parent, Pick(2) ? e : 0, 0);
            DWORD flags = kAppendFlags[Pick(std::size(kAppendFlags))];
            EXPECT_EQ(1, doc.AppendElement(kNames[Pick(std::size(kNames))], text.c_str(), flags));
            return "append sibling of " + U8(doc.TagNameAt(e));
        }
        case 2:
        case 3: {
            doc.SetCursor(doc.Entry(e).parent, e, 0);
            const char16_t* name = kAttributeNames[Pick(std::size(kAttributeNames))];
            DWORD flags = Pick(2) ? DWORD{XmlAddKeepReferences} : DWORD{0};
            EXPECT_EQ(1, doc.PutAttribute(e, name, text.c_str(), flags));
            // Only without XmlAddKeepReferences must the value read back equal the raw text.
            if (flags == 0) {  // kept references read back decoded
                EXPECT_EQ(U8(text), U8(doc.AttributeOf(e, name))) << U8(doc.Text());
            }
            return "attribute " + U8(name) + " on " + U8(doc.TagNameAt(e)) + " = " + U8(text);
        }
        default: {
            DWORD flags = Pick(3) == 0 ? DWORD{XmlAddCdata} : DWORD{0};
            int r = doc.ReplaceNodeText(e, text.c_str(), flags);
            // Replacement must fail on an element with child elements and succeed otherwise, and a
            // successful one must read back unchanged.
            EXPECT_EQ(doc.Entry(e).firstChild ? 0 : 1, r);
            if (r) {
                EXPECT_EQ(U8(text), U8(doc.NodeText(e)));
            }
            return "replace text of " + U8(doc.TagNameAt(e)) + " by " + U8(text);
        }
        }
    }

private:
    std::mt19937 m_rng;
};

}  // namespace

TEST(XmlRandomEdits, PatchedIndexEqualsAFreshParse)
{
    // Forty seeds cycle through the five start documents by seed % 5.
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        RandomEditor editor(seed);
        CXmlDoc doc(kStartDocuments[seed % std::size(kStartDocuments)]);
        ASSERT_EQ(1, doc.IsSoundDocument()) << U8(doc.Results());
        for (int step = 0; step < 60; ++step) {
            std::string what = editor.Edit(doc);
            // The edited text is parsed from scratch, and ExpectSameIndex compares the patched
            // index against that fresh index.
            CXmlDoc fresh(doc.Text().c_str());
            SCOPED_TRACE("seed " + std::to_string(seed) + " step " + std::to_string(step) + ": " + what);
            ASSERT_EQ(1, fresh.IsSoundDocument()) << U8(fresh.Results()) << "\n" << U8(doc.Text());
            ExpectSameIndex(doc, fresh);
            // Later edits build on the patched index, so the test stops at the first mismatch
            // rather than piling up follow-on failures.
            if (testing::Test::HasFailure())
                return;
        }
    }
}
