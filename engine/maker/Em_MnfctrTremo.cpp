#include "engine/maker/Em_MnfctrTremo.h"

namespace Tessary2011 {
namespace VnParse {

Em_MnfctrTremo::Em_MnfctrTremo() : Em_Mnfctr(2) {}

DWORD Em_MnfctrTremo::Parse_Buffer()
{
    m_msgType = MSG_TYPE_GNSS;
    m_flags = 0;
    m_buffer.Clear();
    return 0;
}

bool Em_MnfctrTremo::Reset_GnsMd(MAINBD_OEM_TYPE type)
{
    const bool known = type >= MAINBD_TRIMBLE && type <= MAINBD_HEMISPHERE;
    ReplaceBoard(Em_Board::Create(known ? type : MAINBD_NOVATEL));
    Em_Parser* parser = Parser();
    Cmd()->SetPort(1);
    switch (m_board->GetType()) {
    case MAINBD_TRIMBLE: parser->m_isTrimble = false; break;
    case MAINBD_NOVATEL:
        parser->m_rawAny = true;
        parser->m_rawGps = true;
        parser->m_rawGlonass = true;
        parser->m_rawBds = true;
        break;
    case MAINBD_HEMISPHERE: parser->m_rawGps = true; break;
    default: break;
    }
    return true;
}

void Em_MnfctrTremo::Send_DiffDataToGnss(CmdList&, const BYTE*, DWORD) {}

}  // namespace VnParse
}  // namespace Tessary2011
