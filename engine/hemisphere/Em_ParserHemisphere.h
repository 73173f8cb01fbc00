// Parser of the Hemisphere board family (board type 4): $BIN binary blocks,
// the "$>JSHOW" reply to the "$JSHOW" command, and the shared NMEA decoding
// of the parser base.
//
// $BIN block, as the board frames it (offsets from the "$"):
//
//   offset size field
//     0     4   "$BIN"
//     4     2   block id               u16 LE
//     6     2   data length N          u16 LE
//     8     N   data
//   8+N     2   checksum: 16-bit sum of the N data bytes, LE
//  10+N     2   CR LF
//
// Every decoder reads only within the data of its block: a block too short
// for the fields its decoder reads is accepted and changes nothing.
#pragma once

#include "engine/Em_Parser.h"

namespace Tessary2011 {
namespace VnParse {

// Block ids this parser knows.
enum Em_BinBlockId : LONG {
    EM_BIN_POSITION = 1,      // position, week and time of week
    EM_BIN_DOPS = 2,          // satellite masks and DOPs
    EM_BIN_EPHEMERIS = 95,    // GPS ephemeris (recorded, not decoded)
    EM_BIN_OBSERVATION = 96,  // raw observations (recorded, not decoded)
    EM_BIN_CHANNELS = 99,     // channel status: PRN, status, elevation, azimuth
};

constexpr int EM_HEMI_CHANNELS = 12;  // channel records of block 99

class Em_ParserHemisphere : public Em_Parser {
public:
    // One $BIN block (the whole block, "$BIN" to CR LF) with its block id.
    // Clears the status-flag word; false for a null block, block id 0 or
    // length 0, true otherwise (also for ids it does not decode).
    DWORD Parse_Binary(const BYTE* frame, LONG msgId, DWORD length) override;
    // The ephemeris export answers true and writes nothing.
    bool GetEphemerisData(BYTE* buffer, int size, int& length) override;
    bool GetEphemerisObservations(BYTE* buffer, int size, int& length) override;
    // A "$>JSHOW..." reply line. A line holding "MASK" gives the elevation
    // mask: the number after its last comma. Non-zero when a mask was read.
    DWORD ParseShowReply(const BYTE* text, DWORD length);

    // Channel table of the last block 99: up to 12 satellites with PRN,
    // elevation, azimuth and used mark.
    DWORD m_channelCount = 0;
    SATLLITE_STR m_channels[EM_HEMI_CHANNELS] = {};
    uint16_t m_showMask = 0;  // [deg] elevation mask of the last "$>JSHOW" reply

private:
    void DecodePosition(const BYTE* block, DWORD dataEnd);
    void DecodeDops(const BYTE* block, DWORD dataEnd);
    void RecordEphemeris(const BYTE* block, DWORD length);
    void RecordObservation(const BYTE* block, DWORD length);
    void DecodeChannels(const BYTE* block, DWORD dataEnd);
};

}  // namespace VnParse
}  // namespace Tessary2011
