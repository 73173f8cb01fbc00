// The device layer's command queue: `_STR_CMD` records in the order they were
// queued, guarded by the queue lock. Producers on any thread append; the
// writer thread takes one record at a time and writes it outside the lock.
//
// Correction data from a caster go to a queue of their own, behind every
// command. They are joined into records of up to 512 bytes as they come (a
// source that passes each small packet on at once still fills the records),
// and the writer waits after each only for its time on the wire, so the
// corrections go out as fast as the port carries them. The backlog is
// bounded in the port's time (kBacklogSeconds at its baud; the oldest records
// are dropped past it), so that a caster sending faster than the port never
// fills memory nor delays the board by more than that.
//
// A family may give its correction records a delay of its own: the maker's
// receivers take corrections in frames of at most 55 data bytes, each with
// 10 ms after it. Such a record is never joined with another, and the writer
// waits after it the longer of its delay and its time on the wire. A record
// carries its own delay when its delay is not kDataDelay, the delay every
// family gives the plain data it cuts (HasOwnDelay): the record is the
// engine's fixed 520-byte layout and has no room for a flag, and the delay is
// what the family means.
//
// The record the writer took last stays "in hand" until the writer says it
// is done with it (its wait is over) or takes the next: a close that lets the
// queue drain first waits until nothing is queued and nothing is in hand,
// and bounds its wait by the port time of both (PendingTimeUs). A record's
// port time is what the port needs for it: its bytes' time on the wire at the
// port's baud, or the delay the board wants after it when that is longer
// (commands and corrections with a delay of their own alike); plain
// corrections have only their time on the wire. A 512-byte command with
// 100 ms after it takes 533 ms at 9600 baud, the same command 100 ms at
// 115200 baud.
//
// Before the board goes back to autonomous positioning, what is still queued
// is moved in front of the commands that follow, keeping at most
// kStopBacklogSeconds of the port's time (the newest): the board gets the
// last corrections, and an older backlog does not hold up the commands.
//
//   baud     backlog bound   kept before the autonomous commands
//   9600      4800 bytes        960 bytes
//   38400    19200 bytes       3840 bytes
//   115200   57600 bytes      11520 bytes
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "engine/Em_Critcal_Section.h"
#include "engine/Em_Records.h"
#include "platform/wintypes.h"

namespace Tessary2011 {
namespace VnDevice {

class EmGnss_CommandQueue {
public:
    // Records cut from plain data carry this delay [ms], the engine's own.
    static constexpr DWORD kDataDelay = VnParse::EM_DELAY_DATA;
    // The writer never waits longer than this after one record [ms].
    static constexpr DWORD kMaxDelay = 3000;
    // A drained queue keeps its storage up to this many records.
    static constexpr size_t kKeptCapacity = 40;
    // Bits on the line for one byte: start bit, 8 data bits, stop bit.
    static constexpr DWORD kBitsPerByte = 10;
    // Queued corrections are kept up to this much of the port's time [s] ...
    static constexpr DWORD kBacklogSeconds = 5;
    // ... and up to this much goes before the autonomous commands [s].
    static constexpr DWORD kStopBacklogSeconds = 1;
    // The rate assumed for a port whose baud is not known (0) [bit/s].
    static constexpr DWORD kFallbackBaud = 9600;

    // What a taken record is: its wait after writing differs.
    enum class Kind { Command, Correction };

    EmGnss_CommandQueue();
    ~EmGnss_CommandQueue();
    EmGnss_CommandQueue(const EmGnss_CommandQueue&) = delete;
    EmGnss_CommandQueue& operator=(const EmGnss_CommandQueue&) = delete;

    // Appends every record, in order, under the queue lock.
    void Append(const std::vector<VnParse::_STR_CMD>& records);
    // Appends correction records after those queued, each joined to the last
    // queued one when it fits whole into its 512 bytes and neither carries a
    // delay of its own; then drops the oldest records while more than
    // `boundBytes` are queued. Returns the bytes dropped.
    size_t AppendCorrections(const std::vector<VnParse::_STR_CMD>& records, size_t boundBytes);
    // Drops the oldest queued corrections while more than `keepBytes` are
    // queued and moves the rest behind the queued commands, so that they are
    // written before any record appended later. Returns the bytes dropped.
    size_t PromoteCorrections(size_t keepBytes);
    // The next record to write: the oldest command (or promoted correction),
    // else the oldest correction; it is in hand until Done or the next take.
    // False when nothing is queued (nothing is in hand then).
    bool TakeNext(VnParse::_STR_CMD& record, Kind* kind = nullptr);
    // The writer is done with the record in hand: written, and its wait over.
    void Done();
    // Nothing queued and nothing in hand.
    bool Drained();
    // What the writer still needs for the record in hand (counted whole) and
    // every queued record at `baud`, each at its RecordTimeUs [us].
    uint64_t PendingTimeUs(DWORD baud);
    // Moves every queued record out (commands, then corrections) and empties
    // the queue; command storage that grew past kKeptCapacity records is
    // released.
    std::vector<VnParse::_STR_CMD> TakeAll();
    // Queued records of both kinds.
    size_t Size();
    // Corrections not yet promoted: records and bytes.
    size_t CorrectionCount();
    size_t CorrectionBytes();
    size_t Capacity();

    // Cuts data into records of at most 512 bytes with delay kDataDelay:
    // 1025 bytes give 512, 512 and 1. Nothing for null data or length 0.
    static std::vector<VnParse::_STR_CMD> Split(const BYTE* data, DWORD length);
    // The wait after a command record: its delay, at most kMaxDelay.
    static DWORD CappedDelay(const VnParse::_STR_CMD& record);
    // The port time of one record at `baud` [us]: its time on the wire, or
    // its capped delay when that is longer; for a correction without a delay
    // of its own, its time on the wire only.
    static uint64_t RecordTimeUs(const VnParse::_STR_CMD& record, Kind kind, DWORD baud);
    // Whether a correction record carries a delay of its family's own, to be
    // kept after it: any delay other than kDataDelay.
    static bool HasOwnDelay(const VnParse::_STR_CMD& record);
    // Valid bytes of a record, never more than its data array holds.
    static DWORD ValidLength(const VnParse::_STR_CMD& record);
    // Time the port takes to send `bytes` at `baud` [us].
    static uint64_t WireTimeUs(size_t bytes, DWORD baud);
    // Bytes the port carries in `seconds` at `baud`.
    static size_t PortBytes(DWORD baud, DWORD seconds);
    // The correction backlog bound at `baud`: kBacklogSeconds of the port,
    // never less than one record.
    static size_t BacklogBound(DWORD baud);
    // What may still go before the autonomous commands at `baud`.
    static size_t StopBacklog(DWORD baud);

private:
    struct Queued {
        VnParse::_STR_CMD record;
        Kind kind;
    };

    // With the lock held: empties the command list once every record is taken.
    void ReleaseDrained();
    // With the lock held: drops the oldest corrections past `keepBytes`.
    size_t DropOldestCorrections(size_t keepBytes);

    VnParse::Em_Critcal_Section m_lock;
    std::vector<Queued> m_records;
    size_t m_next = 0;  // first record of m_records not yet taken
    std::deque<VnParse::_STR_CMD> m_corrections;
    size_t m_correctionBytes = 0;  // valid bytes in m_corrections
    bool m_inHand = false;         // the writer holds m_taken, the record taken last
    Queued m_taken{};
};

}  // namespace VnDevice
}  // namespace Tessary2011
