// What the sessions of every correction source (the NTRIP stream, the UDP
// service client, the plain TCP source) share besides their sockets: the
// server address they accept, the probe through which a session's worker
// looks for a stop, and the progress event it fires for the bytes it passed
// to the board.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "corrections/CorrectionHost.h"
#include "platform/wintypes.h"

namespace Poco {
namespace Net {
class IPAddress;
}
}  // namespace Poco

namespace corrections {

// The address of a numeric server text (tessary::IsNumericAddress): the
// socket library is given the address as the platform's rule reads it
// (tessary::CanonicalAddress), never the server text, so that a part with
// a leading zero stays decimal ("127.0.0.010" is 127.0.0.10). False for any
// other text, a host name included.
bool ParseServerAddress(std::u16string_view server, Poco::Net::IPAddress& address);

// `waitForStop(ms)` tells whether a stop was asked for, waiting up to `ms`
// (0: no wait).
using StopProbe = std::function<bool(DWORD ms)>;

// `pattern` with its first "%d" replaced by `value`; every other '%' stays.
std::u16string FormatCount(std::u16string_view pattern, int32_t value);

// The progress event of a session: UpdataData with the code's text
// formatted with the byte count of the block.
void ReportReceivedBytes(CorrectionHost& host, int32_t bytes);

}  // namespace corrections
