#include "app/forward/CBtRingBuffer.h"

#include <algorithm>
#include <cstring>

namespace {

uint32_t RoundUpToPowerOfTwo(uint32_t n)
{
    uint32_t size = 1;
    while (size < n && size < (1u << 31))
        size <<= 1;
    return size;
}

}  // namespace

CBtRingBuffer::CBtRingBuffer(uint32_t size, uint32_t startCount)
    : m_buffer(RoundUpToPowerOfTwo(size)),
      m_mask(static_cast<uint32_t>(m_buffer.size()) - 1),
      m_read(startCount),
      m_write(startCount)
{
}

uint32_t CBtRingBuffer::Held() const
{
    return m_write.load(std::memory_order_acquire) - m_read.load(std::memory_order_acquire);
}

uint32_t CBtRingBuffer::Write(const uint8_t* source, uint32_t n)
{
    const uint32_t write = m_write.load(std::memory_order_relaxed);
    const uint32_t read = m_read.load(std::memory_order_acquire);
    if (n == 0 || n > Size() - (write - read))
        return 0;
    // Two pieces: up to the end of the buffer, then from its start.
    const uint32_t at = write & m_mask;
    const uint32_t first = std::min(n, Size() - at);
    std::memcpy(&m_buffer[at], source, first);
    if (n > first)
        std::memcpy(&m_buffer[0], source + first, n - first);
    m_write.store(write + n, std::memory_order_release);
    return n;
}

uint32_t CBtRingBuffer::Read(uint8_t* destination, uint32_t n)
{
    const uint32_t read = m_read.load(std::memory_order_relaxed);
    const uint32_t write = m_write.load(std::memory_order_acquire);
    const uint32_t count = std::min(n, write - read);
    if (count == 0)
        return 0;
    const uint32_t at = read & m_mask;
    const uint32_t first = std::min(count, Size() - at);
    std::memcpy(destination, &m_buffer[at], first);
    if (count > first)
        std::memcpy(destination + first, &m_buffer[0], count - first);
    m_read.store(read + count, std::memory_order_release);
    return count;
}
