// The binary-packet board's side of a firmware upgrade, as the simulator
// plays it: takes what the handheld sends, finds the upgrade's packets in
// it and gives the board's answers.
//
// Packet (both directions):
//
//   02 | status | type | length L (2, MSB first) | command (2) | data (L-2) | checksum | 03
//
// The handheld's packets have type 0x9B, the board's 0x9F with status 0;
// the checksum is the sum of bytes 1 to 4+L modulo 256.
//
//   handheld                          board
//   06 02 start                       06 02 00            the start accepted
//   06 00 offset (4) image bytes      06 00 offset (4) 00 the chunk acknowledged
//   07 00 status request              07 00 00 06         done
//
// Anything else (text commands, the board's other packets, a packet whose
// checksum or end byte is wrong) is passed over unanswered, one byte at a
// time until a packet starts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessary {
namespace sim {

class FirmwareBoard {
public:
    using Bytes = std::vector<uint8_t>;

    // Takes bytes as they arrive (a packet may come in pieces); gives the
    // answers to the packets they completed, one after the other.
    Bytes Take(const uint8_t* data, size_t n);

    // Packets answered so far, by command.
    size_t Starts() const { return m_starts; }
    size_t Chunks() const { return m_chunks; }
    size_t StatusRequests() const { return m_statusRequests; }

    // The board's packet with `body` (command and data).
    static Bytes Packet(const Bytes& body);

private:
    // A whole packet of the handheld at the start of the pending bytes: its
    // length (0: none there yet, -1: no packet starts at the first byte).
    long PacketAt() const;
    // The answer to the packet of `length` bytes there (empty: none).
    Bytes Answer(size_t length);

    Bytes m_pending;
    size_t m_starts = 0;
    size_t m_chunks = 0;
    size_t m_statusRequests = 0;
};

}  // namespace sim
}  // namespace tessary
