#include "app/quit_signals.h"

#include <SDL3/SDL.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>

namespace lumra {

namespace {

constexpr int kQuitSignals[] = {SIGHUP, SIGINT, SIGTERM};
constexpr char kQuit = 'q';
constexpr char kStop = 's';

// Made once and kept for the whole process, so that a handler still running
// while a watch stops never writes into a descriptor closed and reused since.
int g_pipe[2] = {-1, -1};
std::once_flag g_pipe_made;

// Set by the signal that makes a request and cleared when the main thread
// takes it up, so that the signals in between write nothing.
std::atomic<bool> g_requested{false};
// A request taken up after its watch stopped is dropped.
std::atomic<bool> g_watching{false};
// The process that watches: a child forked without exec, such as the process
// that shows a message box, shares the pipe but must not add requests to it.
std::atomic<pid_t> g_watcher_pid{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<pid_t>::is_always_lock_free,
              "the handler may only touch lock-free atomics");

bool make_pipe()
{
    std::call_once(g_pipe_made, [] {
        if (pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) g_pipe[0] = g_pipe[1] = -1;
    });
    return g_pipe[0] >= 0;
}

extern "C" void on_quit_signal(int)
{
    if (getpid() != g_watcher_pid || g_requested.exchange(true)) return;
    const int saved = errno;
    const char c = kQuit;
    [[maybe_unused]] const ssize_t written = write(g_pipe[1], &c, 1);
    errno = saved;
}

// Runs on the main thread while it takes events, so that every signal up to
// the moment the loop can see the event joins this one request.
void SDLCALL push_quit(void*)
{
    g_requested = false;
    if (!g_watching || SDL_HasEvent(SDL_EVENT_QUIT)) return;
    SDL_Event e{};
    e.type = SDL_EVENT_QUIT;
    SDL_PushEvent(&e);
}

void drain()
{
    char buf[64];
    while (read(g_pipe[0], buf, sizeof buf) > 0) {
    }
}

void set_disposition(int signal, void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, nullptr);
}

bool has_default_disposition(int signal)
{
    struct sigaction current {};
    return sigaction(signal, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0 &&
           current.sa_handler == SIG_DFL;
}

void watch()
{
    for (;;) {
        pollfd p = {g_pipe[0], POLLIN, 0};
        if (poll(&p, 1, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        char buf[64];
        const ssize_t got = read(g_pipe[0], buf, sizeof buf);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) return;
        bool quit = false, stop = false;
        for (ssize_t k = 0; k < got; ++k) {
            quit = quit || buf[k] == kQuit;
            stop = stop || buf[k] == kStop;
        }
        if (quit && !SDL_RunOnMainThread(push_quit, nullptr, false)) push_quit(nullptr);
        if (stop) return;
    }
}

}  // namespace

bool QuitSignalWatch::start()
{
    stop();
    sigemptyset(&taken_);
    bool any = false;
    for (int signal : kQuitSignals) {
        if (!has_default_disposition(signal)) continue;
        sigaddset(&taken_, signal);
        any = true;
    }
    if (!any) return false;
    if (!make_pipe()) {
        SDL_Log("A quit signal would end the window at once: no pipe for it: %s", std::strerror(errno));
        return false;
    }
    // The byte of a request that came while an earlier watch stopped.
    drain();
    g_requested = false;
    try {
        thread_ = std::thread(watch);
    } catch (const std::system_error& e) {
        SDL_Log("A quit signal would end the window at once: no thread to watch for it: %s", e.what());
        return false;
    }
    g_watcher_pid = getpid();
    g_watching = true;
    for (int signal : kQuitSignals)
        if (sigismember(&taken_, signal)) set_disposition(signal, on_quit_signal);
    return true;
}

void QuitSignalWatch::stop()
{
    if (!thread_.joinable()) return;
    for (int signal : kQuitSignals)
        if (sigismember(&taken_, signal)) set_disposition(signal, SIG_DFL);
    g_watching = false;
    const char c = kStop;
    while (write(g_pipe[1], &c, 1) < 0) {
        // A request that fills the pipe no longer matters to a watch that stops.
        if (errno == EAGAIN) drain();
        else if (errno != EINTR) break;
    }
    thread_.join();
}

}  // namespace lumra
