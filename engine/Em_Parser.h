// The parser base of every board family: the engine's whole parsed data model
// and the decoders of the NMEA 0183 sentences that every family shares (GGA,
// GSA, GSV, GST, RMC, ZDA). Family parsers derive from it, add their binary
// decoders and write into the same data model.
//
// Threads: the board object calls the entry points on the parser thread. The
// board watchdog writes the four per-system raw-presence flags from its own
// thread (atomic bytes, no ordering needed) and reads the raw-observation
// tick. A reader on another thread takes DataLock() so that it never sees a
// half-updated record; Parse_Nmea and Parse_CorrMsg hold it while they decode,
// and Decode_Binary wraps the family's Parse_Binary in it.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <string_view>

#include "engine/Em_Critcal_Section.h"
#include "engine/Em_NmeaFields.h"
#include "engine/Em_Records.h"
#include "platform/wintypes.h"

namespace Tessary2011 {
namespace VnParse {

// NMEA sentence-set bits (Em_Parser::m_nmeaSet), used by the GGA decoder to
// tell whether RMC (date) and GST (precision) came with this epoch.
constexpr DWORD EM_NMEA_GGA_AFTER_RMC = 1;  // a GGA followed an RMC
constexpr DWORD EM_NMEA_RMC_SEEN = 2;       // an RMC sentence was decoded
constexpr DWORD EM_NMEA_GST_SEEN = 4;       // a GST sentence was decoded

// Per-system completion words: bits that the GSV decoders set instead of
// raising the satellite status bit while the board sends raw observations.
// The satellite reports of our own receivers read and clear them.
constexpr DWORD EM_DONE_GPS = 8;
constexpr DWORD EM_DONE_GLONASS = 16;
constexpr DWORD EM_DONE_BDS = 32;

// Sizes of the ephemeris store.
constexpr int EM_EPH_COUNT = 220;         // em_eph_t records, indexed by satellite number - 1
constexpr int EM_EPH_TABLE48_COUNT = 48;  // family table: 48 records of 144 bytes
constexpr int EM_EPH_TABLE48_SIZE = 144;
constexpr int EM_EPH_TABLE38_COUNT = 38;  // family table: 38 records of 136 bytes
constexpr int EM_EPH_TABLE38_SIZE = 136;

constexpr int EM_GGA_TEXT_SIZE = 400;  // latest GGA sentence kept [bytes]

// One correction decoder of the correction store. Accepts any non-empty frame.
class Em_CorrDecoder {
public:
    explicit Em_CorrDecoder(int kind) : m_kind(kind) {}
    virtual ~Em_CorrDecoder() = default;
    int Kind() const { return m_kind; }
    virtual bool Accept(DWORD msgNumber, const BYTE* data, int length);

private:
    int m_kind;
};

// The last correction frame and the two decoders (kind 1 RTCM 3, kind 2 CMR).
struct Em_CorrStore {
    TRSMT_INFO last{};
    Em_CorrDecoder rtcm3{CORR_KIND_RTCM3};
    Em_CorrDecoder cmr{CORR_KIND_CMR};
};

// One satellite table: 32 records and the count the source reported. The
// count is kept as reported (it may exceed 32); only the first
// min(count, 32) records are meaningful. A completed GLONASS group counts
// the satellites it reports, all of them at the front.
struct Em_SatTable {
    SATLLITE_STR sat[EM_MAX_SAT];
    DWORD count;
};

class Em_Parser;

// One row of an NMEA dispatch table: the sentence number, the least its
// decoder takes (below it: known, not decoded) and the decoder (null: known
// sentence, nothing decoded).
struct Em_NmeaRow {
    LONG msgId;
    Em_NmeaMinimum minimum;
    void (Em_Parser::*handler)(const std::string& sentence);
};

class TESSARY_EXPORT Em_Parser {
public:
    Em_Parser();
    virtual ~Em_Parser();
    Em_Parser(const Em_Parser&) = delete;
    Em_Parser& operator=(const Em_Parser&) = delete;

