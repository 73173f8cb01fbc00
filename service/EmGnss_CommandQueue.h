// The device layer's command queue: `_STR_CMD` records in the order they were
// queued, guarded by the queue lock. Producers on any thread append; the
// writer thread takes everything at once and writes it outside the lock.
#pragma once

#include <cstddef>
#include <vector>

#include "engine/Em_Critcal_Section.h"
#include "engine/Em_Records.h"
#include "platform/wintypes.h"

namespace Tessary2011 {
namespace VnDevice {

class EmGnss_CommandQueue {
public:
    // Records cut from plain data carry this delay [ms].
    static constexpr DWORD kDataDelay = 100;
    // The writer never waits longer than this after one record [ms].
    static constexpr DWORD kMaxDelay = 3000;
    // A drained queue keeps its storage up to this many records.
    static constexpr size_t kKeptCapacity = 40;

    EmGnss_CommandQueue();
    ~EmGnss_CommandQueue();
    EmGnss_CommandQueue(const EmGnss_CommandQueue&) = delete;
    EmGnss_CommandQueue& operator=(const EmGnss_CommandQueue&) = delete;

    // Appends every record, in order, under the queue lock.
    void Append(const std::vector<VnParse::_STR_CMD>& records);
    // Moves every queued record out, in order, and empties the queue; storage
    // that grew past kKeptCapacity records is released.
    std::vector<VnParse::_STR_CMD> TakeAll();
    size_t Size();
    size_t Capacity();

    // Cuts data into records of at most 512 bytes with delay kDataDelay:
    // 1025 bytes give 512, 512 and 1. Nothing for null data or length 0.
    static std::vector<VnParse::_STR_CMD> Split(const BYTE* data, DWORD length);
    // The wait after a record: its delay, at most kMaxDelay.
    static DWORD CappedDelay(const VnParse::_STR_CMD& record);
    // Valid bytes of a record, never more than its data array holds.
    static DWORD ValidLength(const VnParse::_STR_CMD& record);

private:
    VnParse::Em_Critcal_Section m_lock;
    std::vector<VnParse::_STR_CMD> m_records;
};

}  // namespace VnDevice
}  // namespace Tessary2011
