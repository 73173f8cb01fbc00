/*
 * Implements two Base64 coders over one alphabet. Em_Base64 works on whole 3-byte groups of narrow
 * text and handles the one- or two-byte tail with explicit padding. Em_Base64Stream instead pulls
 * 6 bits at a time from the input through read_bits and, when decoding, pushes 6-bit values
 * through write_bits; both share the object's accumulator and bit count. The stream coder resets
 * that state at the start of each call.
 */
#include "engine/Em_Base64.h"

namespace Tessary2011 {
namespace VnParse {

namespace {

const std::string& NarrowAlphabet()
{
    // A function-local static is built on the first call. Each character's index is its 6-bit
    // value.
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    return alphabet;
}

const std::u16string& WideAlphabet()
{
    static const std::u16string alphabet = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    return alphabet;
}

// Value of an alphabet character, -1 for anything else.
int ValueOf(unsigned char c)
{
    // For example, 'a' gives 26 and '9' gives 61.
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

}  // namespace

// ---- Em_Base64 --------------------------------------------------------------------------

bool Em_Base64::is_base64(unsigned char c) { return ValueOf(c) >= 0; }

std::string Em_Base64::base64_encode(const BYTE* data, DWORD length)
{
    const std::string& abc = NarrowAlphabet();
    std::string out;
    if (data == nullptr) {
        return out;
    }
    // Four characters per started group of three bytes: a length of 5 reserves (5+2)/3*4 = 8.
    out.reserve((static_cast<size_t>(length) + 2) / 3 * 4);
    DWORD i = 0;
    for (; i + 3 <= length; i += 3) {
        const DWORD v = (DWORD(data[i]) << 16) | (DWORD(data[i + 1]) << 8) | data[i + 2];
        out += abc[(v >> 18) & 63];
        out += abc[(v >> 12) & 63];
        out += abc[(v >> 6) & 63];
        out += abc[v & 63];
    }
    // Example with the single byte 0xFF: v is 0xFF0000, so the indexes are 63 and 48, followed by
    // two '='.
    const DWORD left = length - i;
    if (left == 1) {
        const DWORD v = DWORD(data[i]) << 16;
        out += abc[(v >> 18) & 63];
        out += abc[(v >> 12) & 63];
        out += "==";
    } else if (left == 2) {
        const DWORD v = (DWORD(data[i]) << 16) | (DWORD(data[i + 1]) << 8);
        out += abc[(v >> 18) & 63];
        out += abc[(v >> 12) & 63];
        out += abc[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

std::string Em_Base64::base64_decode(const std::string& text)
{
    std::string out;
    DWORD group = 0;
    int count = 0;
    // Each character adds six bits, and every fourth one yields three bytes; "YWJj" builds 24 bits
    // that give the bytes of "abc".
    for (const char ch : text) {
        const int v = ValueOf(static_cast<unsigned char>(ch));
        if (v < 0) {
            break;  // "=" or any other character ends the text
        }
        group = (group << 6) | static_cast<DWORD>(v);
        if (++count == 4) {
            out += static_cast<char>((group >> 16) & 0xFF);
            out += static_cast<char>((group >> 8) & 0xFF);
            out += static_cast<char>(group & 0xFF);
            group = 0;
            count = 0;
        }
    }
    // Two leftover characters hold 12 bits, whose top 8 form one byte. Three hold 18 bits, giving
    // two bytes. A single leftover character yields nothing.
    if (count == 2) {
        out += static_cast<char>((group >> 4) & 0xFF);
    } else if (count == 3) {
        out += static_cast<char>((group >> 10) & 0xFF);
        out += static_cast<char>((group >> 2) & 0xFF);
    }
    return out;
}

// ---- Em_Base64Stream --------------------------------------------------------------------

Em_Base64Stream::~Em_Base64Stream() = default;

DWORD Em_Base64Stream::read_bits(int n, int& real)
{
    // Whole bytes are shifted in until n bits are held or the input ends. With n = 6 at most one
    // byte is needed, since fewer than 6 bits are left over from before.
    while (m_bitsHeld < n && m_readPos < m_inputLength) {
        m_accumulator = (m_accumulator << 8) | m_input[m_readPos++];
        m_bitsHeld += 8;
    }
    const DWORD mask = (DWORD(1) << n) - 1;
    if (m_bitsHeld >= n) {
        real = n;
        m_bitsHeld -= n;
        const DWORD value = (m_accumulator >> m_bitsHeld) & mask;
        // Only the bits not yet returned are kept in the accumulator.
        m_accumulator &= (DWORD(1) << m_bitsHeld) - 1;
        return value;
    }
    // The input ran out: the bits left, filled up with zeros below.
    real = m_bitsHeld;
    // Example with one byte 0xFF: the first call returns 63 and leaves 2 bits; the second shifts
    // them up by 4 to 48 with real 2; the third returns real 0.
    const DWORD value = (m_accumulator << (n - m_bitsHeld)) & mask;
    m_bitsHeld = 0;
    m_accumulator = 0;
    return value;
}

void Em_Base64Stream::write_bits(DWORD value, int n, char16_t* out, int& pos)
{
    m_accumulator = (m_accumulator << n) | value;
    m_bitsHeld += n;
    while (m_bitsHeld >= 8) {
        m_bitsHeld -= 8;
        // Each completed byte goes into its own 16-bit output unit.
        out[pos++] = static_cast<char16_t>((m_accumulator >> m_bitsHeld) & 0xFF);
        m_accumulator &= (DWORD(1) << m_bitsHeld) - 1;
    }
}

std::u16string Em_Base64Stream::base64_encode(const BYTE* data, DWORD length)
{
    std::u16string out;
    if (data == nullptr) {
        return out;
    }
    const std::u16string& abc = WideAlphabet();
    m_input = data;
    m_inputLength = length;
    m_readPos = 0;
    m_bitsHeld = 0;
    m_accumulator = 0;
    for (;;) {
        int real = 0;
        const DWORD v = read_bits(6, real);
        // The loop stops only when no real bit is left, so a partial last group still produces a
        // character.
        if (real == 0) {
            break;
        }
        out += abc[v];
    }
    // Padding fills up to a multiple of four: one input byte yields 2 characters and two '='.
    while (out.size() % 4 != 0) {
        out += u'=';
    }
    // The input pointer is dropped so the object holds no reference after the call.
    m_input = nullptr;
    return out;
}

int Em_Base64Stream::base64_decode(const char16_t* text, char16_t* out)
{
    if (text == nullptr || out == nullptr) {
        return 0;
    }
    // -2 invalid, -1 skipped ("="), else the 6-bit value; characters with
    // bit 7 set map like their 7-bit codes.
    int table[256];
    for (int& t : table) {
        t = -2;
    }
    const std::u16string& abc = WideAlphabet();
    for (size_t i = 0; i < abc.size(); ++i) {
        // Each alphabet character maps to its index. The lookup below reduces every unit modulo
        // 128, so U+00C1 is read as 'A'.
        table[abc[i]] = static_cast<int>(i);
        table[abc[i] | 0x80] = static_cast<int>(i);
    }
    table[static_cast<unsigned char>('=')] = -1;
    table[static_cast<unsigned char>('=') | 0x80] = -1;

    m_bitsHeld = 0;
    m_accumulator = 0;
    int pos = 0;
    for (const char16_t* p = text; *p != 0; ++p) {
        const int v = table[*p % 128];
        if (v == -2) {
            // Returning 0 reports failure even though out may already hold bytes written before
            // the bad character.
            return 0;
        }
        if (v == -1) {
            // '=' is skipped wherever it appears, not only at the end.
            continue;
        }
        write_bits(static_cast<DWORD>(v), 6, out, pos);
    }
    // Leftover bits short of a whole byte are dropped: "YQ==" leaves 4 bits after one byte and
    // returns 1.
    return pos;
}

}  // namespace VnParse
}  // namespace Tessary2011
