// Headless SDL for tests: SDL's offscreen video driver with a software
// renderer, and SDL_ttf, started once per test process.
#pragma once

#include <SDL3/SDL.h>

#include <string>

namespace lumra::test {

// The build tree's font directory, holding the four faces under their
// installed names.
std::string font_dir();

// Starts SDL (offscreen video, so the clipboard works in-process) and
// SDL_ttf once; later calls return the first result.  Fails the calling
// test with a message when either cannot start.
bool start_headless_sdl();

// An offscreen window with a software renderer of the given output size.
// Owns both; destroys the renderer, then the window.
class HeadlessRenderer {
public:
    HeadlessRenderer(int width, int height);
    ~HeadlessRenderer();
    HeadlessRenderer(const HeadlessRenderer&) = delete;
    HeadlessRenderer& operator=(const HeadlessRenderer&) = delete;

    bool ok() const { return renderer_ != nullptr; }
    SDL_Renderer* renderer() const { return renderer_; }
    SDL_Window* window() const { return window_; }

    // Reads one pixel of what has been drawn since the last clear.
    SDL_Color pixel(int x, int y) const;

private:
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
};

bool same_color(SDL_Color a, SDL_Color b, int tolerance = 0);

}  // namespace lumra::test
