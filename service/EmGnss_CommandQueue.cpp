/*
 * Queues records for a serial port in two parts: commands in a vector read by index, and
 * correction data in a deque bounded by bytes, which merges records and drops its oldest ones.
 * TakeNext hands out one record at a time, commands first. m_inHand marks a taken record as still
 * in use until Done, and Drained and PendingTimeUs count that record. Time estimates come from
 * byte counts at the port's baud rate, or from a record's own delay when that is longer. Members
 * that touch the queues take m_lock; DropOldestCorrections and ReleaseDrained do not, and are
 * called only with it held.
 */
#include "service/EmGnss_CommandQueue.h"

#include <algorithm>
#include <cstring>

namespace Tessary2011 {
namespace VnDevice {

using VnParse::_STR_CMD;
using VnParse::EM_CMD_DATA_SIZE;
using VnParse::Em_CrtSect_Lock;

EmGnss_CommandQueue::EmGnss_CommandQueue() { m_lock.InitializeSection(); }

EmGnss_CommandQueue::~EmGnss_CommandQueue() { m_lock.DeleteSection(); }

// Commands are queued as given, with no length check and no merging.
void EmGnss_CommandQueue::Append(const std::vector<_STR_CMD>& records)
{
    Em_CrtSect_Lock lock(&m_lock);
    m_records.reserve(m_records.size() + records.size());
    for (const _STR_CMD& r : records)
        m_records.push_back({r, Kind::Command});
}

size_t EmGnss_CommandQueue::AppendCorrections(const std::vector<_STR_CMD>& records, size_t boundBytes)
{
    Em_CrtSect_Lock lock(&m_lock);
    for (const _STR_CMD& r : records) {
        // Zero-length records are skipped, and a length above EM_CMD_DATA_SIZE counts as
        // EM_CMD_DATA_SIZE.
        const DWORD length = ValidLength(r);
        if (length == 0)
            continue;
        // Whole records only: a record may be a frame of its own (the maker's
        // receivers wrap corrections), which must not be cut in two. A record
        // with a delay of its own stays alone, so that its delay follows it.
        if (!m_corrections.empty() && !HasOwnDelay(r) && !HasOwnDelay(m_corrections.back()) &&
            ValidLength(m_corrections.back()) + length <= EM_CMD_DATA_SIZE) {
            _STR_CMD& last = m_corrections.back();
            const DWORD at = ValidLength(last);
            // Example: a 40-byte record after a 100-byte one becomes one 140-byte record, provided
            // 140 fits in EM_CMD_DATA_SIZE and neither record has its own delay.
            std::memcpy(last.data + at, r.data, length);
            last.length = at + length;
        } else {
            m_corrections.push_back(r);
            // A new record keeps its delay, but its length is clamped to the valid length.
            m_corrections.back().length = length;
        }
        // m_correctionBytes is the sum of the valid lengths of all queued corrections.
        m_correctionBytes += length;
    }
    // The bound is applied after every record has been added, so whole oldest records go; the
    // result is the number of bytes dropped.
    return DropOldestCorrections(boundBytes);
}

size_t EmGnss_CommandQueue::PromoteCorrections(size_t keepBytes)
{
    Em_CrtSect_Lock lock(&m_lock);
    // Trims to keepBytes first, then moves the rest behind the commands as Correction records, so
    // TakeNext sends them in order after any commands already queued.
    const size_t dropped = DropOldestCorrections(keepBytes);
    for (const _STR_CMD& r : m_corrections)
        m_records.push_back({r, Kind::Correction});
    // Swapping with an empty deque releases its storage rather than only emptying it.
    std::deque<_STR_CMD>().swap(m_corrections);
    m_correctionBytes = 0;
    return dropped;
}

size_t EmGnss_CommandQueue::DropOldestCorrections(size_t keepBytes)
{
    size_t dropped = 0;
    // Records are dropped from the front and only whole, so the total can end below keepBytes. For
    // example, records of 300 and 200 bytes with keepBytes 400 lose the 300-byte one and leave
    // 200.
    while (m_correctionBytes > keepBytes && !m_corrections.empty()) {
        const DWORD length = ValidLength(m_corrections.front());
        dropped += length;
        m_correctionBytes -= length;
        m_corrections.pop_front();
    }
    return dropped;
}

bool EmGnss_CommandQueue::TakeNext(_STR_CMD& record, Kind* kind)
{
    Em_CrtSect_Lock lock(&m_lock);
    // Commands, including promoted corrections, go before loose corrections.
    if (m_next < m_records.size()) {
        // The record is copied into m_taken, so it survives ReleaseDrained clearing m_records.
        m_taken = m_records[m_next++];
        ReleaseDrained();
    } else if (!m_corrections.empty()) {
        m_taken = {m_corrections.front(), Kind::Correction};
        m_corrections.pop_front();
        m_correctionBytes -= ValidLength(m_taken.record);
    } else {
        // When nothing is left, this also clears m_inHand.
        m_inHand = false;
        return false;
    }
    m_inHand = true;
    record = m_taken.record;
    if (kind != nullptr)
        *kind = m_taken.kind;
    return true;
}

void EmGnss_CommandQueue::Done()
{
    Em_CrtSect_Lock lock(&m_lock);
    // Until Done is called, Drained stays false and PendingTimeUs still counts the taken record.
    m_inHand = false;
}

bool EmGnss_CommandQueue::Drained()
{
    Em_CrtSect_Lock lock(&m_lock);
    return !m_inHand && m_next == m_records.size() && m_corrections.empty();
}

uint64_t EmGnss_CommandQueue::PendingTimeUs(DWORD baud)
{
    Em_CrtSect_Lock lock(&m_lock);
    uint64_t us = m_inHand ? RecordTimeUs(m_taken.record, m_taken.kind, baud) : 0;
    for (size_t i = m_next; i < m_records.size(); ++i)
        us += RecordTimeUs(m_records[i].record, m_records[i].kind, baud);
    for (const _STR_CMD& r : m_corrections)
        us += RecordTimeUs(r, Kind::Correction, baud);
    return us;
}

std::vector<_STR_CMD> EmGnss_CommandQueue::TakeAll()
{
    std::vector<_STR_CMD> taken;
    Em_CrtSect_Lock lock(&m_lock);
    // m_next never exceeds m_records.size(), so the subtraction cannot wrap. m_inHand is left as
    // it is: a record already taken still waits for Done.
    taken.reserve(m_records.size() - m_next + m_corrections.size());
    for (size_t i = m_next; i < m_records.size(); ++i)
        taken.push_back(m_records[i].record);
    taken.insert(taken.end(), m_corrections.begin(), m_corrections.end());
    m_next = m_records.size();
    ReleaseDrained();
    std::deque<_STR_CMD>().swap(m_corrections);
    m_correctionBytes = 0;
    return taken;
}

// Once every record has been taken, the index and the vector are reset. A vector grown past
// kKeptCapacity is freed, so one burst does not keep its memory.
void EmGnss_CommandQueue::ReleaseDrained()
{
    if (m_next < m_records.size())
        return;
    m_next = 0;
    if (m_records.capacity() > kKeptCapacity) {
        std::vector<Queued>().swap(m_records);
    } else {
        m_records.clear();
    }
}

size_t EmGnss_CommandQueue::Size()
{
    Em_CrtSect_Lock lock(&m_lock);
    return m_records.size() - m_next + m_corrections.size();
}

size_t EmGnss_CommandQueue::CorrectionCount()
{
    Em_CrtSect_Lock lock(&m_lock);
    return m_corrections.size();
}

size_t EmGnss_CommandQueue::CorrectionBytes()
{
    Em_CrtSect_Lock lock(&m_lock);
    return m_correctionBytes;
}

size_t EmGnss_CommandQueue::Capacity()
{
    Em_CrtSect_Lock lock(&m_lock);
    return m_records.capacity();
}

std::vector<_STR_CMD> EmGnss_CommandQueue::Split(const BYTE* data, DWORD length)
{
    std::vector<_STR_CMD> records;
    if (data == nullptr || length == 0)
        return records;
    // Example: with length = 2 * EM_CMD_DATA_SIZE + 10, this gives three records, the last holding
    // 10 bytes. Each record gets kDataDelay, so HasOwnDelay is false for all of them and they can
    // be merged as corrections.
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

uint64_t EmGnss_CommandQueue::RecordTimeUs(const _STR_CMD& record, Kind kind, DWORD baud)
{
    const uint64_t wireUs = WireTimeUs(ValidLength(record), baud);
    // A correction without its own delay costs only its wire time. Any other record costs the
    // longer of its wire time and its capped delay converted to microseconds.
    if (kind == Kind::Correction && !HasOwnDelay(record))
        return wireUs;
    return std::max(wireUs, static_cast<uint64_t>(CappedDelay(record)) * 1000u);
}

bool EmGnss_CommandQueue::HasOwnDelay(const _STR_CMD& record) { return record.delay != kDataDelay; }

DWORD EmGnss_CommandQueue::ValidLength(const _STR_CMD& record) { return std::min(record.length, EM_CMD_DATA_SIZE); }

uint64_t EmGnss_CommandQueue::WireTimeUs(size_t bytes, DWORD baud)
{
    if (baud == 0)
        baud = kFallbackBaud;
    // A baud of 0 uses kFallbackBaud. Example: 96 bytes at 9600 baud take 96 * kBitsPerByte *
    // 1000000 / 9600 = kBitsPerByte * 10000 µs.
    return static_cast<uint64_t>(bytes) * kBitsPerByte * 1000000u / baud;
}

size_t EmGnss_CommandQueue::PortBytes(DWORD baud, DWORD seconds)
{
    if (baud == 0)
        baud = kFallbackBaud;
    // Divides first, giving whole bytes per second (baud / kBitsPerByte), then multiplies by the
    // number of seconds.
    return static_cast<size_t>(baud) / kBitsPerByte * seconds;
}

size_t EmGnss_CommandQueue::BacklogBound(DWORD baud)
{
    // The bound is never below one full record, so a single maximal record always fits within it.
    return std::max<size_t>(PortBytes(baud, kBacklogSeconds), EM_CMD_DATA_SIZE);
}

size_t EmGnss_CommandQueue::StopBacklog(DWORD baud) { return PortBytes(baud, kStopBacklogSeconds); }

}  // namespace VnDevice
}  // namespace Tessary2011
