// The main loop, the pane rectangles and the dispatch of SDL events.
#include "app/app.h"

#include "app/shell_rules.h"
#include "editor/clipboard.h"

#include <algorithm>
#include <new>

namespace lumra {

namespace {

// For this long after run() starts and after any window event, every pass draws and waits at most
// kBusyPassMs (see wait_timeout_ms()).
constexpr uint64_t kWindowSettleMs = 300;
// The pass interval while every pass draws.
constexpr int64_t kBusyPassMs = 4;

}  // namespace

// Both sizes are zeroed first, so callers get 0 by 0 when there is no renderer.
void App::output_size(int* w, int* h) const
{
    *w = 0;
    *h = 0;
    if (sdl_renderer) SDL_GetCurrentRenderOutputSize(sdl_renderer, w, h);
}

// Recomputes the whole layout on each call from the current output size, tab count, mode and split
// ratio; each rect getter below calls it, so none of them keeps a layout between calls.
PaneLayout App::panes() const
{
    int w, h;
    output_size(&w, &h);
    return compute_panes(w, h, static_cast<int>(tabs.size()), mode, split_ratio);
}

int App::tab_bar_height() const { return static_cast<int>(panes().tab_bar_height); }
SDL_FRect App::content_rect() const { return panes().content; }
SDL_FRect App::editor_rect() const { return panes().editor; }
SDL_FRect App::divider_rect() const { return panes().divider; }
SDL_FRect App::preview_rect() const { return panes().preview; }
SDL_FRect App::pen_button_rect() const { return panes().pen_button; }

// Tests against the stored tab_rects and the current bar height; callers treat a negative result
// as no tab.
int App::tab_hit_test(float x, float y) const
{
    return lumra::tab_hit_test(tab_rects, static_cast<float>(tab_bar_height()), x, y);
}

bool App::tab_close_hit_test(int index, float x, float y) const
{
    return lumra::tab_close_hit_test(tab_rects, index, x, y);
}

// The loop steps once before its first wait, and a step that clears running ends it without
// another wait.
void App::run()
{
    running = true;
    redraw_until_ = SDL_GetTicks() + kWindowSettleMs;
    do {
        step();
        if (running) wait_for_work();
    } while (running);
}

// Returns -1 for no deadline, which wait_for_work() turns into max_wait_ms. The wait is short
// while there is no frame yet, during the settle period and during any drag. Otherwise it ends at
// the nearer of the pending preview refresh and the next caret blink edge. For a blink period P
// and now = k*P + r, the edge is P - r + 1 ms away.
int64_t App::wait_timeout_ms() const
{
    const uint64_t now = SDL_GetTicks();
    if (!has_frame_ || now < redraw_until_) return kBusyPassMs;
    if (dragging_divider || renderer.dragging || editor_view.dragging) return kBusyPassMs;
    int64_t timeout = -1;
    // A refresh already due gives 0, so the wait returns at once; the unsigned subtraction runs
    // only when refresh_at lies ahead, so it cannot wrap.
    if (refresh_at != 0) timeout = refresh_at > now ? static_cast<int64_t>(refresh_at - now) : 0;
    if (mode == Mode::Editor && active_tab >= 0) {
        // One past the edge, so that the pass surely sees the new phase.
        const int64_t edge = static_cast<int64_t>(EditorView::kBlinkMs - now % EditorView::kBlinkMs) + 1;
        timeout = timeout < 0 ? edge : std::min(timeout, edge);
    }
    return timeout;
}

// SDL_WaitEventTimeout with a null event leaves any event queued for step() to poll; the result
// tells whether one arrived.
bool App::wait_for_work()
{
    int64_t timeout = wait_timeout_ms();
    // Both "no deadline" and a deadline past max_wait_ms become max_wait_ms, so the loop wakes at
    // least that often.
    if (timeout < 0 || timeout > static_cast<int64_t>(max_wait_ms)) timeout = max_wait_ms;
    return SDL_WaitEventTimeout(nullptr, static_cast<Sint32>(timeout));
}

void App::step()
{
    // Collects whether anything happened this pass; only a change leads to a full render().
    bool changed = false;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        // The waker's event only ends the wait, so it is dropped and not counted as a change;
        // check_ipc() below reads the socket. The wake_event_ != 0 test keeps type 0 from matching
        // when no waker type exists.
        if (e.type == wake_event_ && wake_event_ != 0) continue;
        handle_event(e);
        changed = true;
    }
    // Each call stands first in its ||, so it runs even when changed is already true.
    changed = check_ipc() || changed;
    // Rearmed only after check_ipc() has served the socket, so the watcher does not fire again for
    // data already read.
    ipc_waker_.rearm();
    changed = open_dialog_choices() || changed;
    // An out-of-memory refresh or draw is dropped for this pass and the loop carries on.
    try {
        changed = update() || changed;
    } catch (const std::bad_alloc&) {
        drop_failed_work("refresh the preview of");
    }
    try {
        // Without a change, a frame is drawn only when frame_needed() asks for one, through
        // render_unchanged().
        if (changed)
            render();
        else if (frame_needed())
            render_unchanged();
    } catch (const std::bad_alloc&) {
        drop_failed_work("draw");
    }
}

