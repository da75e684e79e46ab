// The source view of editor mode: an EditBuffer shown as soft-wrapped rows of
// monospaced text beside a line-number gutter, with the selection band, a
// blinking caret and its key, text and mouse bindings.
//
// One view serves every tab in turn.  It keeps a layout cache of the buffer
// it last laid out, keyed by the buffer's `revision`; call invalidate()
// whenever a different buffer is handed in.  A cell is one code point and is
// char_width() wide; columns are byte columns as in EditBuffer.
//
// Metrics, for a rectangle `r` in render-output pixels:
// - gutter width: char_width() times the digits of the line count (at least
//   2), plus 20;
// - text left edge: r.x + gutter width + 10;
// - row top: r.y + 8 + row * line_height() - scroll_y;
// - wrap width: (r.w - gutter width - 20) / char_width() cells, at least 8;
// - scroll range: 0 to max(0, total_rows * line_height() - (r.h - 16)).
#pragma once

#include "document/theme.h"
#include "editor/edit_buffer.h"

#include <SDL3/SDL.h>
#include <SDL3_ttf/SDL_ttf.h>

#include <cstdint>
#include <string>
#include <vector>

namespace lumra {

class EditorView {
public:
    // The caret shows for this long, then hides for as long, on the program clock.
    static constexpr uint64_t kBlinkMs = 500;

    // The layout of one buffer line.  Rows are numbered over the whole
    // buffer: the rows of line 0 first, then those of line 1, and so on.
    struct LineCache {
        std::string text;             // the line as it was laid out
        std::vector<int> row_starts;  // byte column of each wrapped row; first 0
        // One texture per row, owned; null for an empty row, a failed row or
        // a row that has not been drawn yet.  Empty until the rows are drawn.
        std::vector<SDL_Texture*> textures;
        std::vector<int> widths;
        std::vector<int> heights;
        // Which rows have been rendered into `textures` (empty rows count).
        std::vector<bool> rendered;
        bool valid = false;
    };

    EditorView() = default;
    ~EditorView();
    EditorView(const EditorView&) = delete;
    EditorView& operator=(const EditorView&) = delete;

    // Opens "<font_dir>/JetBrainsMonoNerdFont-Regular.ttf" at the point size
    // and measures the cell width.  Logs and returns false when the font
    // cannot be opened.  Row textures are made for `renderer`.
    bool init(SDL_Renderer* renderer, const std::string& font_dir, float point_size);
    // Destroys every row texture and closes the font.  Call it before the
    // SDL renderer is destroyed; the destructor calls it too.
    void shutdown();
    // Drops the whole layout cache and its textures; the next use lays out
    // afresh.
    void invalidate();

    // Lays out when needed and draws the view into `rect` (render-output
    // coordinates, no viewport).  Draws nothing without a font or for a
    // rectangle of no width.  Leaves the draw blend mode at blending.
    // Textures are made for the visible rows only; lines scrolled far away
    // give theirs back.
    void render(SDL_Renderer* renderer, EditBuffer& buffer, const SDL_FRect& rect,
                const Theme& theme);
    // The same with the renderer given to init().
    void render(EditBuffer& buffer, const SDL_FRect& rect, const Theme& theme);

    // Applies one SDL event to the buffer.  True after text input, Return,
    // Backspace, Delete, Tab without Control, Control+Z, Control+Shift+Z,
    // Control+Y, a paste of non-empty text and a cut of a selection, also
    // when the text did not change; false after everything else, every mouse
    // event included.
    bool handle_event(const SDL_Event& event, EditBuffer& buffer, const SDL_FRect& rect);

    // Brings the cache, wrap_cols and total_rows up to date; re-wraps only
    // lines whose text changed, every line when the wrap width changed.
    void relayout(EditBuffer& buffer, const SDL_FRect& rect);
    // Renders the missing textures of rows [first_row, first_row + count) of
    // one line (rows counted within the line; count < 0 means every row) and
    // releases those of its other rows.  The row text comes from the cache;
    // `buffer` is not read.
    void ensure_line(SDL_Renderer* renderer, EditBuffer& buffer, int line,
                     const Theme& theme, int first_row = 0, int count = -1);
    // Destroys one entry's textures, empties its row data and clears
    // `valid`; `text` stays.
    void free_line(LineCache& entry);

    // The caret one wrapped row down or up, towards the goal cell.
    void move_visual_line(EditBuffer& buffer, bool down, bool extend);
    // Moves the buffer's scroll_y so that the caret's row lies in the view.
    void scroll_caret_into_view(EditBuffer& buffer, const SDL_FRect& rect);

    float char_width() const;
    float line_height() const;
    int visible_lines(const SDL_FRect& rect) const;
    float gutter_width(const EditBuffer& buffer) const;

    // Code points starting in [from, to) of `text`; 0 when from >= to.
    static int cells_before(const std::string& text, int from, int to);
    // The byte column `cells` code points after `from`, stopping at `limit`.
    static int col_at_cell(const std::string& text, int from, int limit, int cells);

    // Mappings between positions and rows; they read only the cache.
    int rows_in(int line) const;
    int first_row_of(int line) const;
    // A position at a wrap point belongs to the row that starts there.
    int row_of(int line, int col) const;
    // The position shown at a cell of a row; past a row's end it is the row's
    // end, below the last row it is the end of the last line.
    void pos_at_row(int row, int cell, int& line, int& col) const;

    TTF_Font* font = nullptr;
    std::vector<LineCache> line_cache;
    std::uint32_t text_color_key = 0;
    bool dragging = false;
    std::uint64_t layout_revision = 0;
    int wrap_cols = 0;
    int total_rows = 0;
    float cell_w = 0.0f;

private:
    void draw_line(SDL_Renderer* renderer, EditBuffer& buffer, int line, int first_row,
                   int row_lo, int row_hi, const SDL_FRect& rect, const Theme& theme,
                   const int sel[4], bool has_sel);
    void draw_caret(SDL_Renderer* renderer, const EditBuffer& buffer, const SDL_FRect& rect,
                    const Theme& theme, int first, int last);
    void draw_line_number(SDL_Renderer* renderer, int line, float y, const SDL_FRect& rect,
                          const EditBuffer& buffer, const Theme& theme);
    bool handle_key(const SDL_KeyboardEvent& key, EditBuffer& buffer, const SDL_FRect& rect);
    void pointer_pos(float x, float y, const EditBuffer& buffer, const SDL_FRect& rect,
                     int& line, int& col) const;
    void wrap_line(LineCache& entry) const;
    void rebuild_row_index();
    void release_far_lines(int first_line, int last_line);

    SDL_Renderer* renderer_ = nullptr;
    // First row of each cached line, one entry more than line_cache.
    std::vector<int> row_index_;
    // Lines that got textures since the last sweep of far lines; an upper
    // bound, since re-laid lines drop theirs without being counted.
    int textured_since_sweep_ = 0;
    // The buffer of the last layout; only its own record of unchanged lines
    // may spare comparisons.
    const EditBuffer* layout_buffer_ = nullptr;
};

}  // namespace lumra
