// XML document held as one UTF-16 text with an index of its elements and a
// cursor. Readers load a file and walk to values by element name in document
// order; writers append elements and save the whole file. Every change is a
// text edit after which the element index is patched in place, so the text
// is at every moment exactly what a save writes.
//
// Typical writer:
//   doc.AssignText(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n");
//   doc.AppendElement(u"Config", nullptr, 0);   doc.Descend();
//   doc.AppendElement(u"Port", nullptr, 0);
//   doc.AppendElement(u"Baud", u"115200", XmlAddAsChild);
//   doc.Ascend();  doc.SaveToFile(path);
// Typical reader:
//   doc.LoadFromFile(path); doc.SeekElement(u"Config"); doc.Descend();
//   doc.SeekElement(u"Port"); doc.SeekChild(u"Baud"); doc.ChildText();
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/wintypes.h"
#include "xml/XmlEntities.h"

class XmlScanner;

// Document flags (XmlDocFlags).
enum XmlDocFlags : DWORD {
    XmlDocUtf16LeBom = 1,  // file was UTF-16LE with byte-order mark
    XmlDocUtf8Bom = 4,     // file was UTF-8 with byte-order mark
    XmlDocNoCase = 8,      // element and attribute names compare without ASCII case
    XmlDocReadMode = 16,   // file stream modes (while a file is open)
    XmlDocWriteMode = 32,
    XmlDocUtf16BeBom = 128,        // file was UTF-16BE with byte-order mark
    XmlDocSystemCodePage = 0x200,  // file had neither mark nor declaration and was
                                   // not UTF-8: it is saved through the system code page
    XmlDocBomFlags = XmlDocUtf16LeBom | XmlDocUtf8Bom | XmlDocUtf16BeBom,
    XmlDocFileFlags = XmlDocBomFlags | XmlDocSystemCodePage,
};

// Flags of AppendElement / ReplaceNodeText (XmlAddFlags).
enum XmlAddFlags : DWORD {
    XmlAddCdata = 1,           // text as a CDATA section
    XmlAddNoLineBreak = 2,     // no CR LF after the new markup
    XmlAddSpacedEmpty = 4,     // empty element written "<name />"
    XmlAddKeepReferences = 8,  // well-formed references in the text are kept
    XmlAddNoEndTag = 16,       // "<name>" never closed (text must be empty)
    XmlAddAsChild = 0x4000,    // add under the current element
};

// Flags of LogResult: which attribute names the text and the number get.
enum XmlLogFlags : DWORD {
    XmlLogCount = 1,     // number as "count"
    XmlLogType = 2,      // text as "type"
    XmlLogN = 4,         // number as "n"
    XmlLogEncoding = 8,  // text as "encoding"
    XmlLogLength = 16,   // number as "length"
    XmlLogUpdate = 32,   // update the first existing element of the word
    XmlLogMsg = 64,      // text as "msg"
};

// Entry flag bits (word 4 of an entry, above the 16-bit level).
enum XmlEntryFlags : DWORD {
    XmlEntryLevelMask = 0xFFFF,
    XmlEntryFirstChild = 0x80000,
    XmlEntryNoEndTag = 0x100000,
    XmlEntryContentError = 0x200000,
    XmlEntryDocumentErrors = 0x800000,
};

// One indexed element: eight 32-bit words.
struct XmlElementEntry {
    DWORD start;        // offset of the "<"
    DWORD length;       // "<" through the end tag (start tag only when none)
    DWORD tagLengths;   // low 22 bits start tag, high 10 bits end tag
    DWORD flagsLevel;   // level in the low 16 bits, XmlEntryFlags above
    DWORD parent;       // 0 = the document
    DWORD firstChild;   // 0 = none
    DWORD nextSibling;  // 0 = last
    DWORD prevSibling;  // on the first child: the parent's last child

    DWORD StartTagLength() const { return tagLengths & 0x3FFFFF; }
    DWORD EndTagLength() const { return tagLengths >> 22; }
    void SetTagLengths(DWORD startTag, DWORD endTag) { tagLengths = (startTag & 0x3FFFFF) | (endTag << 22); }
    DWORD Level() const { return flagsLevel & XmlEntryLevelMask; }
    DWORD End() const { return start + length; }
};
static_assert(sizeof(XmlElementEntry) == 32, "eight 32-bit words");

// Entries in segments of 65536 (entry number = segment << 16 | slot).
class XmlElementTable {
public:
    static constexpr DWORD kSegmentSize = 65536;

    // Makes room for at least `capacity` entries (never shrinks).
    void Reserve(DWORD capacity);
    // Frees every segment.
    void Clear();
    DWORD Capacity() const { return m_capacity; }
    XmlElementEntry& operator[](DWORD n) { return m_segments[n >> 16][n & 0xFFFF]; }
    const XmlElementEntry& operator[](DWORD n) const { return m_segments[n >> 16][n & 0xFFFF]; }

private:
    std::vector<std::unique_ptr<XmlElementEntry[]>> m_segments;
    DWORD m_capacity = 0;
};

