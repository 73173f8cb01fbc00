// Our own raw board: NovAtel-format binary logs and NMEA.
#pragma once

#include "engine/Em_Board.h"

namespace Tessary2011 {
namespace VnParse {

class Em_BoardTremo : public Em_Board {
public:
    Em_BoardTremo();
};

}  // namespace VnParse
}  // namespace Tessary2011
