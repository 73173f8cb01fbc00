#include "engine/maker/Em_TremoModem.h"

#include <cstring>

namespace Tessary2011 {
namespace VnParse {

namespace {

// Link mode character of the information replies.
int32_t LinkMode(BYTE c)
{
    switch (c) {
    case 'S': return 3;
    case 'T': return 1;
    case 'U': return 0;
    case 'V': return 2;
    default: return -1;
    }
}

// A length byte at `at` followed by that many text bytes, cut to the reply.
bool ReadCountedText(const BYTE* r, DWORD n, DWORD at, std::string& out)
{
    if (at >= n) {
        return false;
    }
    DWORD len = r[at];
    if (len > n - at - 1) {
        len = n - at - 1;
    }
    out.assign(reinterpret_cast<const char*>(r + at + 1), len);
    // A text ends at its first zero byte.
    out.resize(std::strlen(out.c_str()));
    return true;
}

// A length byte at `at`, then two texts separated by a zero byte.
void ReadTextPair(const BYTE* r, DWORD n, DWORD at, std::string& second, std::string& third)
{
    if (at >= n) {
        return;
    }
    DWORD len = r[at];
    if (len > n - at - 1) {
        len = n - at - 1;
    }
    const char* p = reinterpret_cast<const char*>(r + at + 1);
    const char* end = p + len;
    const char* zero = static_cast<const char*>(std::memchr(p, 0, len));
    if (zero == nullptr) {
        second.assign(p, end);
        third.clear();
        return;
    }
    second.assign(p, zero);
    const char* q = zero + 1;
    const char* zero2 = static_cast<const char*>(std::memchr(q, 0, static_cast<size_t>(end - q)));
    third.assign(q, zero2 != nullptr ? zero2 : end);
}

DWORD Be16(const BYTE* r, DWORD n, DWORD at, DWORD keep) { return at + 1 < n ? (DWORD(r[at]) << 8) | r[at + 1] : keep; }

void CopyText(char* slot, size_t size, const std::string& text)
{
    const size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(slot, text.data(), n);
    slot[n] = 0;
}

// Reply offsets of the two information layouts (-1: not in the layout).
struct InfoLayout {
    int identityWord;  // 4 bytes: the first identity word
    int identityText;  // length byte, then the identity text (at most 32 bytes)
    int number;        // 16 bits, most significant byte first
    int linkMode;      // "S" 3, "T" 1, "U" 0, "V" 2, other -1
    int fifthText;     // length byte, then the text
    int fourthText;
    int flag;  // 0 or 1; other values leave it
    int firstText;
    int textPair;  // length byte, then second text NUL third text
};
//                               word text number link fifth fourth flag first pair
constexpr InfoLayout kOld = {7, -1, 11, 13, 23, 39, 71, 72, 104};
constexpr InfoLayout kNew = {-1, 7, 39, 41, 51, 67, 99, 100, 132};

void DecodeInfo(Em_TremoModem& m, const InfoLayout& l, const BYTE* r, DWORD n)
{
    if (l.identityWord >= 0 && n >= static_cast<DWORD>(l.identityWord) + 4) {
        std::memcpy(m.identity, r + l.identityWord, 4);
    }
    if (l.identityText >= 0 && n > static_cast<DWORD>(l.identityText)) {
        const DWORD at = static_cast<DWORD>(l.identityText);
        DWORD len = r[at];
        if (len > 32)
            len = 32;
        if (len > n - at - 1)
            len = n - at - 1;
        std::memset(m.identity + 8, 0, 32);
        std::memcpy(m.identity + 8, r + at + 1, len);
    }
    m.number = Be16(r, n, static_cast<DWORD>(l.number), m.number);
    if (n > static_cast<DWORD>(l.linkMode)) {
        m.linkMode = LinkMode(r[l.linkMode]);
    }
    ReadCountedText(r, n, static_cast<DWORD>(l.fifthText), m.texts[4]);
    ReadCountedText(r, n, static_cast<DWORD>(l.fourthText), m.texts[3]);
    if (n > static_cast<DWORD>(l.flag) && r[l.flag] <= 1) {
        m.flag = r[l.flag];
    }
    ReadCountedText(r, n, static_cast<DWORD>(l.firstText), m.texts[0]);
    ReadTextPair(r, n, static_cast<DWORD>(l.textPair), m.texts[1], m.texts[2]);
}

}  // namespace

void Em_TremoModem::DecodeInfoOld(const BYTE* reply, DWORD length) { DecodeInfo(*this, kOld, reply, length); }
void Em_TremoModem::DecodeInfoNew(const BYTE* reply, DWORD length) { DecodeInfo(*this, kNew, reply, length); }

// CSQ to level: <10 0, 10-13 1, 14-16 2, 17-20 3, 21-24 4, 25-28 5,
// 29-31 6, 32 and above (99: not known) 0.
void Em_TremoModem::DecodeSignalQuality(const BYTE* text, DWORD length)
{
    static const char kKey[] = "+CSQ:";
    if (text == nullptr) {
        return;
    }
    for (DWORD i = 0; i + 5 <= length; ++i) {
        if (std::memcmp(text + i, kKey, 5) != 0) {
            continue;
        }
        int value = 0;
        int digits = 0;
        for (DWORD k = i + 6; k < i + 8 && k < length && text[k] >= '0' && text[k] <= '9'; ++k) {
            value = value * 10 + (text[k] - '0');
            ++digits;
        }
        if (digits == 0) {
            return;
        }
        csq = value;
        if (value < 10)
            level = 0;
        else if (value <= 13)
            level = 1;
        else if (value <= 16)
            level = 2;
        else if (value <= 20)
            level = 3;
        else if (value <= 24)
            level = 4;
        else if (value <= 28)
            level = 5;
        else if (value <= 31)
            level = 6;
        else
            level = 0;
        return;
    }
}

void Em_TremoModem::DecodeAutoCors(const BYTE* data, DWORD length)
{
    if (data == nullptr) {
        return;
    }
    DWORD pos = 0;
    // Takes one zero-terminated text into `slot` when its terminator is inside.
    auto take = [&](char* slot) {
        if (pos >= length) {
            return false;
        }
        const void* zero = std::memchr(data + pos, 0, length - pos);
        if (zero == nullptr) {
            return false;
        }
        const DWORD len = static_cast<DWORD>(static_cast<const BYTE*>(zero) - (data + pos));
        const DWORD keep = len < 99 ? len : 99;
        std::memset(slot, 0, 100);
        std::memcpy(slot, data + pos, keep);
        pos += len + 1;
        return true;
    };
    if (!take(autoCors.mountpoint) || pos >= length) {
        return;
    }
    const BYTE mode = data[pos] & 0xE0;
    autoMode = mode == 0x40 ? 1 : (mode == 0x60 ? 2 : 0);
    pos += 2;  // the mode byte and its terminator
    if (take(autoCors.user)) {
        take(autoCors.password);
    }
}

// Capability words: the first starts at 0, the second at 0x00030000.
// With the module version known: 2.88 and later (minor >= 88 on major 2,
// >= 59 above) add 0x140000 to the first and make the second 0x00070000;
// minor >= 69 above major 2 adds 0x20000. Last the first word takes the
// bits 0xE90000 (new information layout) or 0x690000.
void Em_TremoModem::FillWirelessInfo(WirelessInfo& info, bool versionKnown) const
{
    std::memset(&info, 0, sizeof info);
    std::memcpy(info.identity, identity, sizeof info.identity);
    info.number = number;
    info.link_mode = static_cast<DWORD>(linkMode);
    info.flag = static_cast<DWORD>(flag);
    CopyText(info.text1, sizeof info.text1, texts[0]);
    CopyText(info.text2, sizeof info.text2, texts[1]);
    CopyText(info.text3, sizeof info.text3, texts[2]);
    CopyText(info.text4, sizeof info.text4, texts[3]);
    CopyText(info.text5, sizeof info.text5, texts[4]);
    DWORD caps1 = 0;
    DWORD caps2 = 0x00030000;
    if (versionKnown) {
        if ((major == 2 && minor >= 88) || (major > 2 && minor >= 59)) {
            caps1 += 0x140000;
            caps2 = 0x00070000;
        }
        if (major > 2 && minor >= 69) {
            caps1 += 0x20000;
        }
    }
    caps1 |= newFormat ? 0xE90000 : 0x690000;
    info.caps1 = caps1;
    info.caps2 = caps2;
}

}  // namespace VnParse
}  // namespace Tessary2011
