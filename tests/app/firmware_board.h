// The binary-packet board as the firmware upgrade meets it, on the line end
// of a pseudo-terminal: whole packets read and recorded, answers as told.
// Beside it the packets as the board must receive them, built here on
// their own: the checksum is the plain sum of every byte between STX and
// the checksum.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/pty.h"

namespace firmware_test {

using Bytes = std::string;

inline Bytes Hex(std::initializer_list<unsigned> values)
{
    Bytes bytes;
    for (unsigned v : values)
        bytes.push_back(static_cast<char>(v));
    return bytes;
}

inline const Bytes kStart = Hex({0x02, 0x28, 0x9B, 0x00, 0x06, 0x06, 0x02, 0x00, 0x00, 0x00, 0x00, 0xD1, 0x03});
inline const Bytes kStatusRequest = Hex({0x02, 0x28, 0x9B, 0x00, 0x02, 0x07, 0x00, 0xCC, 0x03});

// The data packet of the `n` image bytes at `offset`.
inline Bytes ExpectedData(uint32_t offset, const Bytes& image, size_t n)
{
    const size_t length = n + 6;
    Bytes packet = Hex({0x02,
                        0x28,
                        0x9B,
                        unsigned(length >> 8),
                        unsigned(length & 0xFF),
                        0x06,
                        0x00,
                        offset >> 24,
                        (offset >> 16) & 0xFF,
                        (offset >> 8) & 0xFF,
                        offset & 0xFF});
    packet += image.substr(offset, n);
    unsigned sum = 0;
    for (size_t i = 1; i < packet.size(); ++i)
        sum += static_cast<unsigned char>(packet[i]);
    packet.push_back(static_cast<char>(sum & 0xFF));
    packet.push_back(0x03);
    return packet;
}

// Every data packet of `image` in order: the 256-byte header first unless
// `timg`, then chunks of 480 bytes, the last one shorter (empty when the
// image ends on a whole chunk).
inline Bytes ExpectedTransfer(const Bytes& image, bool timg)
{
    Bytes all;
    size_t offset = 0;
    if (!timg) {
        all += ExpectedData(0, image, 256);
        offset = 256;
    }
    for (;;) {
        const size_t n = std::min<size_t>(480, image.size() - offset);
        all += ExpectedData(static_cast<uint32_t>(offset), image, n);
        offset += n;
        if (n < 480)
            return all;
    }
}

inline Bytes Image(size_t size)
{
    Bytes image;
    for (size_t i = 0; i < size; ++i)
        image.push_back(static_cast<char>((i * 7 + 3) & 0xFF));
    return image;
}

inline Bytes Repeat(const Bytes& packet, size_t times)
{
    Bytes all;
    for (size_t i = 0; i < times; ++i)
        all += packet;
    return all;
}

// `actual` equals `expected` byte for byte; a failure names the first
// byte that differs instead of printing the streams.
inline ::testing::AssertionResult SameBytes(const Bytes& actual, const Bytes& expected)
{
    const auto differ = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
    if (differ.first == actual.end() && differ.second == expected.end())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual.size() << " bytes where " << expected.size()
                                         << " were expected; the first difference at byte "
                                         << (differ.first - actual.begin());
}

// The packets of a byte stream by their length field (a rest too short to
// be one is left out).
inline std::vector<Bytes> Packets(const Bytes& stream)
{
    std::vector<Bytes> packets;
    size_t at = 0;
    while (stream.size() - at >= 5) {
        const size_t total = ((size_t(uint8_t(stream[at + 3])) << 8) | uint8_t(stream[at + 4])) + 7;
        if (stream.size() - at < total)
            break;
        packets.push_back(stream.substr(at, total));
        at += total;
    }
    return packets;
}

// The command of a packet: 0x0602 start, 0x0600 data, 0x0700 status request.
inline unsigned Command(const Bytes& packet) { return (unsigned(uint8_t(packet[5])) << 8) | uint8_t(packet[6]); }

class FakeBoard {
public:
    explicit FakeBoard(tessary::PseudoTerminal& line) : m_line(line) {}
    ~FakeBoard() { Stop(); }

    bool ackStart = true;
    int dropDataAck = -1;                  // the first ack of this data packet (0-based) is lost
    int dropCount = 1;                     // and of this many data packets in a row from it
    int neverAckDataAt = -1;               // the data packet at this offset is never acknowledged
    int hangUpAt = -1;                     // the line closes for good at the data packet at this offset
    std::vector<int> statuses{6};          // answers to the status requests; the last one repeats
    std::function<void(uint32_t)> onData;  // called with each data packet's offset
    std::function<void()> onStatus;        // called for each status request
    std::function<void()> onSilence;       // called for each packet left unanswered

    void Start()
    {
        m_stop = false;
        m_thread = std::thread([this] { Loop(); });
    }
    void Stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    Bytes Received()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_received;
    }
    int StatusRequests() const { return m_statusRequests; }

private:
    static Bytes Frame(Bytes body)
    {  // body: status .. data
        unsigned sum = 0;
        for (char c : body)
            sum += static_cast<unsigned char>(c);
        return Hex({0x02}) + body + Hex({sum & 0xFF, 0x03});
    }
    void Answer(const Bytes& packet)
    {
        const unsigned command = Command(packet);
        if (command == 0x0602) {
            if (ackStart)
                m_line.Send(Frame(Hex({0x00, 0x9F, 0x00, 0x03, 0x06, 0x02, 0x00})));
            else
                Silence();
        } else if (command == 0x0600) {
            const uint32_t offset = (uint32_t(uint8_t(packet[7])) << 24) | (uint32_t(uint8_t(packet[8])) << 16) |
                                    (uint32_t(uint8_t(packet[9])) << 8) | uint8_t(packet[10]);
            const int index = m_dataPackets++;
            if (onData)
                onData(offset);
            if (static_cast<int>(offset) == hangUpAt) {
                m_line.Close();
                m_stop = true;
                return;
            }
            if ((dropDataAck >= 0 && index >= dropDataAck && index < dropDataAck + dropCount) ||
                static_cast<int>(offset) == neverAckDataAt)
                return Silence();
            m_line.Send(Frame(Hex({0x00, 0x9F, 0x00, 0x07, 0x06, 0x00}) + packet.substr(7, 4) + Hex({0x00})));
        } else if (command == 0x0700) {
            const size_t i = std::min<size_t>(m_statusRequests++, statuses.size() - 1);
            if (onStatus)
                onStatus();
            m_line.Send(Frame(Hex({0x00, 0x9F, 0x00, 0x04, 0x07, 0x00, 0x00, unsigned(statuses[i])})));
        }
    }
    void Silence()
    {
        if (onSilence)
            onSilence();
    }
    void Loop()
    {
        Bytes pending;
        char buffer[4096];
        while (!m_stop) {
            if (!m_line.WaitReadable(20))
                continue;
            const size_t got = m_line.ReadSome(buffer, sizeof buffer);
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_received.append(buffer, got);
            }
            pending.append(buffer, got);
            for (const Bytes& packet : Packets(pending)) {
                pending.erase(0, packet.size());
                if (!m_stop)
                    Answer(packet);
            }
        }
    }

    tessary::PseudoTerminal& m_line;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    Bytes m_received;
    std::atomic<int> m_statusRequests{0};
    int m_dataPackets = 0;
};

}  // namespace firmware_test
