// The stream socket of the correction sources that talk TCP (the NTRIP
// caster's source table and stream, the plain TCP source), over POCO's
// stream socket: connect with a time-out, the time-outs and send buffer,
// sends that never raise SIGPIPE and receives that report a closed
// connection as 0 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "corrections/SessionSupport.h"
#include "platform/wintypes.h"

namespace Poco {
namespace Net {
class StreamSocket;
}
}  // namespace Poco

namespace corrections {

class SourceSocket {
public:
    SourceSocket();
    ~SourceSocket();
    SourceSocket(const SourceSocket&) = delete;
    SourceSocket& operator=(const SourceSocket&) = delete;

    // Connects to a numeric address (ParseServerAddress) within
    // `timeoutMs`; false for any other text and on any failure (also when
    // the socket cannot be created). The wait for the peer is cut into
    // slices: between them `stop` (when given) is asked, and a stop ends
    // the connect at once (false; the caller asks `stop` again to tell).
    bool Connect(std::u16string_view server, uint16_t port, DWORD timeoutMs, const StopProbe& stop = StopProbe());
    // Receive and send time-outs and the 1024-byte send buffer; false on failure.
    bool Configure(DWORD ioTimeoutMs);
    // Sends every byte; false on failure. Never raises SIGPIPE.
    bool SendAll(std::string_view bytes);
    // Whether bytes (or the peer's close, or an error) can be read within
    // `ms`, so that a wait can be cut into slices.
    bool WaitReadable(DWORD ms);
    // Bytes received (0: the peer closed); -1 on a time-out or error.
    int64_t Receive(char* buffer, size_t capacity);
    void Close();

private:
    std::unique_ptr<Poco::Net::StreamSocket> m_socket;
};

}  // namespace corrections
