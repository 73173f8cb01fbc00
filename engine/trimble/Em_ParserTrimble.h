// Parser of the Trimble board family (board type 1).
//
// The board hands over each DCOL packet after its checksum check:
//
//   offset size field
//     0     1   STX 02
//     1     1   receiver status
//     2     1   packet type
//     3     1   data length n
//     4     n   data
//   4+n     1   checksum
//   5+n     1   ETX 03
//
//   type  packet                     decoded into
//   0x40  GSOF report page           position, time, DOPs, precisions,
//                                    reference station, satellite tables
//   0x4B  receiver options reply     elevation mask
//   0x55  satellite data reply       PPK recording (ephemerides)
//   0x57  raw data                   PPK recording (measurements, ephemerides)
//   0x07, 0x09, 0x6E                 accepted without effect
//
// One engine setting chooses the source of the data model: with NMEA
// decoding on, GSOF reports are ignored and the NMEA sentences are decoded
// (with the family's own satellites-in-view handling); with it off, GSOF
// feeds the model and only GGA and RMC sentences are decoded.
//
// Every GSOF record decoder reads only within its record: a record shorter
// than its decoder needs is skipped and changes nothing.
#pragma once

#include <cstddef>
#include <string>

#include "engine/Em_Parser.h"
#include "engine/trimble/Em_DcolPages.h"

namespace Tessary2011 {
namespace VnParse {

// DCOL packet types the parser knows.
enum Em_DcolReply : LONG {
    DCOL_GSOF = 0x40,      // GSOF report page
    DCOL_OPTIONS = 0x4B,   // receiver options reply
    DCOL_SVDATA = 0x55,    // satellite data reply
    DCOL_RAWDATA = 0x57,   // raw data
    DCOL_REPLY_07 = 0x07,  // accepted without effect
    DCOL_REPLY_09 = 0x09,  // accepted without effect
    DCOL_REPLY_6E = 0x6E,  // accepted without effect
};

// GSOF record types decoded.
enum Em_GsofRecord : BYTE {
    GSOF_POSITION_TIME = 1,
    GSOF_LLH = 2,
    GSOF_ECEF = 3,
    GSOF_ECEF_DELTA = 6,
    GSOF_DOP = 9,
    GSOF_SIGMA = 12,
    GSOF_SV_DETAIL = 14,
    GSOF_ALL_SV_DETAIL = 34,
};

constexpr size_t TRIMBLE_GSOF_STORE = 1000;  // record bytes of one GSOF report
constexpr size_t TRIMBLE_RAW_STORE = 2048;   // measurement bytes of one raw record
constexpr size_t TRIMBLE_RAW_HEAD = 8;       // packet bytes ahead of the measurements
constexpr BYTE TRIMBLE_MAX_SATNO_EPH = 220;  // highest satellite number of an ephemeris reply

class Em_ParserTrimble : public Em_Parser {
public:
    Em_ParserTrimble();

    // A DCOL packet with its packet type and total length. 0 for a missing
    // packet or a zero length (nothing changed) and for a length that does
    // not hold the packet its length byte announces; otherwise clears the
    // status-flag word and answers by type: 1 for 0x40, 0x4B, 0x55, 0x07,
    // 0x09, 0x6E; for 0x57, 1 when a raw measurement record was completed,
    // else 0; 0 for any other type.
    DWORD Parse_Binary(const BYTE* frame, LONG msgId, DWORD length) override;
    // GGA and RMC always; with NMEA decoding on also GSA, GST, ZDA and the
    // satellites-in-view sentences (GPS, GLONASS and BDS talkers here, the
    // family's BDS talker and Galileo below). 1 for a sentence handled.
    DWORD Parse_Nmea(LONG msgId, const BYTE* sentence, int length) override;
    // Satellites in view of the GPS, GLONASS and BDS talkers: the first PRN
    // of a sentence picks the table of all its satellites.
    void Parse_GpGsv(const std::string& sentence) override;
    // The family's BDS talker ("$GBDGSV"): every satellite into the BDS table.
    void Parse_GbGsv(const std::string& sentence) override;
    // Galileo satellites in view: into the Galileo table.
    void Parse_GaGsv(const std::string& sentence);
    // The ephemeris export answers true and writes nothing.
    bool GetEphemerisData(BYTE* buffer, int size, int& length) override;
    bool GetEphemerisObservations(BYTE* buffer, int size, int& length) override;

    // Type and total length of the packet parsed last.
    LONG LastPacketType() const { return m_packetType; }
    DWORD LastPacketLength() const { return m_packetLength; }

private:
    using RecordHandler = void (Em_ParserTrimble::*)(const BYTE* record, size_t length);
    struct RecordRow;
    enum class GsvTarget { ByFirstPrn, Bds, Galileo };

    // Each takes the whole packet and its data length.
    DWORD ParseGsofPage(const BYTE* packet, size_t n);
    DWORD ParseOptions(const BYTE* packet, size_t n);
    DWORD ParseSvData(const BYTE* packet, size_t n);
    DWORD ParseRawData(const BYTE* packet, size_t n);
    DWORD CompleteRawRecord(const BYTE* packet);

    void DecodeGsofRecords(const BYTE* records, size_t size);
    void DecodePositionTime(const BYTE* r, size_t n);
    void DecodeLatLonHeight(const BYTE* r, size_t n);
    void DecodeEcef(const BYTE* r, size_t n);
    void DecodeEcefDelta(const BYTE* r, size_t n);
    void DecodeDop(const BYTE* r, size_t n);
    void DecodeSigma(const BYTE* r, size_t n);
    void DecodeSvDetail(const BYTE* r, size_t n);
    void DecodeAllSvDetail(const BYTE* r, size_t n);

    void DecodeGsv(const std::string& sentence, GsvTarget target);

    LONG m_packetType = 0;
    DWORD m_packetLength = 0;
    Em_DcolPages m_gsof{TRIMBLE_GSOF_STORE, 0};  // GSOF report pages, numbered from 0
    Em_DcolPages m_raw{TRIMBLE_RAW_STORE, 1};    // raw measurement pages, numbered from 1
    // Per report: the ECEF position of record 3, for record 6.
    bool m_ecefPresent = false;
    double m_ecef[3] = {};  // [m] X, Y, Z
};

}  // namespace VnParse
}  // namespace Tessary2011