// Clears the view's partial state and every drag, so the next pass rebuilds from the buffer; the
// tab's text and edits are not touched.
void App::drop_failed_work(const char* what)
{
    // Whatever the view had half made goes; it is made again from the buffer.
    editor_view.invalidate();
    editor_view.dragging = false;
    dragging_divider = false;
    // A frame cut short may have left a kept frame half drawn and its target set.
    destroy_blink_frames();
    if (sdl_renderer) {
        // Drawing goes back to the window with the full viewport.
        SDL_SetRenderTarget(sdl_renderer, nullptr);
        SDL_SetRenderViewport(sdl_renderer, nullptr);
    }
    // The message names a file only when active_tab indexes a real tab.
    if (active_tab < 0 || active_tab >= static_cast<int>(tabs.size())) {
        SDL_Log("Could not %s: out of memory", what);
        return;
    }
    SDL_Log("Could not %s %s: out of memory; its text and edits are kept", what,
            tabs[static_cast<size_t>(active_tab)].path.c_str());
}

// 0 means no refresh is pending. The refresh runs only once refresh_at has passed, and the return
// value tells step() to render.
bool App::update()
{
    if (refresh_at == 0 || SDL_GetTicks() < refresh_at) return false;
    refresh_preview(true);
    return true;
}

// Null unless the editor is shown with a valid active tab whose file was loaded; every input bound
// for the editor below goes through this check.
EditBuffer* App::source_buffer()
{
    if (mode != Mode::Editor || active_tab < 0 || active_tab >= static_cast<int>(tabs.size()))
        return nullptr;
    EditBuffer& edit = tabs[static_cast<size_t>(active_tab)].edit;
    // A buffer whose file was refused holds nothing of it, so typing there would be lost.
    return edit.loaded ? &edit : nullptr;
}

// Runs after the view reports an edit, so the preview and the window title follow the buffer.
void App::editor_changed()
{
    refresh_preview(false);
    update_window_title();
}

// An out-of-memory failure while handling one event drops that work, and the remaining events are
// still handled.
void App::handle_event(const SDL_Event& e)
{
    try {
        dispatch_event(e);
    } catch (const std::bad_alloc&) {
        drop_failed_work("handle input in");
    }
}

