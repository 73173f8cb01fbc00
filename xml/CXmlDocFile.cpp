// Loading and saving of XML files in their encodings, with the results log.
//
// A load reads the whole file (a regular file within the caller's bound,
// never waited for); a byte-order mark decides the encoding
// (EF BB BF UTF-8, FF FE UTF-16LE, FE FF UTF-16BE), else the XML declaration
// or an HTML meta tag, else a file starting with "<" is UTF-8, else the body
// is tested for UTF-8 and read through the system code page when it is not.
// A save writes the mark the file was loaded with, converts to the declared
// encoding (UTF-8 when none) and replaces the file atomically.
#include <cerrno>
#include <string>
#include <vector>

#include "platform/errortext.h"
#include "platform/files.h"
#include "platform/text.h"
#include "xml/CXmlDoc.h"
#include "xml/XmlEncoding.h"

namespace {

// Byte-order marks in the order a save looks for them.
struct BomRow {
    const char* bytes;
    size_t length;
    const char16_t* encoding;
    // Flag set in the document flags when this mark opens a loaded file, and read back on save to
    // choose the mark that is written.
    DWORD flag;
};
// Loads and saves both walk the rows from the top and stop at the first match, so on save UTF-8
// wins when several mark flags are set.
const BomRow kBomTable[] = {
    {"\xEF\xBB\xBF", 3, u"UTF-8", XmlDocUtf8Bom},
    {"\xFF\xFE", 2, u"UTF-16LE", XmlDocUtf16LeBom},
    {"\xFE\xFF", 2, u"UTF-16BE", XmlDocUtf16BeBom},
};

// Only this many leading bytes are examined for a mark or a declaration; a declaration that starts
// further in is not seen.
constexpr size_t kFirstBlock = 1024;

// Logs a failed file operation with the platform message for `err`, cut at its first line break
// and to 100 units so it stays one short entry, and the error code from ErrorFromErrno.
void LogFileError(std::u16string& results, int err)
{
    std::u16string msg = tessary::ErrnoMessageText(err);
    size_t cut = msg.find_first_of(u"\r\n");
    if (cut != std::u16string::npos)
        msg.resize(cut);
    if (msg.size() > 100)
        msg.resize(100);
    CXmlDoc::LogResult(results,
                       u"file_error",
                       msg.c_str(),
                       XmlLogMsg | XmlLogN,
                       static_cast<int32_t>(tessary::ErrorFromErrno(err)),
                       -1);
}

// Paths reach the file layer as UTF-8; a null path becomes an empty one.
std::string FileSystemPath(const WCHAR* path)
{
    return tessary::Utf16ToUtf8(path ? std::u16string_view(path) : std::u16string_view());
}

// Saturates counts for the 32-bit log fields and converter unit counts, e.g. 3,000,000,000 becomes
// 2147483647.
int32_t Clamp32(size_t n) { return n > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(n); }

// Unit size of an encoding's bytes when the converter takes them as units:
// 2 for UTF-16 (little-endian), 4 for UTF-32, else 1.
size_t ConverterUnitSize(const std::u16string& encoding)
{
    int32_t cp = XmlCodePageOf(encoding.c_str());
    return cp == XmlCodePageUtf16 ? 2 : cp == XmlCodePageUtf32 ? 4 : 1;
}

// Body bytes in `encoding` to UTF-16 text.
void BytesToText(const std::u16string& encoding, const std::string& body, std::u16string& text)
{
    // A body whose size is not a multiple of the unit size loses its trailing bytes, e.g. 7 bytes
    // of UTF-32 give 1 unit.
    const size_t unitSize = ConverterUnitSize(encoding);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(body.data());
    const size_t units = body.size() / unitSize;
    // UTF-16 bytes are paired little-endian here, without the converter.
    if (unitSize == 2) {
        text.reserve(units);
        for (size_t i = 0; i < units; ++i)
            text += static_cast<char16_t>(b[2 * i] | (b[2 * i + 1] << 8));
        return;
    }
    std::vector<uint32_t> wide32;
    const void* source = body.data();
    // UTF-32 bytes are packed little-endian into 32-bit units because the converter reads a UTF-32
    // source as uint32_t.
    if (unitSize == 4) {
        wide32.resize(units);
        for (size_t i = 0; i < units; ++i) {
            wide32[i] = static_cast<uint32_t>(b[4 * i]) | (static_cast<uint32_t>(b[4 * i + 1]) << 8) |
                        (static_cast<uint32_t>(b[4 * i + 2]) << 16) | (static_cast<uint32_t>(b[4 * i + 3]) << 24);
        }
        source = wide32.data();
    }
    XmlTextConverter converter(encoding.c_str(), source, Clamp32(units));
    // The first pass with a null destination only counts UTF-16 units, and the second fills the
    // sized buffer, which is then trimmed to the units written, or emptied when the fill fails.
    int32_t needed = converter.Convert(nullptr, 0, u"UTF-16");
    if (needed > 0) {
        text.resize(static_cast<size_t>(needed));
        int32_t got = converter.Convert(text.data(), needed, u"UTF-16");
        text.resize(static_cast<size_t>(got > 0 ? got : 0));
    }
}

// UTF-16 text to bytes in `encoding`, appended to `bytes`; true when
// characters were lost.
bool TextToBytes(const std::u16string& encoding, const std::u16string& text, std::string& bytes)
{
    const size_t unitSize = ConverterUnitSize(encoding);
    // UTF-16 is written little-endian by hand, so this path never reports a loss.
    if (unitSize == 2) {
        for (char16_t unit : text) {
            bytes += static_cast<char>(unit & 0xFF);
            bytes += static_cast<char>(unit >> 8);
        }
        return false;
    }
    XmlTextConverter converter(u"UTF-16", text.data(), Clamp32(text.size()));
    // Counting pass; when it yields nothing the function ends with whatever loss the converter
    // recorded.
    int32_t needed = converter.Convert(nullptr, 0, encoding.c_str());
    if (needed <= 0)
        return converter.Lost();
    // UTF-32 output arrives as 32-bit units, and each is split back into four little-endian bytes.
    if (unitSize == 4) {
        std::vector<uint32_t> wide32(static_cast<size_t>(needed));
        int32_t got = converter.Convert(wide32.data(), needed, encoding.c_str());
        for (int32_t i = 0; i < got; ++i) {
            for (int k = 0; k < 4; ++k)
                bytes += static_cast<char>((wide32[static_cast<size_t>(i)] >> (8 * k)) & 0xFF);
        }
        return converter.Lost();
    }
    // Other encodings are converted straight into the tail of `bytes`, after any mark already
    // there, and then trimmed to the bytes written.
    size_t head = bytes.size();
    bytes.resize(head + static_cast<size_t>(needed));
    int32_t got = converter.Convert(&bytes[head], needed, encoding.c_str());
    bytes.resize(head + static_cast<size_t>(got > 0 ? got : 0));
    return converter.Lost();
}

}  // namespace

