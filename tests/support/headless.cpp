#include "support/headless.h"

#include <SDL3_ttf/SDL_ttf.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace lumra::test {

std::string font_dir()
{
    return LUMRA_TEST_FONT_DIR;
}

namespace {

bool start_once()
{
    SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
    // Keeps the offscreen driver from loading EGL and Mesa, whose allocations
    // would outlive SDL_Quit as leaks in an unloaded module.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    if (!SDL_Init(SDL_INIT_VIDEO)) {
        ADD_FAILURE() << "SDL_Init failed: " << SDL_GetError();
        return false;
    }
    if (!TTF_Init()) {
        ADD_FAILURE() << "TTF_Init failed: " << SDL_GetError();
        return false;
    }
    // Both libraries go down after every test object that may still hold
    // fonts or textures has been destroyed.
    std::atexit([] {
        TTF_Quit();
        SDL_Quit();
    });
    return true;
}

}  // namespace

bool start_headless_sdl()
{
    static const bool started = start_once();
    return started;
}

HeadlessRenderer::HeadlessRenderer(int width, int height)
{
    if (!start_headless_sdl()) return;
    window_ = SDL_CreateWindow("lumra-test", width, height, 0);
    if (!window_) {
        ADD_FAILURE() << "SDL_CreateWindow failed: " << SDL_GetError();
        return;
    }
    renderer_ = SDL_CreateRenderer(window_, SDL_SOFTWARE_RENDERER);
    if (!renderer_) ADD_FAILURE() << "SDL_CreateRenderer failed: " << SDL_GetError();
}

HeadlessRenderer::~HeadlessRenderer()
{
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
}

SDL_Color HeadlessRenderer::pixel(int x, int y) const
{
    SDL_Color c{0, 0, 0, 0};
    SDL_Rect r{x, y, 1, 1};
    SDL_Surface* s = SDL_RenderReadPixels(renderer_, &r);
    if (!s) return c;
    Uint8 a = 0;
    SDL_ReadSurfacePixel(s, 0, 0, &c.r, &c.g, &c.b, &a);
    c.a = a;
    SDL_DestroySurface(s);
    return c;
}

bool same_color(SDL_Color a, SDL_Color b, int tolerance)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

}  // namespace lumra::test