void App::dispatch_event(const SDL_Event& e)
{
    // Any window event restarts the settle period of short waits.
    if (e.type >= SDL_EVENT_WINDOW_FIRST && e.type <= SDL_EVENT_WINDOW_LAST)
        redraw_until_ = SDL_GetTicks() + kWindowSettleMs;
    switch (e.type) {
    case SDL_EVENT_QUIT:
        request_quit();
        break;
    case SDL_EVENT_KEY_DOWN:
        handle_key(e.key);
        break;
    case SDL_EVENT_TEXT_INPUT:
        // Text goes to the editor only, and editor_changed() runs only when the view reports a
        // change.
        if (EditBuffer* edit = source_buffer(); edit && editor_view.handle_event(e, *edit, editor_rect()))
            editor_changed();
        break;
    case SDL_EVENT_MOUSE_MOTION:
        handle_mouse_motion(e.motion);
        break;
    case SDL_EVENT_MOUSE_BUTTON_DOWN:
        handle_mouse_down(e.button);
        break;
    case SDL_EVENT_MOUSE_BUTTON_UP:
        handle_mouse_up(e.button);
        break;
    case SDL_EVENT_MOUSE_WHEEL:
        handle_wheel(e);
        break;
    default:
        break;
    }
}

void App::handle_key(const SDL_KeyboardEvent& key)
{
    // Tells map_key whether the editor is shown with a tab, so it can map keys for the editor.
    const bool editor_has_keys = mode == Mode::Editor && active_tab >= 0;
    const KeyCommand c = map_key(key.key, key.mod, editor_has_keys);
    const int n = static_cast<int>(tabs.size());
    switch (c.action) {
    case KeyAction::None: break;
    case KeyAction::EnterEditor: set_mode(Mode::Editor); break;
    case KeyAction::EnterViewer: set_mode(Mode::Viewer); break;
    case KeyAction::Save: save_active_tab(); break;
    case KeyAction::OpenFile: open_file_dialog(); break;
    case KeyAction::Print: print_active_tab(); break;
    case KeyAction::CloseTab:
        if (active_tab >= 0) request_close_tab(active_tab);
        break;
    case KeyAction::NextTab:
        // Wraps around: with 3 tabs, next from 2 is (2+1)%3 = 0 and previous from 0 is (0+3-1)%3 =
        // 2.
        if (n > 0) switch_tab((active_tab + 1) % n);
        break;
    case KeyAction::PreviousTab:
        if (n > 0) switch_tab((active_tab + n - 1) % n);
        break;
    case KeyAction::LeaveEditor: set_mode(Mode::Viewer); break;
    case KeyAction::EditorKey: {
        // Repackages the key as an SDL_Event, the form the view's handler takes.
        SDL_Event e{};
        e.key = key;
        if (EditBuffer* edit = source_buffer(); edit && editor_view.handle_event(e, *edit, editor_rect()))
            editor_changed();
        break;
    }
    case KeyAction::EscapePreview:
        // Escape first clears a preview selection, and quits only when there is none.
        if (renderer.has_selection())
            renderer.clear_selection();
        else
            request_quit();
        break;
    case KeyAction::CopySelection:
        if (renderer.has_selection()) {
            const std::string text = renderer.selection_text();
            // Empty selected text leaves the clipboard untouched.
            if (!text.empty()) put_on_clipboard(text, window, ClipboardUse::Copy);
        }
        break;
    case KeyAction::SelectAll: renderer.select_all(); break;
    case KeyAction::CaretChar: renderer.caret_move_char(c.forward, c.extend); break;
    case KeyAction::CaretWord: renderer.caret_move_word(c.forward, c.extend); break;
    case KeyAction::CaretLine: renderer.caret_move_line(c.forward, c.extend); break;
    case KeyAction::CaretLineEdge: renderer.caret_move_line_edge(c.forward, c.extend); break;
    case KeyAction::CaretDocEdge: renderer.caret_move_doc_edge(c.forward, c.extend); break;
    }
}

