// Drawing one frame: background, tab bar, preview, source view, divider and
// pen button.
#include "app/app.h"

#include <new>

namespace lumra {

namespace {

void fill(SDL_Renderer* r, SDL_FRect rect, Uint8 grey)
{
    SDL_SetRenderDrawColor(r, grey, grey, grey, 255);
    SDL_RenderFillRect(r, &rect);
}

SDL_FColor fcolor(SDL_Color c, float alpha)
{
    return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, alpha};
}

}  // namespace

// Drops both kept blink frames before drawing, so a later render_unchanged draws them again
// instead of copying a frame made before whatever change this full redraw stands for.
void App::render()
{
    // Sampled before drawing: should the caret's phase flip while the frame
    // is drawn, the next pass sees a change and draws again.
    const uint64_t ticks = SDL_GetTicks();
    for (BlinkFrame& f : blink_frames_) f.valid = false;
    draw_frame();
    present_frame(frame_state(ticks));
}

// Before copying, it checks that only the caret's phase separates this pass from the last
// presented frame; any other difference, no frame yet, or no blinking caret (blink_phase -1, as in
// viewer mode) falls back to a full render.
void App::render_unchanged()
{
    const uint64_t ticks = SDL_GetTicks();
    FrameState now = frame_state(ticks);
    if (!has_frame_ || now.blink_phase < 0) return render();
    // The last state is given the current phase, so two states that differ only in the phase
    // compare equal here.
    FrameState phase_of_last = last_frame_;
    phase_of_last.blink_phase = now.blink_phase;
    if (!(now == phase_of_last)) return render();
    const BlinkFrame& f = blink_frames_[now.blink_phase];
    // Read before blink_frame, which may redraw and overwrite the slot, so blink_copies counts
    // only real copies of a frame kept from an earlier pass.
    const bool kept = f.valid && f.state == now;
    SDL_Texture* frame = blink_frame(now, ticks);
    if (!frame) return render();
    SDL_RenderTexture(sdl_renderer, frame, nullptr, nullptr);
    if (kept) ++blink_copies;
    // What the kept frame shows, whether or not it stays kept.
    present_frame(f.state);
}

// The slot for this phase is reused while its state still matches; otherwise the frame is redrawn
// into a window-sized target texture, and the window is then made the render target again.
SDL_Texture* App::blink_frame(const FrameState& now, uint64_t ticks)
{
    BlinkFrame& f = blink_frames_[now.blink_phase];
    if (f.valid && f.state == now) return f.texture;
    int w = 0;
    int h = 0;
    if (!SDL_GetRenderOutputSize(sdl_renderer, &w, &h) || w <= 0 || h <= 0) return nullptr;
    float tw = 0;
    float th = 0;
    // A texture left from another output size, such as before a resize, is destroyed and made
    // again at the current size.
    if (f.texture && (!SDL_GetTextureSize(f.texture, &tw, &th) || tw != w || th != h)) {
        SDL_DestroyTexture(f.texture);
        f.texture = nullptr;
    }
    if (!f.texture) {
        f.texture = SDL_CreateTexture(sdl_renderer, SDL_PIXELFORMAT_ARGB8888,
                                      SDL_TEXTUREACCESS_TARGET, w, h);
        if (!f.texture) return nullptr;
        // With no blending and nearest scaling, copying the texture over the whole window
        // reproduces the drawn pixels exactly.
        SDL_SetTextureBlendMode(f.texture, SDL_BLENDMODE_NONE);
        SDL_SetTextureScaleMode(f.texture, SDL_SCALEMODE_NEAREST);
    }
    if (!SDL_SetRenderTarget(sdl_renderer, f.texture)) return nullptr;
    draw_frame();
    SDL_SetRenderTarget(sdl_renderer, nullptr);
    // The source view reads the clock itself; a phase that turned while
    // drawing leaves a frame that is shown once but not kept.
    const uint64_t end = SDL_GetTicks();
    // The stored state uses the starting ticks, so its phase matches `now`; other fields can still
    // differ if drawing changed the app, for example by closing a tab.
    f.state = frame_state(ticks);
    // Kept only if the state is unchanged, drawing took less than one blink period, and the clock
    // is still in the same phase: ticks in an even period and end in the next, odd one fails the
    // last test.
    f.valid = f.state == now && end - ticks < EditorView::kBlinkMs &&
              static_cast<int>((end / EditorView::kBlinkMs) % 2) == now.blink_phase;
    return f.texture;
}

void App::destroy_blink_frames()
{
    for (BlinkFrame& f : blink_frames_) {
        if (f.texture) SDL_DestroyTexture(f.texture);
        f.texture = nullptr;
        f.valid = false;
    }
}

// Every present records the state it showed, and frame_needed and render_unchanged compare against
// it.
void App::present_frame(const FrameState& shown)
{
    SDL_RenderPresent(sdl_renderer);
    ++frames_presented;
    last_frame_ = shown;
    has_frame_ = true;
}

