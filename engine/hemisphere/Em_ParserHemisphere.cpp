#include "engine/hemisphere/Em_ParserHemisphere.h"

namespace Tessary2011 {
namespace VnParse {

DWORD Em_ParserHemisphere::Parse_Binary(const BYTE*, LONG, DWORD) { return 0; }

bool Em_ParserHemisphere::GetEphemerisData(BYTE*, int, int&) { return true; }
bool Em_ParserHemisphere::GetEphemerisObservations(BYTE*, int, int&) { return true; }

DWORD Em_ParserHemisphere::ParseShowReply(const BYTE*, DWORD) { return 0; }

}  // namespace VnParse
}  // namespace Tessary2011
