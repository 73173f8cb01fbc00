#include "engine/trimble/Em_BoardTrimble.h"

#include "engine/trimble/Em_CmdTrimble.h"
#include "engine/trimble/Em_ParserTrimble.h"

namespace Tessary2011 {
namespace VnParse {

namespace {
// First three bytes of the frames this board decodes; the first match wins.
const Em_FrameHeader kHeaders[] = {
    {{0x02, 0x00, 0x98}, {0xFF, 0x00, 0xFF}, Em_FrameKind::Cmr},  // CMR packet in DCOL framing
    {{0x02, 0x00, 0x93}, {0xFF, 0x00, 0xFF}, Em_FrameKind::Cmr},
    Em_Header1(0x02, Em_FrameKind::Dcol),  // any other DCOL packet
    Em_HeaderText("$GP", Em_FrameKind::Nmea),
    Em_HeaderText("$GL", Em_FrameKind::Nmea),
    Em_HeaderText("$GB", Em_FrameKind::Nmea),
    Em_HeaderText("$PT", Em_FrameKind::Nmea),
    Em_HeaderText("$GN", Em_FrameKind::Nmea),
    Em_HeaderText("$BD", Em_FrameKind::Nmea),
    Em_HeaderText("$GA", Em_FrameKind::Nmea),
    {{0xD3, 0x00, 0x00}, {0xFF, 0xFC, 0x00}, Em_FrameKind::Rtcm3},  // D3, six zero bits
};
}  // namespace

Em_BoardTrimble::Em_BoardTrimble()
    : Em_Board(MAINBD_TRIMBLE, std::make_unique<Em_ParserTrimble>(), std::make_unique<Em_CmdTrimble>(), kHeaders,
               sizeof kHeaders / sizeof kHeaders[0], 0)
{
    static_cast<Em_CmdTrimble*>(m_cmd.get())->m_family = EM_BOARD_VARIANT_1;
}

}  // namespace VnParse
}  // namespace Tessary2011
