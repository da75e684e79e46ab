// Running the real program under Xvfb: a private X server, child processes
// with a controlled environment, xdotool and screenshots.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace lumra::test {

// Checks `done` every interval_ms until it holds (true) or timeout_ms has
// passed (false); it is checked at least once.  The default deadline leaves
// room for a sanitizer build on a loaded machine.
bool wait_until(const std::function<bool()>& done, int timeout_ms = 60000, int interval_ms = 50);

// The built lumra executable (in the build root, beside its assets).
std::string lumra_binary();

// A fresh private directory under the build tree's test area; removed by
// nobody, so a failing test leaves its files to look at.
std::string make_temp_dir(const std::string& tag);

// A fresh directory under /tmp that another user can enter (mode 0755), for
// tests that switch user: the build tree may lie under a home only its owner
// can enter.  Removed with its contents on destruction; empty path when it
// could not be made.
class SharedTempDir {
public:
    explicit SharedTempDir(const std::string& tag);
    ~SharedTempDir();
    SharedTempDir(const SharedTempDir&) = delete;
    SharedTempDir& operator=(const SharedTempDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

void write_file(const std::string& path, const std::string& text);
std::string read_file(const std::string& path);  // empty when unreadable
// Writes `text` as an executable file (mode 0755), e.g. a stand-in tool.
void write_executable(const std::string& path, const std::string& text);
// The lines of `text`, without their line feeds.
std::vector<std::string> lines_of(const std::string& text);

using EnvList = std::vector<std::pair<std::string, std::string>>;

// A child process; killed (SIGKILL) and reaped on destruction if still running.
class Child {
public:
    Child() = default;
    ~Child();
    Child(Child&& other) noexcept;
    Child& operator=(Child&& other) noexcept;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Starts argv[0] (looked up in PATH) with the current environment plus
    // `env` (an empty value unsets the variable); stdout and stderr both go
    // to `log_path` when it is not empty, else to /dev/null.
    bool start(const std::vector<std::string>& argv, const EnvList& env = {},
               const std::string& log_path = "");
    // Waits up to timeout_ms; returns true when it ended, with its exit status
    // (or 128 + signal) in *status.
    bool wait(int timeout_ms, int* status);
    void kill_now();
    // Takes ownership of a child started elsewhere.
    void adopt(pid_t pid);
    bool running() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

// Runs a command to completion (bounded by timeout_ms) and returns its
// standard output; *status gets the exit status, or -1 on time-out.
std::string run_command(const std::vector<std::string>& argv, int* status = nullptr,
                        const EnvList& env = {}, int timeout_ms = 20000);

struct Image {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;  // width * height * 3
    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    unsigned char r(int x, int y) const { return rgb[(y * width + x) * 3]; }
    unsigned char g(int x, int y) const { return rgb[(y * width + x) * 3 + 1]; }
    unsigned char b(int x, int y) const { return rgb[(y * width + x) * 3 + 2]; }
};

// A private Xvfb server on a free display, ended on destruction.  Every
// helper below talks to this display.  The waits poll for a condition; their
// default deadlines leave room for a sanitizer build on a loaded machine and
// cost time only when the condition never comes.
class Desktop {
public:
    Desktop() = default;
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    // `server_args` go to Xvfb after the usual ones, e.g. a smaller request limit.
    bool start(int width = 1280, int height = 1024,
               const std::vector<std::string>& server_args = {});
    const std::string& display() const { return display_; }

    // Environment for a child on this display: DISPLAY set, SDL on X11, and
    // libraries kept loaded until exit so leak reports can name them.
    EnvList env(const EnvList& extra = {}) const;

    // Runs xdotool with the given arguments; returns its output.
    std::string xdotool(const std::vector<std::string>& args, int* status = nullptr) const;
    // Polls until a mapped window whose name matches exactly appears; returns
    // its id or an empty string after timeout_ms.
    std::string wait_for_window(const std::string& name, int timeout_ms = 60000) const;
    // Gives the window the keyboard focus, again until the server reports it
    // focused (a window not yet mapped cannot take it); false after timeout_ms.
    bool focus(const std::string& id, int timeout_ms = 60000) const;
    // Types `text` into the focused window, and again whenever `arrived` has
    // not become true within a few seconds: a program drops text that comes
    // before it has taken the focus.  Returns how many times the text was
    // typed, or 0 when it never arrived within timeout_ms.
    int type_until(const std::string& text, const std::function<bool()>& arrived,
                   int timeout_ms = 60000) const;
    // The current name of a window, or empty.
    std::string window_name(const std::string& id) const;
    // Polls until the window's name equals `name`.
    bool wait_for_name(const std::string& id, const std::string& name, int timeout_ms = 60000) const;
    // Window geometry in screen coordinates.
    bool window_geometry(const std::string& id, int* x, int* y, int* w, int* h) const;
    // Captures the window's content with ImageMagick's import.
    bool screenshot(const std::string& id, const std::string& png_path, Image* out) const;
    // The clipboard's text, read with xclip.
    std::string clipboard() const;

private:
    Child server_;
    std::string display_;
};

}  // namespace lumra::test
