// SIGHUP (the terminal that started the window closed), SIGTERM and SIGINT
// each ask the window to quit: the request arrives as an SDL_EVENT_QUIT, so
// unsaved changes are asked about first and a clean window shuts down as
// closing it does.  A signal that comes while a request still waits joins
// it: however many come during the unsaved-changes prompt, one request follows.
//
// The handler only marks the request and writes a byte to a pipe; a watcher
// thread has the main thread push the event when it next takes events, which
// also wakes a loop that waits for them.  SDL must start with
// SDL_HINT_NO_SIGNAL_HANDLERS at "1", or its own handlers keep SIGINT and SIGTERM.
#pragma once

#include <signal.h>

#include <thread>

namespace lumra {

class QuitSignalWatch {
public:
    QuitSignalWatch() = default;
    ~QuitSignalWatch() { stop(); }
    QuitSignalWatch(const QuitSignalWatch&) = delete;
    QuitSignalWatch& operator=(const QuitSignalWatch&) = delete;

    // Takes over each of the three signals that has its default disposition,
    // so that one the user chose to ignore (nohup) stays ignored.  False,
    // with the signals untouched, when none has that disposition (another
    // watch holds them, for one) or the watcher cannot start.  SDL's events
    // must be up.
    bool start();
    // Gives the signals taken their default disposition back and ends the watcher.
    void stop();

private:
    std::thread thread_;
    sigset_t taken_{};
};

}  // namespace lumra
