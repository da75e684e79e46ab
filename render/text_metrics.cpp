#include "render/text_metrics.h"

namespace lumra {

size_t fit_bytes(TTF_Font* font, std::string_view text, int max_width)
{
    if (!font || text.empty() || max_width <= 0) return 0;
    int measured = 0;
    size_t count = 0;
    if (!TTF_MeasureString(font, text.data(), text.size(), max_width, &measured, &count)) return 0;
    return count > text.size() ? text.size() : count;
}

SDL_Surface* render_text(TTF_Font* font, std::string_view text, int style, SDL_Color color)
{
    if (!font || text.empty()) return nullptr;
    if (style != TTF_STYLE_NORMAL) TTF_SetFontStyle(font, static_cast<TTF_FontStyleFlags>(style));
    SDL_Surface* s = TTF_RenderText_Blended(font, text.data(), text.size(), color);
    if (style != TTF_STYLE_NORMAL) TTF_SetFontStyle(font, TTF_STYLE_NORMAL);
    return s;
}

}  // namespace lumra
