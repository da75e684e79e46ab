#include "support/desktop.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

// The process environment: merged_environment copies from it, and Xvfb receives it unchanged.
extern char** environ;

namespace lumra::test {

namespace {

using Clock = std::chrono::steady_clock;

// Whole milliseconds since the given time, truncated to int.
int elapsed_ms(Clock::time_point since)
{
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// The current environment with `env` applied; an empty value removes a name.
std::vector<std::string> merged_environment(const EnvList& env)
{
    std::vector<std::string> out;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        // The name is the text before the first '='. An entry without '=' counts as a name in
        // full.
        std::string name = entry.substr(0, entry.find('='));
        bool overridden = false;
        // Each entry whose name appears in env is dropped, even when the new value is empty. For
        // example, {"DEBIAN_FRONTEND", ""} removes the variable outright.
        for (const auto& [k, v] : env)
            if (k == name) overridden = true;
        if (!overridden) out.push_back(entry);
    }
    for (const auto& [k, v] : env)
        if (!v.empty()) out.push_back(k + "=" + v);
    return out;
}

// argv/envp-style pointers into strings, ending in nullptr. They stay valid only while strings is
// alive and unchanged.
std::vector<char*> c_strings(std::vector<std::string>& strings)
{
    std::vector<char*> out;
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// Spawns argv with stdout to out_fd (or /dev/null when -1) and stderr to
// err_fd (or /dev/null when -1).
pid_t spawn(const std::vector<std::string>& argv, const EnvList& env, int out_fd, int err_fd)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // stdin is always /dev/null, so a child never reads the test's input.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Child::start passes the same fd for both streams, so stdout and stderr interleave in one
    // file.
    if (out_fd >= 0)
        posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (err_fd >= 0)
        posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args = argv;
    std::vector<std::string> envs = merged_environment(env);
    auto c_args = c_strings(args);
    auto c_envs = c_strings(envs);
    // PATH lookup uses the child's PATH when the test overrides it.
    std::string saved_path = getenv("PATH") ? getenv("PATH") : "";
    // posix_spawnp looks args[0] up on the calling process's PATH, not on envp. The override is
    // set here only for the call and restored right after.
    for (const auto& [k, v] : env)
        if (k == "PATH") setenv("PATH", v.c_str(), 1);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, args[0].c_str(), &actions, nullptr, c_args.data(), c_envs.data());
    setenv("PATH", saved_path.c_str(), 1);
    posix_spawn_file_actions_destroy(&actions);
    // rc is an error number, so any nonzero value maps to -1.
    return rc == 0 ? pid : -1;
}

int decode_status(int raw)
{
    // A normal exit gives its exit code. Death by a signal gives 128 plus the signal number, so
    // SIGKILL gives 137. Anything else gives -1.
    if (WIFEXITED(raw)) return WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
    return -1;
}

}  // namespace

// done is checked before the deadline test, so a timeout of 0 still checks once. Checks then
// repeat every interval_ms until timeout_ms has passed.
bool wait_until(const std::function<bool()>& done, int timeout_ms, int interval_ms)
{
    auto t0 = Clock::now();
    for (;;) {
        if (done()) return true;
        if (elapsed_ms(t0) >= timeout_ms) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(interval_ms));
    }
}

std::string lumra_binary()
{
    return LUMRA_TEST_BINARY;
}

namespace {

// mkdtemp on `pattern` (ending in XXXXXX); empty on failure.
std::string make_dir_like(const std::string& pattern)
{
    // mkdtemp fills in XXXXXX in place, so it needs a writable, NUL-terminated copy.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) return "";
    return buf.data();
}

}  // namespace

std::string make_temp_dir(const std::string& tag)
{
    // The mkdir result is ignored, and an existing directory is fine. If the parent cannot be
    // made, mkdtemp fails and the result is empty.
    mkdir(LUMRA_TEST_TMP, 0755);
    return make_dir_like(std::string(LUMRA_TEST_TMP) + "/" + tag + "-XXXXXX");
}

SharedTempDir::SharedTempDir(const std::string& tag)
{
    path_ = make_dir_like("/tmp/lumra-" + tag + "-XXXXXX");
    // mkdtemp creates the directory as 0700; 0755 opens it to other users. If chmod fails, the
    // path is cleared and the destructor leaves the directory alone.
    if (!path_.empty() && chmod(path_.c_str(), 0755) != 0) path_.clear();
}

