// Command builder of the Novatel board family. It builds no commands yet:
// every task appends nothing.
#pragma once

#include "engine/Em_Cmd.h"

namespace Tessary2011 {
namespace VnParse {

class Em_CmdNovatel : public Em_CmdSilent {
public:
    DWORD m_family = 0;  // set to 1 by the board
};

}  // namespace VnParse
}  // namespace Tessary2011
