/*
 * Lays out and draws the source view of an EditBuffer with SDL and SDL_ttf. relayout keeps one
 * LineCache per buffer line, holding its text, the byte offsets where its wrapped rows start, and
 * per-row textures created on demand. A prefix-sum table, row_index_, maps lines to visual rows,
 * and total_rows counts them. relayout must run before any row lookup or drawing; render calls it,
 * builds textures only for rows on screen, draws selection, text, line numbers and a blinking
 * caret, and periodically frees textures of distant lines. The cache belongs to one buffer, one
 * wrap width and one text colour, and a change of any of them rebuilds or rewraps entries.
 */
#include "editor/editor_view.h"

#include "document/utf8.h"

#include <algorithm>

namespace lumra {

namespace {

// Negative positions map to the text's start instead of reaching next_char_boundary, which takes
// an unsigned offset.
int next_boundary(const std::string& text, int pos) {
    if (pos < 0) return 0;
    return static_cast<int>(next_char_boundary(text, static_cast<std::size_t>(pos)));
}

// Packs RGBA into one integer so that render can detect a change of the text colour with a single
// compare.
std::uint32_t color_key(SDL_Color c) {
    return (std::uint32_t(c.r) << 24) | (std::uint32_t(c.g) << 16) |
           (std::uint32_t(c.b) << 8) | std::uint32_t(c.a);
}

// The colour's own alpha is replaced, so one theme colour can serve both opaque fills and
// translucent bands.
void set_color(SDL_Renderer* renderer, SDL_Color c, Uint8 alpha) {
    SDL_SetRenderDrawColor(renderer, c.r, c.g, c.b, alpha);
}

// Counts decimal digits, at least one: 0 gives 1 and 1234 gives 4.
int digits(std::size_t n) {
    int d = 1;
    while (n >= 10) {
        n /= 10;
        ++d;
    }
    return d;
}

// End of row `r` of an entry: the next row's start, or the text's end.
int row_end(const EditorView::LineCache& entry, std::size_t r) {
    return r + 1 < entry.row_starts.size() ? entry.row_starts[r + 1]
                                           : static_cast<int>(entry.text.size());
}

// Clearing `rendered` makes ensure_line rebuild this row when it comes back into the drawn range.
void destroy_row(EditorView::LineCache& entry, std::size_t r) {
    if (entry.textures[r]) SDL_DestroyTexture(entry.textures[r]);
    entry.textures[r] = nullptr;
    entry.widths[r] = 0;
    entry.heights[r] = 0;
    entry.rendered[r] = false;
}

// The per-row vectors are emptied too, so ensure_line's size check reallocates them for the
// current row count.
void destroy_textures(EditorView::LineCache& entry) {
    for (SDL_Texture* t : entry.textures)
        if (t) SDL_DestroyTexture(t);
    entry.textures.clear();
    entry.widths.clear();
    entry.heights.clear();
    entry.rendered.clear();
}

// An invalidated entry never matches, even when its stored text equals the line, which forces it
// to be rewrapped.
bool unchanged(const EditorView::LineCache& entry, const std::string& line) {
    return entry.valid && entry.text == line;
}

}  // namespace

// shutdown nulls the font after closing it, so a second call finds nothing to close.
EditorView::~EditorView() { shutdown(); }

// Stores the renderer for the three-argument render before the font load, which may fail and
// return false. The cell width is the advance of "0" and falls back to 8 px when measuring fails.
// Every column-to-pixel conversion assumes each code point takes one such cell.
bool EditorView::init(SDL_Renderer* renderer, const std::string& font_dir, float point_size) {
    renderer_ = renderer;
    std::string path = font_dir + "/JetBrainsMonoNerdFont-Regular.ttf";
    font = TTF_OpenFont(path.c_str(), point_size);
    if (!font) {
        SDL_Log("Editor: failed to load font %s: %s", path.c_str(), SDL_GetError());
        return false;
    }
    int w = 0, h = 0;
    cell_w = 8.0f;
    if (TTF_GetStringSize(font, "0", 1, &w, &h) && w >= 1) cell_w = static_cast<float>(w);
    return true;
}

void EditorView::shutdown() {
    // Textures are released before the font they were rendered with is closed.
    invalidate();
    if (font) TTF_CloseFont(font);
    font = nullptr;
}

// Resets layout_buffer_ and wrap_cols as well as the cache. The next relayout then neither trusts
// the buffer's unchanged-line counts nor skips rewrapping, because any computed wrap width (at
// least 8) differs from 0.
void EditorView::invalidate() {
    for (LineCache& entry : line_cache) destroy_textures(entry);
    line_cache.clear();
    row_index_.clear();
    textured_since_sweep_ = 0;
    layout_buffer_ = nullptr;
    layout_revision = 0;
    wrap_cols = 0;
    total_rows = 0;
}

// Marking the entry invalid keeps it from matching any line until it is rewrapped.
void EditorView::free_line(LineCache& entry) {
    destroy_textures(entry);
    entry.row_starts.clear();
    entry.valid = false;
}

// Falls back to 8 px while no font has been measured.
float EditorView::char_width() const { return cell_w > 0.0f ? cell_w : 8.0f; }

// Font height plus 2 pixels of spacing; 18 px without a font.
float EditorView::line_height() const {
    int h = font ? TTF_GetFontHeight(font) : 0;
    return h > 0 ? static_cast<float>(h + 2) : 18.0f;
}

// Full rows that fit in the view after the 16 px of padding, at least one; page moves step by this
// count.
int EditorView::visible_lines(const SDL_FRect& rect) const {
    return std::max(1, static_cast<int>((rect.h - 16.0f) / line_height()));
}

// Wide enough for the largest line number, with at least two digits, plus 20 px. For example, 1500
// lines with 8-px cells give 4*8 + 20 = 52. A line count that crosses a power of ten widens the
// gutter and so narrows the wrap width.
float EditorView::gutter_width(const EditBuffer& buffer) const {
    return char_width() * static_cast<float>(std::max(2, digits(buffer.lines.size()))) + 20.0f;
}

// Counts code points between byte offsets `from` and `to`, one cell each, stopping at the text's
// end. A two-byte character counts as one cell.
int EditorView::cells_before(const std::string& text, int from, int to) {
    int n = static_cast<int>(text.size());
    int cells = 0;
    for (int pos = std::max(from, 0); pos < to && pos < n; pos = next_boundary(text, pos))
        ++cells;
    return cells;
}

// Inverse of cells_before: advances `cells` code points from `from`, never past `limit`. Zero or
// negative cells and an empty range return `from`; the result may equal `limit`.
int EditorView::col_at_cell(const std::string& text, int from, int limit, int cells) {
    if (cells < 1 || from >= limit) return from;
    int pos = from;
    for (int i = 0; i < cells && pos < limit; ++i) pos = next_boundary(text, pos);
    return pos;
}

// Splits the text into rows of at most wrap_cols code points, breaking after the last blank inside
// the row when there is one. With wrap 8, "abcde fghijk" breaks after the blank at byte 5, giving
// rows "abcde " and "fghijk". Without a blank, the break falls at the 8th code point's end.
// row_starts always begins with 0 and holds one offset per row.
void EditorView::wrap_line(LineCache& entry) const {
    entry.row_starts.assign(1, 0);
    const std::string& text = entry.text;
    int n = static_cast<int>(text.size());
    int pos = 0, count = 0, brk = -1, start = 0;
    while (pos < n) {
        // brk records the boundary after the latest blank, checked before the count so that a
        // blank as the row's last code point still counts.
        if (text[pos] == ' ' || text[pos] == '\t') brk = next_boundary(text, pos);
        int next = next_boundary(text, pos);
        if (++count < wrap_cols) {
            pos = next;
            continue;
        }
        // When the row's last code point ends the text, no empty row is added, so a line of
        // exactly wrap_cols code points stays one row.
        if (next >= n) break;
        // A blank that is the row's last code point gives brk == next, which breaks at the same
        // place as a row without blanks.
        start = (brk > start && brk < next) ? brk : next;
        entry.row_starts.push_back(start);
        count = 0;
        brk = -1;
        // Scanning resumes at the new row's start, so the bytes after the blank are counted again
        // as part of the next row.
        pos = start;
    }
}

// Prefix sums of row counts: entry i is line i's first row and the last entry is the total. Lines
// with 1, 3 and 1 rows give {0, 1, 4, 5}.
void EditorView::rebuild_row_index() {
    row_index_.resize(line_cache.size() + 1);
    int rows = 0;
    for (std::size_t i = 0; i < line_cache.size(); ++i) {
        row_index_[i] = rows;
        rows += std::max<int>(1, static_cast<int>(line_cache[i].row_starts.size()));
    }
    row_index_[line_cache.size()] = rows;
    total_rows = rows;
}

// Returns at once when the revision, wrap width and line count all match. Otherwise it matches
// cache entries to lines from both ends, resizes the unmatched middle, rewraps every entry whose
// text differs or every entry when the width changed, and then rebuilds the row index.
void EditorView::relayout(EditBuffer& buffer, const SDL_FRect& rect) {
    float gutter = gutter_width(buffer);
    // Columns that fit between the gutter and the 20 px of margins, at least 8. A 600 px rect with
    // a 52 px gutter and 8-px cells gives (600 - 52 - 20) / 8 = 66.
    int wrap = std::max(8, static_cast<int>((rect.w - gutter - 20.0f) / char_width()));
    const auto& lines = buffer.lines;
    if (layout_revision == buffer.revision && wrap == wrap_cols &&
        line_cache.size() == lines.size())
        return;

    // Entries are matched from both ends, so inserting or removing lines
    // keeps the layout and textures of every unchanged line after them.
    std::size_t old_n = line_cache.size(), new_n = lines.size();
    std::size_t known_head = 0, known_tail = 0;
    // The buffer's count of unchanged lines is used only for the buffer laid out last and only at
    // the same width, counted from the revision laid out last.
    if (wrap == wrap_cols && &buffer == layout_buffer_)
        buffer.unchanged_lines(layout_revision, known_head, known_tail);
    // Inside the range the buffer vouches for, a valid entry is enough; outside it, the entry's
    // text is compared with the line.
    auto same = [&](std::size_t old_i, std::size_t new_i, bool known) {
        return known ? line_cache[old_i].valid : unchanged(line_cache[old_i], lines[new_i]);
    };
    std::size_t head = 0;
    while (head < old_n && head < new_n && same(head, head, head < known_head)) ++head;
    std::size_t tail = 0;
    // The tail stops where the head ended on either side, so the matched ranges never overlap. Old
    // 5 lines with one line inserted at index 2 give head 2, tail 3, old middle 0 and new middle
    // 1.
    while (tail < old_n - head && tail < new_n - head &&
           same(old_n - 1 - tail, new_n - 1 - tail, tail < known_tail))
        ++tail;
    std::size_t old_mid = old_n - head - tail, new_mid = new_n - head - tail;
    // Surplus old entries are dropped from the end of the middle, and new empty entries are added
    // there; the rest of the middle is compared by text below.
    if (old_mid > new_mid) {
        auto first = line_cache.begin() + head + new_mid;
        auto last = first + (old_mid - new_mid);
        for (auto it = first; it != last; ++it) free_line(*it);
        line_cache.erase(first, last);
    } else if (new_mid > old_mid) {
        line_cache.insert(line_cache.begin() + head + old_mid, new_mid - old_mid, LineCache());
    }

    // Compared before wrap_cols is updated; a new width rewraps every line, matched or not.
    bool rewrap_all = wrap != wrap_cols;
    wrap_cols = wrap;
    for (std::size_t i = 0; i < new_n; ++i) {
        LineCache& entry = line_cache[i];
        bool matched = i < head || i >= new_n - tail;
        // A middle entry whose text still equals the line at its index keeps its rows and
        // textures.
        if (!rewrap_all && (matched || unchanged(entry, lines[i]))) continue;
        destroy_textures(entry);
        entry.text = lines[i];
        entry.valid = true;
        wrap_line(entry);
    }
    rebuild_row_index();
    layout_revision = buffer.revision;
    layout_buffer_ = &buffer;
    // From here on the buffer counts unchanged ends against this revision, for the next relayout.
    buffer.track_unchanged();
}

// Ensures textures for rows [first_row, first_row + count) of a line, and for all rows when count
// is negative. The per-row vectors are rebuilt whenever their size differs from the row count,
// discarding textures after a rewrap. `rendered` is set before each attempt, so an empty row or a
// failed render is not retried every frame; only destroy_row or destroy_textures reopen it.
void EditorView::ensure_line(SDL_Renderer* renderer, EditBuffer& buffer, int line,
                             const Theme& theme, int first_row, int count) {
    (void)buffer;
    if (line < 0 || line >= static_cast<int>(line_cache.size())) return;
    LineCache& entry = line_cache[line];
    std::size_t rows = entry.row_starts.size();
    if (entry.textures.size() != rows || entry.rendered.size() != rows) {
        destroy_textures(entry);
        entry.textures.assign(rows, nullptr);
        entry.widths.assign(rows, 0);
        entry.heights.assign(rows, 0);
        entry.rendered.assign(rows, false);
    }
    // Without a font the vectors are still sized, so later indexing by row stays in range.
    if (!font || rows == 0) return;
    std::size_t lo = static_cast<std::size_t>(std::max(first_row, 0));
    std::size_t hi = count < 0 ? rows : std::min(rows, lo + static_cast<std::size_t>(count));
    // Rows of this line outside the asked range are released, so a huge
    // line holds textures only for the rows on screen.
    for (std::size_t r = 0; r < rows; ++r)
        if ((r < lo || r >= hi) && entry.rendered[r]) destroy_row(entry, r);
    for (std::size_t r = lo; r < hi; ++r) {
        if (entry.rendered[r]) continue;
        entry.rendered[r] = true;
        int start = entry.row_starts[r];
        int len = row_end(entry, r) - start;
        if (len <= 0) continue;
        // The explicit length renders only this row's bytes straight from the line's text.
        SDL_Surface* surface = TTF_RenderText_Blended(font, entry.text.data() + start,
                                                      static_cast<std::size_t>(len),
                                                      theme.body_text);
        if (!surface) continue;
        entry.textures[r] = SDL_CreateTextureFromSurface(renderer, surface);
        entry.widths[r] = entry.textures[r] ? surface->w : 0;
        entry.heights[r] = entry.textures[r] ? surface->h : 0;
        SDL_DestroySurface(surface);
    }
}

// Counts at least one row, and lines outside the cache count one.
int EditorView::rows_in(int line) const {
    if (line < 0 || line >= static_cast<int>(line_cache.size())) return 1;
    return std::max<int>(1, static_cast<int>(line_cache[line].row_starts.size()));
}

// Uses row_index_ when its size shows it was built for the current cache, and otherwise sums row
// counts line by line. Lines past the cache clamp to the total.
int EditorView::first_row_of(int line) const {
    if (line <= 0) return 0;
    std::size_t upto = std::min<std::size_t>(static_cast<std::size_t>(line), line_cache.size());
    if (row_index_.size() == line_cache.size() + 1) return row_index_[upto];
    int rows = 0;
    for (std::size_t i = 0; i < upto; ++i) rows += rows_in(static_cast<int>(i));
    return rows;
}

// Finds the last row of the line that starts at or before byte `col`. A column equal to a row
// start belongs to the later row. A line outside the cache gives row 0.
int EditorView::row_of(int line, int col) const {
    if (line < 0 || line >= static_cast<int>(line_cache.size())) return 0;
    const auto& starts = line_cache[line].row_starts;
    int index = 0;
    for (std::size_t r = 1; r < starts.size() && starts[r] <= col; ++r) index = static_cast<int>(r);
    return first_row_of(line) + index;
}

void EditorView::pos_at_row(int row, int cell, int& line, int& col) const {
    line = 0;
    col = 0;
    if (line_cache.empty()) return;
    int total = first_row_of(static_cast<int>(line_cache.size()));
    // Rows at or past the total map to the end of the last line.
    if (row >= total) {
        line = static_cast<int>(line_cache.size()) - 1;
        col = static_cast<int>(line_cache.back().text.size());
        return;
    }
    row = std::max(row, 0);
    int lo = 0, hi = static_cast<int>(line_cache.size()) - 1;
    // mid rounds up so that `lo = mid` always makes progress.
    while (lo < hi) {  // the last line whose first row is not after `row`
        int mid = (lo + hi + 1) / 2;
        if (first_row_of(mid) <= row)
            lo = mid;
        else
            hi = mid - 1;
    }
    const LineCache& entry = line_cache[lo];
    std::size_t r = static_cast<std::size_t>(row - first_row_of(lo));
    int start = r < entry.row_starts.size() ? entry.row_starts[r] : 0;
    // An entry without row starts is treated as one row spanning its whole text.
    int end = entry.row_starts.empty() ? static_cast<int>(entry.text.size()) : row_end(entry, r);
    line = lo;
    col = col_at_cell(entry.text, start, end, cell);
}

// Draws with the renderer stored by init.
void EditorView::render(EditBuffer& buffer, const SDL_FRect& rect, const Theme& theme) {
    render(renderer_, buffer, rect, theme);
}

void EditorView::render(SDL_Renderer* renderer, EditBuffer& buffer, const SDL_FRect& rect,
                        const Theme& theme) {
    if (!font || !renderer || rect.w <= 0.0f) return;
    // Text textures carry the body colour, so a new colour discards every texture and the whole
    // layout.
    if (text_color_key != color_key(theme.body_text)) {
        invalidate();
        text_color_key = color_key(theme.body_text);
    }
    relayout(buffer, rect);
    if (row_index_.empty()) return;

    SDL_Rect clip = {static_cast<int>(rect.x), static_cast<int>(rect.y),
                     static_cast<int>(rect.w), static_cast<int>(rect.h)};
    SDL_SetRenderClipRect(renderer, &clip);
    set_color(renderer, theme.background, 255);
    SDL_RenderFillRect(renderer, &rect);
    set_color(renderer, theme.code_background, 255);
    SDL_FRect gutter = {rect.x, rect.y, gutter_width(buffer), rect.h};
    SDL_RenderFillRect(renderer, &gutter);

    float lh = line_height();
    // `last` adds two rows beyond the full rows that fit, to cover partly visible rows at the top
    // and bottom.
    int first = std::max(0, static_cast<int>(buffer.scroll_y / lh));
    int last = first + visible_lines(rect) + 2;
    int sel[4] = {0, 0, 0, 0};
    bool has_sel = buffer.has_selection();
    // sel holds start line, start column, end line, end column, in document order.
    if (has_sel) buffer.normalized_selection(sel[0], sel[1], sel[2], sel[3]);
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);

