/*
 * Splits one NMEA sentence into views of its fields and reads numbers from them in place. The
 * constructor cuts the body between the first comma and the first "*", CR or LF, then stores up to
 * 64 views that the accessors index from 1. Number reads decimals and turns every failure into 0.
 * CountIn counts fields the same way without storing them, so Em_NmeaMinimum can check a dispatch
 * row's minimum. The views point into the caller's text, so that text must outlive the object.
 */
#include "engine/Em_NmeaFields.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

#include "platform/text.h"

namespace Tessary2011 {
namespace VnParse {

Em_NmeaFields::Em_NmeaFields(std::string_view sentence)
{
    // "$GPGGA,f1,f2,...,fn*hh\r\n": the fields start after the first comma.
    const size_t comma = sentence.find(',');
    if (comma == std::string_view::npos)
        return;
    size_t end = comma + 1;
    while (end < sentence.size() && sentence[end] != '*' && sentence[end] != '\r' && sentence[end] != '\n')
        ++end;
    std::string_view body = sentence.substr(comma + 1, end - comma - 1);
    // A body with no comma still gives one field, and "$GPGGA,*" gives one empty field. "a,,b"
    // gives "a", "" and "b", a count of 3. Fields after the 64th are dropped.
    while (m_count < kMaxFields) {
        const size_t next = body.find(',');
        m_field[m_count++] = body.substr(0, next);
        if (next == std::string_view::npos)
            break;
        body.remove_prefix(next + 1);
    }
}

std::string_view Em_NmeaFields::operator[](int index) const
{
    // Index 1 maps to m_field[0]. Index 0, a negative index or one past the count reads as empty.
    return Has(index) ? m_field[index - 1] : std::string_view();
}

int32_t Em_NmeaFields::Int(int index) const { return tessary::ParseInt((*this)[index]); }

double Em_NmeaFields::Double(int index) const { return Number((*this)[index]); }

double Em_NmeaFields::Number(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' ||
                               text[i] == '\v' || text[i] == '\f'))
        ++i;
    // std::from_chars skips no blanks and takes no "+", so both are skipped by hand. Only one plus
    // is allowed, because "+-5" would otherwise read as -5.
    if (i < text.size() && text[i] == '+') {
        ++i;
        if (i < text.size() && text[i] == '-')
            return 0.0;  // "+-": no number
    }
    double v = 0.0;
    const auto [end, error] = std::from_chars(text.data() + i, text.data() + text.size(), v);
    (void)end;
    // An out-of-range value gives result_out_of_range, and that becomes 0 like a text with no
    // number.
    return error == std::errc() && std::isfinite(v) ? v : 0.0;
}

int Em_NmeaFields::CountIn(std::string_view sentence, int atMost)
{
    const size_t comma = sentence.find(',');
    if (comma == std::string_view::npos || atMost < 1)
        return 0;
    atMost = std::min(atMost, kMaxFields);
    int count = 1;
    // The count starts at 1 for the field after the comma, so "$X,a,b*" counts 2. The loop stops
    // as soon as atMost is reached.
    for (size_t i = comma + 1; i < sentence.size() && count < atMost; ++i) {
        const char c = sentence[i];
        if (c == '*' || c == '\r' || c == '\n')
            break;
        if (c == ',')
            ++count;
    }
    return count;
}

bool Em_NmeaMinimum::MetBy(std::string_view sentence) const
{
    // Characters are counted over the whole sentence, with its id and checksum.
    if (unit == Unit::Chars)
        return sentence.size() >= static_cast<size_t>(count);
    return count <= 0 || Em_NmeaFields::CountIn(sentence, count) >= count;
}

float Em_NmeaFields::Snr(int index) const
{
    // The value is clamped before the cast, so a huge double never goes through a float
    // conversion.
    return static_cast<float>(std::max(-1.0e6, std::min(1.0e6, Double(index))));
}

}  // namespace VnParse
}  // namespace Tessary2011