// The order sets the stacking: background, tab bar, preview inside its viewport, then source and
// divider in editor mode, and the pen button on top.
void App::draw_frame()
{
    const Theme& theme = renderer.theme;
    SDL_SetRenderDrawColor(sdl_renderer, theme.background.r, theme.background.g,
                           theme.background.b, theme.background.a);
    SDL_RenderClear(sdl_renderer);
    int w, h;
    output_size(&w, &h);
    render_tab_bar(w);

    const PaneLayout p = panes();
    const SDL_Rect viewport = {static_cast<int>(p.preview.x), static_cast<int>(p.preview.y),
                               static_cast<int>(p.preview.w), static_cast<int>(p.preview.h)};
    // A pane squeezed to nothing by a tiny window is neither laid out nor drawn.
    if (viewport.w > 0 && viewport.h > 0) {
        SDL_SetRenderViewport(sdl_renderer, &viewport);
        // Layout takes its memory budget from the same reader that file reads are measured
        // against, so tests that replace available_memory also limit layout.
        renderer.layout_memory = available_memory;
        try {
            renderer.render(viewport.w, viewport.h);
            // Set only after a layout that succeeded; drop_unshowable_document uses it to tell a
            // tab that was never shown from one that was.
            if (active_tab >= 0 && active_tab < static_cast<int>(tabs.size()))
                tabs[static_cast<size_t>(active_tab)].shown = true;
        } catch (const MemoryBudgetExceeded&) {
            drop_unshowable_document(kTooLargeForMemory);
        } catch (const std::bad_alloc&) {
            drop_unshowable_document(kOutOfMemory);
        }
        // Reached after a caught failure too, so the source view and buttons draw in whole-window
        // coordinates.
        SDL_SetRenderViewport(sdl_renderer, nullptr);
    }
    if (mode == Mode::Editor && active_tab >= 0 && active_tab < static_cast<int>(tabs.size())) {
        Tab& t = tabs[static_cast<size_t>(active_tab)];
        if (p.editor.w > 0 && p.editor.h > 0) {
            try {
                editor_view.render(sdl_renderer, t.edit, p.editor, theme);
            } catch (const std::bad_alloc&) {
                // The buffer and its edits stay; only this frame's source lines are missing.
                SDL_Log("Could not show the source of %s: out of memory", t.path.c_str());
                editor_view.invalidate();
            }
        }
        render_divider();
    }
    render_pen_button();
}

// The preview's layout is dropped first; when the tab closes, close_tab activates a neighbour and
// sets that tab's document instead.
void App::drop_unshowable_document(const char* reason)
{
    renderer.set_document(nullptr);
    renderer.clear_layout();
    if (active_tab < 0 || active_tab >= static_cast<int>(tabs.size())) return;
    Tab& t = tabs[static_cast<size_t>(active_tab)];
    const bool dirty = t.edit.loaded && t.edit.dirty;
    if (!dirty && !t.shown) {
        SDL_Log("Failed to parse file: %s: %s", t.path.c_str(), reason);
        close_tab(active_tab);
        return;
    }
    SDL_Log("Could not lay out %s: %s; %s", t.path.c_str(), reason,
            dirty ? "its edits are kept" : "the tab stays open");
    // The tab keeps its document, which a later switch to it lays out again.
    renderer.set_document(std::make_shared<const Document>());
}

// Documents, buffers and title textures are compared by address, so a refresh that replaces a
// tab's document counts as a change; the editor fields stay at their defaults outside editor mode.
App::FrameState App::frame_state(uint64_t ticks) const
{
    FrameState s;
    output_size(&s.width, &s.height);
    s.mode = mode;
    s.active_tab = active_tab;
    s.split_ratio = split_ratio;
    s.pen_hover = pen_hover;
    s.titles.reserve(tabs.size());
    for (const Tab& t : tabs) s.titles.push_back(t.title_tex);
    s.document = renderer.document.get();
    s.layouts = renderer.layouts_made;
    s.layout_valid = renderer.layout_valid;
    s.layout_width = renderer.layout_width;
    s.pieces = renderer.pieces.size();
    s.content_height = renderer.content_height;
    s.scroll_y = renderer.get_scroll_y();
    s.anchor = renderer.anchor;
    s.caret = renderer.caret;
    if (mode == Mode::Editor && active_tab >= 0 && active_tab < static_cast<int>(tabs.size())) {
        const EditBuffer& b = tabs[static_cast<size_t>(active_tab)].edit;
        // The phase is the parity of whole blink periods elapsed: even periods give 0 and odd
        // periods give 1, which indexes blink_frames_.
        s.blink_phase = static_cast<int>((ticks / EditorView::kBlinkMs) % 2);
        s.buffer = &b;
        s.revision = b.revision;
        s.caret_line = b.caret_line;
        s.caret_col = b.caret_col;
        s.anchor_line = b.anchor_line;
        s.anchor_col = b.anchor_col;
        s.source_scroll_y = b.scroll_y;
    }
    s.layout_revision = editor_view.layout_revision;
    s.cached_lines = editor_view.line_cache.size();
    s.wrap_cols = editor_view.wrap_cols;
    return s;
}

