/*
 * Starts a child program from an argument list with posix_spawn or posix_spawnp, giving it an
 * edited copy of this process's environment. It can capture the child's standard output and error
 * through close-on-exec pipes duplicated onto descriptors 1 and 2. The parent then closes its
 * write ends, collect polls the read ends while drain appends each stream up to the cap, and reap
 * waits for the exit status. collect and reap share one monotonic millisecond deadline, where 0
 * means none, and passing it kills the child.
 */
#include "update/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

extern char** environ;

namespace lumra {

namespace {

struct Pipe {
    int read = -1;
    int write = -1;
};

void close_fd(int& fd)
{
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Both pipe ends are close-on-exec, so the child keeps only the write ends that the spawn file
// actions dup2 onto its standard streams.
bool open_pipe(Pipe& p)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    p.read = fds[0];
    p.write = fds[1];
    return true;
}

long long now_ms()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// A child killed by SIGKILL (signal 9) gives 128 + 9 = 137; a raw status that is neither an exit
// nor a death by signal gives 1.
int decode_status(int raw)
{
    if (WIFEXITED(raw)) return WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
    return 1;
}

// Reads what is available on one stream; closes it at end of data or past the cap.
void drain(int& fd, std::string& sink, std::size_t cap)
{
    char buf[4096];
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) {
        close_fd(fd);
        return;
    }
    // Example: with a cap of 10, 8 bytes already held and 4096 bytes read, 2 bytes are appended
    // and reaching 10 closes the stream. A cap of 0 keeps nothing and closes at the first data.
    std::size_t room = cap > sink.size() ? cap - sink.size() : 0;
    sink.append(buf, static_cast<std::size_t>(n) < room ? static_cast<std::size_t>(n) : room);
    if (sink.size() >= cap) close_fd(fd);
}

// Collects both captured streams until they close; false when the deadline passed.
bool collect(int& out_fd, int& err_fd, ProcessResult& result, std::size_t cap, long long deadline)
{
    while (out_fd >= 0 || err_fd >= 0) {
        pollfd fds[2];
        int count = 0;
        if (out_fd >= 0) fds[count++] = {out_fd, POLLIN, 0};
        if (err_fd >= 0) fds[count++] = {err_fd, POLLIN, 0};
        int wait_ms = -1;
        if (deadline > 0) {
            long long left = deadline - now_ms();
            if (left <= 0) return false;
            wait_ms = static_cast<int>(left);
        }
        int ready = ::poll(fds, static_cast<nfds_t>(count), wait_ms);
        // On EINTR, ready is -1, so no stream is drained and the loop polls again with the time
        // that is left.
        if (ready < 0 && errno != EINTR) return false;
        for (int i = 0; i < count && ready > 0; ++i) {
            if (fds[i].revents == 0) continue;
            if (fds[i].fd == out_fd) drain(out_fd, result.out, cap);
            else drain(err_fd, result.err, cap);
        }
    }
    return true;
}

// Waits for the child until the deadline (0: no deadline); kills it when the deadline passes.
int reap(pid_t pid, long long deadline, bool& timed_out)
{
    int raw = 0;
    for (;;) {
        pid_t got = ::waitpid(pid, &raw, deadline > 0 ? WNOHANG : 0);
        if (got == pid) return decode_status(raw);
        if (got < 0 && errno != EINTR) return 1;
        // With a deadline, waitpid is polled every 10 ms; after the kill the deadline is cleared
        // so the next waitpid blocks until the child is gone. timed_out is only ever set here, so
        // a time-out already found by collect stays set.
        if (deadline > 0 && got == 0) {
            if (now_ms() >= deadline) {
                timed_out = true;
                ::kill(pid, SIGKILL);
                deadline = 0;
            } else {
                ::usleep(10000);
            }
        }
    }
}

}  // namespace

// An inherited entry is dropped when it starts with a changed name followed by "=", so PATH never
// matches PATHX=...; changed names that have a value are appended after all inherited entries.
std::vector<std::string> changed_environment(const EnvChanges& changes)
{
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        std::string entry = *e;
        bool replaced = false;
        for (const auto& [name, value] : changes)
            if (entry.compare(0, name.size() + 1, name + "=") == 0) replaced = true;
        if (!replaced) env.push_back(std::move(entry));
    }
    for (const auto& [name, value] : changes)
        if (value) env.push_back(name + "=" + *value);
    return env;
}

std::vector<char*> c_string_pointers(std::vector<std::string>& strings)
{
    std::vector<char*> out;
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

ProcessResult run_process(const ProcessRequest& request)
{
    ProcessResult result;
    if (request.argv.empty()) return result;
    Pipe out, err;
    if ((request.capture_stdout && !open_pipe(out)) || (request.capture_stderr && !open_pipe(err))) {
        close_fd(out.read), close_fd(out.write), close_fd(err.read), close_fd(err.write);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (out.write >= 0) posix_spawn_file_actions_adddup2(&actions, out.write, STDOUT_FILENO);
    if (err.write >= 0) posix_spawn_file_actions_adddup2(&actions, err.write, STDERR_FILENO);

    std::vector<std::string> args = request.argv;
    std::vector<std::string> env = changed_environment(request.env);
    std::vector<char*> argv = c_string_pointers(args);
    std::vector<char*> envp = c_string_pointers(env);

    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = -1;
    int rc = request.argv[0].find('/') == std::string::npos
                 ? ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data())
                 : ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write ends must close here, or collect would not see end of data after the
    // child exits.
    close_fd(out.write);
    close_fd(err.write);
    if (rc != 0) {
        close_fd(out.read);
        close_fd(err.read);
        return result;
    }
    result.started = true;
    // A timeout of 3 seconds gives a deadline 3000 ms from now; 0 or less gives no deadline.
    long long deadline = request.timeout_seconds > 0 ? now_ms() + request.timeout_seconds * 1000LL : 0;
    if (!collect(out.read, err.read, result, request.capture_cap, deadline)) {
        ::kill(pid, SIGKILL);
        result.timed_out = true;
    }
    close_fd(out.read);
    close_fd(err.read);
    result.status = reap(pid, deadline, result.timed_out);
    return result;
}

}  // namespace lumra
