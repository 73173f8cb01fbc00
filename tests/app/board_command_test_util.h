// Reading command records in the tests of the board command sets, written
// independently of the code under test: bytes as "02 00 4A" text, text
// records as strings, and the binary board's frame with its additive
// checksum summed here.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/command/CBoardCommand.h"

inline std::string HexOf(const uint8_t* bytes, size_t count)
{
    std::string out;
    char two[4];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(two, sizeof two, "%02X", bytes[i]);
        if (!out.empty())
            out += ' ';
        out += two;
    }
    return out;
}

inline std::string HexOf(const CmdRecord& r) { return HexOf(r.data, r.length); }

inline std::string TextOf(const CmdRecord& r) { return std::string(reinterpret_cast<const char*>(r.data), r.length); }

inline std::vector<std::string> TextsOf(const CmdList& list)
{
    std::vector<std::string> out;
    for (const CmdRecord& r : list)
        out.push_back(TextOf(r));
    return out;
}

inline std::vector<std::string> HexesOf(const CmdList& list)
{
    std::vector<std::string> out;
    for (const CmdRecord& r : list)
        out.push_back(HexOf(r));
    return out;
}

// STX, status 0, type, n, data, sum of status..data, ETX.
inline std::string Frame(uint8_t type, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> p = {0x02, 0x00, type, static_cast<uint8_t>(data.size())};
    p.insert(p.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (size_t i = 1; i < p.size(); ++i)
        sum += p[i];
    p.push_back(static_cast<uint8_t>(sum % 256));
    p.push_back(0x03);
    return HexOf(p.data(), p.size());
}

// An application file (type 0x64): header with `flag`, then the records.
inline std::string AppFile(const std::vector<uint8_t>& records, uint8_t flag = 0)
{
    std::vector<uint8_t> data = {0x00, 0x00, 0x00, 0x03, 0x06, 0x01, flag};
    data.insert(data.end(), records.begin(), records.end());
    return Frame(0x64, data);
}
