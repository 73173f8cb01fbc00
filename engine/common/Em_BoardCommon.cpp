#include "engine/common/Em_BoardCommon.h"

#include "engine/common/Em_CmdCommon.h"
#include "engine/common/Em_ParserCommon.h"

namespace Tessary2011 {
namespace VnParse {

namespace {
// First three bytes of the frames this board decodes; the first match wins.
const Em_FrameHeader kHeaders[] = {
    Em_Header2(0xB5, 0x62, Em_FrameKind::Ubx),
    Em_HeaderText("$GP", Em_FrameKind::Nmea),
    Em_HeaderText("$GL", Em_FrameKind::Nmea),
    Em_HeaderText("$GN", Em_FrameKind::Nmea),
    Em_HeaderText("$BD", Em_FrameKind::Nmea),
};
}  // namespace

Em_BoardCommon::Em_BoardCommon()
    : Em_Board(MAINBD_COMMON, std::make_unique<Em_ParserCommon>(), std::make_unique<Em_CmdCommon>(), kHeaders,
               sizeof kHeaders / sizeof kHeaders[0], 1)
{
}

}  // namespace VnParse
}  // namespace Tessary2011
