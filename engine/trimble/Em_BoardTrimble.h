// Trimble boards: DCOL packets (GSOF records inside), CMR corrections in DCOL framing,
// RTCM 3 and NMEA.
#pragma once

#include "engine/Em_Board.h"

namespace Tessary2011 {
namespace VnParse {

class Em_BoardTrimble : public Em_Board {
public:
    Em_BoardTrimble();
};

}  // namespace VnParse
}  // namespace Tessary2011
