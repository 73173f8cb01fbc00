// Common u-blox boards: UBX frames and NMEA.
#pragma once

#include "engine/Em_Board.h"

namespace Tessary2011 {
namespace VnParse {

class Em_BoardCommon : public Em_Board {
public:
    Em_BoardCommon();
};

}  // namespace VnParse
}  // namespace Tessary2011
