// The optional features of the binary-packet board, from its option reply
// (packet type 0x4B, the answer to the option request 0x4A 01).
//
// Reply: at least 26 bytes, byte 0 = 0x02, byte 2 = 0x4B. Bytes 12-15,
// 16-19 and 20-23 are three 32-bit words, most significant byte first;
// option bit n (0..95) is bit n % 32 of word n / 32. The list has 34
// features, each taking one option bit (kOptions); the other bits mean
// nothing here.
//
// The text is one line per feature in list order, "<name>:enable" or
// "<name>:disable" and CR LF; names and state words come from the string
// table, so a translation replaces them.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "platform/wintypes.h"

class CReceiverOptionList {
public:
    static constexpr size_t kFlagCount = 34;
    static constexpr size_t kMinReplyLength = 26;
    static constexpr BYTE kReplyStart = 0x02;
    static constexpr BYTE kReplyType = 0x4B;
    static constexpr int kTextEnable = 288;   // "enable"
    static constexpr int kTextDisable = 289;  // "disable"

    // One feature: the option bit it takes and the string naming it.
    struct Option {
        int bit;
        int nameId;
    };
    static const std::array<Option, kFlagCount> kOptions;

    // True for a block that is an option reply (length, start, type).
    static bool IsOptionReply(const BYTE* data, size_t length);

    // Decodes at once; a block that is not an option reply leaves every flag 0.
    CReceiverOptionList(const BYTE* data, size_t length);

    void Decode();
    // Bit `bit` (0..31) of `word`.
    static BYTE TestBit(DWORD word, int bit);
    // The 34 lines.
    std::u16string FormatText() const;
    // ":" and the state word of `flag`, then CR LF.
    static std::u16string AppendFlagLine(BYTE flag);

    BYTE Flag(size_t index) const { return m_flags[index]; }

private:
    const BYTE* m_data;  // only while decoding
    size_t m_length;
    std::array<BYTE, kFlagCount> m_flags{};
};