    // The first line with a row at or after `first`, found by search.
    auto it = std::upper_bound(row_index_.begin(), row_index_.end() - 1, first);
    int first_line = std::max(0, static_cast<int>(it - row_index_.begin()) - 1);
    int line = first_line;
    for (; line < static_cast<int>(line_cache.size()); ++line) {
        int fr = row_index_[line];
        if (fr > last) break;
        int lo = std::max(first, fr), hi = std::min(last, fr + rows_in(line) - 1);
        if (lo > hi) continue;
        // Counts lines that gain textures since the last sweep: those whose textures were never
        // built or were released.
        if (line_cache[line].textures.empty()) ++textured_since_sweep_;
        ensure_line(renderer, buffer, line, theme, lo - fr, hi - lo + 1);
        draw_line(renderer, buffer, line, fr, lo, hi, rect, theme, sel, has_sel);
    }
    release_far_lines(first_line, line - 1);

    // The caret shows during alternate kBlinkMs periods.
    if ((SDL_GetTicks() / kBlinkMs) % 2 == 0) draw_caret(renderer, buffer, rect, theme, first, last);
    SDL_SetRenderClipRect(renderer, nullptr);
}

// Draws a 2 px bar at the caret's cell within its wrapped row, and nothing when that row is
// outside the drawn range.
void EditorView::draw_caret(SDL_Renderer* renderer, const EditBuffer& buffer,
                            const SDL_FRect& rect, const Theme& theme, int first, int last) {
    int line = buffer.caret_line;
    if (line < 0 || line >= static_cast<int>(line_cache.size())) return;
    int row = row_of(line, buffer.caret_col);
    if (row < first || row > last) return;
    const LineCache& entry = line_cache[line];
    int start = entry.row_starts[static_cast<std::size_t>(row - first_row_of(line))];
    float cells = static_cast<float>(cells_before(entry.text, start, buffer.caret_col));
    float lh = line_height();
    SDL_FRect caret = {rect.x + gutter_width(buffer) + 10.0f + char_width() * cells,
                       rect.y + 8.0f + static_cast<float>(row) * lh - buffer.scroll_y, 2.0f,
                       lh - 2.0f};
    set_color(renderer, theme.body_text, 255);
    SDL_RenderFillRect(renderer, &caret);
}

