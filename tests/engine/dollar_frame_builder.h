// Test-side builder of the device-management frames of our own receivers,
// with its own checksum code:
//
//   "$$" frame:     24 24 | code (2) | address | n | data (n) | XOR | 0D 0A
//                   XOR over code, address, n and data
//   module packet:  40 | c | 255-c | m (16-bit LE) | data | XOR of all before
//   module reply:   40 | c | 255-c | m (32-bit LE) | data | XOR of all before
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace dollar_test {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kCable = 0x18;      // link variant 1, frame kind 8
constexpr uint8_t kBluetooth = 0x38;  // link variant 3, frame kind 8
constexpr uint8_t kCableVs = 0x1B;    // frame kind 11
constexpr uint8_t kBluetoothVs = 0x3B;

inline Bytes B(std::initializer_list<int> v)
{
    Bytes out;
    for (int x : v)
        out.push_back(static_cast<uint8_t>(x));
    return out;
}

inline Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

inline Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline Bytes Frame(const char* code, uint8_t address, const Bytes& data)
{
    Bytes f = {'$',
               '$',
               static_cast<uint8_t>(code[0]),
               static_cast<uint8_t>(code[1]),
               address,
               static_cast<uint8_t>(data.size())};
    f.insert(f.end(), data.begin(), data.end());
    uint8_t x = 0;
    for (size_t i = 2; i < f.size(); ++i)
        x ^= f[i];
    f.push_back(x);
    f.push_back(0x0D);
    f.push_back(0x0A);
    return f;
}

// A reply from the receiver (the address byte does not matter to the reader).
inline Bytes Reply(const char* code, const Bytes& data) { return Frame(code, kCable, data); }

inline Bytes ModulePacket(uint8_t letter, const Bytes& data)
{
    Bytes p = {0x40,
               letter,
               static_cast<uint8_t>(255 - letter),
               static_cast<uint8_t>(data.size() & 0xFF),
               static_cast<uint8_t>(data.size() >> 8)};
    p.insert(p.end(), data.begin(), data.end());
    uint8_t x = 0;
    for (uint8_t b : p)
        x ^= b;
    p.push_back(x);
    return p;
}

inline Bytes ModuleReply(uint8_t letter, const Bytes& data)
{
    const uint32_t n = static_cast<uint32_t>(data.size());
    Bytes p = {0x40,
               letter,
               static_cast<uint8_t>(255 - letter),
               static_cast<uint8_t>(n),
               static_cast<uint8_t>(n >> 8),
               static_cast<uint8_t>(n >> 16),
               static_cast<uint8_t>(n >> 24)};
    p.insert(p.end(), data.begin(), data.end());
    uint8_t x = 0;
    for (uint8_t b : p)
        x ^= b;
    p.push_back(x);
    return p;
}

// The module command as a VS frame on a link.
inline Bytes ModuleFrame(uint8_t letter, const Bytes& data, uint8_t address = kCableVs)
{
    return Frame("VS", address, ModulePacket(letter, data));
}

}  // namespace dollar_test
