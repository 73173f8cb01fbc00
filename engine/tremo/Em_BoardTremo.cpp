#include "engine/tremo/Em_BoardTremo.h"

#include "engine/tremo/Em_CmdTremo.h"
#include "engine/tremo/Em_ParserTremo.h"

namespace Tessary2011 {
namespace VnParse {

namespace {
// First three bytes of the frames this board decodes; the first match wins.
const Em_FrameHeader kHeaders[] = {
    Em_Header3(0xAA, 0x44, 0x12, Em_FrameKind::NovatelLog),
    Em_HeaderText("$GP", Em_FrameKind::Nmea),
    Em_HeaderText("$GL", Em_FrameKind::Nmea),
};
}  // namespace

Em_BoardTremo::Em_BoardTremo()
    : Em_Board(MAINBD_TREMO, std::make_unique<Em_ParserTremo>(), std::make_unique<Em_CmdTremo>(), kHeaders,
               sizeof kHeaders / sizeof kHeaders[0], 1)
{
}

}  // namespace VnParse
}  // namespace Tessary2011
