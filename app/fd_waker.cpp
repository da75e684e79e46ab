/*
 * Each start() runs a watcher thread that polls the watched descriptor together with the read end
 * of a control pipe. When the descriptor turns readable, the thread pushes one SDL event, sets
 * fired_ and stops polling it until rearm() writes 'r' to the pipe. stop() writes 's' and joins
 * the thread. Calls go start, then any number of serve-and-rearm rounds, then stop before the
 * descriptor closes.
 */
#include "app/fd_waker.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace lumra {

bool FdWaker::start(int fd, Uint32 event_type)
{
    // A restart first ends any earlier watcher and closes its pipe.
    stop();
    if (fd < 0 || event_type == 0) return false;
    if (pipe2(control_, O_CLOEXEC) != 0) {
        control_[0] = control_[1] = -1;
        return false;
    }
    // Reset before the thread starts, so rearm() does not write for an earlier run.
    fired_ = false;
    try {
        thread_ = std::thread(&FdWaker::watch, this, fd, event_type);
    } catch (...) {
        stop();
        return false;
    }
    return true;
}

void FdWaker::watch(int fd, Uint32 event_type)
{
    bool armed = true;
    for (;;) {
        pollfd p[2] = {{control_[0], POLLIN, 0}, {fd, POLLIN, 0}};
        // Unarmed, only the control pipe is polled, so a descriptor that stays readable does not
        // spin the loop.
        const int n = poll(p, armed ? 2 : 1, -1);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (p[0].revents != 0) {
            char c = 0;
            const ssize_t got = read(control_[0], &c, 1);
            if (got < 0 && errno == EINTR) continue;
            // A closed pipe, a read error or 's' ends the thread; any other byte rearms it.
            if (got <= 0 || c == 's') return;
            armed = true;
            continue;
        }
        // An error or an invalid descriptor ends the watch for good, without pushing an event.
        if (armed && (p[1].revents & (POLLERR | POLLNVAL)) != 0) return;
        if (armed && p[1].revents != 0) {
            // Unarmed until rearm(): the descriptor stays readable until served.
            armed = false;
            fired_ = true;
            SDL_Event e{};
            e.type = event_type;
            SDL_PushEvent(&e);
        }
    }
}

void FdWaker::rearm()
{
    // exchange clears fired_ and reports whether it was set, so a rearm when nothing fired writes
    // no byte.
    if (!fired_.exchange(false) || control_[1] < 0) return;
    const char c = 'r';
    while (write(control_[1], &c, 1) < 0 && errno == EINTR) {
    }
}

void FdWaker::stop()
{
    // Only a started thread is signalled; the pipe ends are closed either way, also after a failed
    // start.
    if (thread_.joinable()) {
        const char c = 's';
        while (write(control_[1], &c, 1) < 0 && errno == EINTR) {
        }
        thread_.join();
    }
    for (int& end : control_) {
        if (end >= 0) close(end);
        end = -1;
    }
}

}  // namespace lumra