class TESSARY_EXPORT CXmlDoc {
public:
    CXmlDoc();
    explicit CXmlDoc(const WCHAR* text);
    ~CXmlDoc();
    CXmlDoc(const CXmlDoc&) = delete;
    CXmlDoc& operator=(const CXmlDoc&) = delete;

    // Replaces the whole text (null = empty) and rebuilds the index.
    // Returns IsSoundDocument().
    int AssignText(const WCHAR* text);
    // 1 when indexing found no error and there is exactly one top-level element.
    int IsSoundDocument() const;

    // Cursor.
    void SetCursor(DWORD parent, DWORD current, DWORD child);
    int SeekElement(const WCHAR* name);
    int SeekChild(const WCHAR* name);
    int Descend();
    int Ascend();
    DWORD ParentElement() const { return m_parent; }
    DWORD CurrentElement() const { return m_current; }
    DWORD ChildElement() const { return m_child; }

    // Reading.
    std::u16string NodeText(DWORD entry) const;
    std::u16string ElementText() const { return NodeText(m_current); }
    std::u16string ChildText() const { return NodeText(m_child); }
    std::u16string AttributeOf(DWORD entry, const WCHAR* name) const;
    std::u16string AttributeOfChild(const WCHAR* name) const { return AttributeOf(m_child, name); }
    std::u16string TagNameAt(DWORD entry) const;

    // Editing.
    int AppendElement(const WCHAR* name, const WCHAR* text, DWORD flags);
    int AppendElementInt(const WCHAR* name, int32_t value, DWORD flags);
    int PutAttribute(DWORD entry, const WCHAR* name, const WCHAR* value, DWORD flags);
    int PutAttributeInt(DWORD entry, const WCHAR* name, int32_t value, DWORD flags);
    int ReplaceNodeText(DWORD entry, const WCHAR* text, DWORD flags);

    // Files (the text is read and written in the file's encoding). Only a
    // regular file of at most `maxBytes` is read: anything else in its place
    // (a FIFO or a device is never waited for, a folder) or a longer file
    // fails with "file_error", like a file that cannot be opened. The
    // default bound fits the settings files, a stored source table included.
    static constexpr size_t kFileLimit = size_t{16} << 20;
    int LoadFromFile(const WCHAR* path, size_t maxBytes = kFileLimit);
    int SaveToFile(const WCHAR* path);
    static int FileToText(const WCHAR* path, std::u16string& text, std::u16string& results, DWORD& flags,
                          size_t maxBytes = kFileLimit);
    static int TextToFile(const WCHAR* path, const std::u16string& text, std::u16string& results, DWORD flags);

    // Adds (or with XmlLogUpdate updates) one result word in a results text.
    // `number` -1 and `number2` -1 are left out unless a flag names `number`.
    static void LogResult(std::u16string& results, const WCHAR* word, const WCHAR* text, DWORD flags, int32_t number,
                          int32_t number2);

    // Indexing.
    int BuildIndex();
    DWORD IndexElements(DWORD parseRoot, XmlScanner& scanner);

    // Plain accessors.
    const std::u16string& Text() const { return m_text; }
    const std::u16string& Results() const { return m_results; }
    DWORD Flags() const { return m_flags; }
    void SetFlags(DWORD flags) { m_flags = flags; }
    // Entries 1 .. EntryCount() - 1 exist; entry 0 is the document.
    DWORD EntryCount() const { return m_nextEntry; }
    const XmlElementEntry& Entry(DWORD n) const { return m_table[n]; }

private:
    struct Quiet {};
    explicit CXmlDoc(Quiet);

    bool IsElement(DWORD entry) const { return entry != 0 && entry < m_nextEntry; }
    XmlElementEntry& E(DWORD n) { return m_table[n]; }
    const XmlElementEntry& E(DWORD n) const { return m_table[n]; }
    DWORD NewEntry();
    DWORD FindSibling(const WCHAR* path, DWORD after, DWORD parent) const;
    bool TagNameEquals(DWORD entry, const WCHAR* name, size_t length) const;
    // Name as the scanner reads it (up to a blank, "/" or ">").
    std::u16string ScannedName(DWORD entry) const;
    void Log(const WCHAR* word, const WCHAR* text, DWORD flags, int32_t number, int32_t number2);
    void CloseUnended(DWORD entry, DWORD parseRoot, int32_t offset2);
    // Replaces `removed` units at `at` by `inserted` and patches the index:
    // later entries move, enclosing elements and the document grow.
    void EditText(DWORD at, DWORD removed, const std::u16string& inserted);
    void PatchIndex(DWORD at, DWORD removed, int64_t delta);
    void ShiftSubtree(DWORD root, int64_t delta);
    // Opens an element that has only a start tag by putting `inner` between
    // it and a new end tag. Returns the offset where `inner` begins.
    DWORD OpenElement(DWORD entry, const std::u16string& inner);
    void LinkAfter(DWORD entry, DWORD container, DWORD predecessor);

    std::u16string m_text;
    std::u16string m_results;
    DWORD m_parent = 0;
    DWORD m_current = 0;
    DWORD m_child = 0;
    DWORD m_nextEntry = 1;
    DWORD m_cursorKind = 0;
    DWORD m_flags = 0;
    XmlElementTable m_table;
    bool m_quiet = false;  // a results log itself: its parse logs nothing
};
