#include "engine/unicore/Em_BoardUnicore.h"

#include "engine/unicore/Em_CmdUnicore.h"
#include "engine/unicore/Em_ParserUnicore.h"

namespace Tessary2011 {
namespace VnParse {

namespace {
// First three bytes of the frames this board decodes; the first match wins.
const Em_FrameHeader kHeaders[] = {
    Em_HeaderText("$GP", Em_FrameKind::Nmea),
    Em_HeaderText("$GL", Em_FrameKind::Nmea),
    Em_HeaderText("$GN", Em_FrameKind::Nmea),
    Em_HeaderText("$BD", Em_FrameKind::Nmea),
};
}  // namespace

Em_BoardUnicore::Em_BoardUnicore()
    : Em_Board(MAINBD_UNICORE, std::make_unique<Em_ParserUnicore>(), std::make_unique<Em_CmdUnicore>(), kHeaders,
               sizeof kHeaders / sizeof kHeaders[0], 1)
{
}

}  // namespace VnParse
}  // namespace Tessary2011
