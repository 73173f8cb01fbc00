// Starting programs with an argument vector: what they receive, what they
// print, how they end, and the time-out.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/process.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Wait.h"

using tessary::ProcessOptions;
using tessary::ProcessOutcome;
using tessary::ProcessResult;
using tessary::RunProcess;

namespace {

struct ArgumentCase {
    const char* legend;
    const char* argument;
};

// Each reaches the program as one argument, character for character: no
// shell splits, expands or unquotes anything.
const ArgumentCase kArguments[] = {
    {"blanks", "The Internet"},
    {"leading blank", " The Internet"},
    {"command separator", "a; touch should-not-exist"},
    {"command substitution", "$(touch should-not-exist)"},
    {"backquotes", "`touch should-not-exist`"},
    {"quotes", "'single' \"double\""},
    {"glob", "*"},
    {"option-like", "--help"},
    {"UTF-8", "Internet \xE8\xAE\xBE\xE7\xBD\xAE"},
    {"empty", ""},
};

}  // namespace

TEST(Process, ArgumentsArriveUnchanged)
{
    for (const auto& c : kArguments) {
        SCOPED_TRACE(c.legend);
        // printf repeats its format for each argument: one line per argument.
        ProcessResult r = RunProcess({"printf", "<%s>\\n", c.argument, "next"});
        ASSERT_EQ(r.outcome, ProcessOutcome::Exited);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.output, std::string("<") + c.argument + ">\n<next>\n");
    }
    struct stat st;
    EXPECT_NE(::stat("should-not-exist", &st), 0) << "an argument was run as a command";
}

TEST(Process, OutcomesAndStreams)
{
    ProcessResult exit3 = RunProcess({"sh", "-c", "printf out; printf err >&2; exit 3"});
    EXPECT_EQ(exit3.outcome, ProcessOutcome::Exited);
    EXPECT_EQ(exit3.exitCode, 3);
    EXPECT_FALSE(exit3.Succeeded());
    EXPECT_EQ(exit3.output, "out");
    EXPECT_EQ(exit3.errors, "err");

    ProcessResult killed = RunProcess({"sh", "-c", "kill -TERM $$"});
    EXPECT_EQ(killed.outcome, ProcessOutcome::Signalled);

    EXPECT_EQ(RunProcess({"no-such-program-tessary"}).outcome, ProcessOutcome::NotStarted);
    EXPECT_EQ(RunProcess({"/nonexistent/folder/program"}).outcome, ProcessOutcome::NotStarted);
    EXPECT_EQ(RunProcess({}).outcome, ProcessOutcome::NotStarted);

    // Standard input is empty: a program reading it ends at once.
    ProcessResult cat = RunProcess({"cat"});
    EXPECT_TRUE(cat.Succeeded());
    EXPECT_EQ(cat.output, "");
}

TEST(Process, EnvironmentOverride)
{
    ProcessOptions options;
    options.environment = {{"TESSARY_PROCESS_TEST", "a b;c"}, {"LC_ALL", "C"}};
    ProcessResult r = RunProcess({"sh", "-c", "printf '%s|%s' \"$TESSARY_PROCESS_TEST\" \"$LC_ALL\""}, options);
    EXPECT_TRUE(r.Succeeded());
    EXPECT_EQ(r.output, "a b;c|C");
}

TEST(Process, LongOutputIsCutWithoutBlocking)
{
    ProcessOptions options;
    options.outputLimit = 1000;
    // 200000 bytes: more than a pipe holds, so the program would block if
    // the rest were not read.
    ProcessResult r = RunProcess({"head", "-c", "200000", "/dev/zero"}, options);
    EXPECT_TRUE(r.Succeeded());
    EXPECT_EQ(r.output.size(), 1000u);
}

