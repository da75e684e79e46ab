/*
 * Starts an App under the headless SDL driver and drives it with synthetic SDL events pushed into
 * SDL's queue. The app's own loop pass, or handle_queued_events, then drains that queue.
 * LogCapture swaps SDL's log output function for its own lifetime. isolate_environment runs before
 * the app starts, so every path the app derives from those variables lies in one temporary
 * directory.
 */
#include "app_support.h"

#include "support/desktop.h"
#include "support/headless.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>

namespace lumra::test {

const std::string& isolate_environment()
{
    // A function-local static, so the environment is set up once; later calls return the same
    // directory untouched.
    static const std::string dir = [] {
        const std::string d = make_temp_dir("app-env");
        mkdir((d + "/runtime").c_str(), 0700);
        mkdir((d + "/cache").c_str(), 0700);
        mkdir((d + "/cache/lumra").c_str(), 0700);
        write_file(d + "/cache/lumra/last-check", "");
        mkdir((d + "/home").c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", (d + "/runtime").c_str(), 1);
        setenv("XDG_CACHE_HOME", (d + "/cache").c_str(), 1);
        setenv("HOME", (d + "/home").c_str(), 1);
        // With XDG_DATA_HOME unset, the XDG default of HOME/.local/share applies, which lies
        // inside the private home.
        unsetenv("XDG_DATA_HOME");
        return d;
    }();
    return dir;
}

namespace {

// Category and priority are ignored; `data` is the LogCapture that registered this function.
void collect(void* data, int, SDL_LogPriority, const char* message)
{
    static_cast<LogCapture*>(data)->lines.emplace_back(message);
}

}  // namespace

LogCapture::LogCapture()
{
    // The previous function and its data are kept, so the destructor can put them back. Captures
    // nested in one scope restore in reverse order.
    SDL_GetLogOutputFunction(&previous_, &previous_data_);
    SDL_SetLogOutputFunction(collect, this);
}

LogCapture::~LogCapture() { SDL_SetLogOutputFunction(previous_, previous_data_); }

bool LogCapture::contains(const std::string& text) const
{
    // A match anywhere within a line counts.
    for (const std::string& l : lines)
        if (l.find(text) != std::string::npos) return true;
    return false;
}

std::unique_ptr<App> start_app(const std::vector<std::string>& files, Mode mode)
{
    isolate_environment();
    if (!start_headless_sdl()) return nullptr;
    // Events still queued from SDL's start-up or from an app of an earlier test are dropped, so
    // none reaches the new app.
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
    }
    auto app = std::make_unique<App>();
    app->mode = mode;
    if (!app->init(files)) {
        // A non-fatal failure that carries SDL's error; callers check the null result.
        ADD_FAILURE() << "App::init failed: " << SDL_GetError();
        return nullptr;
    }
    app->running = true;
    return app;
}

void push_key(SDL_Keycode key, SDL_Keymod mod)
{
    // Zero-initialised, so every field not set here, such as the window ID, is 0.
    SDL_Event e{};
    e.type = SDL_EVENT_KEY_DOWN;
    e.key.key = key;
    e.key.mod = mod;
    e.key.down = true;
    SDL_PushEvent(&e);
}

void push_text(const char* literal)
{
    SDL_Event e{};
    e.type = SDL_EVENT_TEXT_INPUT;
    e.text.text = literal;
    SDL_PushEvent(&e);
}

void push_button(bool down, float x, float y, Uint8 button, Uint8 clicks)
{
    SDL_Event e{};
    e.type = down ? SDL_EVENT_MOUSE_BUTTON_DOWN : SDL_EVENT_MOUSE_BUTTON_UP;
    e.button.button = button;
    e.button.down = down;
    e.button.clicks = clicks;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
}

void push_motion(float x, float y)
{
    SDL_Event e{};
    e.type = SDL_EVENT_MOUSE_MOTION;
    e.motion.x = x;
    e.motion.y = y;
    SDL_PushEvent(&e);
}

void push_quit()
{
    SDL_Event e{};
    e.type = SDL_EVENT_QUIT;
    SDL_PushEvent(&e);
}

void handle_queued_events(App& app)
{
    SDL_Event e;
    while (SDL_PollEvent(&e)) app.handle_event(e);
}

std::string window_title(const App& app)
{
    // A null title comes back as an empty string.
    const char* t = SDL_GetWindowTitle(app.window);
    return t ? t : "";
}

}  // namespace lumra::test
