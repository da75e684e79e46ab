/*
 * Tests the step that restarts the process with glibc's huge-page heap tunable and then gives the
 * restarted process its user's environment back. A static initializer runs before any test: when
 * the report variable is set, it writes what the re-executed binary saw at exec and after
 * resume_after_heap_restart, then exits. restart_report forks a child that sets GLIBC_TUNABLES,
 * points the report variable at a file and calls restart_with_huge_page_heap; the parent compares
 * the file's text with the expected report. The other tests check the tunables string alone and
 * that resuming declines when no restart happened.
 */
#include "app/heap_tuning.h"

#include "support/desktop.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace lumra {
namespace {

// Names the report file's path; it is set only in forked children, so the ordinary test run skips
// the initializer's report.
constexpr const char* kReportVariable = "LUMRA_TEST_RESTART_REPORT";

std::string value_or_unset(const char* name)
{
    const char* v = std::getenv(name);
    // The "=" prefix tells an empty value from an unset one: an empty GLIBC_TUNABLES reads
    // "GLIBC_TUNABLES=", while a missing one reads "GLIBC_TUNABLES unset".
    return v ? "=" + std::string(v) : std::string(" unset");
}

// A restart re-executes this test binary; the restarted process reports what
// it sees before and after resuming, and ends before any test runs.
[[maybe_unused]] const bool kReportedRestart = [] {
    const char* report = std::getenv(kReportVariable);
    if (!report) return false;
    // Records the environment before resuming, so the report shows both what exec handed over and
    // what resuming restored.
    std::string text = "at exec GLIBC_TUNABLES" + value_or_unset("GLIBC_TUNABLES") + "\n";
    const bool resumed = resume_after_heap_restart();
    text += std::string("resumed ") + (resumed ? "yes" : "no") + "\n";
    text += "then GLIBC_TUNABLES" + value_or_unset("GLIBC_TUNABLES") + "\n";
    text += "then LUMRA_HEAP_RESTART" + value_or_unset("LUMRA_HEAP_RESTART") + "\n";
    test::write_file(report, text);
    // _Exit skips static destructors and the test runner, and the status 0 is what the parent's
    // waitpid check requires.
    std::_Exit(0);
}();

TEST(HeapTuning, AddsHugePagesToWhatIsAlreadySet)
{
    struct Case {
        const char* current;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {nullptr, "glibc.malloc.hugetlb=1"},
        {"", "glibc.malloc.hugetlb=1"},
        {"glibc.malloc.arena_max=2", "glibc.malloc.arena_max=2:glibc.malloc.hugetlb=1"},
        // Already set, also to another value by the user: no restart.
        {"glibc.malloc.hugetlb=1", std::nullopt},
        {"glibc.malloc.arena_max=2:glibc.malloc.hugetlb=0", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tunables_with_huge_pages(c.current), c.expected) << (c.current ? c.current : "null");
}

// Runs restart_with_huge_page_heap in a child whose GLIBC_TUNABLES is
// `user_value` (null: unset); returns the report of the restarted process,
// or what the child saw itself when it was not restarted.
std::string restart_report(const char* user_value, const std::string& report)
{
    // Removes the previous case's report, so that a child which writes nothing cannot pass with an
    // older report.
    unlink(report.c_str());
    const pid_t pid = fork();
    if (pid < 0) return "fork failed";
    if (pid == 0) {
        // A hung restart is ended by SIGALRM; the parent then sees an abnormal exit and returns
        // "the child failed".
        alarm(30);
        if (user_value) setenv("GLIBC_TUNABLES", user_value, 1);
        else unsetenv("GLIBC_TUNABLES");
        setenv(kReportVariable, report.c_str(), 1);
        char name[] = "heap_tuning_test";
        char* argv[] = {name, nullptr};
        restart_with_huge_page_heap(argv);
        // These lines run only when the call returned without re-executing; they report what the
        // child itself holds.
        unsetenv(kReportVariable);
        test::write_file(report, "not restarted, GLIBC_TUNABLES" + value_or_unset("GLIBC_TUNABLES") +
                                     ", LUMRA_HEAP_RESTART" + value_or_unset("LUMRA_HEAP_RESTART") + "\n");
        std::_Exit(0);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "the child failed";
    return test::read_file(report);
}

TEST(HeapTuning, TheRestartedProcessGetsTheUsersEnvironmentBack)
{
    const std::string dir = test::make_temp_dir("heap-restart");
    ASSERT_FALSE(dir.empty());
    struct Case {
        const char* user_value;
        std::string expected;
    };
    const Case cases[] = {
        {nullptr,
         "at exec GLIBC_TUNABLES=glibc.malloc.hugetlb=1\nresumed yes\n"
         "then GLIBC_TUNABLES unset\nthen LUMRA_HEAP_RESTART unset\n"},
        {"",
         "at exec GLIBC_TUNABLES=glibc.malloc.hugetlb=1\nresumed yes\n"
         "then GLIBC_TUNABLES=\nthen LUMRA_HEAP_RESTART unset\n"},
        {"glibc.malloc.arena_max=2",
         "at exec GLIBC_TUNABLES=glibc.malloc.arena_max=2:glibc.malloc.hugetlb=1\nresumed yes\n"
         "then GLIBC_TUNABLES=glibc.malloc.arena_max=2\nthen LUMRA_HEAP_RESTART unset\n"},
        {"glibc.malloc.hugetlb=0",
         "not restarted, GLIBC_TUNABLES=glibc.malloc.hugetlb=0, LUMRA_HEAP_RESTART unset\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(restart_report(c.user_value, dir + "/report"), c.expected) << (c.user_value ? c.user_value : "null");
}

TEST(HeapTuning, AProcessNoRestartStartedDoesNotResume)
{
    // The test changes this process's environment, so the user's value is saved here and put back
    // at the end.
    const std::optional<std::string> saved =
        std::getenv("GLIBC_TUNABLES") ? std::optional<std::string>(std::getenv("GLIBC_TUNABLES")) : std::nullopt;
    unsetenv("LUMRA_HEAP_RESTART");
    setenv("GLIBC_TUNABLES", "glibc.malloc.hugetlb=1", 1);
    EXPECT_FALSE(resume_after_heap_restart()) << "no note";
    EXPECT_EQ(value_or_unset("GLIBC_TUNABLES"), "=glibc.malloc.hugetlb=1");

    setenv("LUMRA_HEAP_RESTART", "left by someone", 1);
    EXPECT_FALSE(resume_after_heap_restart()) << "a note that no restart wrote";
    EXPECT_EQ(value_or_unset("GLIBC_TUNABLES"), "=glibc.malloc.hugetlb=1");
    // Even a note that resuming declines is removed, so it never reaches processes started later.
    EXPECT_EQ(value_or_unset("LUMRA_HEAP_RESTART"), " unset") << "the stray note does not reach children";

    if (saved) setenv("GLIBC_TUNABLES", saved->c_str(), 1);
    else unsetenv("GLIBC_TUNABLES");
}

}  // namespace
}  // namespace lumra
