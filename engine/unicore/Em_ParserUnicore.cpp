#include "engine/unicore/Em_ParserUnicore.h"

namespace Tessary2011 {
namespace VnParse {

DWORD Em_ParserUnicore::Parse_Binary(const BYTE* frame, LONG /*msgId*/, DWORD length)
{
    m_status = 0;
    return frame != nullptr && length != 0 ? 1 : 0;
}

}  // namespace VnParse
}  // namespace Tessary2011
