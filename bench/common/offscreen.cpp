/*
 * Starts SDL for drawing without a display and opens a window with a software renderer for the
 * benchmarks to draw into. start_offscreen must succeed before open_offscreen, and close_offscreen
 * then frees what open_offscreen made, the renderer first.
 */
#include "bench/common/offscreen.h"

#include <SDL3_ttf/SDL_ttf.h>

#include <cstdio>

namespace lumra::bench {

bool start_offscreen(const char* program)
{
    SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
    // Without these the offscreen driver loads EGL, whose start-up and memory
    // would count in every figure.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    if (!SDL_Init(SDL_INIT_VIDEO) || !TTF_Init()) {
        std::fprintf(stderr, "%s: cannot start SDL: %s\n", program, SDL_GetError());
        return false;
    }
    return true;
}

bool open_offscreen(const char* program, int width, int height, OffscreenTarget& out)
{
    out.window = SDL_CreateWindow(program, width, height, 0);
    out.renderer = out.window ? SDL_CreateRenderer(out.window, SDL_SOFTWARE_RENDERER) : nullptr;
    if (!out.renderer) {
        std::fprintf(stderr, "%s: cannot create a renderer: %s\n", program, SDL_GetError());
        // A window made without a renderer is destroyed here, so a failed call leaves both
        // pointers null.
        close_offscreen(out);
        return false;
    }
    return true;
}

void close_offscreen(OffscreenTarget& target)
{
    if (target.renderer) SDL_DestroyRenderer(target.renderer);
    target.renderer = nullptr;
    if (target.window) SDL_DestroyWindow(target.window);
    target.window = nullptr;
}

}  // namespace lumra::bench
