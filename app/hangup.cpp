#include "app/hangup.h"

#include <SDL3/SDL.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>

namespace lumra {

namespace {

constexpr char kHangup = 'h';
constexpr char kStop = 's';

// Made once and kept for the whole process, so that a handler still running
// while a watch stops never writes into a descriptor closed and reused since.
int g_pipe[2] = {-1, -1};
std::once_flag g_pipe_made;

bool make_pipe()
{
    std::call_once(g_pipe_made, [] {
        if (pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) g_pipe[0] = g_pipe[1] = -1;
    });
    return g_pipe[0] >= 0;
}

extern "C" void on_hangup(int)
{
    const int saved = errno;
    const char c = kHangup;
    // When the pipe is full it already holds a hang-up still to be served.
    [[maybe_unused]] const ssize_t written = write(g_pipe[1], &c, 1);
    errno = saved;
}

void drain()
{
    char buf[64];
    while (read(g_pipe[0], buf, sizeof buf) > 0) {
    }
}

void set_disposition(void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGHUP, &action, nullptr);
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
        bool hangup = false, stop = false;
        for (ssize_t k = 0; k < got; ++k) {
            hangup = hangup || buf[k] == kHangup;
            stop = stop || buf[k] == kStop;
        }
        if (hangup) {
            SDL_Event e{};
            e.type = SDL_EVENT_QUIT;
            SDL_PushEvent(&e);
        }
        if (stop) return;
    }
}

}  // namespace

bool HangupWatch::start()
{
    stop();
    struct sigaction current {};
    if (sigaction(SIGHUP, nullptr, &current) != 0 || (current.sa_flags & SA_SIGINFO) != 0 ||
        current.sa_handler != SIG_DFL)
        return false;
    if (!make_pipe()) {
        SDL_Log("A hang-up would end the window at once: no pipe for it: %s", std::strerror(errno));
        return false;
    }
    // Bytes of a hang-up that came while an earlier watch stopped.
    drain();
    try {
        thread_ = std::thread(watch);
    } catch (const std::system_error& e) {
        SDL_Log("A hang-up would end the window at once: no thread to watch for it: %s", e.what());
        return false;
    }
    set_disposition(on_hangup);
    return true;
}

void HangupWatch::stop()
{
    if (!thread_.joinable()) return;
    set_disposition(SIG_DFL);
    const char c = kStop;
    while (write(g_pipe[1], &c, 1) < 0) {
        // Hang-ups that fill the pipe no longer matter to a watch that stops.
        if (errno == EAGAIN) drain();
        else if (errno != EINTR) break;
    }
    thread_.join();
}

}  // namespace lumra