    // ---- virtual operations, in slot order -------------------------------
    // 1: a family's binary frame (DCOL packet, NovAtel log, $BIN block, UBX
    //    frame). Non-zero when the frame was accepted.
    virtual DWORD Parse_Binary(const BYTE* frame, LONG msgId, DWORD length) = 0;
    // 2: one NMEA sentence with its sentence number (Em_NmeaMsgId). Returns 1
    //    for a sentence number the dispatch knows, 0 otherwise or for a null
    //    sentence / length below 1. Clears the status-flag word first.
    virtual DWORD Parse_Nmea(LONG msgId, const BYTE* sentence, int length);
    // 3-6: satellites in view per talker.
    virtual void Parse_GpGsv(const std::string& sentence);  // GPS
    virtual void Parse_GlGsv(const std::string& sentence);  // GLONASS
    virtual void Parse_BdGsv(const std::string& sentence);  // BDS
    virtual void Parse_GbGsv(const std::string& sentence);  // nothing here (Trimble)
    // 7-9: family NMEA extensions; nothing here.
    virtual void Parse_GnGst(const std::string& sentence);
    virtual void Parse_NmeaExt(const std::string& sentence);
    virtual void Parse_BdGsa(const std::string& sentence);
    // 10-11: ephemeris export; false here.
    virtual bool GetEphemerisData(BYTE* buffer, int size, int& length);
    virtual bool GetEphemerisObservations(BYTE* buffer, int size, int& length);

    // ---- other entry points ------------------------------------------------
    // A family's Parse_Binary under the data lock (the board calls this).
    DWORD Decode_Binary(const BYTE* frame, LONG msgId, DWORD length);

    // Correction-message step: records an RTCM 3 (kind 1) or CMR (kind 2)
    // frame in the correction store and hands it to the decoder of its kind.
    // False for a null pointer, a length below 1, an unknown kind or no store;
    // true (and 0x00004000 raised) when the decoder accepts it. Frames longer
    // than the store are recorded cut to 2048 bytes.
    bool Parse_CorrMsg(DWORD msgNumber, const BYTE* data, int length, int kind);

    // Clears the data model and (re)allocates the ephemeris and observation
    // stores and the correction store.
    void Reset();

    // Lock that keeps readers on other threads from seeing half-updated records.
    Em_Critcal_Section* DataLock() { return &m_dataLock; }

    // ---- shared NMEA decoders (family parsers call them too) ---------------
    // Each dispatch row (Em_NmeaRow) carries the least its decoder takes;
    // the decoders are reached only through such a row.
    void DecodeGga(const std::string& sentence);
    void DecodeGsa(const std::string& sentence);
    void DecodeGst(const std::string& sentence);
    void DecodeRmc(const std::string& sentence);
    void DecodeZda(const std::string& sentence);

    // ---- used marks ----------------------------------------------------------
    // used = 1 when elevation >= 14 deg, L1 SNR > 30 dB-Hz and azimuth > 0.
    static bool IsSatUsed(const SATLLITE_STR& sat);
    void MarkUsedGps();
    void MarkUsedGlonass();
    void MarkUsedSbas();
    void MarkUsedAll();                         // GPS, GLONASS, BDS and SBAS tables
    static void MarkTable(Em_SatTable& table);  // over min(count, 32) records

    // ---- small accessors -----------------------------------------------------
    DWORD GetStatusFlags() const { return m_status; }
    Em_SatTable& SatTable(int system) { return m_sats[system - 1]; }  // system 1-5
    const Em_SatTable& SatTable(int system) const { return m_sats[system - 1]; }
    // Number of valid records of a table: min(count, 32).
    int SatRecords(int system) const;
    void SetRawPresence(bool present);                 // the watchdog: GPS, GLONASS, BDS, SBAS flags
    em_eph_t* Ephemeris() { return m_eph.get(); }      // 220 records
    em_obsd_t* Observations() { return m_obs.get(); }  // m_obsCapacity records
    Em_CorrStore* CorrStore() { return m_corr.get(); }

