/*
 * Implements the test helpers: temporary directories, file reading and writing, child processes
 * started with posix_spawn, scoped changes to this process's environment, and the fake curl, wget
 * and setsid scripts. run_child and Background both go through spawn, which points stdin at
 * /dev/null and stdout and stderr at files, then starts the program with the environment built by
 * changed_environment. FakeTools lays out bin, srv and the log under one fresh directory, and its
 * env() is applied either by ScopedEnv in this process or by run_child for a child.
 */
#include "update/harness.h"

#include "update/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace lumra::update_test {

namespace {

// argv[0] must be a path, because posix_spawn does not search PATH. When err_path is empty, stderr
// becomes a duplicate of stdout after stdout is opened, so both streams land in out_path in write
// order. Returns -1 when the spawn fails.
pid_t spawn(const std::vector<std::string>& argv, const EnvChanges& env, const std::string& out_path,
            const std::string& err_path)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_path.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err_path.empty())
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The pointer vectors point into args and envs, which therefore stay alive in this frame until
    // posix_spawn has returned.
    std::vector<std::string> args = argv;
    std::vector<std::string> envs = changed_environment(env);
    std::vector<char*> a = c_string_pointers(args);
    std::vector<char*> e = c_string_pointers(envs);
    pid_t pid = -1;
    // posix_spawn reports failure through its return value, not errno, and pid is meaningful only
    // when rc is 0.
    int rc = posix_spawn(&pid, a[0], &actions, nullptr, a.data(), e.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// Folds a waitpid status into one number: an exit code as it is, a signal as 128 plus its number
// (SIGKILL gives 137), anything else -1.
int decode(int raw)
{
    if (WIFEXITED(raw)) return WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
    return -1;
}

// Each fake logs its command line with one write, so a reader polling the
// log never sees half a line.
const char* kFakeCurl = R"(#!/bin/sh
line=curl; for a in "$@"; do line="$line $a"; done; printf '%s\n' "$line" >> "$FAKE_DIR/log"
out=-; url=
while [ $# -gt 0 ]; do
  case "$1" in -o) out=$2; shift 2;; --) url=$2; shift 2;; *) shift;; esac
done
path=${url#*://}; path=${path#*/}
f="$FAKE_DIR/srv/$path"
[ -f "$f" ] || exit 22
if [ "$out" = - ]; then /bin/cat "$f"; else /bin/cat "$f" > "$out"; fi
if [ -f "$f.exit" ]; then read -r code < "$f.exit"; exit "$code"; fi
exit 0
)";

const char* kFakeWget = R"(#!/bin/sh
line=wget; for a in "$@"; do line="$line $a"; done; printf '%s\n' "$line" >> "$FAKE_DIR/log"
out=-; url=
while [ $# -gt 0 ]; do
  case "$1" in -O) out=$2; shift 2;; --) url=$2; shift 2;; *) shift;; esac
done
path=${url#*://}; path=${path#*/}
f="$FAKE_DIR/srv/$path"
if [ -f "$f.redirect" ]; then
  read -r target < "$f.redirect"
  printf '  HTTP/1.1 302 Found\n  Location: %s\n' "$target" >&2
  exit 8
fi
if [ ! -f "$f" ]; then printf '  HTTP/1.1 404 Not Found\n' >&2; exit 8; fi
printf '  HTTP/1.1 200 OK\n' >&2
if [ "$out" = - ]; then /bin/cat "$f"; else /bin/cat "$f" > "$out"; fi
if [ -f "$f.exit" ]; then read -r code < "$f.exit"; exit "$code"; fi
exit 0
)";

// Logs to its own file, so its runs never add to the download count read by runs().
const char* kFakeSetsid = R"(#!/bin/sh
line=setsid; for a in "$@"; do line="$line $a"; done; printf '%s\n' "$line" >> "$FAKE_DIR/setsid.log"
if [ -n "$FAKE_SETSID_RUN" ]; then exec "$@"; fi
exit 0
)";

}  // namespace

// mkdtemp replaces the six X's in place, which is why dir.data() is passed; failure gives an empty
// string. The root mkdir simply fails when the root already exists.
std::string fresh_dir(const std::string& tag)
{
    std::string root = LUMRA_TEST_TMP;
    ::mkdir(root.c_str(), 0755);
    std::string dir = root + "/update-" + tag + "-XXXXXX";
    if (!::mkdtemp(dir.data())) return {};
    return dir;
}

void put_file(const std::string& path, const std::string& text, int mode)
{
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // chmod runs.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    ::chmod(path.c_str(), static_cast<mode_t>(mode));
}

std::string file_text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool exists(const std::string& path)
{
    struct stat st{};
    // lstat, so a dangling symlink still counts as existing.
    return ::lstat(path.c_str(), &st) == 0;
}

