// Command builder of the Unicore board family (board type 6). The board is
// only listened to: every task appends nothing.
#pragma once

#include "engine/Em_Cmd.h"

namespace Tessary2011 {
namespace VnParse {

class Em_CmdUnicore : public Em_CmdSilent {};

}  // namespace VnParse
}  // namespace Tessary2011
