// XML document on arbitrary input: the tokenizer and indexer on random
// UTF-16 text, edits checked against a fresh parse, and file loading and
// saving of random bytes under random encodings and system code pages.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/codepage.h"
#include "tests/support/TempFolder.h"
#include "xml/CXmlDoc.h"
#include "xml/XmlEncoding.h"

namespace {

const char16_t* const kEncodings[] = {u"UTF-8",
                                      u"UTF-16",
                                      u"UTF-32",
                                      u"GB2312",
                                      u"big5",
                                      u"ISO-2022-JP",
                                      u"windows-1252",
                                      u"utf-7",
                                      u"",
                                      u"bogus",
                                      u"EUC-KR"};
const UINT kSystemCodePages[] = {936, 65001, 1252, 932, 950};
const char16_t* const kNames[] = {u"a", u"b", u"r", u"x"};

void Check(bool condition)
{
    if (!condition)
        abort();
}

// Every element lies in the text; children follow each other in text order.
void CheckIndex(const CXmlDoc& doc)
{
    const size_t size = doc.Text().size();
    Check(doc.Entry(0).length == size);
    for (DWORD n = 1; n < doc.EntryCount(); ++n) {
        const XmlElementEntry& e = doc.Entry(n);
        Check(e.End() <= size && e.StartTagLength() <= e.length);
        Check(e.parent < doc.EntryCount() && e.nextSibling < doc.EntryCount());
        if (e.nextSibling)
            Check(doc.Entry(e.nextSibling).start >= e.End());
    }
}

bool SameIndex(const CXmlDoc& a, const CXmlDoc& b, DWORD ea, DWORD eb)
{
    DWORD ca = a.Entry(ea).firstChild, cb = b.Entry(eb).firstChild;
    while (ca && cb) {
        const XmlElementEntry& x = a.Entry(ca);
        const XmlElementEntry& y = b.Entry(cb);
        if (x.start != y.start || x.length != y.length || x.tagLengths != y.tagLengths ||
            x.flagsLevel != y.flagsLevel || !SameIndex(a, b, ca, cb))
            return false;
        ca = x.nextSibling;
        cb = y.nextSibling;
    }
    return ca == 0 && cb == 0;
}

void ReadEverything(CXmlDoc& doc)
{
    for (DWORD n = 1; n < doc.EntryCount(); ++n) {
        doc.SetCursor(doc.Entry(n).parent, n, 0);
        doc.NodeText(n);
        doc.AttributeOf(n, u"a");
        doc.TagNameAt(n);
    }
    doc.SetCursor(0, 0, 0);
    while (doc.SeekChild(nullptr)) {
    }
}

void EditAndCompare(CXmlDoc& doc, const uint8_t* data, size_t size)
{
    const bool sound = doc.IsSoundDocument();
    for (size_t i = 0; i + 2 < size && i < 60; i += 3) {
        DWORD count = doc.EntryCount();
        if (count < 2)
            break;
        DWORD e = 1 + data[i] % (count - 1);
        std::u16string text(1, static_cast<char16_t>(data[i + 2] < 0x20 ? u'&' : data[i + 2]));
        const char16_t* name = kNames[data[i + 1] % 4];
        switch (data[i + 1] % 3) {
        case 0:
            doc.SetCursor(doc.Entry(e).parent, e, 0);
            doc.AppendElement(name, text.c_str(), XmlAddAsChild | (data[i + 2] & 0x0F));
            break;
        case 1:
            doc.SetCursor(doc.Entry(e).parent, e, 0);
            doc.PutAttribute(e, name, text.c_str(), data[i + 2] & 0x08);
            break;
        default: doc.ReplaceNodeText(e, text.c_str(), data[i + 2] & 0x09); break;
        }
        CheckIndex(doc);
    }
    CXmlDoc fresh(doc.Text().c_str());
    if (sound && fresh.IsSoundDocument())
        Check(SameIndex(doc, fresh, 0, 0));
}

void FileRoundTrip(const uint8_t* data, size_t size)
{
    static const std::string path =
        tessary::test::TempFolder::Base() + "/fuzz_xml_" + std::to_string(getpid()) + ".xml";
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return;
    fwrite(data + 1, 1, size - 1, f);
    fclose(f);
    tessary::SetSystemCodePage(kSystemCodePages[data[0] % 5]);
    std::u16string wide(path.begin(), path.end());
    CXmlDoc doc;
    doc.LoadFromFile(wide.c_str());
    CheckIndex(doc);
    ReadEverything(doc);
    doc.SaveToFile(wide.c_str());
    CXmlDoc again;
    again.LoadFromFile(wide.c_str());
    CheckIndex(again);
    unlink(path.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const uint8_t mode = data[0] % 4;
    ++data;
    --size;
    if (mode == 0 || mode == 1) {
        // UTF-16 text from byte pairs; the last quarter drives edits.
        std::u16string text;
        size_t textBytes = size - size / 4;
        for (size_t i = 0; i + 1 < textBytes; i += 2)
            text += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        if (mode == 1) {  // mostly markup characters
            for (char16_t& c : text)
                c = u"<>/!?-[]='\" ax&;#C"[c % 18];
        }
        CXmlDoc doc(text.c_str());
        CheckIndex(doc);
        ReadEverything(doc);
        EditAndCompare(doc, data + textBytes, size - textBytes);
        XmlEncodingFromDeclaration(text);
        XmlDecodeEntities(text.c_str(), -1);
    } else if (mode == 2) {
        FileRoundTrip(data, size);
    } else {
        // Source units: bytes, UTF-16 units or UTF-32 units by the source encoding.
        const char16_t* from = kEncodings[data[0] % 11];
        const char16_t* to = kEncodings[(data[0] >> 4) % 11];
        int32_t fromCp = XmlCodePageOf(from);
        size_t unitSize = fromCp == XmlCodePageUtf16 ? 2 : fromCp == XmlCodePageUtf32 ? 4 : 1;
        std::u32string aligned((size - 1) / unitSize + 1, U'\0');
        std::memcpy(aligned.data(), data + 1, size - 1);
        XmlTextConverter converter(from, aligned.data(), static_cast<int32_t>((size - 1) / unitSize));
        int32_t n = converter.Convert(nullptr, 0, to);
        if (n > 0 && n < (1 << 20)) {
            std::u32string room(static_cast<size_t>(n), U'\0');  // wide enough for any unit size
            converter.Convert(room.data(), n, to);
        }
        int32_t count;
        int incomplete;
        XmlCheckUtf8(data, size, &count, &incomplete);
    }
    return 0;
}
