// An App under SDL's offscreen driver, with events pushed and loop passes run
// one at a time, and the log lines it writes.
#pragma once

#include "app/app.h"

#include <SDL3/SDL.h>

#include <memory>
#include <string>
#include <vector>

namespace lumra::test {

// Points XDG_RUNTIME_DIR, XDG_CACHE_HOME (with a fresh last-check, so no
// background check starts) and HOME at one private directory; once per
// process.  Returns that directory.
const std::string& isolate_environment();

// Collects SDL_Log lines while it lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    bool contains(const std::string& text) const;
    std::vector<std::string> lines;

private:
    SDL_LogOutputFunction previous_ = nullptr;
    void* previous_data_ = nullptr;
};

std::unique_ptr<App> start_app(const std::vector<std::string>& files, Mode mode = Mode::Viewer);

void push_key(SDL_Keycode key, SDL_Keymod mod = SDL_KMOD_NONE);
void push_text(const char* literal);  // the text must outlive the next pass
void push_button(bool down, float x, float y, Uint8 button = SDL_BUTTON_LEFT, Uint8 clicks = 1);
void push_motion(float x, float y);
void push_quit();

// Hands every queued event to the app, as a pass does, but runs no refresh,
// however long the machine stalls.
void handle_queued_events(App& app);

std::string window_title(const App& app);

}  // namespace lumra::test