// Works on a copy of the flags, so a failed load leaves m_flags as it was. On failure the text is
// emptied and the index rebuilt before returning 0; on success the result of BuildIndex is
// returned.
int CXmlDoc::LoadFromFile(const WCHAR* path, size_t maxBytes)
{
    DWORD flags = m_flags;
    if (!FileToText(path, m_text, m_results, flags, maxBytes)) {
        m_text.clear();
        BuildIndex();
        return 0;
    }
    m_flags = flags;
    return BuildIndex();
}

// Saves with the flags of the last load, so the file keeps its mark and the system code page
// choice.
int CXmlDoc::SaveToFile(const WCHAR* path) { return TextToFile(path, m_text, m_results, m_flags); }

// Returns 1 on success and 0 after logging a file error. `results` and `text` are cleared first,
// so after a failure the text is empty and the log holds only the error entry.
int CXmlDoc::FileToText(const WCHAR* path, std::u16string& text, std::u16string& results, DWORD& flags, size_t maxBytes)
{
    results.clear();
    text.clear();
    if (!path || !*path) {
        LogFileError(results, ENOENT);
        return 0;
    }
    std::string bytes;
    // The read is bounded by maxBytes, and any error from the file layer is logged and ends the
    // load.
    int err = tessary::ReadWholeFile(FileSystemPath(path), bytes, maxBytes);
    if (err) {
        LogFileError(results, err);
        return 0;
    }
    // File-derived flags are reset only after a good read. An empty file succeeds with no text and
    // none of these flags set.
    flags &= ~XmlDocFileFlags;
    if (bytes.empty())
        return 1;

    const uint8_t* data = reinterpret_cast<const uint8_t*>(bytes.data());
    // `block` is at least 1 here because the file is not empty, so reading data[0] below stays in
    // range.
    size_t block = bytes.size() < kFirstBlock ? bytes.size() : kFirstBlock;
    size_t bodyStart = 0;
    size_t unitSize = 1;
    std::u16string encoding;
    bool marked = false;
    // A mark fixes the encoding and where the body starts; the two UTF-16 marks switch to 2-byte
    // units.
    for (const BomRow& bom : kBomTable) {
        if (block >= bom.length && bytes.compare(0, bom.length, bom.bytes, bom.length) == 0) {
            flags |= bom.flag;
            unitSize = bom.flag == XmlDocUtf8Bom ? 1 : 2;
            encoding = bom.encoding;
            bodyStart = bom.length;
            marked = true;
            LogResult(results, u"bom", nullptr, 0, -1, -1);
            break;
        }
    }
    if (!marked) {
        // Without a mark, the first block is decoded as UTF-8, with bad bytes as '?', only to look
        // for a declaration or meta charset. When none is found a leading '<' means UTF-8;
        // otherwise the encoding stays empty for detection below.
        std::u16string head = XmlUtf8ToText(data, block);
        encoding = XmlEncodingFromDeclaration(head);
        if (encoding.empty() && data[0] == '<')
            encoding = u"UTF-8";
    }

    size_t bodyBytes = bytes.size() - bodyStart;
    // An odd trailing byte of a UTF-16 body is dropped: FF FE followed by 5 bytes gives 2 units.
    size_t units = bodyBytes / unitSize;
    LogResult(results, u"read", encoding.c_str(), XmlLogEncoding | XmlLogLength, Clamp32(units), -1);

    // UTF-16 bodies skip the converter. Units are built little-endian, zero units are dropped and
    // counted, and the whole text is byte-swapped when the mark was big-endian; e.g. bytes 00 41
    // form 0x4100, and the swap makes it 0x0041.
    if (unitSize == 2) {
        const bool bigEndian = (flags & XmlDocUtf16BeBom) != 0;
        text.reserve(units);
        size_t zeros = 0;
        for (size_t i = 0; i < units; ++i) {
            uint8_t first = data[bodyStart + 2 * i];
            uint8_t second = data[bodyStart + 2 * i + 1];
            char16_t unit = static_cast<char16_t>(first | (second << 8));
            if (unit == 0) {
                ++zeros;
                continue;
            }
            text += unit;
        }
        if (zeros)
            LogResult(results, u"nulls_removed", nullptr, XmlLogCount, Clamp32(zeros), -1);
        if (bigEndian) {
            for (char16_t& unit : text)
                unit = static_cast<char16_t>((unit >> 8) | (unit << 8));
            LogResult(results, u"endian_swap", nullptr, 0, -1, -1);
        }
        return 1;
    }

    // Zero bytes are removed from byte-encoded bodies before decoding, and their count is logged.
    std::string body;
    body.reserve(bodyBytes);
    for (size_t i = bodyStart; i < bytes.size(); ++i) {
        if (bytes[i] != '\0')
            body += bytes[i];
    }
    if (body.size() != bodyBytes)
        LogResult(results, u"nulls_removed", nullptr, XmlLogCount, Clamp32(bodyBytes - body.size()), -1);
    // The raw file is released before conversion, since only `body` is needed from here on.
    bytes.clear();
    bytes.shrink_to_fit();

    // With no encoding yet, valid UTF-8 is taken as UTF-8. Otherwise the system code page flag is
    // set, and the empty encoding name makes the converter use code page 0. The detection is
    // logged in both cases.
    if (encoding.empty()) {
        if (XmlCheckUtf8(reinterpret_cast<const uint8_t*>(body.data()), body.size(), nullptr, nullptr)) {
            encoding = u"UTF-8";
            LogResult(results, u"read", encoding.c_str(), XmlLogEncoding | XmlLogUpdate, -1, -1);
        } else {
            flags |= XmlDocSystemCodePage;
        }
        LogResult(results, u"utf8_detection", nullptr, 0, -1, -1);
    }
    // BytesToText leaves `text` empty when the converter cannot handle the body, yet the load
    // still returns 1.
    BytesToText(encoding, body, text);
    LogResult(results, u"converted_to", u"UTF-16", XmlLogEncoding | XmlLogLength, Clamp32(text.size()), -1);
    return 1;
}