// Sweeps only after 4 windows plus 64 lines have gained textures. Lines more than two windows away
// from the drawn range then lose theirs. With 40 lines drawn, a sweep comes after 224 newly
// textured lines and keeps lines within 80 of the view.
void EditorView::release_far_lines(int first_line, int last_line) {
    // Lines scrolled far away give their textures back, a sweep every few
    // screens, so scrolling through a long text holds a bounded number.
    int window = std::max(last_line - first_line + 1, 1);
    if (textured_since_sweep_ < 4 * window + 64) return;
    textured_since_sweep_ = 0;
    int lo = first_line - 2 * window, hi = last_line + 2 * window;
    for (int i = 0; i < static_cast<int>(line_cache.size()); ++i) {
        LineCache& entry = line_cache[i];
        if (!entry.textures.empty() && (i < lo || i > hi)) destroy_textures(entry);
    }
}

// Draws each requested row of a line in order: the selection band, the line number on the line's
// first row, then the row's text texture.
void EditorView::draw_line(SDL_Renderer* renderer, EditBuffer& buffer, int line, int first_row,
                           int row_lo, int row_hi, const SDL_FRect& rect, const Theme& theme,
                           const int sel[4], bool has_sel) {
    const LineCache& entry = line_cache[line];
    float lh = line_height(), cw = char_width();
    float left = rect.x + gutter_width(buffer) + 10.0f;
    int len = static_cast<int>(entry.text.size());
    bool in_sel = has_sel && line >= sel[0] && line <= sel[2];
    for (int row = row_lo; row <= row_hi; ++row) {
        std::size_t r = static_cast<std::size_t>(row - first_row);
        float top = rect.y + 8.0f + static_cast<float>(row) * lh - buffer.scroll_y;
        int start = entry.row_starts[r], end = row_end(entry, r);
        if (in_sel) {
            // The selection is clipped to this row's byte range; the start and end columns matter
            // only on the selection's first and last lines.
            int lo = line == sel[0] ? std::max(start, sel[1]) : start;
            int hi = line == sel[2] ? std::min(end, sel[3]) : end;
            // Lines wholly inside the selection, and a row the selection starts at or before while
            // continuing to later lines, get a band even when their text is empty.
            bool between = line > sel[0] && line < sel[2];
            bool opens = line == sel[0] && sel[1] <= start && sel[2] > line;
            if (lo < hi || between || opens) {
                hi = std::max(hi, lo);
                float x0 = left + cw * static_cast<float>(cells_before(entry.text, start, lo));
                float x1 = left + cw * static_cast<float>(cells_before(entry.text, start, hi));
                // When the selection continues past this line's end, the band extends one cell to
                // show the selected line break.
                if (line < sel[2] && hi == len) x1 += cw;
                set_color(renderer, theme.link, 55);
                // A band is at least 2 px wide, so empty selected lines stay visible.
                SDL_FRect band = {x0, top, std::max(x1 - x0, 2.0f), lh};
                SDL_RenderFillRect(renderer, &band);
            }
        }
        if (r == 0) draw_line_number(renderer, line, top, rect, buffer, theme);
        if (r < entry.textures.size() && entry.textures[r]) {
            SDL_FRect dst = {left, top, static_cast<float>(entry.widths[r]),
                             static_cast<float>(entry.heights[r])};
            SDL_RenderTexture(renderer, entry.textures[r], nullptr, &dst);
        }
    }
}

// Renders the 1-based line number right-aligned 10 px inside the gutter. The texture is created
// and destroyed on every call, once per visible line per frame.
void EditorView::draw_line_number(SDL_Renderer* renderer, int line, float y, const SDL_FRect& rect,
                                  const EditBuffer& buffer, const Theme& theme) {
    char text[16];
    SDL_snprintf(text, sizeof text, "%d", line + 1);
    // Length 0 tells SDL_ttf the text ends at its terminating null.
    SDL_Surface* surface = TTF_RenderText_Blended(font, text, 0, theme.syntax_comment);
    if (!surface) return;
    SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, surface);
    if (texture) {
        float right = rect.x + gutter_width(buffer) - 10.0f;
        SDL_FRect dst = {right - static_cast<float>(surface->w), y,
                         static_cast<float>(surface->w), static_cast<float>(surface->h)};
        SDL_RenderTexture(renderer, texture, nullptr, &dst);
        SDL_DestroyTexture(texture);
    }
    SDL_DestroySurface(surface);
}

}  // namespace lumra
