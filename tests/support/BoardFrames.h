// Frames as the boards send them, built with checksum code of the tests' own
// (table-driven CRCs, checked against published and independently computed
// vectors in tests/engine/test_framing.cpp), never with the engine's
// routines. The engine tests and the engine benchmark build their streams
// with them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace framing_test {

using Bytes = std::vector<uint8_t>;

inline Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

inline Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// CRC-24Q, table-driven (polynomial 0x1864CFB).
inline uint32_t RefCrc24q(const uint8_t* d, size_t n)
{
    static uint32_t table[256];
    static bool ready = false;
    if (!ready) {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i << 16;
            for (int k = 0; k < 8; ++k) {
                c = (c & 0x800000) ? ((c << 1) ^ 0x1864CFB) : (c << 1);
            }
            table[i] = c & 0xFFFFFF;
        }
        ready = true;
    }
    uint32_t crc = 0;
    for (size_t i = 0; i < n; ++i) {
        crc = ((crc << 8) & 0xFFFFFF) ^ table[((crc >> 16) ^ d[i]) & 0xFF];
    }
    return crc;
}

// CRC-32 of NovAtel logs, table-driven (reflected 0xEDB88320, initial 0).
inline uint32_t RefCrc32(const uint8_t* d, size_t n)
{
    static uint32_t table[256];
    static bool ready = false;
    if (!ready) {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
            }
            table[i] = c;
        }
        ready = true;
    }
    uint32_t crc = 0;
    for (size_t i = 0; i < n; ++i) {
        crc = (crc >> 8) ^ table[(crc ^ d[i]) & 0xFF];
    }
    return crc;
}

// "$" + body + "*hh\r\n" with the XOR of the body.
inline Bytes Nmea(const std::string& body)
{
    uint8_t x = 0;
    for (char c : body) {
        x ^= static_cast<uint8_t>(c);
    }
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", x);
    return Text("$" + body + tail);
}

// DCOL packet: STX status type length data checksum ETX.
inline Bytes Dcol(uint8_t type, const Bytes& data, uint8_t status = 0x28)
{
    Bytes p = {0x02, status, type, static_cast<uint8_t>(data.size())};
    p.insert(p.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (size_t i = 1; i < p.size(); ++i) {
        sum += p[i];
    }
    p.push_back(static_cast<uint8_t>(sum));
    p.push_back(0x03);
    return p;
}

// RTCM 3 frame around a payload (at most 1023 bytes).
inline Bytes Rtcm3(const Bytes& payload)
{
    Bytes f = {0xD3, static_cast<uint8_t>((payload.size() >> 8) & 0x03), static_cast<uint8_t>(payload.size())};
    f.insert(f.end(), payload.begin(), payload.end());
    const uint32_t crc = RefCrc24q(f.data(), f.size());
    f.push_back(static_cast<uint8_t>(crc >> 16));
    f.push_back(static_cast<uint8_t>(crc >> 8));
    f.push_back(static_cast<uint8_t>(crc));
    return f;
}

// RTCM 3 payload whose first 12 bits are the message number.
inline Bytes Rtcm3Payload(uint16_t number, size_t length)
{
    Bytes p(length, 0x5A);
    if (length >= 2) {
        p[0] = static_cast<uint8_t>(number >> 4);
        p[1] = static_cast<uint8_t>(((number & 0x0F) << 4) | 0x05);
    }
    return p;
}

// NovAtel binary log: 28-byte header, body, CRC-32 (little-endian).
inline Bytes Novatel(uint16_t msgId, const Bytes& body, uint8_t headerLength = 28)
{
    Bytes f(28, 0);
    f[0] = 0xAA;
    f[1] = 0x44;
    f[2] = 0x12;
    f[3] = headerLength;
    f[4] = static_cast<uint8_t>(msgId);
    f[5] = static_cast<uint8_t>(msgId >> 8);
    f[8] = static_cast<uint8_t>(body.size());
    f[9] = static_cast<uint8_t>(body.size() >> 8);
    f[14] = 0x2B;  // GPS week 2091
    f[15] = 0x08;
    f.insert(f.end(), body.begin(), body.end());
    const uint32_t crc = RefCrc32(f.data(), f.size());
    for (int i = 0; i < 4; ++i) {
        f.push_back(static_cast<uint8_t>(crc >> (8 * i)));
    }
    return f;
}

// $BIN block: "$BIN" id length data checksum(sum of data, LE) CR LF.
inline Bytes Bin(uint16_t id, const Bytes& data)
{
    Bytes f = Text("$BIN");
    f.push_back(static_cast<uint8_t>(id));
    f.push_back(static_cast<uint8_t>(id >> 8));
    f.push_back(static_cast<uint8_t>(data.size()));
    f.push_back(static_cast<uint8_t>(data.size() >> 8));
    f.insert(f.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (uint8_t b : data) {
        sum += b;
    }
    f.push_back(static_cast<uint8_t>(sum));
    f.push_back(static_cast<uint8_t>(sum >> 8));
    f.push_back('\r');
    f.push_back('\n');
    return f;
}

// UBX frame: B5 62 class id length payload CK_A CK_B.
inline Bytes Ubx(uint8_t cls, uint8_t id, const Bytes& payload)
{
    Bytes f = {0xB5, 0x62, cls, id, static_cast<uint8_t>(payload.size()), static_cast<uint8_t>(payload.size() >> 8)};
    f.insert(f.end(), payload.begin(), payload.end());
    uint8_t a = 0;
    uint8_t b = 0;
    for (size_t i = 2; i < f.size(); ++i) {
        a = static_cast<uint8_t>(a + f[i]);
        b = static_cast<uint8_t>(b + a);
    }
    f.push_back(a);
    f.push_back(b);
    return f;
}

// Bytes 0, 1, 2, ... of a given length (payload filler).
inline Bytes Filler(size_t n, uint8_t start = 0)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) {
        b[i] = static_cast<uint8_t>(start + i * 7);
    }
    return b;
}

// Bytes that start no frame of any family.
inline Bytes Garbage(size_t n)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) {
        b[i] = static_cast<uint8_t>('a' + i % 26);
    }
    return b;
}

}  // namespace framing_test
