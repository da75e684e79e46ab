// A hang-up (SIGHUP: the terminal that started the window closed, or
// kill -HUP) asks the window to quit as SIGTERM does: it arrives as an
// SDL_EVENT_QUIT, so unsaved changes are asked about first and a clean
// window shuts down as usual.
//
// The signal handler only writes a byte to a pipe; a watcher thread turns
// each byte into the event, and pushing it wakes a loop that waits for events.
#pragma once

#include <thread>

namespace lumra {

class HangupWatch {
public:
    HangupWatch() = default;
    ~HangupWatch() { stop(); }
    HangupWatch(const HangupWatch&) = delete;
    HangupWatch& operator=(const HangupWatch&) = delete;

    // Takes SIGHUP over while it has its default disposition, so that a
    // hang-up the user chose to ignore (nohup) stays ignored.  False, with
    // SIGHUP untouched, when it does not have that disposition (another watch
    // holds it, for one) or the watcher cannot start.  SDL's events must be up.
    bool start();
    // Gives SIGHUP its default disposition back and ends the watcher.
    void stop();

private:
    std::thread thread_;
};

}  // namespace lumra