TEST(Process, TimeOutKillsTheProgram)
{
    ProcessOptions options;
    options.timeoutMs = 100;
    EXPECT_EQ(RunProcess({"sleep", "30"}, options).outcome, ProcessOutcome::TimedOut);
    // A program that closes its output and goes on running.
    EXPECT_EQ(RunProcess({"sh", "-c", "exec >&- 2>&-; sleep 30"}, options).outcome, ProcessOutcome::TimedOut);
    // Output printed before the time-out is kept (a time-out that leaves the
    // shell seconds to print on a busy machine, far short of the sleep).
    ProcessOptions longer;
    longer.timeoutMs = 10000;
    ProcessResult partial = RunProcess({"sh", "-c", "echo started; sleep 30"}, longer);
    EXPECT_EQ(partial.outcome, ProcessOutcome::TimedOut);
    EXPECT_EQ(partial.output, "started\n");
}

TEST(Process, StartWithoutWaitingAndCollectTheEnd)
{
    std::string folder = tessary::test::TempFolder::Pattern("tessary-start");
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    const std::string marker = std::string(folder) + "/marker";
    const std::string script = std::string(folder) + "/program";
    {
        FILE* out = fopen(script.c_str(), "w");
        ASSERT_NE(out, nullptr);
        fprintf(out,
                "#!/bin/sh\necho \"$#|$1\" > '%s.tmp' && mv '%s.tmp' '%s'\n",
                marker.c_str(),
                marker.c_str(),
                marker.c_str());
        fclose(out);
        chmod(script.c_str(), 0700);
    }
    EXPECT_TRUE(tessary::StartProcess({script, "a; touch x"}));
    // Collected once it has ended; bounded.
    int reaped = 0;
    tessary::test::WaitFor(
        [&] {
            reaped = tessary::ReapExitedChildren();
            return reaped != 0;
        },
        std::chrono::seconds(20));
    EXPECT_EQ(reaped, 1);
    FILE* in = fopen(marker.c_str(), "r");
    ASSERT_NE(in, nullptr);
    char line[64] = {};
    fgets(line, sizeof line, in);
    fclose(in);
    EXPECT_STREQ(line, "1|a; touch x\n") << "one argument, no shell";
    EXPECT_EQ(tessary::ReapExitedChildren(), 0);

    EXPECT_FALSE(tessary::StartProcess({std::string(folder) + "/missing"}));
    EXPECT_FALSE(tessary::StartProcess({"tessary-no-such-program-on-path"}));
    EXPECT_FALSE(tessary::StartProcess({}));
    chmod(script.c_str(), 0600);
    EXPECT_FALSE(tessary::StartProcess({script})) << "not executable";
    remove(marker.c_str());
    remove(script.c_str());
    rmdir(folder.c_str());
}

// The caller's stop flag ends a program long before its time-out; a flag
// set before the start ends it at once.
TEST(Process, StopFlagKillsTheProgram)
{
    tessary::test::TempFolder folder;
    const std::string started = folder.file("started");
    std::atomic<bool> stop{false};
    ProcessOptions options;
    options.timeoutMs = 100000;  // far beyond the test's own time-out
    options.stop = &stop;
    std::thread stopper([&] {
        tessary::test::WaitFor([&] { return ::access(started.c_str(), F_OK) == 0; });
        stop = true;
    });
    ProcessResult r = RunProcess({"sh", "-c", "touch \"$0\"; sleep 100", started}, options);
    stopper.join();
    EXPECT_EQ(r.outcome, ProcessOutcome::Stopped);

    EXPECT_EQ(RunProcess({"sleep", "100"}, options).outcome, ProcessOutcome::Stopped);
}

namespace {
void IgnoreNothing(int) {}
}  // namespace

// Only SIG_IGN counts as ignored: the default action and a handler of the
// program's own do not.
TEST(Process, ASignalIsIgnoredOnlyUnderSigIgn)
{
    struct sigaction before {};
    ASSERT_EQ(sigaction(SIGUSR2, nullptr, &before), 0);
    std::signal(SIGUSR2, SIG_IGN);
    EXPECT_TRUE(tessary::SignalIgnored(SIGUSR2));
    std::signal(SIGUSR2, SIG_DFL);
    EXPECT_FALSE(tessary::SignalIgnored(SIGUSR2));
    std::signal(SIGUSR2, IgnoreNothing);
    EXPECT_FALSE(tessary::SignalIgnored(SIGUSR2));
    sigaction(SIGUSR2, &before, nullptr);
}
