#include "engine/hemisphere/Em_BoardHemisphere.h"

#include "engine/hemisphere/Em_CmdHemisphere.h"
#include "engine/hemisphere/Em_ParserHemisphere.h"

namespace Tessary2011 {
namespace VnParse {

namespace {
// First three bytes of the frames this board decodes; the first match wins.
const Em_FrameHeader kHeaders[] = {
    Em_HeaderText("$BI", Em_FrameKind::HemisphereBin),
    Em_HeaderText("$GP", Em_FrameKind::Nmea),
    Em_HeaderText("$GL", Em_FrameKind::Nmea),
    Em_HeaderText("$>J", Em_FrameKind::HemisphereReply),
};
}  // namespace

Em_BoardHemisphere::Em_BoardHemisphere()
    : Em_Board(MAINBD_HEMISPHERE, std::make_unique<Em_ParserHemisphere>(), std::make_unique<Em_CmdHemisphere>(),
               kHeaders, sizeof kHeaders / sizeof kHeaders[0], 1)
{
}

DWORD Em_BoardHemisphere::DecodeShowReply(const BYTE* d, DWORD n)
{
    auto* parser = static_cast<Em_ParserHemisphere*>(m_parser.get());
    Em_CrtSect_Lock lock(parser->DataLock());
    parser->m_status = 0;
    return parser->ParseShowReply(d, n);
}

}  // namespace VnParse
}  // namespace Tessary2011
