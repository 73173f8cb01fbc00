// Packets of the UDP correction service, both directions, byte by byte:
//
//   offset  size  content
//   0       1     '$' (0x24)
//   1       1     type
//   2       1     0xFF - type
//   3       2     payload length L, little-endian
//   5       L     payload
//   5+L     1     checksum: XOR of bytes 0 .. 4+L
//   6+L     2     CR LF
//
//   type 3  login (to the service)        type 2, 4  login accepted
//   type 7  keep-alive (to the service)   type 6     corrections for the board
//                                         type 8     nothing for the board
//
// Login, 65 bytes, for LocalID "HANDHELD01", BaseID "BASE7", server
// 192.168.1.20, port 9902 and the default login key:
//   24 03 FC 39 00                                     header, L = 57
//   48 41 4E 44 48 45 4C 44 30 31 00 00 00 00 00 00    local identifier, zero-filled to 16
//   51 75 69 6E 63 65 4D 61 72 62 6C 65 54 77 69 67    login key "QuinceMarbleTwig"
//   14 01 A8 C0                                        192.168.1.20, last octet first
//   AE 26 00 00                                        port, little-endian; two zero bytes
//   52                                                 'R', whatever the station setting
//   42 41 53 45 37 00 00 00 00 00 00 00 00 00 00 00    base identifier, zero-filled to 16
//   5D 0D 0A                                           checksum over bytes 0..61, CR LF
// A server that is not a dotted IPv4 address gives FF FF FF FF; longer
// identifiers and keys are cut to 16 bytes.
//
// Keep-alive, 16 fixed bytes: 24 07 F8 08 00 "Quillmar" 00 0D 0A (the 00
// stands in the checksum place as it is).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/wintypes.h"

namespace qiro {

constexpr size_t kLoginBytes = 65;
constexpr size_t kKeepAliveBytes = 16;
constexpr size_t kFieldBytes = 16;  // identifiers and login key
// The store a packet's payload is taken from: a declared length above it
// drops the packet.
constexpr size_t kStoreBytes = 2048;
// The login key the service expects unless the settings file names another.
constexpr std::string_view kDefaultLoginKey = "QuinceMarbleTwig";

enum PacketKind { LoginPacket = 0, KeepAlivePacket = 2 };

struct LoginFields {
    std::string localId;  // narrow text
    std::string baseId;
    std::u16string server;  // numeric address text
    uint16_t port = 0;
    std::string loginKey{kDefaultLoginKey};
};

// XOR of `count` bytes, starting from 0.
BYTE QiroChecksum(const BYTE* bytes, size_t count);
std::string BuildQiroLogin(const LoginFields& login);
std::string BuildQiroKeepAlive();
// Builds a packet of `kind` into `buffer`. `length` holds the buffer's
// size on entry and the packet's size on return (also when it does not
// fit). 0: built; 2: the buffer is too small (nothing written); -1: no
// such kind.
int BuildQiroPacket(int kind, const LoginFields& login, BYTE* buffer, size_t& length);

// What one datagram holds. A packet never spans two datagrams.
struct Datagram {
    // The type of the last header whose type byte and complement agree
    // (2, 4, 6 or 8), whether or not its packet is complete; -1: none.
    int type = -1;
    // The payloads of the complete type-6 packets whose checksum matches,
    // in their order.
    std::string corrections;
    size_t correctionPackets = 0;
};

Datagram ParseQiroPacket(const BYTE* data, size_t count);

}  // namespace qiro
