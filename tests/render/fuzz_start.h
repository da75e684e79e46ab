// Start-up shared by the preview's fuzz targets.
#pragma once

#include <SDL3/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "render/renderer.h"
#include "support/headless.h"

namespace lumra::test {

// Starts each renderer with the program's fonts on `headless`; a fuzz run
// without them would test nothing, so it ends here.
inline void start_renderers(HeadlessRenderer& headless, std::initializer_list<Renderer*> renderers)
{
    bool ok = headless.ok();
    for (Renderer* r : renderers) ok = ok && r->init(headless.renderer(), font_dir(), 18.0f);
    if (ok) return;
    std::fprintf(stderr, "no headless renderer or fonts: %s\n", SDL_GetError());
    std::abort();
}

}  // namespace lumra::test
