#include "engine/tremo/Em_BoardTremo.h"

#include "engine/tremo/Em_CmdTremo.h"
#include "engine/tremo/Em_ParserTremo.h"
#include "engine/tremo/Em_RtkEngineLibrary.h"

namespace Tessary2011 {
namespace VnParse {

namespace {
// First three bytes of the frames this board decodes; the first match wins.
// Any other bytes are answered with 1 and no frame.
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
    Em_RtkEngineLibrary::Register();
}

void Em_BoardTremo::Get_Gnss_StartRover(Em_CmdList& cmds)
{
    m_cmd->Get_Gnss_StartRover(cmds);
    TremoParser()->StartEngine();
}

Em_ParserTremo* Em_BoardTremo::TremoParser() { return static_cast<Em_ParserTremo*>(m_parser.get()); }

}  // namespace VnParse
}  // namespace Tessary2011
