// A sequence the board must get whole (a firmware image, a reset with its
// baud restore, the commands queued before the port closes) holds the
// program's termination signals while it runs: a signal that would
// otherwise end the program where it stands is then only another request
// to exit, and the exit follows the sequence. SIGKILL still ends it.
//
// Holds nest and may be taken on any thread. Held() is safe inside a
// signal handler (one lock-free atomic read).
#pragma once

namespace tessary {

class TerminationHold {
public:
    TerminationHold();
    ~TerminationHold();
    TerminationHold(const TerminationHold&) = delete;
    TerminationHold& operator=(const TerminationHold&) = delete;

    // Whether any hold is in place now.
    static bool Held();
};

}  // namespace tessary
