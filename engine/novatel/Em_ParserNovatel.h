// Parser of the NovAtel board family (board type 2).
//
// The board hands over each binary log after its CRC-32 check; this parser
// decodes the logs below into the engine's data model and raises the
// status-flag bits of what the log changed. NMEA sentences go to the parser
// base, except the satellites-in-view sentences, which are decoded here so
// that they can be merged with the signal strengths of the compressed range
// log while the board sends raw observations.
//
//   id    log            decoded into
//    7    GPSEPHEM       ephemeris table (decoded ephemeris)
//   41    RAWEPHEM       ephemeris table (subframes 1-3); PPK recording
//   42    BESTPOS        position, type, precisions, time, satellite counts, solution word
//   43    RANGE          observations
//  140    RANGECMP       observations, loss of lock, satellite SNRs; PPK recording
//  174    PSRDOP         DOPs and elevation cutoff
//  175    REFSTATION     reference-station position (ECEF)
//  233-5  PASSCOM1-3     pass-through characters
// 1047    decoded ephemeris in the GPSEPHEM layout; PPK recording
// Every other id is accepted without effect.
//
// A log shorter than the fields its decoder reads is accepted without
// changing the data model. Record counts of the range logs are used only as
// far as the body holds whole records.
#pragma once

#include <cstdint>

#include "engine/Em_Parser.h"

namespace Tessary2011 {
namespace VnParse {

// Message ids of the logs this parser decodes.
enum Em_NovatelLogId : LONG {
    NOVATEL_LOG_GPSEPHEM = 7,
    NOVATEL_LOG_RAWEPHEM = 41,
    NOVATEL_LOG_BESTPOS = 42,
    NOVATEL_LOG_RANGE = 43,
    NOVATEL_LOG_RANGECMP = 140,
    NOVATEL_LOG_PSRDOP = 174,
    NOVATEL_LOG_REFSTATION = 175,
    NOVATEL_LOG_PASSCOM1 = 233,
    NOVATEL_LOG_PASSCOM2 = 234,
    NOVATEL_LOG_PASSCOM3 = 235,
    NOVATEL_LOG_EPHEMERIS_1047 = 1047,
};

// Body sizes [bytes].
constexpr DWORD NOVATEL_BESTPOS_BODY = 72;
constexpr DWORD NOVATEL_EPHEM_BODY_READ = 204;  // fields read of the 224-byte decoded ephemeris
constexpr DWORD NOVATEL_RAWEPHEM_BODY = 102;    // PRN, week, seconds, three 30-byte subframes
constexpr DWORD NOVATEL_RANGE_RECORD = 44;
constexpr DWORD NOVATEL_RANGECMP_RECORD = 24;
constexpr DWORD NOVATEL_PSRDOP_BODY_READ = 24;      // the six floats up to the elevation mask
constexpr DWORD NOVATEL_REFSTATION_BODY_READ = 28;  // status, X, Y, Z
// Bytes of a message 1047 frame appended to the PPK recording (at most the frame).
constexpr DWORD NOVATEL_1047_PPK_BYTES = 266;

// Completion-word bit of the SBAS table (the parser base names GPS, GLONASS, BDS).
constexpr DWORD EM_DONE_SBAS = 64;

// Satellite numbers 0-255 on two frequencies: the loss-of-lock slots.
constexpr int NOVATEL_LOCK_SLOTS = 256 * EM_NFREQ;

class Em_ParserNovatel : public Em_Parser {
public:
    Em_ParserNovatel();

    // Returns 0 for a missing frame, id or length; 1 otherwise. Clears the
    // status-flag word first.
    DWORD Parse_Binary(const BYTE* frame, LONG msgId, DWORD length) override;
    // Satellites in view, merged with the compressed range log while raw
    // observations arrive.
    void Parse_GpGsv(const std::string& sentence) override;
    void Parse_GlGsv(const std::string& sentence) override;
    void Parse_BdGsv(const std::string& sentence) override;
    // The ephemeris export answers true and writes nothing.
    bool GetEphemerisData(BYTE* buffer, int size, int& length) override;
    bool GetEphemerisObservations(BYTE* buffer, int size, int& length) override;

    // One log split into header fields and body (the body without the CRC,
    // never longer than the frame holds).
    struct Log {
        const BYTE* frame;
        DWORD frameLength;
        const BYTE* body;
        DWORD bodyLength;
        BYTE msgType;   // bit 7 set: a response
        uint16_t week;  // GPS week
        uint32_t ms;    // [ms] of the GPS week
    };

private:
    // Decoders, one per log.
    void DecodeBestPos(const Log& log);
    void DecodeDops(const Log& log);
    void DecodeRefStation(const Log& log);
    void DecodePassCom(const Log& log);
    void DecodeEphemeris(const Log& log);
    void DecodeEphemeris1047(const Log& log);
    void DecodeRawEphemeris(const Log& log);
    void DecodeRange(const Log& log);
    void DecodeRangeCmp(const Log& log);

    // Stores an ephemeris when its IODE differs from the stored one.
    void StoreEphemeris(const em_eph_t& eph);
    // Empties the observation set.
    void ClearObservations();
    // The observation of a satellite in this epoch, appended when new;
    // nullptr when the set is full.
    em_obsd_t* ObservationOf(uint8_t sat, const Gnss_Time& epoch);
    // Step after the compressed range log: signal strengths into the
    // satellite tables waiting for them.
    void MergeSnrs();
    // The satellite's observation of this epoch, or nullptr.
    const em_obsd_t* FindObservation(int sat) const;

    // Best position: the last body of a log (not a response), evaluated
    // again by a response frame.
    BYTE m_bestPos[NOVATEL_BESTPOS_BODY] = {};
    bool m_bestPosKept = false;

    // Loss-of-lock memory of the compressed range log, per slot
    // (satellite number x 2 + frequency index).
    double m_lastLockTime[NOVATEL_LOCK_SLOTS] = {};  // [s]
    uint8_t m_lastHalfCycle[NOVATEL_LOCK_SLOTS] = {};
    Gnss_Time m_prevEpoch{};  // epoch of the previous compressed range log
    bool m_havePrevEpoch = false;

    // Time of the observation set.
    uint16_t m_obsWeek = 0;
    uint32_t m_obsMs = 0;  // [ms]

    // GPS GSV: the GPS and SBAS tables are emptied at their first satellite
    // after a message number 1.
    bool m_gpsClearPending = false;
    bool m_sbasClearPending = false;
};

}  // namespace VnParse
}  // namespace Tessary2011
