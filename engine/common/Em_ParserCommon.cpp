#include "engine/common/Em_ParserCommon.h"

namespace Tessary2011 {
namespace VnParse {

DWORD Em_ParserCommon::Parse_Binary(const BYTE*, LONG, DWORD) { return 0; }

}  // namespace VnParse
}  // namespace Tessary2011
