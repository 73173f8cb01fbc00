// The millisecond tick: a 32-bit monotonic count that wraps after ~49.7 days.
#pragma once

#include "platform/wintypes.h"

DWORD GetTickCount();

namespace tessary {
// Tests replace the tick source to walk through long periods without waiting.
// Pass nullptr to return to the monotonic clock.
using TickSource = DWORD (*)();
void SetTickSource(TickSource source);

// A tick that moves only when told to, for tests of long periods (10 s,
// 11 s, 30 s ...). While installed, GetTickCount() reads it and every
// Sleep() advances it by the time asked instead of waiting, so a loop that
// sleeps 50 ms per cycle walks through 11 s in 220 cycles at full speed.
class ManualTick {
public:
    static void Install(DWORD start = 0);
    static void Uninstall();
    static void Advance(DWORD milliseconds);
    static DWORD Now();
};
}  // namespace tessary
