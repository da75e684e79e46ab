// Wakes a thread blocked in SDL_WaitEvent when a file descriptor becomes
// readable: a small watcher thread pushes one SDL event each time, and waits
// until the owner has served the descriptor before it watches again.
#pragma once

#include <SDL3/SDL.h>

#include <atomic>
#include <thread>

namespace lumra {

class FdWaker {
public:
    FdWaker() = default;
    ~FdWaker() { stop(); }
    FdWaker(const FdWaker&) = delete;
    FdWaker& operator=(const FdWaker&) = delete;

    // Watches `fd`, pushing an event of `event_type` when it is readable.
    // False when the watcher could not start; the owner then stays unwoken.
    bool start(int fd, Uint32 event_type);
    // Called after the descriptor was served: watch it again if the watcher
    // had fired.  Cheap when it had not.
    void rearm();
    // Ends the watcher; the descriptor must stay open until this returns.
    void stop();
    bool running() const { return thread_.joinable(); }

private:
    void watch(int fd, Uint32 event_type);
    std::thread thread_;
    int control_[2] = {-1, -1};  // pipe: 'r' rearms, 's' stops
    std::atomic<bool> fired_{false};
};

}  // namespace lumra
