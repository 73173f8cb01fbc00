// Helpers of the NMEA decoding tests: a parser with no binary format, the
// sentence numbers a board assigns, and sentences with their checksums.
#pragma once

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "engine/Em_Parser.h"

namespace nmea_test {

using namespace Tessary2011::VnParse;

// The parser base alone: NMEA only.
class NmeaOnlyParser : public Em_Parser {
public:
    DWORD Parse_Binary(const BYTE*, LONG, DWORD) override { return 0; }

    DWORD Feed(LONG id, const std::string& sentence)
    {
        return Parse_Nmea(id, reinterpret_cast<const BYTE*>(sentence.data()), static_cast<int>(sentence.size()));
    }
    // Feed a sentence with the number its five-character id carries.
    DWORD Feed(const std::string& sentence) { return Feed(SentenceNumber(sentence), sentence); }

    static LONG SentenceNumber(const std::string& sentence)
    {
        // The board's table, first match wins.
        struct Row {
            const char* id;
            LONG number;
        };
        static const Row rows[] = {
            {"GPGGA", 25},
            {"GPGSV", 31},
            {"GPGST", 30},
            {"GPGSA", 29},
            {"GPRMC", 33},
            {"GPZDA", 35},
            {"GLGSV", 44},
            {"GNGGA", 51},
            {"GNGLL", 52},
            {"GNGSA", 55},
            {"GNRMC", 59},
            {"BDGSV", 128},
            {"GNGST", 56},
            {"BDGSA", 330},
            {"GAGSV", 130},
        };
        if (sentence.size() < 6)
            return -1;
        for (const Row& r : rows)
            if (sentence.compare(1, 5, r.id) == 0)
                return r.number;
        if (sentence.compare(1, 6, "GBDGSV") == 0)
            return 129;
        return -1;
    }
};

// XOR of the bytes between "$" and "*", as two upper-case hex digits.
inline std::string Checksum(const std::string& body)
{
    unsigned x = 0;
    for (unsigned char c : body)
        x ^= c;
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", x);
    return hex;
}

// "$" + body + "*" + checksum + CR LF, as a receiver sends it.
inline std::string Sentence(const std::string& body) { return "$" + body + "*" + Checksum(body) + "\r\n"; }

// The sentences of a recording, one a line (comment lines starting with "#"
// dropped), each ended with CR LF again.
inline std::vector<std::string> Sentences(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        out.push_back(line + "\r\n");
    }
    return out;
}

constexpr double kPi = 3.14159265358979323846;
inline double Deg(double rad) { return rad * 180.0 / kPi; }

}  // namespace nmea_test