SharedTempDir::~SharedTempDir()
{
    // The error_code overload keeps the destructor from throwing.
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

void write_file(const std::string& path, const std::string& text)
{
    // Creates or truncates. Open and write errors are ignored.
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << text;
}

void write_executable(const std::string& path, const std::string& text)
{
    write_file(path, text);
    chmod(path.c_str(), 0755);
}

// Splits on '\n' without keeping it, and a trailing newline adds no empty line.
std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string read_file(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

Child::~Child()
{
    kill_now();
}

// The moved-from Child gets -1, so only one object ever kills and reaps the process.
Child::Child(Child&& other) noexcept : pid_(other.pid_)
{
    other.pid_ = -1;
}

Child& Child::operator=(Child&& other) noexcept
{
    if (this != &other) {
        kill_now();
        pid_ = other.pid_;
        other.pid_ = -1;
    }
    return *this;
}

bool Child::start(const std::vector<std::string>& argv, const EnvList& env,
                  const std::string& log_path)
{
    // Any child this object already owns is killed first.
    kill_now();
    int fd = -1;
    if (!log_path.empty()) {
        // O_CLOEXEC applies only to this descriptor. The child's dup2 copies on fds 1 and 2 stay
        // open, and the parent closes its own copy after the spawn.
        fd = open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return false;
    }
    pid_ = spawn(argv, env, fd, fd);
    if (fd >= 0) close(fd);
    return pid_ > 0;
}

bool Child::wait(int timeout_ms, int* status)
{
    if (pid_ <= 0) return false;
    auto start = Clock::now();
    for (;;) {
        int raw = 0;
        // WNOHANG lets the loop poll every 10 ms against the deadline.
        pid_t r = waitpid(pid_, &raw, WNOHANG);
        if (r == pid_) {
            // Reaped: forgetting the pid keeps kill_now from signalling a pid that may be reused.
            pid_ = -1;
            if (status) *status = decode_status(raw);
            return true;
        }
        // Any error other than EINTR, such as the child having been reaped already, gives up on
        // the pid.
        if (r < 0 && errno != EINTR) {
            pid_ = -1;
            return false;
        }
        // On a timeout pid_ is kept, so the process stays owned and is killed later.
        if (elapsed_ms(start) >= timeout_ms) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void Child::adopt(pid_t pid)
{
    kill_now();
    pid_ = pid;
}

void Child::kill_now()
{
    // SIGKILL followed by a blocking waitpid, so the process is reaped rather than left as a
    // zombie.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int raw = 0;
    waitpid(pid_, &raw, 0);
    pid_ = -1;
}

std::string run_command(const std::vector<std::string>& argv, int* status, const EnvList& env,
                        int timeout_ms)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        if (status) *status = -1;
        return "";
    }
    // stdout goes into the pipe, and stderr goes to /dev/null.
    pid_t pid = spawn(argv, env, fds[1], -1);
    // Closing the write end here lets read see EOF once the child closes its stdout.
    close(fds[1]);
    std::string out;
    auto start = Clock::now();
    if (pid > 0) {
        char buf[4096];
        for (;;) {
            // Reading and the final wait share one timeout_ms budget.
            int left = timeout_ms - elapsed_ms(start);
            if (left <= 0) break;
            pollfd p{fds[0], POLLIN, 0};
            // A poll timeout or error ends reading and keeps what has arrived so far.
            if (poll(&p, 1, left) <= 0) break;
            ssize_t n = read(fds[0], buf, sizeof buf);
            if (n <= 0) break;
            out.append(buf, static_cast<size_t>(n));
        }
    }
    close(fds[0]);
    int code = -1;
    Child child;
    // Owned by child, so a command still running after the timeout is killed when child goes out
    // of scope. adopt(-1) owns nothing.
    child.adopt(pid);
    // With no time left, the wait checks once and gives -1 unless the child has already exited.
    if (pid > 0 && !child.wait(std::max(0, timeout_ms - elapsed_ms(start)), &code)) code = -1;
    if (status) *status = code;
    return out;
}

Desktop::~Desktop()
{
    server_.kill_now();
}

bool Desktop::start(int width, int height, const std::vector<std::string>& server_args)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    // Xvfb picks a free display itself and writes its number to the pipe.
    std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // -displayfd 3 makes Xvfb write its display number to fd 3, which the file actions below tie
    // to the pipe's write end.
    std::vector<std::string> argv = {"Xvfb", "-displayfd", "3", "-screen", "0", screen,
                                     "-nolisten", "tcp", "-noreset"};
    argv.insert(argv.end(), server_args.begin(), server_args.end());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    auto c_args = c_strings(argv);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, "Xvfb", &actions, nullptr, c_args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Closing the write end here lets the read below see EOF if Xvfb exits without writing.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return false;
    }
    server_.adopt(pid);
    std::string number;
    auto t0 = Clock::now();
    char c;
    constexpr int kServerStartMs = 60000;
    // Reads one byte at a time until a newline, EOF or 60 s. For example, "99\n" gives display
    // ":99".
    while (elapsed_ms(t0) < kServerStartMs) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, kServerStartMs - elapsed_ms(t0)) <= 0) break;
        if (read(fds[0], &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    close(fds[0]);
    // No number means Xvfb is not usable, so it is killed and the start fails.
    if (number.empty()) {
        server_.kill_now();
        return false;
    }
    display_ = ":" + number;
    return true;
}

EnvList Desktop::env(const EnvList& extra) const
{
    // An empty WAYLAND_DISPLAY removes it from children's environments. Entries from extra follow
    // these.
    EnvList out = {{"DISPLAY", display_},
                   {"SDL_VIDEO_DRIVER", "x11"},
                   {"WAYLAND_DISPLAY", ""},
                   {"LD_PRELOAD", LUMRA_KEEP_MODULES}};
    for (const auto& kv : extra) out.push_back(kv);
    return out;
}

std::string Desktop::xdotool(const std::vector<std::string>& args, int* status) const
{
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    // Each call gets 30 s, and its stderr is discarded.
    return run_command(argv, status, env(), 30000);
}

std::string Desktop::wait_for_window(const std::string& name, int timeout_ms) const
{
    // Escapes regex metacharacters and anchors both ends, so the name is matched whole and
    // literally. For example, "a.b" becomes "^a\.b$".
    std::string pattern = "^";
    for (char ch : name) {
        if (std::strchr(".^$*+?()[]{}|\\", ch)) pattern += '\\';
        pattern += ch;
    }
    pattern += "$";
    std::string id;
    wait_until([&] {
        int status = 0;
        std::string out = xdotool({"search", "--onlyvisible", "--name", pattern}, &status);
        if (status != 0 || out.empty()) return false;
        // Keeps only the first id listed. id stays empty if the wait times out.
        id = out.substr(0, out.find('\n'));
        return true;
    }, timeout_ms, 50);
    return id;
}

bool Desktop::focus(const std::string& id, int timeout_ms) const
{
    // Ids come in decimal from xdotool and in hex from xwininfo.
    const unsigned long wanted = std::strtoul(id.c_str(), nullptr, 0);
    // Sends windowfocus again on every poll until getwindowfocus reports the same window, compared
    // as numbers.
    return wait_until([&] {
        xdotool({"windowfocus", id});
        const std::string focused = xdotool({"getwindowfocus"});
        return !focused.empty() && std::strtoul(focused.c_str(), nullptr, 0) == wanted;
    }, timeout_ms, 50);
}

int Desktop::type_until(const std::string& text, const std::function<bool()>& arrived,
                        int timeout_ms) const
{
    constexpr int kRetypeAfterMs = 3000;
    auto t0 = Clock::now();
    // Types the text, waits up to 3 s (or whatever time is left) for arrived, and retypes if it
    // has not. Returns the number of times typed, so 1 means the first attempt arrived, or 0 on
    // timeout.
    for (int typed = 1; elapsed_ms(t0) < timeout_ms; ++typed) {
        xdotool({"type", "--delay", "30", text});
        if (wait_until(arrived, std::min(kRetypeAfterMs, timeout_ms - elapsed_ms(t0)), 30)) return typed;
    }
    return 0;
}

std::string Desktop::window_name(const std::string& id) const
{
    std::string out = xdotool({"getwindowname", id});
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

bool Desktop::wait_for_name(const std::string& id, const std::string& name, int timeout_ms) const
{
    return wait_until([&] { return window_name(id) == name; }, timeout_ms, 30);
}

bool Desktop::window_geometry(const std::string& id, int* x, int* y, int* w, int* h) const
{
    // Parses KEY=value lines from the --shell output. The result is true only if X, Y, WIDTH and
    // HEIGHT were all assigned.
    std::string out = xdotool({"getwindowgeometry", "--shell", id});
    int got = 0;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string k = line.substr(0, eq);
        int v = std::atoi(line.c_str() + eq + 1);
        if (k == "X") *x = v, ++got;
        if (k == "Y") *y = v, ++got;
        if (k == "WIDTH") *w = v, ++got;
        if (k == "HEIGHT") *h = v, ++got;
    }
    return got == 4;
}

namespace {

bool load_ppm(const std::string& path, Image* out)
{
    std::string data = read_file(path);
    std::istringstream in(data);
    std::string magic;
    int w = 0, h = 0, maxval = 0;
    in >> magic >> w >> h >> maxval;
    // Only binary P6 with a maxval of 255 is accepted.
    if (magic != "P6" || w <= 0 || h <= 0 || maxval != 255) return false;
    // Skips the single whitespace byte between maxval and the pixel data.
    in.get();
    size_t offset = static_cast<size_t>(in.tellg());
    size_t size = static_cast<size_t>(w) * h * 3;
    // Needs width*height*3 bytes after the header. For example, 2x2 needs 12 bytes.
    if (data.size() < offset + size) return false;
    out->width = w;
    out->height = h;
    out->rgb.assign(data.begin() + offset, data.begin() + offset + size);
    return true;
}

}  // namespace

bool Desktop::screenshot(const std::string& id, const std::string& png_path, Image* out) const
{
    int status = 0;
    // import writes the window to png_path. With no out, the call ends there.
    run_command({"import", "-window", id, png_path}, &status, env(), 60000);
    if (status != 0) return false;
    if (!out) return true;
    std::string ppm = png_path + ".ppm";
    // Converts to an 8-bit PPM beside the PNG, loads it, and then deletes the PPM.
    run_command({"convert", png_path, "-depth", "8", "ppm:" + ppm}, &status, env(), 60000);
    bool ok = status == 0 && load_ppm(ppm, out);
    std::remove(ppm.c_str());
    return ok;
}

std::string Desktop::clipboard() const
{
    // The status is ignored. A failure or a 5 s timeout yields whatever was read, possibly
    // nothing.
    return run_command({"xclip", "-selection", "clipboard", "-o"}, nullptr, env(), 5000);
}

}  // namespace lumra::test
