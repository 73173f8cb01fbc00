#include "engine/novatel/Em_BoardNovatel.h"

#include "engine/novatel/Em_CmdNovatel.h"
#include "engine/novatel/Em_ParserNovatel.h"

namespace Tessary2011 {
namespace VnParse {

namespace {
// First three bytes of the frames this board decodes; the first match wins.
const Em_FrameHeader kHeaders[] = {
    Em_Header3(0xAA, 0x44, 0x12, Em_FrameKind::NovatelLog),
    Em_HeaderText("$GP", Em_FrameKind::Nmea),
    Em_HeaderText("$GL", Em_FrameKind::Nmea),
    Em_HeaderText("$GN", Em_FrameKind::Nmea),
    Em_HeaderText("$BD", Em_FrameKind::Nmea),
    {{0xD3, 0x00, 0x00}, {0xFF, 0xFC, 0x00}, Em_FrameKind::Rtcm3},  // D3, six zero bits
    {{0x02, 0x00, 0x98}, {0xFF, 0x00, 0xFF}, Em_FrameKind::Cmr},    // CMR packet in DCOL framing
    {{0x02, 0x00, 0x93}, {0xFF, 0x00, 0xFF}, Em_FrameKind::Cmr},
};
}  // namespace

Em_BoardNovatel::Em_BoardNovatel()
    : Em_Board(MAINBD_NOVATEL, std::make_unique<Em_ParserNovatel>(), std::make_unique<Em_CmdNovatel>(), kHeaders,
               sizeof kHeaders / sizeof kHeaders[0], 0)
{
    static_cast<Em_CmdNovatel*>(m_cmd.get())->m_family = EM_BOARD_VARIANT_1;
}

}  // namespace VnParse
}  // namespace Tessary2011
