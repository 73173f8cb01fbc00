// One session with the UDP correction service, from the login to its end
// (the worker's body of the UDP source).
//
//   -> login (type 3)                       at the start
//   <- 24 02 FD 00 00 DB 0D 0A (or type 4)   accepted: correction commands
//                                            for the selected format,
//                                            LoadSuccess, DGPSOperating,
//                                            a keep-alive back
//   <- type 6 packets                        their payloads to the board
//                                            (complete packets with a
//                                            matching checksum only, all of
//                                            a datagram in order), one
//                                            UpdataData for the total
//   <- a datagram without a valid header     to the board whole; before any
//                                            acceptance it also logs in
//                                            silently (no commands, no event)
//   <- type 8                                nothing
//   -> keep-alive (type 7)                   every 11 s from the start,
//                                            logged in or not
//
// Datagrams are taken only from the service's address and port; others
// are dropped unseen (counted in the debug log; they do not count as the
// service being heard). A datagram longer than the 2046 bytes read is
// dropped whole. 30 s without a datagram from the service, or a failed
// send or receive: DGPSNotOperating, NetError. A stop: DGPSNotOperating
// (the wait for datagrams is cut into slices, so a stop is seen while the
// service is silent). A socket that cannot be set up, a failed login send
// or a login key that cannot be unsealed: CreateNetFailed, no login. However
// it ends, the board gets the autonomous commands.
#pragma once

#include <string>

#include "corrections/CorrectionHost.h"
#include "corrections/QiroPacket.h"
#include "corrections/SessionSupport.h"
#include "platform/wintypes.h"

namespace qiro {

// Periods of the session [ms]; tests shorten them.
struct SessionTimings {
    DWORD keepAliveMs = 11000;  // a keep-alive once this much has passed
    DWORD silenceMs = 30000;    // no datagram from the service: network error
    DWORD sendTimeoutMs = 30000;
    DWORD sliceMs = 50;  // the wait for a datagram looks for a stop this often
};

struct SessionLogin {
    LoginFields fields;
    std::u16string format;       // the selected correction format
    bool keyUnreadable = false;  // the stored login key did not unseal
};

// The longest datagram taken; a longer one is dropped.
constexpr size_t kDatagramBytes = 2046;

void RunQiroSession(CorrectionHost& host, const SessionLogin& login, const SessionTimings& timings,
                    const corrections::StopProbe& waitForStop);

}  // namespace qiro
