// Plain-name exports of the port layer. The layer keeps one process-wide
// current port: the one created last.
//
//   CreatePortInstance(kind, parameter, port)
//     kind 0 or 1   serial port opened with a PARAM_COM / PARAM_BT record
//     kind 3        replay port opened with a NUL-terminated path
//     other kinds   2 (the socket kind 2 included); `port` is left as it is
//   Returns 3 when no object can be made, else Open's result. On 0 the new
//   port is the current port and is stored in `port`; on failure the object
//   is destroyed and the current port becomes null.
//
//   ExitPortInstance(&port)  destroys the port and nulls the pointer (and
//                            the current port when it was that one)
//   SetBaud(baud)            new baud rate for the current serial port,
//                            settings applied again; a failure is ignored
#pragma once

#include "platform/wintypes.h"
#include "service/CommPort.h"

extern "C" {
TESSARY_EXPORT DWORD CreatePortInstance(int32_t kind, const void* parameter, Tessary2011::VnComm::CommPort*& port);
TESSARY_EXPORT void ExitPortInstance(Tessary2011::VnComm::CommPort** port);
TESSARY_EXPORT void SetBaud(DWORD baud);
}

namespace Tessary2011 {
namespace VnComm {
// The current port (nullptr when none).
CommPort* CurrentPort();
}  // namespace VnComm
}  // namespace Tessary2011
