// The device layer's command queue: `_STR_CMD` records in the order they were
// queued, guarded by the queue lock. Producers on any thread append; the
// writer thread takes one record at a time and writes it outside the lock.
//
// Correction data from a caster go to a queue of their own, bounded to a
// few seconds' worth at the writer's pace (the oldest records are dropped
// past it), so that a caster sending faster than the port is written never
// fills memory nor delays the board by more than that. Commands go before
// any queued correction, and a stop of the corrections drops those queued.
#pragma once

#include <cstddef>
#include <deque>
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
    // Correction records kept at most: 5 s at one record per kDataDelay.
    static constexpr size_t kMaxCorrections = 50;

    EmGnss_CommandQueue();
    ~EmGnss_CommandQueue();
    EmGnss_CommandQueue(const EmGnss_CommandQueue&) = delete;
    EmGnss_CommandQueue& operator=(const EmGnss_CommandQueue&) = delete;

    // Appends every record, in order, under the queue lock.
    void Append(const std::vector<VnParse::_STR_CMD>& records);
    // Appends correction records after those queued; past kMaxCorrections
    // the oldest are dropped. Returns how many were dropped.
    size_t AppendCorrections(const std::vector<VnParse::_STR_CMD>& records);
    // Drops every queued correction record; returns how many.
    size_t ClearCorrections();
    // The next record to write: the oldest command, else the oldest
    // correction. False when nothing is queued.
    bool TakeNext(VnParse::_STR_CMD& record);
    // Moves every queued record out (commands, then corrections) and empties
    // the queue; command storage that grew past kKeptCapacity records is
    // released.
    std::vector<VnParse::_STR_CMD> TakeAll();
    // Queued records of both kinds.
    size_t Size();
    size_t CorrectionCount();
    size_t Capacity();

    // Cuts data into records of at most 512 bytes with delay kDataDelay:
    // 1025 bytes give 512, 512 and 1. Nothing for null data or length 0.
    static std::vector<VnParse::_STR_CMD> Split(const BYTE* data, DWORD length);
    // The wait after a record: its delay, at most kMaxDelay.
    static DWORD CappedDelay(const VnParse::_STR_CMD& record);
    // Valid bytes of a record, never more than its data array holds.
    static DWORD ValidLength(const VnParse::_STR_CMD& record);

private:
    // With the lock held: empties the command list once every record is taken.
    void ReleaseDrained();

    VnParse::Em_Critcal_Section m_lock;
    std::vector<VnParse::_STR_CMD> m_records;
    size_t m_next = 0;  // first record of m_records not yet taken
    std::deque<VnParse::_STR_CMD> m_corrections;
};

}  // namespace VnDevice
}  // namespace Tessary2011
