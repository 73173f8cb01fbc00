// Field access to one NMEA 0183 sentence, bounded by the sentence text.
#pragma once

#include <cstdint>
#include <string_view>

namespace Tessary2011 {
namespace VnParse {

// Splits an NMEA sentence into its fields: the texts after the sentence id,
// separated by commas, the last one ending at "*" (or at CR, LF or the end of
// the text). Field 1 is the first after the sentence id; fields that are not
// present read as empty.
class Em_NmeaFields {
public:
    explicit Em_NmeaFields(std::string_view sentence);
    int Count() const { return m_count; }          // fields present
    std::string_view operator[](int index) const;  // 1-based; empty when absent
    bool Has(int index) const { return index >= 1 && index <= m_count; }
    bool NonEmpty(int index) const { return !(*this)[index].empty(); }
    // Numbers, read in the C locale whatever the process locale; an empty or
    // absent field, and a number that is not finite, read as 0.
    int32_t Int(int index) const;
    double Double(int index) const;
    // A decimal number in a field's text, read in place (std::from_chars,
    // locale-independent by construction): leading blanks and one "+" are
    // skipped, reading stops at the first character that continues no
    // number; no number, or one that is out of range or not finite, is 0.
    static double Number(std::string_view text);
    // A number that lands in a 32-bit float field (SNR): values of a damaged
    // sentence are clamped to +-1e6, never converted past the float range.
    float Snr(int index) const;

    // Fields of `sentence` counted as the splitter counts them, up to atMost.
    static int CountIn(std::string_view sentence, int atMost);

    static constexpr int kMaxFields = 64;

private:
    std::string_view m_field[kMaxFields];
    int m_count = 0;
};

// The least a sentence must hold for its decoder, as a dispatch row states it:
// a number of fields, or of characters for a decoder that measures the text.
// A sentence below it is known but decoded no further.
struct Em_NmeaMinimum {
    enum class Unit : uint8_t { Fields, Chars };
    Unit unit;
    int count;

    static constexpr Em_NmeaMinimum Any() { return {Unit::Fields, 0}; }
    static constexpr Em_NmeaMinimum Fields(int count) { return {Unit::Fields, count}; }
    static constexpr Em_NmeaMinimum Chars(int count) { return {Unit::Chars, count}; }
    bool MetBy(std::string_view sentence) const;
};

}  // namespace VnParse
}  // namespace Tessary2011
