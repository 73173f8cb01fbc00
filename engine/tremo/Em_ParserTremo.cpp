#include "engine/tremo/Em_ParserTremo.h"

namespace Tessary2011 {
namespace VnParse {

DWORD Em_ParserTremo::Parse_Binary(const BYTE*, LONG, DWORD) { return 0; }

}  // namespace VnParse
}  // namespace Tessary2011