// Returns 1 after writing and logging, or 0 after logging a path or write error; `results` is
// cleared first.
int CXmlDoc::TextToFile(const WCHAR* path, const std::u16string& text, std::u16string& results, DWORD flags)
{
    results.clear();
    if (!path || !*path) {
        LogFileError(results, ENOENT);
        return 0;
    }
    std::string bytes;
    std::u16string encoding;
    size_t unitSize = 1;
    // The first flag found in table order decides the mark placed at the front of `bytes` and the
    // encoding.
    for (const BomRow& bom : kBomTable) {
        if (flags & bom.flag) {
            bytes.assign(bom.bytes, bom.length);
            unitSize = bom.flag == XmlDocUtf8Bom ? 1 : 2;
            encoding = bom.encoding;
            LogResult(results, u"bom", nullptr, 0, -1, -1);
            break;
        }
    }
    // Without a mark, the text's own declaration names the encoding. With no declaration the
    // encoding is UTF-8, unless the text was loaded through the system code page, in which case
    // the empty name keeps code page 0. Empty text writes only the mark, if there is one.
    if (encoding.empty() && !text.empty()) {
        encoding = XmlEncodingFromDeclaration(text);
        if (encoding.empty() && !(flags & XmlDocSystemCodePage))
            encoding = u"UTF-8";
    }

    size_t bodyUnits = 0;
    // UTF-16 marks are followed by the text written by hand in the mark's byte order, and the unit
    // count is the text length.
    if (!text.empty() && unitSize == 2) {
        const bool bigEndian = encoding == u"UTF-16BE";
        bytes.reserve(bytes.size() + text.size() * 2);
        for (char16_t unit : text) {
            uint8_t low = static_cast<uint8_t>(unit & 0xFF);
            uint8_t high = static_cast<uint8_t>(unit >> 8);
            bytes += static_cast<char>(bigEndian ? high : low);
            bytes += static_cast<char>(bigEndian ? low : high);
        }
        if (bigEndian)
            LogResult(results, u"endian_swap", nullptr, 0, -1, -1);
        bodyUnits = text.size();
    } else if (!text.empty()) {
        size_t head = bytes.size();
        bool lost = TextToBytes(encoding, text, bytes);
        LogResult(results, u"converted_from", u"UTF-16", XmlLogEncoding | XmlLogLength, Clamp32(text.size()), -1);
        if (lost)
            LogResult(results, u"conversion_loss", nullptr, 0, -1, -1);
        // The count leaves out the mark, because `head` was taken after it: 'é' saved as UTF-8
        // with a mark is 5 bytes with head 3, so 2 units.
        bodyUnits = (bytes.size() - head) / ConverterUnitSize(encoding);
    }

    // The file is replaced as a whole: a failure leaves the old file as it was.
    int err = tessary::WriteFileAtomically(FileSystemPath(path), bytes);
    if (err) {
        LogFileError(results, err);
        return 0;
    }
    // The write entry is logged only after the file was replaced.
    LogResult(results, u"write", encoding.c_str(), XmlLogEncoding | XmlLogLength, Clamp32(bodyUnits), -1);
    return 1;
}
