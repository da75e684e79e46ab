/*
 * Exercises run_process through a helper that runs a shell snippet with both streams captured, a
 * 1024-byte capture cap and a 20-second timeout. The tests cover exit and signal statuses, the
 * cap, the deadline, environment changes and a program that cannot start.
 */
#include "update/process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace lumra {
namespace {

ProcessRequest shell(const std::string& script)
{
    ProcessRequest request;
    request.argv = {"/bin/sh", "-c", script};
    request.capture_stdout = true;
    request.capture_stderr = true;
    request.capture_cap = 1024;
    request.timeout_seconds = 20;
    return request;
}

TEST(RunProcess, CapturesBothStreamsAndTheStatus)
{
    ProcessResult r = run_process(shell("echo out; echo err >&2; exit 4"));
    EXPECT_TRUE(r.started);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.out, "out\n");
    EXPECT_EQ(r.err, "err\n");
}

TEST(RunProcess, ReportsASignalAsStatusAbove128)
{
    // kill -TERM $$ sends SIGTERM, signal 15, to the shell itself.
    EXPECT_EQ(run_process(shell("kill -TERM $$")).status, 128 + 15);
}

TEST(RunProcess, CapEndsAWriterThatNeverStops)
{
    // The cap ends the child rather than only truncating: out holds exactly 1024 bytes, the run
    // finishes well before the deadline and the status is nonzero.
    ProcessResult r = run_process(shell("while :; do echo yes; done"));
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.out.size(), 1024u);
    EXPECT_NE(r.status, 0);
}

TEST(RunProcess, DeadlineKillsAChildThatHangs)
{
    ProcessRequest request = shell("exec sleep 30");
    request.timeout_seconds = 1;
    ProcessResult r = run_process(request);
    // The deadline kill shows up as timed_out together with 128 + 9, SIGKILL.
    EXPECT_TRUE(r.timed_out);
    EXPECT_EQ(r.status, 128 + 9);
}

TEST(RunProcess, SetsAndRemovesVariables)
{
    ::setenv("LUMRA_PROCESS_TEST_GONE", "inherited", 1);
    // ${VAR-unset} prints unset only for an absent variable, which tells a removed variable apart
    // from an empty one; the value with a space and a quote must arrive unaltered.
    ProcessRequest request = shell("printf '%s|%s' \"${LUMRA_PROCESS_TEST_SET-unset}\" "
                                   "\"${LUMRA_PROCESS_TEST_GONE-unset}\"");
    request.env = {{"LUMRA_PROCESS_TEST_SET", "a b'c"}, {"LUMRA_PROCESS_TEST_GONE", std::nullopt}};
    EXPECT_EQ(run_process(request).out, "a b'c|unset");
    ::unsetenv("LUMRA_PROCESS_TEST_GONE");
}

TEST(RunProcess, AMissingProgramDoesNotStart)
{
    ProcessRequest request;
    request.argv = {"/nonexistent/lumra-no-such-tool"};
    ProcessResult r = run_process(request);
    EXPECT_FALSE(r.started);
    EXPECT_NE(r.status, 0);
}

}  // namespace
}  // namespace lumra
