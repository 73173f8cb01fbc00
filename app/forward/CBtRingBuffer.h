// A byte ring of one producer and one consumer, without a lock.
//
// Both counts are unsigned 32-bit and only ever grow, wrapping past 2^32;
// positions are count AND (size - 1), the bytes held are write - read and
// the free space size - (write - read). The producer changes only the write
// count and the consumer only the read count; each publishes its count with
// release and reads the other's with acquire, so the bytes a count covers
// are in place before the other side sees it.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

class CBtRingBuffer {
public:
    // `size` is rounded up to a power of two (at least 1). `startCount` sets
    // both counts (tests start them just below 2^32).
    explicit CBtRingBuffer(uint32_t size, uint32_t startCount = 0);

    // Producer: copies all `n` bytes and gives n, or copies nothing and gives
    // 0 when they do not fit.
    uint32_t Write(const uint8_t* source, uint32_t n);
    // Consumer: copies up to `n` of the bytes held and gives how many.
    uint32_t Read(uint8_t* destination, uint32_t n);

    uint32_t Size() const { return m_mask + 1; }
    uint32_t Held() const;
    uint32_t Free() const { return Size() - Held(); }

private:
    std::vector<uint8_t> m_buffer;
    uint32_t m_mask;
    std::atomic<uint32_t> m_read;
    std::atomic<uint32_t> m_write;
};
