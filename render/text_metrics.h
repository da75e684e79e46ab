// Fitting and rendering text with SDL3_ttf, with the library's special
// values kept out of reach: a length of 0 or a maximum width of 0 never
// reaches a call that would read them as "up to the NUL" or "no limit".
// Widths and sizes are measured through TextSizeCache (text_cache.h).
#pragma once

#include <SDL3/SDL.h>
#include <SDL3_ttf/SDL_ttf.h>

#include "document/utf8.h"

#include <cstddef>
#include <string_view>

namespace lumra {

// Number of bytes of `text` that fit in `max_width` pixels; 0 for a width of
// 0 or less, no bytes, no font or a failed measure.
size_t fit_bytes(TTF_Font* font, std::string_view text, int max_width);

// Renders `text` in `color` with the `style` bits, leaving the font in the
// normal style; null when nothing could be rendered.
SDL_Surface* render_text(TTF_Font* font, std::string_view text, int style, SDL_Color color);

}  // namespace lumra
