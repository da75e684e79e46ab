// Helpers for the update checker's tests: private directories, child runs
// with a controlled environment, and fake download tools first on PATH.
#pragma once

#include "update/process.h"

#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lumra::update_test {

// A name with a value is set, a name without one is removed.
using EnvChanges = lumra::EnvChanges;

// A fresh directory under the build tree's test area.
std::string fresh_dir(const std::string& tag);
void put_file(const std::string& path, const std::string& text, int mode = 0644);
std::string file_text(const std::string& path);  // empty when unreadable
bool exists(const std::string& path);
// Polls until the file exists and holds something; false after timeout_ms.
bool wait_for_file(const std::string& path, int timeout_ms);

struct Outcome {
    int status = -1;      // exit status, 128 + signal, or -1 after the time-out
    std::string out;
    std::string err;      // empty when both streams were merged into out
};

// Runs a program to completion (killed after timeout_ms) with the current
// environment changed by `env`; stdout and stderr are captured through
// files, or merged into one when `merge` is set.
Outcome run_child(const std::vector<std::string>& argv, const EnvChanges& env,
                  int timeout_ms = 30000, bool merge = false);

// A process left running in the background; killed and reaped on destruction.
class Background {
public:
    Background() = default;
    ~Background();
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;
    bool start(const std::vector<std::string>& argv, const std::string& log_path);

private:
    pid_t pid_ = -1;
};

// Changes this process's own environment; restores it on destruction.
class ScopedEnv {
public:
    explicit ScopedEnv(const EnvChanges& changes);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    EnvChanges saved_;
};

// The full path of a program on the test's own PATH, or empty.
std::string find_on_path(const std::string& name);

// Fake curl, wget and setsid scripts in `bin`.  The download fakes log their
// arguments to `log` (one line per run) and answer a URL from the file
// below `srv` named by the URL's path; `<file>.exit` holds an exit status to
// give after the body, `<file>.redirect` (wget only) a redirect target.  The
// setsid fake logs to `setsid_log` and runs its command when FAKE_SETSID_RUN
// is set.
struct FakeTools {
    std::string root, bin, srv, log, setsid_log;

    FakeTools(const std::string& tag, const std::vector<std::string>& tools);
    void serve(const std::string& path, const std::string& body) const;
    // Lines of the download log.
    std::vector<std::string> runs() const;
    // The environment a child needs to use only these tools.
    EnvChanges env() const;
};

// The origin the hermetic tests use; it can never resolve.
inline const char* kFakeOrigin = "https://updates.invalid";

}  // namespace lumra::update_test
