// One satellites-in-view sentence, read the same way by every family:
//   $GPGSV,3,1,11,03,03,111,00,04,15,270,00,06,01,010,00,13,06,292,00*74
//   1 messages in group   2 message number   3 satellites in view
//   then per satellite: PRN, elevation [deg], azimuth [deg], SNR [dB-Hz]
//   (NMEA 4.1x: a signal id after the last satellite)
// Where the satellites go (by message number or appended, by talker or by
// PRN) and when a group counts as complete are the families' own rules and
// stay in their parsers.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/Em_NmeaFields.h"
#include "engine/Em_Parser.h"

namespace Tessary2011 {
namespace VnParse {

class Em_GsvSentence {
public:
    explicit Em_GsvSentence(std::string_view sentence);

    const Em_NmeaFields& Fields() const { return m_fields; }
    int32_t Total() const { return m_total; }    // messages in the group
    int32_t Number() const { return m_number; }  // this message's number
    int32_t InView() const { return m_inView; }  // satellites in view, as announced
    int32_t FirstPrn() const { return m_fields.Int(kFirstPrnField); }
    // The last message (or one past it): the group is complete.
    bool CompletesGroup() const { return m_number >= m_total; }
    // The first satellite is present and numbered as a GLONASS slot.
    bool FirstPrnIsGlonass() const;

    // Satellite k (0 first) as a new record, when all four of its fields are
    // present; the SNR is clamped to +-1e6. False (record untouched) otherwise.
    bool ReadSatellite(int k, SATLLITE_STR& sat) const;
    // Satellite k over a kept record: each of its fields that is present and
    // not empty replaces the kept value. False when its PRN field is absent.
    bool UpdateSatellite(int k, SATLLITE_STR& sat) const;

    // Message 1 empties the table; every message sets the count as announced
    // (it may exceed the 32 records the table holds).
    void StartTable(Em_SatTable& table) const;
    // The satellites of message m of a group into table indices 4(m-1)+k,
    // the last message ending at index InView()-1; nothing past record 32,
    // nothing for a message numbered outside 1..Total(). The walk stops at
    // the first satellite that cannot be read.
    enum class Fill { Whole, Update };  // ReadSatellite or UpdateSatellite
    void WalkByNumber(Em_SatTable& table, Fill fill) const;

    // ---- GLONASS groups ----------------------------------------------------
    // A GLONASS table holds the records of the group under way with their
    // NMEA numbers (65-96) and turns them into slot numbers (38-69) when the
    // group completes. `nmea` marks the records that still hold NMEA numbers
    // (bit i = record i), so that each record is renumbered exactly once,
    // whatever messages were lost or repeated before.
    //
    // StartTable for a GLONASS table; true when this message starts a group
    // (message 1: table and marks emptied).
    bool StartGlonassTable(Em_SatTable& table, uint32_t& nmea) const;
    // WalkByNumber for a GLONASS table. A satellite read with a GLONASS number
    // is marked; one whose PRN field holds anything else (another system's
    // number, a number too large for any field, nothing) leaves an empty
    // record. Under Fill::Update an empty PRN field keeps the record as it was.
    void WalkGlonass(Em_SatTable& table, Fill fill, uint32_t& nmea) const;
    // Completes a group over the first min(count, 32) records: marked records
    // get their slot numbers, records that already hold slot numbers stay,
    // empty records and any other number drop out. The satellites kept move
    // to the front of the table, in order, and the count becomes theirs.
    static void CompleteGlonassGroup(Em_SatTable& table, uint32_t& nmea);

    static constexpr int kSatellitesPerSentence = 4;
    // NMEA numbers GLONASS slots 65-96; the tables hold them 27 lower (38-69).
    static constexpr int32_t kGlonassFirst = 65;
    static constexpr int32_t kGlonassLast = 96;
    static constexpr int32_t kGlonassShift = 27;
    static bool IsGlonassNumber(int32_t prn) { return prn >= kGlonassFirst && prn <= kGlonassLast; }
    // An NMEA GLONASS number as the tables hold it; any other number (empty,
    // damaged, another system's) is kept as read.
    static int32_t GlonassSlotNumber(int32_t prn) { return IsGlonassNumber(prn) ? prn - kGlonassShift : prn; }
    static bool IsGlonassSlot(int32_t prn)
    {
        return prn >= kGlonassFirst - kGlonassShift && prn <= kGlonassLast - kGlonassShift;
    }

private:
    static constexpr int kFirstPrnField = 4;
    static int PrnField(int k) { return kFirstPrnField + 4 * k; }
    // The walk by number, calling taken(k, index) after satellite k of the
    // message was read into record `index`.
    template <typename Taken>
    void Walk(Em_SatTable& table, Fill fill, Taken taken) const;

    Em_NmeaFields m_fields;
    int32_t m_total;
    int32_t m_number;
    int32_t m_inView;
};

}  // namespace VnParse
}  // namespace Tessary2011
