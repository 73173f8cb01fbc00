// Helpers shared by the XML document tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text.h"
#include "xml/CXmlDoc.h"

// UTF-16 text shown as UTF-8 in assertion messages.
inline std::string U8(const std::u16string& s) { return tessary::Utf16ToUtf8(s); }

inline std::u16string U16(const std::string& s) { return tessary::Utf8ToUtf16(s); }

// Checks the invariants of the element index: child chains in text order,
// one first-child mark, the first child's back link naming the last child,
// every child inside its parent's span (for elements with an end tag).
inline void ExpectIndexInvariants(const CXmlDoc& doc)
{
    std::vector<DWORD> stack{0};
    size_t visited = 0;
    while (!stack.empty()) {
        DWORD p = stack.back();
        stack.pop_back();
        const XmlElementEntry& pe = doc.Entry(p);
        DWORD first = pe.firstChild;
        if (!first)
            continue;
        DWORD prev = 0, last = 0;
        for (DWORD c = first; c; c = doc.Entry(c).nextSibling) {
            ASSERT_LT(c, doc.EntryCount());
            ++visited;
            ASSERT_LT(visited, doc.EntryCount()) << "child chain loops";
            const XmlElementEntry& ce = doc.Entry(c);
            EXPECT_EQ(p, ce.parent) << "entry " << c;
            EXPECT_EQ(c == first, (ce.flagsLevel & XmlEntryFirstChild) != 0) << "entry " << c;
            if (prev) {
                EXPECT_EQ(prev, ce.prevSibling) << "entry " << c;
                EXPECT_LE(doc.Entry(prev).End(), ce.start) << "entry " << c;
            }
            if (p && pe.EndTagLength()) {
                EXPECT_GE(ce.start, pe.start + pe.StartTagLength()) << "entry " << c;
                EXPECT_LE(ce.End(), pe.End() - pe.EndTagLength()) << "entry " << c;
            }
            prev = last = c;
            stack.push_back(c);
        }
        EXPECT_EQ(last, doc.Entry(first).prevSibling) << "last-child link of " << p;
    }
}

// Compares two indexes element by element in document order (entry numbers
// may differ: appended entries are numbered after the parsed ones).
inline void ExpectSameIndex(const CXmlDoc& patched, const CXmlDoc& fresh)
{
    ASSERT_EQ(U8(patched.Text()), U8(fresh.Text()));
    EXPECT_EQ(patched.Entry(0).length, fresh.Entry(0).length);
    EXPECT_EQ(patched.Entry(0).flagsLevel, fresh.Entry(0).flagsLevel);
    std::vector<std::pair<DWORD, DWORD>> stack{{0, 0}};
    while (!stack.empty()) {
        auto [a, b] = stack.back();
        stack.pop_back();
        DWORD ca = patched.Entry(a).firstChild;
        DWORD cb = fresh.Entry(b).firstChild;
        while (ca || cb) {
            ASSERT_TRUE(ca && cb) << "different child counts under offset " << patched.Entry(a).start;
            const XmlElementEntry& ea = patched.Entry(ca);
            const XmlElementEntry& eb = fresh.Entry(cb);
            EXPECT_EQ(ea.start, eb.start);
            EXPECT_EQ(ea.length, eb.length) << "element at " << ea.start;
            EXPECT_EQ(ea.StartTagLength(), eb.StartTagLength()) << "element at " << ea.start;
            EXPECT_EQ(ea.EndTagLength(), eb.EndTagLength()) << "element at " << ea.start;
            EXPECT_EQ(ea.flagsLevel, eb.flagsLevel) << "element at " << ea.start;
            stack.push_back({ca, cb});
            ca = ea.nextSibling;
            cb = eb.nextSibling;
        }
    }
    ExpectIndexInvariants(patched);
}
