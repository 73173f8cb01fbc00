// Running another program and collecting what it prints.
//
// The program is started with posix_spawn and an argument vector: no shell
// ever sees the arguments, so a blank, a quote or a semicolon in one of
// them is just a character of that argument. A bare program name is looked
// up on PATH. Its standard input is /dev/null; standard output and standard
// error are captured separately. A program still running when the time-out
// has passed is killed (SIGKILL) and reaped.
#pragma once

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "platform/wintypes.h"

namespace tessary {

enum class ProcessOutcome {
    Exited,      // ended by itself; exitCode holds its status
    Signalled,   // ended by a signal it did not catch
    TimedOut,    // still running at the time-out: killed
    Stopped,     // still running when the caller's stop flag was set: killed
    NotStarted,  // no such program, or it could not be started
};

struct ProcessOptions {
    DWORD timeoutMs = 10000;
    // When given: once it reads true, the program is killed as at the
    // time-out (looked at every few milliseconds).
    const std::atomic<bool>* stop = nullptr;
    // Output beyond this many bytes per stream is read and dropped.
    size_t outputLimit = 1 << 20;
    // Variables set (or replaced) in the program's environment; the rest
    // of this process's environment is passed on.
    std::vector<std::pair<std::string, std::string>> environment;
};

struct ProcessResult {
    ProcessOutcome outcome = ProcessOutcome::NotStarted;
    int exitCode = -1;   // Exited only
    std::string output;  // standard output
    std::string errors;  // standard error

    bool Succeeded() const { return outcome == ProcessOutcome::Exited && exitCode == 0; }
};

// argv[0] is the program; an empty vector gives NotStarted.
ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options = {});

// Starts a program and does not wait for it: argument vector, no shell, a
// bare name looked up on PATH, standard input /dev/null, output and
// environment inherited. False when it could not be started (no such
// program, not executable). A long-running caller reaps what it started
// with ReapExitedChildren.
bool StartProcess(const std::vector<std::string>& argv);
// Collects every child of this process that has ended, without waiting;
// gives how many were collected.
int ReapExitedChildren();
// Whether this process ignores `signal` (SIG_IGN): a shell starts the
// background jobs of a script with SIGINT ignored, and a program that keeps
// it so leaves a Ctrl+C in the terminal to the script.
bool SignalIgnored(int signal);

}  // namespace tessary
