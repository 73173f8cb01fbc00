#include "engine/novatel/Em_ParserNovatel.h"

namespace Tessary2011 {
namespace VnParse {

DWORD Em_ParserNovatel::Parse_Binary(const BYTE*, LONG, DWORD) { return 0; }

bool Em_ParserNovatel::GetEphemerisData(BYTE*, int, int&) { return true; }
bool Em_ParserNovatel::GetEphemerisObservations(BYTE*, int, int&) { return true; }

}  // namespace VnParse
}  // namespace Tessary2011
