// NovAtel boards: binary logs (sync AA 44 12), NMEA, RTCM 3 and CMR packets.
#pragma once

#include "engine/Em_Board.h"

namespace Tessary2011 {
namespace VnParse {

class Em_BoardNovatel : public Em_Board {
public:
    Em_BoardNovatel();
};

}  // namespace VnParse
}  // namespace Tessary2011