    // ---- data model, in order --------------------------------------------------
    std::atomic<bool> m_rawAny{false};  // general raw-presence flag
    DWORD m_nmeaSet = 0;                // EM_NMEA_* bits
    std::atomic<bool> m_rawGps{false};  // per-system raw-presence flags (watchdog)
    DWORD m_doneGps = 0;                // per-system completion words (EM_DONE_*)
    std::atomic<bool> m_rawGlonass{false};
    DWORD m_doneGlonass = 0;
    std::atomic<bool> m_rawBds{false};
    DWORD m_doneBds = 0;
    std::atomic<bool> m_rawSbas{false};
    DWORD m_doneSbas = 0;
    bool m_decodeNmea = false;  // when false NMEA raises no position/precision/time/DOP bits
    bool m_isTrimble = false;   // set when the Trimble board is created
    BASEINFO m_baseInfo{};      // reference-station block
    std::unique_ptr<Em_CorrStore> m_corr;
    Em_SatTable m_sats[EM_SYS_COUNT];   // 1 GPS, 2 GLONASS, 3 BDS, 4 SBAS, 5 Galileo
    uint32_t m_glonassNmea = 0;         // GLONASS records still in NMEA numbering (bit i = record i)
    int32_t m_ggaSatsUsed = 0;          // satellites used, from GGA
    int32_t m_gsaPrn[12] = {};          // PRNs of the last GSA (0 for empty fields)
    SAT_USE m_satUse{};                 // tracked / used
    PASSCOMCHAR m_passCom{};            // pass-through characters (NovAtel)
    int32_t m_satKindCount = 0;         // written by our own receivers' satellite report
    DWORD m_solution = 0;               // 32-bit solution word (NovAtel)
    char m_gga[EM_GGA_TEXT_SIZE] = {};  // latest GGA sentence
    DWORD m_ggaLength = 0;
    int32_t m_lastEphSat = 0;              // satellite number of the ephemeris stored last
    std::unique_ptr<em_eph_t[]> m_eph;     // EM_EPH_COUNT records
    std::unique_ptr<BYTE[]> m_ephTable48;  // 48 x 144 bytes
    std::unique_ptr<BYTE[]> m_ephTable38;  // 38 x 136 bytes
    BYTE m_list128[128] = {};              // family list, cleared by Reset
    DWORD m_obsCount = 0;
    DWORD m_obsCapacity = EM_OBS_KEPT;
    std::unique_ptr<em_obsd_t[]> m_obs;
    DWORD m_status = 0;  // status-flag word of the frame decoded last
    double m_vPrec = 0;  // [m] vertical precision
    double m_hPrec = 0;  // [m] horizontal precision
    double m_rms = 0;    // RMS of range residuals
    double m_pdop = 0;
    double m_vdop = 0;
    double m_hdop = 0;
    double m_tdop = 0;
    double m_gdop = 0;
    DWORD m_elevMask = 0;     // [deg] from the board's DOP-and-cutoff log
    double m_lat = 0;         // [rad]
    double m_lon = 0;         // [rad]
    double m_hgt = 0;         // [m] ellipsoidal
    DWORD m_posType = 0;      // Em_PosType
    double m_diffAge = -1.0;  // [s], -1 when none is known
    Time_Str m_time{};        // date and time, hour offset by the time zone
    int32_t m_timeZone = 0;   // [h]
    DWORD m_gpsWeek = 0;
    DWORD m_gpsSecond = 0;            // [s] of week
    double m_speed = 0;               // as RMC gives it [knots]
    double m_course = 0;              // [rad]
    double m_latErr = 0;              // [m] GST latitude error
    double m_lonErr = 0;              // [m] GST longitude error
    int32_t m_gsaMode = 0;            // GSA mode character
    int32_t m_gsaFix = 0;             // GSA fix type
    std::atomic<DWORD> m_rawTick{0};  // [ms] tick of the last observation log

protected:
    // Parse_Nmea over a family's dispatch table: 0 for a null sentence or a
    // length below 1; otherwise, under the data lock with the status-flag
    // word cleared, the first row of `msgId` runs its decoder and gives 1,
    // and a sentence number without a row gives 0.
    template <size_t N>
    DWORD DispatchNmea(const Em_NmeaRow (&rows)[N], LONG msgId, const BYTE* sentence, int length)
    {
        return DispatchNmea(rows, N, msgId, sentence, length);
    }
    DWORD DispatchNmea(const Em_NmeaRow* rows, size_t count, LONG msgId, const BYTE* sentence, int length);
    // Shared body of the GSV decoders: table, system flag and completion rules.
    struct GsvRule;
    void DecodeGsv(const std::string& sentence, const GsvRule& rule);
    // The time field hhmmss.ss into m_time (hour offset by the time zone).
    void ReadTimeField(std::string_view field);
    // The calendar time of a GPS week and second of week into m_time (the
    // hour with the time-zone offset, not wrapped).
    void SetTimeFromGpsWeek(int week, double secondOfWeek);

private:
    Em_Critcal_Section m_dataLock;
};

}  // namespace VnParse
}  // namespace Tessary2011
