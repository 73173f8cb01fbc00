/*
 * Plays the board's side of the binary-packet firmware upgrade. Take appends incoming bytes to
 * m_pending, PacketAt checks whether a whole, well-formed handheld packet sits at its front, and
 * Answer builds the board's reply through Packet. A byte that cannot start a packet is dropped on
 * its own, so parsing picks up again at the next STX. A partial packet stays pending until later
 * calls complete it, and a counter goes up for each command answered.
 */
#include "tools/simulator/FirmwareBoard.h"

namespace tessary {
namespace sim {

namespace {

constexpr uint8_t kStx = 0x02;
constexpr uint8_t kEtx = 0x03;
constexpr uint8_t kFromHandheld = 0x9B;
constexpr uint8_t kFromBoard = 0x9F;
// STX, status, type, length (2) before the command; checksum and ETX after the data.
constexpr size_t kHead = 5;
// A whole packet is the declared length plus these seven bytes, because the length covers only the
// command and data; a length of 2 gives 9 bytes.
constexpr size_t kFrame = kHead + 2;
// The longest packet the upgrade sends: a chunk of 480 image bytes.
constexpr size_t kLongest = kFrame + 2 + 4 + 480;
constexpr uint8_t kStatusDone = 6;

// Sums the bytes in [from, to) in an unsigned int and keeps the low byte, which is the sum modulo
// 256.
uint8_t Sum(const uint8_t* from, const uint8_t* to)
{
    unsigned sum = 0;
    for (; from != to; ++from)
        sum += *from;
    return static_cast<uint8_t>(sum & 0xFF);
}

}  // namespace

// The checksum covers status through the last body byte, leaving out STX. For body 06 02 00 the
// bytes are 02 00 9F 00 03 06 02 00, and 0x00+0x9F+0x00+0x03+0x06+0x02+0x00 = 0xAA.
FirmwareBoard::Bytes FirmwareBoard::Packet(const Bytes& body)
{
    Bytes packet = {
        kStx, 0x00, kFromBoard, static_cast<uint8_t>(body.size() >> 8), static_cast<uint8_t>(body.size() & 0xFF)};
    packet.insert(packet.end(), body.begin(), body.end());
    packet.push_back(Sum(packet.data() + 1, packet.data() + packet.size()));
    packet.push_back(kEtx);
    return packet;
}

// Needs m_pending to be non-empty, which Take guarantees. A bad type or an out-of-range length is
// rejected from the header alone, before the rest of the packet arrives.
long FirmwareBoard::PacketAt() const
{
    const Bytes& b = m_pending;
    if (b[0] != kStx)
        return -1;
    if (b.size() < kHead)
        return 0;
    const size_t length = (static_cast<size_t>(b[3]) << 8) | b[4];
    const size_t total = length + kFrame;
    // A length below 2 has no room for the two command bytes.
    if (b[2] != kFromHandheld || length < 2 || total > kLongest)
        return -1;
    if (b.size() < total)
        return 0;
    if (b[total - 1] != kEtx || b[total - 2] != Sum(b.data() + 1, b.data() + total - 2))
        return -1;
    return static_cast<long>(total);
}

FirmwareBoard::Bytes FirmwareBoard::Answer(size_t length)
{
    const Bytes& b = m_pending;
    // The command is the two bytes after the header, most significant first.
    const unsigned command = (static_cast<unsigned>(b[5]) << 8) | b[6];
    switch (command) {
    case 0x0602: ++m_starts; return Packet({0x06, 0x02, 0x00});
    case 0x0600:
        // A chunk needs its four offset bytes (a declared length of at least 6); a shorter one is
        // consumed unanswered and is not counted.
        if (length < kFrame + 2 + 4)
            return {};
        ++m_chunks;
        // Echoes the chunk's four offset bytes.
        return Packet({0x06, 0x00, b[7], b[8], b[9], b[10], 0x00});
    case 0x0700: ++m_statusRequests; return Packet({0x07, 0x00, 0x00, kStatusDone});
    default: return {};
    }
}

FirmwareBoard::Bytes FirmwareBoard::Take(const uint8_t* data, size_t n)
{
    m_pending.insert(m_pending.end(), data, data + n);
    Bytes answers;
    while (!m_pending.empty()) {
        const long total = PacketAt();
        if (total == 0)
            break;
        if (total < 0) {
            // Drops a single byte so that a packet starting inside the rejected bytes can still be
            // found.
            m_pending.erase(m_pending.begin());
            continue;
        }
        const Bytes answer = Answer(static_cast<size_t>(total));
        answers.insert(answers.end(), answer.begin(), answer.end());
        // Erases only after Answer, which reads the command and offset from m_pending.
        m_pending.erase(m_pending.begin(), m_pending.begin() + total);
    }
    return answers;
}

}  // namespace sim
}  // namespace tessary
