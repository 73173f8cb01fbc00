// Parser of the Tremo board family: the shared NMEA decoding of the parser
// base; the family's binary frames are accepted by nothing yet.
#pragma once

#include "engine/Em_Parser.h"

namespace Tessary2011 {
namespace VnParse {

class Em_ParserTremo : public Em_Parser {
public:
    DWORD Parse_Binary(const BYTE* frame, LONG msgId, DWORD length) override;
};

}  // namespace VnParse
}  // namespace Tessary2011