void App::handle_mouse_motion(const SDL_MouseMotionEvent& m)
{
    // Hover is recomputed on every motion and is always false outside the viewer.
    pen_hover = mode == Mode::Viewer && point_in_rect(pen_button_rect(), m.x, m.y);
    // While the divider is dragged, motion only moves the split; the editor and the preview
    // selection get none of it.
    if (dragging_divider) {
        int w, h;
        output_size(&w, &h);
        split_ratio = split_ratio_for_drag(m.x, w, split_ratio);
        return;
    }
    // The editor view gets every motion while a loaded buffer is shown, even outside its rect.
    if (EditBuffer* edit = source_buffer()) {
        SDL_Event e{};
        e.motion = m;
        editor_view.handle_event(e, *edit, editor_rect());
    }
    if (renderer.dragging) {
        const SDL_FRect p = preview_rect();
        // Selection coordinates are relative to the preview pane's top-left corner.
        renderer.update_selection(m.x - p.x, m.y - p.y);
    }
}

void App::handle_mouse_down(const SDL_MouseButtonEvent& b)
{
    // A middle click closes the tab under it and does nothing else.
    if (b.button == SDL_BUTTON_MIDDLE) {
        const int i = tab_hit_test(b.x, b.y);
        if (i >= 0) request_close_tab(i);
        return;
    }
    if (b.button != SDL_BUTTON_LEFT) return;
    // A left click is tested in order against the tab bar, the pen button, the divider, the editor
    // pane and then the preview.
    const int i = tab_hit_test(b.x, b.y);
    if (i >= 0) {
        if (tab_close_hit_test(i, b.x, b.y))
            request_close_tab(i);
        else
            switch_tab(i);
        return;
    }
    if (mode == Mode::Viewer && point_in_rect(pen_button_rect(), b.x, b.y)) {
        set_mode(Mode::Editor);
        return;
    }
    if (mode == Mode::Editor && point_in_rect(divider_rect(), b.x, b.y)) {
        dragging_divider = true;
        return;
    }
    if (mode == Mode::Editor && point_in_rect(editor_rect(), b.x, b.y)) {
        if (EditBuffer* edit = source_buffer()) {
            SDL_Event e{};
            e.button = b;
            editor_view.handle_event(e, *edit, editor_rect());
        }
        return;
    }
    const SDL_FRect p = preview_rect();
    if (!point_in_rect(p, b.x, b.y)) return;
    const float px = b.x - p.x;
    const float py = b.y - p.y;
    // Three or more clicks select a line, two a word; one click with Shift extends the selection,
    // and otherwise starts a new one.
    if (b.clicks >= 3)
        renderer.select_line_at(px, py);
    else if (b.clicks == 2)
        renderer.select_word_at(px, py);
    else if ((SDL_GetModState() & SDL_KMOD_SHIFT) != 0)
        renderer.extend_selection_to(px, py);
    else
        renderer.begin_selection(px, py);
}

void App::handle_mouse_up(const SDL_MouseButtonEvent& b)
{
    if (b.button != SDL_BUTTON_LEFT) return;
    // Any left release ends a divider drag; the editor view gets every release, and a preview drag
    // ends too.
    dragging_divider = false;
    if (EditBuffer* edit = source_buffer()) {
        SDL_Event e{};
        e.button = b;
        editor_view.handle_event(e, *edit, editor_rect());
    }
    if (renderer.dragging) renderer.end_selection();
}

void App::handle_wheel(const SDL_Event& e)
{
    // The wheel is routed by the pointer's current position.
    float x = 0, y = 0;
    SDL_GetMouseState(&x, &y);
    const PaneLayout p = panes();
    int w, h;
    output_size(&w, &h);
    // The editor takes the wheel when the pointer lies between x 0 and the editor width, below the
    // tab bar; otherwise the preview scrolls by the wheel's vertical amount.
    if (mode == Mode::Editor && active_tab >= 0 && x >= 0 && x < p.editor.w &&
        y >= p.tab_bar_height && y < static_cast<float>(h)) {
        if (EditBuffer* edit = source_buffer()) editor_view.handle_event(e, *edit, p.editor);
        return;
    }
    renderer.scroll(e.wheel.y);
}

}  // namespace lumra
