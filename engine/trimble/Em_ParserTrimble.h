// Parser of the Trimble board family: the shared NMEA decoding of the parser
// base; the family's binary frames are accepted by nothing yet.
#pragma once

#include "engine/Em_Parser.h"

namespace Tessary2011 {
namespace VnParse {

class Em_ParserTrimble : public Em_Parser {
public:
    DWORD Parse_Binary(const BYTE* frame, LONG msgId, DWORD length) override;
    // The ephemeris export answers true and writes nothing.
    bool GetEphemerisData(BYTE* buffer, int size, int& length) override;
    bool GetEphemerisObservations(BYTE* buffer, int size, int& length) override;
};

}  // namespace VnParse
}  // namespace Tessary2011
