// The Bluetooth side of a serial-port service, as one small interface: the
// adapter's host mode, an RFCOMM server on a channel the system chooses with
// a service record registered for it, and accepted clients handed over as
// connected socket descriptors.
//
// QtBtServiceHost (Qt Bluetooth over BlueZ) is the program's; tests put a
// host in its place that hands out one end of local socket pairs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessary {
namespace bt {

// Host modes, numbered as the handheld's radio-mode functions number them.
enum HostMode : uint32_t {
    kHostOff = 0,
    kHostConnectable = 1,
    kHostDiscoverable = 2,
};

// Link security asked of every client.
enum class LinkSecurity {
    Lowest,     // no authentication, no encryption: any nearby device may connect
    Encrypted,  // authenticated and encrypted: the device must be paired first
};

// Error codes of Listen and Accept (0 is success).
enum HostError : int {
    kHostOk = 0,
    kNoAdapter = 1,       // no Bluetooth adapter, or it is off
    kListenFailed = 2,    // the RFCOMM server socket could not be set up
    kRegisterFailed = 3,  // the service record was refused
    kHostClosed = 4,      // Close() ended the wait
    kRecordInvalid = 5,   // the record does not decode or the channel offset is outside it
};

class BtServiceHost {
public:
    virtual ~BtServiceHost() = default;

    // The adapter's host mode; false without an adapter.
    virtual bool ReadHostMode(uint32_t& mode) = 0;
    virtual bool SetHostMode(uint32_t mode) = 0;

    // Listens on an RFCOMM channel the system chooses, writes the channel into
    // byte `channelOffset` of a copy of `record` (an SDP attribute sequence)
    // and registers that record. kHostOk or an error code.
    virtual int Listen(const uint8_t* record, size_t length, size_t channelOffset, LinkSecurity security) = 0;
    // Waits for the next client; its connected socket descriptor becomes the
    // caller's. kHostOk, or an error code when the server failed or Close()
    // was called.
    virtual int Accept(int& socket) = 0;
    // Ends a waiting Accept and every later one, withdraws the record and
    // closes the server. Safe to call more than once and from any thread.
    virtual void Close() = 0;
};

// A copy of `record` with `channel` at `offset`; empty when the offset lies
// outside the record.
inline std::vector<uint8_t> RecordWithChannel(const uint8_t* record, size_t length, size_t offset, uint8_t channel)
{
    if (offset >= length)
        return {};
    std::vector<uint8_t> copy(record, record + length);
    copy[offset] = channel;
    return copy;
}

}  // namespace bt
}  // namespace tessary
