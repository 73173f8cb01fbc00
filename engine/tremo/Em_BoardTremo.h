// Our own raw board (board type 3): NovAtel-format binary logs, directly or
// tunnelled by the receiver's controller, and NMEA. It computes no RTK
// solution itself: a rover start also starts the software RTK engine
// (Em_ParserTremo::StartEngine), which the parser feeds with the board's
// ephemerides and raw observations.
#pragma once

#include "engine/Em_Board.h"

namespace Tessary2011 {
namespace VnParse {

class Em_ParserTremo;

class Em_BoardTremo : public Em_Board {
public:
    // Registers the engine library (Em_RtkEngineLibrary::Register); a
    // missing library changes nothing else.
    Em_BoardTremo();

    // The builder's rover start, then the engine start.
    void Get_Gnss_StartRover(Em_CmdList& cmds) override;

    Em_ParserTremo* TremoParser();
};

}  // namespace VnParse
}  // namespace Tessary2011
