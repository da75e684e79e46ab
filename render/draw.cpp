// Drawing one frame of the preview: background, boxes, bars, rules, the
// selection band and the text, each item only when it meets the view.
#include <algorithm>

#include "render/renderer.h"

namespace lumra {

namespace {

// Translucent band, alpha 120, blended over whatever lies under it.
constexpr SDL_Color kSelectionBand{150, 180, 240, 120};

void set_color(SDL_Renderer* r, SDL_Color c)
{
    SDL_SetRenderDrawColor(r, c.r, c.g, c.b, c.a);
}

// Both ends inclusive: an item touching the view's edge is drawn.
bool visible(float y, float h, float top, float bottom)
{
    return y <= bottom && top <= y + h;
}

// Spaces without a line through or under them leave every pixel as it is,
// and drawing them would double the draw calls of a page of text.
bool shows_nothing(const Renderer::TextPiece& p)
{
    // Underline and strikethrough must be drawn even under spaces.
    if (p.style & (TTF_STYLE_UNDERLINE | TTF_STYLE_STRIKETHROUGH)) return false;
    const std::string_view text = p.text;
    // An empty piece does not count as showing nothing.
    return !text.empty() && text.find_first_not_of(' ') == std::string_view::npos;
}

}  // namespace

// Stores the view height before the renderer check, so caret scrolling can use it. Lays out for
// `width` and clears to the background. Then it draws boxes, column lines, rules, the selection
// band and text, so text lies over the band.
void Renderer::render(int width, int height)
{
    view_height = static_cast<float>(height);
    if (!sdl_renderer) return;
    layout(width);
    set_color(sdl_renderer, theme.background);
    SDL_FRect all{0, 0, static_cast<float>(width), static_cast<float>(height)};
    SDL_RenderFillRect(sdl_renderer, &all);
    if (blocks().empty()) return;

    // The view cannot scroll past the content's end: content 1200 and height 500 give limit 700.
    // Content shorter than the view gives 0.
    const float limit = std::max(0.0f, content_height - static_cast<float>(height));
    if (scroll_y > limit) scroll_y = limit;
    const float top = scroll_y;
    const float bottom = scroll_y + static_cast<float>(height);

    const LayoutIndex& ix = ensure_index();
    // for_each_near yields candidates; visible makes the exact check.
    ix.box_spans.for_each_near(top, bottom, [&](size_t i) {
        const BgBox& b = bg_boxes[i];
        if (!visible(b.y, b.h, top, bottom)) return;
        SDL_FRect rect{b.x, b.y - scroll_y, b.w, b.h};
        if (b.filled) {
            set_color(sdl_renderer, b.fill);
            SDL_RenderFillRect(sdl_renderer, &rect);
        }
        if (b.bordered) {
            set_color(sdl_renderer, b.border);
            SDL_RenderRect(sdl_renderer, &rect);
        }
    });
    ix.border_spans.for_each_near(top, bottom, [&](size_t i) {
        const LeftBorder& b = left_borders[i];
        if (!visible(b.y, b.h, top, bottom)) return;
        SDL_FRect rect{b.x, b.y - scroll_y, b.w, b.h};
        set_color(sdl_renderer, b.color);
        SDL_RenderFillRect(sdl_renderer, &rect);
    });
    ix.rule_spans.for_each_near(top, bottom, [&](size_t i) {
        const HorizontalRuleBox& r = rules[i];
        // Rules are drawn 2 px tall.
        if (!visible(r.y, 2, top, bottom)) return;
        SDL_FRect rect{r.x, r.y - scroll_y, r.w, 2};
        set_color(sdl_renderer, r.color);
        SDL_RenderFillRect(sdl_renderer, &rect);
    });
    draw_selection_band(top, bottom);
    ix.piece_spans.for_each_near(top, bottom, [&](size_t i) {
        TextPiece& p = pieces[i];
        if (!visible(p.y, static_cast<float>(p.h), top, bottom)) return;
        // Past either side of the viewport nothing would be drawn anyway.
        if (p.x >= static_cast<float>(width) || p.x + static_cast<float>(p.w) <= 0) return;
        if (shows_nothing(p)) return;
        // A piece whose texture cannot be made is skipped. Textures far from the view are released
        // after the frame.
        SDL_Texture* texture = ensure_texture(i);
        if (!texture) return;
        SDL_FRect dst{p.x, p.y - scroll_y, static_cast<float>(p.w), static_cast<float>(p.h)};
        SDL_RenderTexture(sdl_renderer, texture, nullptr, &dst);
    });
    release_far_textures(top, bottom);
}

// The band covers from start.offset to the end of the start piece, every piece in between fully,
// and up to end.offset in the end piece. Its pixel ends come from measuring text prefixes: for
// "hello" with start offset 2, it runs from width("he") to width("hello").
void Renderer::draw_selection_band(float top, float bottom)
{
    if (anchor.piece < 0 || caret.piece < 0 || anchor == caret) return;
    DocPos start;
    DocPos end;
    normalized_selection(start, end);
    SDL_SetRenderDrawBlendMode(sdl_renderer, SDL_BLENDMODE_BLEND);
    set_color(sdl_renderer, kSelectionBand);
    ensure_index().piece_spans.for_each_near(top, bottom, [&](size_t index) {
        const int i = static_cast<int>(index);
        if (i < start.piece || i > end.piece) return;
        const TextPiece& p = pieces[index];
        if (p.text.empty()) return;
        if (!visible(p.y, static_cast<float>(p.h), top, bottom)) return;
        const int len = static_cast<int>(p.text.size());
        const int a = i == start.piece ? start.offset : 0;
        const int b = i == end.piece ? end.offset : len;
        // An empty range in the start piece, or an end offset of 0 in a later piece, draws
        // nothing.
        if (i == start.piece ? b <= a : b <= 0) return;
        const std::string_view text(p.text);
        TTF_Font* font = font_of(p);
        const float x0 = static_cast<float>(
            a > 0 ? sizes_.width(font, text.substr(0, static_cast<size_t>(std::min(a, len)))) : 0);
        const float x1 = static_cast<float>(
            b > 0 ? sizes_.width(font, text.substr(0, static_cast<size_t>(std::min(b, len)))) : 0);
        if (x1 - x0 <= 0) return;
        SDL_FRect band{p.x + x0, p.y - scroll_y, x1 - x0, static_cast<float>(p.h)};
        SDL_RenderFillRect(sdl_renderer, &band);
    });
}

}  // namespace lumra
