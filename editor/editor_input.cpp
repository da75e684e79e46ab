// The source view's key, text and mouse bindings.
#include "editor/editor_view.h"

#include "editor/clipboard.h"

#include <algorithm>
#include <memory>

namespace lumra {

namespace {

// Half-open test, so a point on the right or bottom edge is outside and two adjacent rects never
// both claim it.
bool inside(const SDL_FRect& rect, float x, float y) {
    return x >= rect.x && x < rect.x + rect.w && y >= rect.y && y < rect.y + rect.h;
}

// The largest scroll offset is the height of all rows minus the view's usable height, which leaves
// 8 pixels of padding at the top and bottom. It is never negative, so a text shorter than the view
// cannot scroll. For example, 10 rows of 18 px in a 200 px rect give max(0, 180 - 184) = 0.
float scroll_limit(int total_rows, float line_height, const SDL_FRect& rect) {
    return std::max(0.0f, static_cast<float>(total_rows) * line_height - (rect.h - 16.0f));
}

// Copies the selection, when there is one and the display of the key's window
// takes it whole, and says whether it did.
bool copy_selection(const EditBuffer& buffer, const SDL_KeyboardEvent& key, ClipboardUse use) {
    // Without a selection nothing reaches the clipboard and the caller gets false, so Ctrl+X then
    // deletes nothing.
    if (!buffer.has_selection()) return false;
    return put_on_clipboard(buffer.selection_text(), SDL_GetWindowFromID(key.windowID), use);
}

// Inserts the clipboard text at the caret, replacing any selection, and reports whether the text
// changed.
bool paste(EditBuffer& buffer) {
    // Owned here so that an insert that fails for want of memory still frees it.
    const std::unique_ptr<char, decltype(&SDL_free)> text(SDL_GetClipboardText(), SDL_free);
    // A null result or an empty string counts as nothing to paste and leaves the buffer untouched.
    const bool pasted = text && *text;
    if (pasted) buffer.insert_text(text.get());
    return pasted;
}

}  // namespace

// Maps a pointer position to a text position. The y offset below the 8-pixel top padding, plus the
// scroll, picks a visual row, clamped to the existing rows. The x offset past the gutter and the
// 10-pixel margin is rounded to the nearest cell boundary: with 8-px cells, a point 13 px into the
// text gives 13/8 + 0.5 = 2.1, which is cell 2.
void EditorView::pointer_pos(float x, float y, const EditBuffer& buffer, const SDL_FRect& rect,
                             int& line, int& col) const {
    int row = static_cast<int>((y - rect.y - 8.0f + buffer.scroll_y) / line_height());
    row = std::clamp(row, 0, std::max(total_rows, 1) - 1);
    float left = rect.x + gutter_width(buffer) + 10.0f;
    int cell = static_cast<int>((x - left) / char_width() + 0.5f);
    // Points far left of the text, in the gutter, give negative cells; they map to the row's first
    // column.
    if (cell < 1) cell = 0;
    pos_at_row(row, cell, line, col);
}

// Layout is refreshed first so that row lookups match the current text and width. Returns true
// only for text input and for keys that may edit. Mouse events only move the caret, select or
// scroll, so they return false.
bool EditorView::handle_event(const SDL_Event& event, EditBuffer& buffer, const SDL_FRect& rect) {
    relayout(buffer, rect);
    int line = 0, col = 0;
    switch (event.type) {
    case SDL_EVENT_MOUSE_BUTTON_DOWN:
        if (event.button.button != SDL_BUTTON_LEFT || !inside(rect, event.button.x, event.button.y))
            return false;
        pointer_pos(event.button.x, event.button.y, buffer, rect, line, col);
        buffer.caret_line = line;
        buffer.caret_col = col;
        // The clamped caret keeps the buffer's invariants. With Shift held, the anchor stays where
        // it was, so the click extends the selection.
        buffer.clamp_caret();
        if (!(SDL_GetModState() & SDL_KMOD_SHIFT)) buffer.clear_selection();
        // Forgetting the goal makes the next vertical move aim for the clicked column.
        buffer.goal_col = -1;
        // Stays set until the left button is released, wherever that happens, so motion keeps
        // selecting.
        dragging = true;
        return false;
    case SDL_EVENT_MOUSE_MOTION:
        if (!dragging) return false;
        // Only the caret follows the drag; the anchor stays at the press point, so the selection
        // grows toward the pointer.
        pointer_pos(event.motion.x, event.motion.y, buffer, rect, line, col);
        buffer.caret_line = line;
        buffer.caret_col = col;
        scroll_caret_into_view(buffer, rect);
        return false;
    case SDL_EVENT_MOUSE_BUTTON_UP:
        if (event.button.button == SDL_BUTTON_LEFT) dragging = false;
        return false;
    case SDL_EVENT_MOUSE_WHEEL: {
        float mx = 0.0f, my = 0.0f;
        SDL_GetMouseState(&mx, &my);
        if (!inside(rect, mx, my)) return false;
        float lh = line_height();
        // Each wheel unit scrolls three rows; positive wheel y lowers scroll_y, moving toward the
        // top of the text.
        float y = buffer.scroll_y - event.wheel.y * lh * 3.0f;
        buffer.scroll_y = std::clamp(y, 0.0f, scroll_limit(total_rows, lh, rect));
        return false;
    }
    case SDL_EVENT_TEXT_INPUT:
        // The layout is rebuilt after the insertion, because scrolling the caret into view looks
        // up its row in the line cache.
        buffer.insert_text(event.text.text ? event.text.text : "");
        relayout(buffer, rect);
        scroll_caret_into_view(buffer, rect);
        return true;
    case SDL_EVENT_KEY_DOWN: {
        bool edited = handle_key(event.key, buffer, rect);
        // Both edits and caret moves can change which row the caret is on, so layout comes before
        // scrolling.
        relayout(buffer, rect);
        scroll_caret_into_view(buffer, rect);
        return edited;
    }
    default:
        return false;
    }
}

// Returns true for keys that may edit the text: Enter, Backspace, Delete, Tab, cut, paste, undo
// and redo. Movement, select all and copy return false. Shift extends the selection on every move,
// and Ctrl turns Home/End into text start/end and Left/Right into word moves.
bool EditorView::handle_key(const SDL_KeyboardEvent& key, EditBuffer& buffer,
                            const SDL_FRect& rect) {
    bool ctrl = (key.mod & SDL_KMOD_CTRL) != 0;
    bool shift = (key.mod & SDL_KMOD_SHIFT) != 0;
    switch (key.key) {
    case SDLK_HOME:
    case SDLK_END: {
        bool to_end = key.key == SDLK_END;
        if (ctrl)
            buffer.move_doc_edge(to_end, shift);
        else
            buffer.move_line_edge(to_end, shift);
        return false;
    }
    case SDLK_PAGEUP:
    case SDLK_PAGEDOWN:
        buffer.move_page(key.key == SDLK_PAGEDOWN, visible_lines(rect), shift);
        return false;
    case SDLK_RIGHT:
    case SDLK_LEFT: {
        bool forward = key.key == SDLK_RIGHT;
        if (ctrl)
            buffer.move_word(forward, shift);
        else
            buffer.move_char(forward, shift);
        return false;
    }
    case SDLK_DOWN:
    case SDLK_UP:
        // Up and Down go through the view, because with wrapping a visual row is not a buffer
        // line.
        move_visual_line(buffer, key.key == SDLK_DOWN, shift);
        return false;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        buffer.newline();
        return true;
    case SDLK_BACKSPACE:
        buffer.backspace();
        return true;
    case SDLK_DELETE:
        buffer.delete_forward();
        return true;
    case SDLK_TAB:
        // Ctrl+Tab is left to the caller, unhandled.
        if (ctrl) return false;
        buffer.indent();
        return true;
    case SDLK_A:
        if (ctrl) buffer.select_all();
        return false;
    case SDLK_C:
        if (ctrl) copy_selection(buffer, key, ClipboardUse::Copy);
        return false;
    case SDLK_X:
        // The cut deletes only after the clipboard took the selection; backspace with a selection
        // removes exactly that text.
        if (!ctrl || !copy_selection(buffer, key, ClipboardUse::Cut)) return false;
        buffer.backspace();
        return true;
    case SDLK_V:
        return ctrl && paste(buffer);
    // Both Ctrl+Y and Ctrl+Shift+Z redo.
    case SDLK_Y:
        if (!ctrl) return false;
        buffer.redo_once();
        return true;
    case SDLK_Z:
        if (!ctrl) return false;
        if (shift)
            buffer.redo_once();
        else
            buffer.undo_once();
        return true;
    default:
        return false;
    }
}

// Moves the caret one wrapped row up or down, aiming for the same cell across consecutive moves.
// The caret's cell is counted from the start of its own row. A caret line without a cache entry
// counts as row 0, cell 0.
void EditorView::move_visual_line(EditBuffer& buffer, bool down, bool extend) {
    int line = buffer.caret_line;
    bool cached = line >= 0 && line < static_cast<int>(line_cache.size());
    int row = cached ? row_of(line, buffer.caret_col) : 0;
    int cell = 0;
    if (cached) {
        const LineCache& entry = line_cache[line];
        std::size_t r = static_cast<std::size_t>(row - first_row_of(line));
        int start = r < entry.row_starts.size() ? entry.row_starts[r] : 0;
        cell = cells_before(entry.text, start, buffer.caret_col);
    }
    // The goal is taken only on the first vertical move after another action. A caret at cell 30
    // that passes a 10-cell row lands at that row's end, and the next row brings it back to cell
    // 30.
    if (buffer.goal_col < 0) buffer.goal_col = cell;
    int goal = buffer.goal_col;
    int target = row + (down ? 1 : -1);
    if (target >= 0 && target < total_rows) {
        int col = 0;
        pos_at_row(target, goal, line, col);
        buffer.caret_line = line;
        buffer.caret_col = col;
        buffer.clamp_caret();
        if (!extend) buffer.clear_selection();
        // Written back after clamping and clearing so that the following vertical move keeps
        // aiming at the same cell.
        buffer.goal_col = goal;
        return;
    }
    // Moving up from the first row, or down from the last, sends the caret to the start or end of
    // the text.
    buffer.move_doc_edge(down, extend);
}

// Scrolls as little as needed. A caret row above the view is aligned to the view's top, and one
// below is aligned to its bottom. With 18 px rows, a 184 px view, scroll 0 and caret row 12: top
// is 216, and 234 > 184, so y becomes 50.
void EditorView::scroll_caret_into_view(EditBuffer& buffer, const SDL_FRect& rect) {
    bool cached = buffer.caret_line >= 0 &&
                  buffer.caret_line < static_cast<int>(line_cache.size());
    int row = cached ? row_of(buffer.caret_line, buffer.caret_col) : 0;
    float lh = line_height();
    float top = static_cast<float>(row) * lh;
    float view = rect.h - 16.0f;
    float y = buffer.scroll_y;
    if (y > top)
        y = top;
    else if (top + lh > y + view)
        y = top + lh - view;
    buffer.scroll_y = std::clamp(y, 0.0f, scroll_limit(total_rows, lh, rect));
}

}  // namespace lumra
