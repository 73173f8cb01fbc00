// Unicore boards: NMEA only; the board is only listened to.
#pragma once

#include "engine/Em_Board.h"

namespace Tessary2011 {
namespace VnParse {

class Em_BoardUnicore : public Em_Board {
public:
    Em_BoardUnicore();
};

}  // namespace VnParse
}  // namespace Tessary2011
