// Command builder of the Hemisphere board family. It builds no commands yet:
// every task appends nothing.
#pragma once

#include "engine/Em_Cmd.h"

namespace Tessary2011 {
namespace VnParse {

class Em_CmdHemisphere : public Em_CmdSilent {
};

}  // namespace VnParse
}  // namespace Tessary2011
