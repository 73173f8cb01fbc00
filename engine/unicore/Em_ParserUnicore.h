// Parser of the Unicore board family (board type 6): the board is read
// through its NMEA output only, with the shared decoding of the parser base.
#pragma once

#include "engine/Em_Parser.h"

namespace Tessary2011 {
namespace VnParse {

class Em_ParserUnicore : public Em_Parser {
public:
    // No binary message is decoded: clears the status-flag word and answers
    // false for a null frame or length 0, true otherwise.
    DWORD Parse_Binary(const BYTE* frame, LONG msgId, DWORD length) override;
};

}  // namespace VnParse
}  // namespace Tessary2011
