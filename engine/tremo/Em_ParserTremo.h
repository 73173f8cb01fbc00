// Parser of the own raw board (board type 3) and its connection to the
// software RTK engine (RtkEngine.h).
//
// The board sends NovAtel-format binary logs (sync AA 44 12, 28-byte
// header, CRC-32 checked by the board object) and NMEA. Logs:
//
//   id   log                      decoded into                           status bits
//    37  VERSION                  header and 108 body bytes kept         -
//    41  RAWEPHEM                 ephemeris record -> engine             -
//    42  BESTPOS                  time, precisions, position, type       0x1000000 0x800000 0x20000
//                                                                        0x20000000 (0x10000000)
//    43  RANGE, 48 satellite visibility: accepted, nothing kept
//   174  PSRDOP                   DOPs and elevation cutoff              0x80000000 0x4000000
//   175  REFSTATION               first 41 bytes of the log kept         0x2000000
//   911  satellite status         GPS and BeiDou satellite tables        0x8000000 0x200000
//   912  compact raw observations observation record -> engine;
//                                 GPS satellite table
//   913  engine record            913 record -> engine
//
// Log 911 (frame offsets): 28 satellite count n (at most 24); from 34, n
// entries of 11 bytes: PRN u8, azimuth u16 [deg], elevation u8 [deg], used
// u8, L1 SNR u8 [dB-Hz], 2 bytes, L2 SNR u8 [dB-Hz], 2 bytes. PRN 1-32 are
// GPS, 141-170 BeiDou (PRN - 140).
//
// Log 912 (frame offsets): 14 week u16; 16 milliseconds u32; 28 satellite
// count n (at most 28); 29-33 five bytes; 34 s32 x 1e-7; 40 u32; from 44, n
// entries. An entry with PRN 0 is one byte; PRN 63 and above: 22 bytes,
// skipped; otherwise 22 bytes:
//
//    0 PRN u8          1 elevation u8 [deg]   2 azimuth u16 [deg]
//    4 L1 flag u8      5 L1 SNR u8            6 c1 s32 [1/8 L1 cycle]
//   10 f1 s16 [1/256 cycle]                  12 kept u8
//   13 L2 flag u8     14 L2 SNR u8           15 c2 s16   17 f2 s16 [1/256 cycle]
//   19 kept u8        20-21 not read
//
//   L1 code [m]      = c1 x 0.125 x 0.1902936727984
//   L1 phase [cycle] = f1 / 256 + L1 code x 5.255035468569757 (0 when f1 = 0)
//   L2 code [m]      = L1 code + c2 x 0.0237867090998
//   L2 phase [cycle] = f2 / 256 + L1 code x 4.094832832651982 (0 when f2 = 0)
//   (the record holds the negatives; L2 values 0 when the L2 flag is clear)
//
// Log 913: 28 u32, 32-55 24 bytes.
//
// Every decoder reads only inside its log (header, body as long as the
// header says and the frame holds, without the CRC); a log too short for
// its decoder is accepted without effect.
#pragma once

#include "engine/Em_Parser.h"
#include "engine/tremo/Em_RtkEngineLibrary.h"
#include "engine/tremo/RtkEngine.h"

namespace Tessary2011 {
namespace VnParse {

class Em_RtkEngineSink;

// Message ids of the logs this parser decodes.
enum Em_TremoLogId : LONG {
    TREMO_LOG_VERSION = 37,
    TREMO_LOG_RAWEPHEM = 41,
    TREMO_LOG_BESTPOS = 42,
    TREMO_LOG_RANGE = 43,
    TREMO_LOG_SATVIS = 48,
    TREMO_LOG_PSRDOP = 174,
    TREMO_LOG_REFSTATION = 175,
    TREMO_LOG_SATSTATUS = 911,
    TREMO_LOG_RAWOBS = 912,
    TREMO_LOG_913 = 913,
};

constexpr DWORD TREMO_HEADER = 28;
constexpr DWORD TREMO_BESTPOS_BODY = 72;
constexpr DWORD TREMO_VERSION_BODY = 108;
constexpr DWORD TREMO_REFSTATION_KEPT = 41;  // bytes of the log from its first
constexpr int TREMO_SATSTATUS_MAX = 24;

class Em_ParserTremo : public Em_Parser {
public:
    Em_ParserTremo();
    // Stops and releases the engine.
    ~Em_ParserTremo() override;

    // 0 for a null frame, id 0 or length 0; 1 for every other log. Clears
    // the status-flag word first.
    DWORD Parse_Binary(const BYTE* frame, LONG msgId, DWORD length) override;

    // Starts the engine on the first rover start: true when it started.
    // Later starts restart the running engine and answer false; so does a
    // missing engine library or class.
    bool StartEngine();
    bool EngineRunning() const { return m_engine != nullptr; }

    // One solution block of the engine (see RtkEngine.h).
    void OnSolution(const BYTE* solution, DWORD length);

    // ---- kept data ------------------------------------------------------------
    BYTE m_header[TREMO_HEADER] = {};         // header of the last log
    BYTE m_bestPos[TREMO_BESTPOS_BODY] = {};  // body of the last position log
    bool m_bestPosKept = false;
    BYTE m_version[TREMO_VERSION_BODY] = {};        // body of the version log
    BYTE m_refStation[TREMO_REFSTATION_KEPT] = {};  // first bytes of the reference-station log
    em_eph_t m_engineEph{};                         // ephemeris record given to the engine
    RtkObservations m_engineObs{};                  // observation record given to the engine
    RtkLog913 m_log913{};                           // record of log 913
    BYTE m_solution[RTK_SOLUTION_KEPT] = {};        // kept part of the last solution
    DWORD m_solutionPosType = 0;                    // board position type of the last solution
    float m_solSigmaLat = 0;                        // [m] standard deviations of the last solution
    float m_solSigmaLon = 0;
    float m_solSigmaHgt = 0;
    DWORD m_obsWeek = 0;  // time of the last observation log
    DWORD m_obsMs = 0;    // [ms]

private:
    struct Log;
    void DecodeVersion(const Log& log);
    void DecodeRawEphem(const Log& log);
    void DecodeBestPos(const Log& log);
    void DecodeAccepted(const Log& log);
    void DecodePsrDop(const Log& log);
    void DecodeRefStation(const Log& log);
    void DecodeSatStatus(const Log& log);
    void DecodeRawObs(const Log& log);
    void DecodeLog913(const Log& log);

    void ReleaseEngine();
    static void SolutionCallback(void* context, const BYTE* solution, DWORD length);

    IRtkEngine* m_engine = nullptr;
    Em_RtkEngineSink* m_sink = nullptr;  // our own reference
    Em_RtkEngineLibrary m_library;
};

}  // namespace VnParse
}  // namespace Tessary2011
