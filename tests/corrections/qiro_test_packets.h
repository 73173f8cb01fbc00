// Packets of the UDP correction service as the tests write them, with the
// checksum worked out here rather than by the code under test.
#pragma once

#include <initializer_list>
#include <string>

inline std::string Bytes(std::initializer_list<int> list)
{
    std::string s;
    for (int b : list)
        s += static_cast<char>(b);
    return s;
}

// '$', type, complement (0xFF - type unless given), length, payload,
// XOR of everything before it, CR LF.
inline std::string QiroTestPacket(int type, const std::string& payload, int complement = -1)
{
    std::string p = Bytes({0x24,
                           type,
                           complement < 0 ? 0xFF - type : complement,
                           static_cast<int>(payload.size() & 0xFF),
                           static_cast<int>(payload.size() >> 8)});
    p += payload;
    unsigned char x = 0;
    for (char c : p)
        x ^= static_cast<unsigned char>(c);
    p += static_cast<char>(x);
    return p + "\r\n";
}

// The service's acceptance, worked by hand: 24 ^ 02 ^ FD ^ 00 ^ 00 = DB.
inline const std::string kQiroAcceptance = Bytes({0x24, 0x02, 0xFD, 0x00, 0x00, 0xDB, 0x0D, 0x0A});
inline const std::string kQiroKeepAlive =
    Bytes({0x24, 0x07, 0xF8, 0x08, 0x00}) + "Quillmar" + Bytes({0x00, 0x0D, 0x0A});
