#include "engine/Em_MnfctrBuffer.h"

#include <cstring>

namespace Tessary2011 {
namespace VnParse {

Em_MnfctrBuffer::Em_MnfctrBuffer() : m_data(new BYTE[kSize]) { m_lock.InitializeSection(); }

Em_MnfctrBuffer::~Em_MnfctrBuffer()
{
    {
        Em_CrtSect_Lock lock(&m_lock);
        ClearLocked();
        delete[] m_data;
        m_data = nullptr;
    }
    m_lock.DeleteSection();
}

Em_MnfctrBuffer::Append Em_MnfctrBuffer::Write(const BYTE* data, DWORD length)
{
    if (data == nullptr || length == 0) {
        return Append::Ignored;
    }
    Em_CrtSect_Lock lock(&m_lock);
    Append result = Append::Appended;
    if (static_cast<uint64_t>(m_write) + length > static_cast<uint64_t>(kSize)) {
        CompactLocked();
        result = Append::Compacted;
        if (static_cast<uint64_t>(m_write) + length > static_cast<uint64_t>(kSize)) {
            ClearLocked();
            return Append::Dropped;
        }
    }
    std::memcpy(m_data + m_write, data, length);
    m_write += static_cast<int32_t>(length);
    return result;
}

void Em_MnfctrBuffer::Clear()
{
    Em_CrtSect_Lock lock(&m_lock);
    ClearLocked();
}

void Em_MnfctrBuffer::CompactIfAbove(int32_t above)
{
    Em_CrtSect_Lock lock(&m_lock);
    if (m_write > above && m_consumed > 0) {
        CompactLocked();
    }
}

void Em_MnfctrBuffer::Consume(DWORD count, uint32_t generation)
{
    Em_CrtSect_Lock lock(&m_lock);
    if (generation != m_generation) {
        return;
    }
    const int32_t left = m_write - m_consumed;
    m_consumed += count < static_cast<DWORD>(left) ? static_cast<int32_t>(count) : left;
    m_read = m_consumed;
}

DWORD Em_MnfctrBuffer::Room() const
{
    Em_CrtSect_Lock lock(&m_lock);
    return static_cast<DWORD>(kSize - (m_write - m_consumed));
}

int32_t Em_MnfctrBuffer::ReadIndex() const
{
    Em_CrtSect_Lock lock(&m_lock);
    return m_read;
}

int32_t Em_MnfctrBuffer::WriteIndex() const
{
    Em_CrtSect_Lock lock(&m_lock);
    return m_write;
}

int32_t Em_MnfctrBuffer::ConsumedIndex() const
{
    Em_CrtSect_Lock lock(&m_lock);
    return m_consumed;
}

void Em_MnfctrBuffer::CompactLocked()
{
    if (m_consumed == 0) {
        return;
    }
    std::memmove(m_data, m_data + m_consumed, static_cast<size_t>(m_write - m_consumed));
    m_write -= m_consumed;
    m_read -= m_consumed;
    m_consumed = 0;
}

void Em_MnfctrBuffer::ClearLocked()
{
    m_read = m_write = m_consumed = 0;
    ++m_generation;
}

}  // namespace VnParse
}  // namespace Tessary2011
