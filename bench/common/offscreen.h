// An offscreen window with SDL's software renderer, for the benchmarks that
// draw without a display.
#pragma once

#include <SDL3/SDL.h>

namespace lumra::bench {

// Starts SDL's offscreen video driver, asking for the software renderer, and
// SDL_ttf.  False after printing why, prefixed by `program`.
bool start_offscreen(const char* program);

// The window and its renderer; the renderer goes before the window.
struct OffscreenTarget {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
};

// A window of `width` by `height` with a software renderer, after
// start_offscreen().  False after printing why.
bool open_offscreen(const char* program, int width, int height, OffscreenTarget& out);
void close_offscreen(OffscreenTarget& target);

}  // namespace lumra::bench
