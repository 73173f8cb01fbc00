// Manufacturer class for receivers of other makers: the board's own byte
// stream arrives directly, and one framing loop with a header table per
// board type cuts it into frames.
#pragma once

#include "engine/Em_Mnfctr.h"

namespace Tessary2011 {
namespace VnParse {

class Em_MnfctrGeneric : public Em_Mnfctr {
public:
    Em_MnfctrGeneric();

    DWORD Parse_Buffer() override;
    // Types 1, 2, 4, 5 and 6; our own raw board (3) needs Em_MnfctrTremo.
    bool Reset_GnsMd(MAINBD_OEM_TYPE type) override;
    // No satellite lockout commands for these boards.
    void Set_Gnss_SatUse(Em_CmdList& cmds, int satellite, bool use, int system) override;
    // Records of 512 bytes and one with the rest, 100 ms apart.
    void Send_DiffDataToGnss(Em_CmdList& cmds, const BYTE* data, DWORD length) override;
};

}  // namespace VnParse
}  // namespace Tessary2011
