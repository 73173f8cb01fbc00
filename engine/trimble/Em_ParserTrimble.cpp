#include "engine/trimble/Em_ParserTrimble.h"

namespace Tessary2011 {
namespace VnParse {

DWORD Em_ParserTrimble::Parse_Binary(const BYTE*, LONG, DWORD) { return 0; }

bool Em_ParserTrimble::GetEphemerisData(BYTE*, int, int&) { return true; }
bool Em_ParserTrimble::GetEphemerisObservations(BYTE*, int, int&) { return true; }

}  // namespace VnParse
}  // namespace Tessary2011
