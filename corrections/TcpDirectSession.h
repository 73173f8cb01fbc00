// One session with a plain TCP correction source (the worker's body of the
// TCP source): connect, wait for the first data, then hand every block to
// the board unchanged.
//
//   connected          nothing is sent before data come, but the GGA
//                      sentence every 11 s from the connection on
//   first block        correction commands for the selected format, the
//                      latest GGA sentence to the server, LoadSuccess,
//                      DGPSOperating
//   every block        to the board unchanged, UpdataData with its size
//
// 30 s without data, a failed send or receive, or the server closing:
// DGPSNotOperating, NetError. A stop: DGPSNotOperating (the connect and the
// wait for data are cut into slices, so a stop is seen while the server
// does not answer, and the GGA goes out while it is silent). No connection:
// CreateNetFailed. However it ends, the board gets the autonomous commands.
#pragma once

#include <string>

#include "corrections/CorrectionHost.h"
#include "corrections/SessionSupport.h"
#include "platform/wintypes.h"

namespace tcpdirect {

// Periods of the session [ms]; tests shorten them.
struct SessionTimings {
    DWORD connectMs = 10000;
    DWORD ioTimeoutMs = 30000;  // no data this long: network error; also the send time-out
    DWORD ggaPeriodMs = 11000;  // the GGA sentence once this much has passed
    DWORD sliceMs = 50;         // the wait for data looks for a stop this often
};

struct SessionTarget {
    std::u16string server;  // numeric address text
    int32_t port = 0;       // its low 16 bits are used
    std::u16string format;  // the selected correction format
};

void RunTcpDirectSession(CorrectionHost& host, const SessionTarget& target, const SessionTimings& timings,
                         const corrections::StopProbe& waitForStop);

}  // namespace tcpdirect