bool App::frame_needed() const
{
    // Cheap time and drag checks come first; the full state is built only when they do not already
    // require a frame.
    if (!has_frame_ || SDL_GetTicks() < redraw_until_) return true;
    if (dragging_divider || renderer.dragging || editor_view.dragging) return true;
    return !(frame_state(SDL_GetTicks()) == last_frame_);
}

void App::render_tab_bar(int width)
{
    // With fewer than two tabs no bar is drawn, and clearing tab_rects leaves tab hit tests
    // nothing to match.
    if (tabs.size() < 2) {
        tab_rects.clear();
        return;
    }
    const float w = static_cast<float>(width);
    fill(sdl_renderer, {0, 0, w, kTabBarHeight}, 235);
    fill(sdl_renderer, {0, kTabBarHeight - 1, w, 1}, 210);
    std::vector<int> widths;
    widths.reserve(tabs.size());
    for (const Tab& t : tabs) widths.push_back(t.title_tex ? t.title_w : 0);
    tab_rects = layout_tab_bar(widths);
    for (size_t i = 0; i < tabs.size(); ++i) {
        const Tab& t = tabs[i];
        const TabRect& r = tab_rects[i];
        const bool active = static_cast<int>(i) == active_tab;
        fill(sdl_renderer, {r.x, kTabTop, r.w, kTabHeight}, active ? 255 : 225);
        if (t.title_tex) {
            // Titles sit 14 pixels into the tab and are centred vertically within kTabHeight.
            const SDL_FRect dst = {r.x + 14, kTabTop + (kTabHeight - t.title_h) / 2.0f,
                                   static_cast<float>(t.title_w), static_cast<float>(t.title_h)};
            SDL_RenderTexture(sdl_renderer, t.title_tex, nullptr, &dst);
        }
        SDL_SetRenderDrawColor(sdl_renderer, 120, 120, 120, 255);
        // The close mark is two crossing lines across an 8 by 8 square, from close_x+3 to
        // close_x+11 and from y 16 to 24.
        SDL_RenderLine(sdl_renderer, r.close_x + 3, 16, r.close_x + 11, 24);
        SDL_RenderLine(sdl_renderer, r.close_x + 11, 16, r.close_x + 3, 24);
    }
}

void App::render_divider()
{
    if (mode != Mode::Editor) return;
    const SDL_FRect d = divider_rect();
    const SDL_Color c = renderer.theme.code_border;
    SDL_SetRenderDrawColor(sdl_renderer, c.r, c.g, c.b, 255);
    SDL_RenderFillRect(sdl_renderer, &d);
}

void App::render_pen_button()
{
    if (mode != Mode::Viewer || active_tab < 0) return;
    const SDL_FRect b = pen_button_rect();
    const float cx = b.x + b.w / 2;
    const float cy = b.y + b.h / 2;
    SDL_SetRenderDrawBlendMode(sdl_renderer, SDL_BLENDMODE_BLEND);

    // The disc is drawn slightly translucent at 225/255 and becomes fully opaque while the pointer
    // hovers over it.
    const SDL_FColor disc = fcolor(renderer.theme.link, pen_hover ? 1.0f : 225.0f / 255.0f);
    // Vertex 0 is the centre and vertices 1 to 29 lie on a radius-22 rim, the last repeating the
    // first angle at 2π, so 28 fan triangles use 84 indices and close the circle.
    SDL_Vertex v[30];
    v[0] = {{cx, cy}, disc, {0, 0}};
    for (int k = 0; k <= 28; ++k) {
        const float a = (static_cast<float>(k) / 28.0f) * 2.0f * 3.1415927f;
        v[k + 1] = {{cx + 22 * SDL_cosf(a), cy + 22 * SDL_sinf(a)}, disc, {0, 0}};
    }
    int indices[84];
    for (int i = 1; i <= 28; ++i) {
        indices[(i - 1) * 3] = 0;
        indices[(i - 1) * 3 + 1] = i;
        indices[(i - 1) * 3 + 2] = i + 1;
    }
    SDL_RenderGeometry(sdl_renderer, nullptr, v, 30, indices, 84);

    const SDL_FColor white = {1, 1, 1, 1};
    // The pen is three triangles given as offsets from the button's centre and drawn unindexed,
    // three vertices each.
    const float pts[9][2] = {
        {6.0669f, -11.0449f}, {11.0449f, -6.0669f}, {-1.3612f, 6.3392f},
        {6.0669f, -11.0449f}, {-1.3612f, 6.3392f},  {-6.3392f, 1.3612f},
        {-6.3392f, 1.3612f},  {-1.3612f, 6.3392f},  {-8.5559f, 8.5559f},
    };
    SDL_Vertex pen[9];
    for (int i = 0; i < 9; ++i) pen[i] = {{cx + pts[i][0], cy + pts[i][1]}, white, {0, 0}};
    SDL_RenderGeometry(sdl_renderer, nullptr, pen, 9, nullptr, 0);
}

}  // namespace lumra
