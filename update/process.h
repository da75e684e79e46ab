// Running a helper program (curl, wget, sh) directly from an argument list,
// with no shell in between, for the update checker.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lumra {

// Environment changes: a name with a value is set, a name without one is
// removed; everything else is inherited.
using EnvChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

struct ProcessRequest {
    std::vector<std::string> argv;      // argv[0] is looked up in PATH unless it holds a "/"
    bool capture_stdout = false;        // else the child writes to this process's stdout
    bool capture_stderr = false;        // else the child writes to this process's stderr
    std::size_t capture_cap = 0;        // each captured stream is cut off past this many bytes
    int timeout_seconds = 0;            // 0: wait as long as the child runs
    EnvChanges env;
};

struct ProcessResult {
    bool started = false;
    bool timed_out = false;             // the child was killed at the deadline
    int status = -1;                    // exit code, or 128 + signal number
    std::string out;
    std::string err;
};

// Starts the program (it inherits this process's standard input), collects
// what was asked for and waits for it to end, killing it at the deadline.
// Standard output is flushed first so that the child's lines follow ours.  A
// captured stream that passes the cap is closed, which ends a child that
// keeps writing.
ProcessResult run_process(const ProcessRequest& request);

// This process's environment with `changes` applied, as "NAME=value" entries.
std::vector<std::string> changed_environment(const EnvChanges& changes);

// The argv/envp form of `strings`, ending in a null pointer; valid while
// `strings` is unchanged.
std::vector<char*> c_string_pointers(std::vector<std::string>& strings);

}  // namespace lumra
