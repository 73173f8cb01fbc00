// Base64 coders (standard alphabet "A-Z a-z 0-9 + /", "=" padding, no line
// breaks).
//
//   Em_Base64        static functions on narrow strings (the caster login
//                    that our own receivers send through their modem).
//   Em_Base64Stream  a small bit-stream coder on UTF-16 text (the NTRIP
//                    client's source-table request). Created on the stack,
//                    used once.
//
//   "abc" -> "YWJj"    "ab" -> "YWI="    0xFF -> "/w=="
#pragma once

#include <string>

#include "platform/wintypes.h"

namespace Tessary2011 {
namespace VnParse {

class TESSARY_EXPORT Em_Base64 {
public:
    Em_Base64() {}
    ~Em_Base64() {}
    Em_Base64(const Em_Base64&) {}
    Em_Base64& operator=(const Em_Base64&) { return *this; }

    // Standard Base64, padded with "=" to a multiple of four characters.
    static std::string base64_encode(const BYTE* data, DWORD length);
    // Decodes until the first "=" or the first character is_base64 rejects;
    // a final group of two or three characters yields one or two bytes.
    static std::string base64_decode(const std::string& text);
    // A letter, a digit, "+" or "/".
    static bool is_base64(unsigned char c);
};

class TESSARY_EXPORT Em_Base64Stream {
public:
    Em_Base64Stream() = default;
    virtual ~Em_Base64Stream();
    Em_Base64Stream(const Em_Base64Stream&) = delete;
    Em_Base64Stream& operator=(const Em_Base64Stream&) = delete;

    // Decodes `text` (NUL-terminated UTF-16) into `out`, one byte value per
    // 16-bit unit. Returns the number of bytes written; 0 for a null text or
    // buffer, or when a character outside the alphabet (and "=") appears.
    // `out` must hold 3/4 of the text length, rounded up.
    virtual int base64_decode(const char16_t* text, char16_t* out);
    // Standard Base64 of `length` bytes; empty for a null input.
    virtual std::u16string base64_encode(const BYTE* data, DWORD length);

private:
    // Takes n (1-24) bits from the input, most significant first. When the
    // input runs out, the bits left are shifted up to fill n bits and
    // `real` tells how many were real (0 once the input is used up).
    DWORD read_bits(int n, int& real);
    // Adds n bits to the accumulator and writes every whole byte to out[pos++].
    void write_bits(DWORD value, int n, char16_t* out, int& pos);

    const BYTE* m_input = nullptr;
    DWORD m_inputLength = 0;
    DWORD m_readPos = 0;
    int m_bitsHeld = 0;
    DWORD m_accumulator = 0;
};

}  // namespace VnParse
}  // namespace Tessary2011
