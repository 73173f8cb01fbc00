// Parser of the common u-blox board family (board type 5): NMEA with the
// board's own GLONASS and BeiDou satellites-in-view and BeiDou active-
// satellite decoding, and the raw UBX messages written into the PPK
// recording.
//
// UBX frame, as the board frames it:
//   B5 62 | class | id | length P (u16 LE) | P payload bytes | CK_A CK_B
#pragma once

#include "engine/Em_Parser.h"

namespace Tessary2011 {
namespace VnParse {

class Em_ParserCommon : public Em_Parser {
public:
    // UBX recording: RXM-EPH and RXM-RAW frames go whole into the PPK file
    // while PPK recording is on; RXM-EPH raises 0x00080000 either way. Every
    // other frame is accepted without effect. False for a null frame or
    // length 0.
    DWORD Parse_Binary(const BYTE* frame, LONG msgId, DWORD length) override;
    // The NMEA dispatch of this board; 1 for the sentence numbers it knows.
    DWORD Parse_Nmea(LONG msgId, const BYTE* sentence, int length) override;
    void Parse_GlGsv(const std::string& sentence) override;  // DecodeGlGsv
    void Parse_BdGsv(const std::string& sentence) override;  // DecodeBdGsv
    void Parse_GnGst(const std::string& sentence) override;  // the shared GST decoder
    void Parse_BdGsa(const std::string& sentence) override;  // DecodeBdGsa

    void DecodeGlGsv(const std::string& sentence);
    void DecodeBdGsv(const std::string& sentence);
    void DecodeBdGsa(const std::string& sentence);

    // BeiDou active satellites (BDGSA).
    int32_t m_bdGsaMode = 0;      // mode character (M/A)
    int32_t m_bdGsaFix = 0;       // fix type (1 none, 2 2D, 3 3D)
    int32_t m_bdGsaPrn[12] = {};  // PRNs in use, 0 for empty fields

private:
    // Fields 1-3 and the satellite records of one GSV sentence into `table`.
    // True when this was the last sentence of its group.
    static bool ReadGsv(const std::string& sentence, Em_SatTable& table);
};

}  // namespace VnParse
}  // namespace Tessary2011
