#include "engine/unicore/Em_ParserUnicore.h"

namespace Tessary2011 {
namespace VnParse {

DWORD Em_ParserUnicore::Parse_Binary(const BYTE*, LONG, DWORD) { return 0; }

}  // namespace VnParse
}  // namespace Tessary2011
