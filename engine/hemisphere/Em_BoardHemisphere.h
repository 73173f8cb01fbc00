// Hemisphere boards: $BIN binary blocks, NMEA and "$>" replies to $J commands.
#pragma once

#include "engine/Em_Board.h"

namespace Tessary2011 {
namespace VnParse {

class Em_BoardHemisphere : public Em_Board {
public:
    Em_BoardHemisphere();

protected:
    DWORD DecodeShowReply(const BYTE* d, DWORD n) override;
};

}  // namespace VnParse
}  // namespace Tessary2011
