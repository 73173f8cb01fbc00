// The millisecond tick: a 32-bit monotonic count that wraps after ~49.7 days.
#pragma once

#include "platform/wintypes.h"

DWORD GetTickCount();

namespace tessary {
// Tests replace the tick source to walk through long periods without waiting.
// Pass nullptr to return to the monotonic clock.
using TickSource = DWORD (*)();
void SetTickSource(TickSource source);
}  // namespace tessary