bool wait_for_file(const std::string& path, int timeout_ms)
{
    // Checks every 20 ms, so a 15000 ms timeout allows 751 checks. The file must hold something,
    // so one created but not yet written is not taken as ready.
    for (int waited = 0; waited <= timeout_ms; waited += 20) {
        if (!file_text(path).empty()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

Outcome run_child(const std::vector<std::string>& argv, const EnvChanges& env, int timeout_ms, bool merge)
{
    Outcome outcome;
    std::string dir = fresh_dir("run");
    // Output goes to files rather than pipes, so a child writing a lot never blocks on a full pipe
    // while this loop only polls waitpid.
    std::string out_path = dir + "/out", err_path = merge ? "" : dir + "/err";
    pid_t pid = spawn(argv, env, out_path, err_path);
    // A failed spawn gives the default Outcome: status -1 and empty output.
    if (pid < 0) return outcome;
    int raw = 0;
    bool ended = false;
    // Polls every 10 ms. A child still running after the loop is killed and reaped so no zombie
    // remains, and its status is reported as -1 instead of 137.
    for (int waited = 0; waited <= timeout_ms; waited += 10) {
        if (::waitpid(pid, &raw, WNOHANG) == pid) {
            ended = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &raw, 0);
    }
    outcome.status = ended ? decode(raw) : -1;
    outcome.out = file_text(out_path);
    if (!merge) outcome.err = file_text(err_path);
    return outcome;
}

Background::~Background()
{
    // pid_ stays -1 when start was never called or the spawn failed, so only a started process is
    // killed.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int raw = 0;
        ::waitpid(pid_, &raw, 0);
    }
}

bool Background::start(const std::vector<std::string>& argv, const std::string& log_path)
{
    // No environment changes, so the child inherits the environment as it is; its stderr is merged
    // into the log file.
    pid_ = spawn(argv, {}, log_path, "");
    return pid_ > 0;
}

ScopedEnv::ScopedEnv(const EnvChanges& changes)
{
    for (const auto& [name, value] : changes) {
        const char* old = std::getenv(name.c_str());
        // The earlier value, or its absence as nullopt, is saved before the change.
        saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        if (value) ::setenv(name.c_str(), value->c_str(), 1);
        else ::unsetenv(name.c_str());
    }
}

ScopedEnv::~ScopedEnv()
{
    // Restoring in reverse order lets a name listed twice end at the value it had before the first
    // change.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
        if (it->second) ::setenv(it->first.c_str(), it->second->c_str(), 1);
        else ::unsetenv(it->first.c_str());
    }
}

std::string find_on_path(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        // An empty PATH element stands for the current directory, as in the shell; the first
        // executable match wins.
        std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

FakeTools::FakeTools(const std::string& tag, const std::vector<std::string>& tools)
    : root(fresh_dir(tag)), bin(root + "/bin"), srv(root + "/srv"), log(root + "/log"),
      setsid_log(root + "/setsid.log")
{
    ::mkdir(bin.c_str(), 0755);
    ::mkdir(srv.c_str(), 0755);
    ::mkdir((srv + "/releases").c_str(), 0755);
    for (const std::string& tool : tools) {
        // Any name other than curl or wget gets the setsid script, so the name passed becomes that
        // script's program name on PATH.
        const char* body = tool == "curl" ? kFakeCurl : tool == "wget" ? kFakeWget : kFakeSetsid;
        put_file(bin + "/" + tool, body, 0755);
    }
}

void FakeTools::serve(const std::string& path, const std::string& body) const
{
    // Uses put_file's default mode 0644. Parent directories other than srv/releases are not
    // created here, which is why the redirect tests mkdir them first.
    put_file(srv + "/" + path, body);
}

std::vector<std::string> FakeTools::runs() const
{
    std::vector<std::string> lines;
    // A missing log reads as empty text and gives no lines.
    std::stringstream s(file_text(log));
    std::string line;
    while (std::getline(s, line)) lines.push_back(line);
    return lines;
}

EnvChanges FakeTools::env() const
{
    // Variables with no value are removed for the duration: the proxy settings, FAKE_SETSID_RUN so
    // the setsid fake only logs, and LUMRA_PREFIX. TMPDIR points into root so temporary files stay
    // in the test's own directory.
    return {{"PATH", bin},         {"FAKE_DIR", root},        {"TMPDIR", root},
            {"http_proxy", {}},    {"https_proxy", {}},       {"HTTPS_PROXY", {}},
            {"ALL_PROXY", {}},     {"all_proxy", {}},         {"FAKE_SETSID_RUN", {}},
            {"LUMRA_PREFIX", {}}};
}

}  // namespace lumra::update_test
