#include "service/EmGnss_CommandQueue.h"

#include <algorithm>
#include <cstring>

namespace Tessary2011 {
namespace VnDevice {

using VnParse::_STR_CMD;
using VnParse::Em_CrtSect_Lock;
using VnParse::EM_CMD_DATA_SIZE;

EmGnss_CommandQueue::EmGnss_CommandQueue() { m_lock.InitializeSection(); }

EmGnss_CommandQueue::~EmGnss_CommandQueue() { m_lock.DeleteSection(); }

void EmGnss_CommandQueue::Append(const std::vector<_STR_CMD>& records) {
    Em_CrtSect_Lock lock(&m_lock);
    m_records.insert(m_records.end(), records.begin(), records.end());
}

size_t EmGnss_CommandQueue::AppendCorrections(const std::vector<_STR_CMD>& records) {
    Em_CrtSect_Lock lock(&m_lock);
    m_corrections.insert(m_corrections.end(), records.begin(), records.end());
    const size_t dropped = m_corrections.size() > kMaxCorrections ? m_corrections.size() - kMaxCorrections : 0;
    m_corrections.erase(m_corrections.begin(), m_corrections.begin() + static_cast<std::ptrdiff_t>(dropped));
    return dropped;
}

size_t EmGnss_CommandQueue::ClearCorrections() {
    Em_CrtSect_Lock lock(&m_lock);
    const size_t dropped = m_corrections.size();
    std::deque<_STR_CMD>().swap(m_corrections);
    return dropped;
}

bool EmGnss_CommandQueue::TakeNext(_STR_CMD& record) {
    Em_CrtSect_Lock lock(&m_lock);
    if (m_next < m_records.size()) {
        record = m_records[m_next++];
        ReleaseDrained();
        return true;
    }
    if (m_corrections.empty()) return false;
    record = m_corrections.front();
    m_corrections.pop_front();
    return true;
}

std::vector<_STR_CMD> EmGnss_CommandQueue::TakeAll() {
    std::vector<_STR_CMD> taken;
    Em_CrtSect_Lock lock(&m_lock);
    taken.assign(m_records.begin() + static_cast<std::ptrdiff_t>(m_next), m_records.end());
    taken.insert(taken.end(), m_corrections.begin(), m_corrections.end());
    m_next = m_records.size();
    ReleaseDrained();
    std::deque<_STR_CMD>().swap(m_corrections);
    return taken;
}

void EmGnss_CommandQueue::ReleaseDrained() {
    if (m_next < m_records.size()) return;
    m_next = 0;
    if (m_records.capacity() > kKeptCapacity) {
        std::vector<_STR_CMD>().swap(m_records);
    } else {
        m_records.clear();
    }
}

size_t EmGnss_CommandQueue::Size() {
    Em_CrtSect_Lock lock(&m_lock);
    return m_records.size() - m_next + m_corrections.size();
}

size_t EmGnss_CommandQueue::CorrectionCount() {
    Em_CrtSect_Lock lock(&m_lock);
    return m_corrections.size();
}

size_t EmGnss_CommandQueue::Capacity() {
    Em_CrtSect_Lock lock(&m_lock);
    return m_records.capacity();
}

std::vector<_STR_CMD> EmGnss_CommandQueue::Split(const BYTE* data, DWORD length) {
    std::vector<_STR_CMD> records;
    if (data == nullptr || length == 0) return records;
    records.reserve(length / EM_CMD_DATA_SIZE + 1);
    for (DWORD offset = 0; offset < length; offset += EM_CMD_DATA_SIZE) {
        _STR_CMD record{};
        record.length = std::min<DWORD>(EM_CMD_DATA_SIZE, length - offset);
        record.delay = kDataDelay;
        std::memcpy(record.data, data + offset, record.length);
        records.push_back(record);
    }
    return records;
}

DWORD EmGnss_CommandQueue::CappedDelay(const _STR_CMD& record) { return std::min(record.delay, kMaxDelay); }

DWORD EmGnss_CommandQueue::ValidLength(const _STR_CMD& record) { return std::min(record.length, EM_CMD_DATA_SIZE); }

}  // namespace VnDevice
}  // namespace Tessary2011
