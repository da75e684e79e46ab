// libFuzzer entry: a file text followed by a script of edits, caret moves,
// undo and redo, source view events and hit tests.  Every step is checked
// against a plain string model of the text and its history and against the
// buffer's and the view's own invariants; the final text is then saved and
// read back.
#include "app/save/save.h"
#include "document/file_read.h"
#include "document/theme.h"
#include "editor/edit_buffer.h"
#include "editor/editor_view.h"
#include "edit_model.h"
#include "view_fixture.h"
#include "support/headless.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cstdarg>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace lumra::test {
namespace {

// Prints the message with a prefix and aborts, which libFuzzer reports as a crash for the current
// input.
[[noreturn]] void fail(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::fprintf(stderr, "editor_fuzz: ");
    std::vfprintf(stderr, format, args);
    std::fprintf(stderr, "\n");
    va_end(args);
    std::abort();
}

// The script's bytes, read front to back; zeros once they run out.
struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos = 0;

    bool done() const { return pos >= size; }
    // Past the end each read gives 0, so a cut-off script still drives every step through defined
    // values.
    std::uint8_t byte() { return pos < size ? data[pos++] : 0; }
    std::string bytes(std::size_t n) {
        // Takes at most the bytes left: with size 10, pos 8 and n 5, it returns 2 bytes.
        n = std::min(n, size - std::min(pos, size));
        std::string out(reinterpret_cast<const char*>(data + pos), n);
        pos += n;
        return out;
    }
};

// ---- checks ---------------------------------------------------------------

bool on_boundary(const std::string& line, int col) {
    // Both ends of the line count as boundaries; inside it, the byte at the column must not be a
    // continuation byte.
    return col == 0 || col == static_cast<int>(line.size()) || !is_continuation(line[col]);
}

// Boundaries are enforced only when the model saw well-formed UTF-8 everywhere, since broken bytes
// may join into characters around the caret.
void check_position(const EditBuffer& b, int line, int col, bool boundary, const char* what) {
    if (line < 0 || line >= static_cast<int>(b.lines.size()))
        fail("%s line %d outside %zu lines", what, line, b.lines.size());
    const std::string& text = b.lines[line];
    if (col < 0 || col > static_cast<int>(text.size()))
        fail("%s column %d outside line %d of %zu bytes", what, col, line, text.size());
    if (boundary && !on_boundary(text, col))
        fail("%s (%d, %d) inside a character", what, line, col);
}

// What the step before left behind, to compare the buffer against.
struct Before {
    std::uint64_t revision;
    std::string text;
};

void check_buffer(const Model& m, const EditBuffer& b, const Before& before) {
    if (b.lines.empty()) fail("no lines");
    for (const auto& line : b.lines)
        if (line.find_first_of("\r\n") != std::string::npos) fail("line break inside a line");
    // Joining the lines must give the model's text byte for byte, LF line ends included.
    std::string text = b.text();
    if (text != m.text)
        fail("text differs from the model:\n--- buffer\n%s\n--- model\n%s", text.c_str(),
             m.text.c_str());
    check_position(b, b.caret_line, b.caret_col, m.all_valid, "caret");
    check_position(b, b.anchor_line, b.anchor_col, m.all_valid, "anchor");
    // The caret is compared only when the step set one in the model.
    if (m.want_line >= 0 && (b.caret_line != m.want_line || b.caret_col != m.want_col))
        fail("caret (%d, %d), model (%d, %d)", b.caret_line, b.caret_col, m.want_line,
             m.want_col);
    if (b.typing_end_line != m.typing_line || b.typing_end_col != m.typing_col)
        fail("typing point (%d, %d), model (%d, %d)", b.typing_end_line, b.typing_end_col,
             m.typing_line, m.typing_col);
    if (b.undo_stack.size() != m.undo.size() || b.redo_stack.size() != m.redo.size())
        fail("history %zu/%zu, model %zu/%zu", b.undo_stack.size(), b.redo_stack.size(),
             m.undo.size(), m.redo.size());
    // Undo and redo together must stay within kMaxHistory.
    if (b.undo_stack.size() + b.redo_stack.size() > EditBuffer::kMaxHistory)
        fail("history holds %zu steps", b.undo_stack.size() + b.redo_stack.size());
    if (b.revision < before.revision) fail("revision went back");
    // A changed text needs a new revision, a dirty flag unless the step loaded a text, no kept
    // goal column and no kept selection.
    if (text != before.text) {
        if (b.revision == before.revision) fail("text changed without a new revision");
        if (!b.dirty && !m.reloaded) fail("changed text not dirty");
        if (b.goal_col != -1) fail("goal column kept over a change");
        if (b.has_selection()) fail("selection kept over a change");
    }
}

// Puts LF between lines with none after the last, so a single empty line gives "".
std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out.push_back('\n');
        out += lines[i];
    }
    return out;
}

void check_snapshot(const EditBuffer::Snapshot& snap, const State& want, const char* which,
                    std::size_t index) {
    if (joined(snap.lines()) != want.text) fail("%s step %zu holds another text", which, index);
    if (snap.line_count() != snap.lines().size()) fail("%s step %zu miscounts", which, index);
    if (snap.caret_line != want.line || snap.caret_col != want.col)
        fail("%s step %zu caret (%d, %d), model (%d, %d)", which, index, snap.caret_line,
             snap.caret_col, want.line, want.col);
}

// check_buffer has already matched the stack sizes, so index i exists in both.
void check_history(const Model& m, const EditBuffer& b) {
    for (std::size_t i = 0; i < m.undo.size(); ++i)
        check_snapshot(b.undo_stack[i], m.undo[i], "undo", i);
    for (std::size_t i = 0; i < m.redo.size(); ++i)
        check_snapshot(b.redo_stack[i], m.redo[i], "redo", i);
}

// The lines as they were when the buffer last started counting unchanged
// lines; the counts it reports must hold against them.
struct Tracked {
    bool on = false;
    std::uint64_t revision = 0;
    std::vector<std::string> lines;
};

// The counts come from the buffer for the tracked revision. Head plus tail may not exceed the
// current lines, and each counted line must equal the tracked copy from its end; only as many
// lines as the shorter list holds are compared.
void check_unchanged(const Tracked& t, const EditBuffer& b) {
    if (!t.on) return;
    std::size_t head = 0, tail = 0;
    b.unchanged_lines(t.revision, head, tail);
    std::size_t n = std::min(t.lines.size(), b.lines.size());
    if (head + tail > b.lines.size()) fail("unchanged head %zu and tail %zu overlap", head, tail);
    for (std::size_t i = 0; i < std::min(head, n); ++i)
        if (b.lines[i] != t.lines[i]) fail("line %zu counted unchanged at the head", i);
    for (std::size_t i = 0; i < std::min(tail, n); ++i)
        if (b.lines[b.lines.size() - 1 - i] != t.lines[t.lines.size() - 1 - i])
            fail("line %zu from the end counted unchanged at the tail", i);
}

// ---- the view -------------------------------------------------------------

struct Screen {
    HeadlessRenderer screen{320, 240};
    SDL_Renderer* renderer = nullptr;
    EditorView view;
    std::string save_dir;
    std::string save_path;
};

// Made once in LLVMFuzzerInitialize and shared by every input, so each input starts by
// invalidating the view.
Screen* g_screen = nullptr;

// The rectangles include an empty one, one with a negative origin and very wide or very short
// ones.
const SDL_FRect kRects[] = {
    {0, 0, 800, 600},   {120, 40, 320, 240}, {0, 0, 60, 40},     {0, 0, 0, 0},
    {0, 0, 4000, 30},   {5, 5, 200, 10},     {0, 30, 250, 570},  {-50, -20, 90, 700},
};

// Highest scroll: all rows' height minus the rect height less 16, never below 0. With 100 rows of
// 20 and a height of 240, that is 2000 - 224 = 1776.
float view_limit(const EditorView& v, const SDL_FRect& rect) {
    float lh = v.line_height();
    return std::max(0.0f, static_cast<float>(v.total_rows) * lh - (rect.h - 16.0f));
}

void check_scroll(const EditorView& v, const EditBuffer& b, const SDL_FRect& rect) {
    // Written as a negated range test so that a NaN scroll also fails.
    if (!(b.scroll_y >= 0.0f && b.scroll_y <= view_limit(v, rect)))
        fail("scroll %f outside 0..%f", b.scroll_y, view_limit(v, rect));
}

// After scrolling to the caret its whole row is in the view, when a row fits.
void check_caret_shown(const EditorView& v, const EditBuffer& b, const SDL_FRect& rect) {
    check_scroll(v, b, rect);
    float lh = v.line_height(), view = rect.h - 16.0f;
    // When less than one row fits, no row can be fully shown, so only the scroll range is checked.
    if (view < lh) return;
    float top = static_cast<float>(v.row_of(b.caret_line, b.caret_col)) * lh;
    if (top < b.scroll_y || top + lh > b.scroll_y + view)
        fail("caret row at %f outside the view %f..%f", top, b.scroll_y, b.scroll_y + view);
}

// Runs only when the view's layout matches the buffer's revision. A fresh view with the same cell
// width lays out a copy of the lines in the same rect. Rows, wrap columns and each line's row
// starts must agree. Texture arrays, when present, need one entry per row.
void check_layout(const EditorView& v, const EditBuffer& b, const SDL_FRect& rect) {
    if (v.layout_revision != b.revision) return;
    EditorView fresh;
    fresh.cell_w = v.cell_w;
    EditBuffer copy;
    copy.lines = b.lines;
    fresh.relayout(copy, rect);
    if (v.line_cache.size() != b.lines.size())
        fail("layout of %zu lines for %zu", v.line_cache.size(), b.lines.size());
    if (v.total_rows != fresh.total_rows || v.wrap_cols != fresh.wrap_cols)
        fail("layout rows %d cols %d, fresh %d %d", v.total_rows, v.wrap_cols, fresh.total_rows,
             fresh.wrap_cols);
    for (std::size_t i = 0; i < b.lines.size(); ++i) {
        const auto& e = v.line_cache[i];
        if (!e.valid || e.text != b.lines[i]) fail("layout line %zu stale", i);
        if (e.row_starts != fresh.line_cache[i].row_starts) fail("layout line %zu wraps apart", i);
        std::size_t rows = e.row_starts.size();
        if (!e.textures.empty() && (e.textures.size() != rows || e.widths.size() != rows ||
                                    e.heights.size() != rows || e.rendered.size() != rows))
            fail("line %zu has %zu textures for %zu rows", i, e.textures.size(), rows);
    }
}

void check_hit(const EditorView& v, const EditBuffer& b, int row, int cell) {
    int line = 0, col = 0;
    // Maps the row and cell to a position, which must lie inside its line on a boundary.
    v.pos_at_row(row, cell, line, col);
    if (line < 0 || line >= static_cast<int>(b.lines.size())) fail("hit line %d", line);
    const std::string& text = b.lines[line];
    if (col < 0 || col > static_cast<int>(text.size()) || !on_boundary(text, col))
        fail("hit (%d, %d) for row %d cell %d", line, col, row, cell);
    int back = v.row_of(line, col);
    // Rows below the last must map to the end of the text. A row in range must map back to itself,
    // or to the next row of the same wrapped line, where the end of one row equals the start of
    // the next. Negative rows skip this test.
    if (row >= v.total_rows) {
        if (line + 1 != static_cast<int>(b.lines.size()) || col != static_cast<int>(text.size()))
            fail("hit below the rows is not the text's end");
    } else if (row >= 0 && back != row &&
               !(back == row + 1 && v.first_row_of(line) < back)) {
        fail("row %d cell %d maps to (%d, %d) on row %d", row, cell, line, col, back);
    }
    // The row's index within its line selects its start column. Counting cells from there and
    // turning the count back into a column must give the same column.
    std::size_t r = static_cast<std::size_t>(back - v.first_row_of(line));
    int start = v.line_cache[line].row_starts[r];
    int cells = EditorView::cells_before(text, start, col);
    if (EditorView::col_at_cell(text, start, static_cast<int>(text.size()), cells) != col)
        fail("cells and columns disagree at (%d, %d)", line, col);
}

const SDL_Keycode kKeys[] = {
    SDLK_HOME,   SDLK_END,       SDLK_PAGEUP,    SDLK_PAGEDOWN, SDLK_RIGHT, SDLK_LEFT,
    SDLK_DOWN,   SDLK_UP,        SDLK_RETURN,    SDLK_KP_ENTER, SDLK_BACKSPACE,
    SDLK_DELETE, SDLK_TAB,       SDLK_A,         SDLK_C,        SDLK_X,     SDLK_V,
    SDLK_Y,      SDLK_Z,         SDLK_F5,
};

// The low four bits pick modifiers: 5 gives left Ctrl with left Shift.
SDL_Keymod mod_of(std::uint8_t bits) {
    SDL_Keymod mod = SDL_KMOD_NONE;
    if (bits & 1) mod |= SDL_KMOD_LCTRL;
    if (bits & 2) mod |= SDL_KMOD_RCTRL;
    if (bits & 4) mod |= SDL_KMOD_LSHIFT;
    if (bits & 8) mod |= SDL_KMOD_LALT;
    return mod;
}

std::string clipboard() {
    char* text = SDL_GetClipboardText();
    // A null result counts as an empty clipboard; the returned string is freed with SDL_free.
    std::string out = text ? text : "";
    SDL_free(text);
    return out;
}

// The edit a key makes and whether handle_event reports it.
Edit key_edit(SDL_Keycode key, SDL_Keymod mod, const EditBuffer& b, bool& reported) {
    // reported is whether handle_event should return true. Ctrl+Tab does nothing. Ctrl+X removes a
    // selection as Backspace does. Ctrl+V inserts only a non-empty clipboard. Ctrl+Y and
    // Ctrl+Shift+Z redo, and Ctrl+Z undoes. All other keys here, moves and Ctrl+C included, report
    // no edit.
    bool ctrl = (mod & SDL_KMOD_CTRL) != 0, shift = (mod & SDL_KMOD_SHIFT) != 0;
    reported = true;
    switch (key) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return {Kind::kNewline, {}};
    case SDLK_BACKSPACE: return {Kind::kBackspace, {}};
    case SDLK_DELETE: return {Kind::kDeleteForward, {}};
    case SDLK_TAB:
        reported = !ctrl;
        return ctrl ? Edit{} : Edit{Kind::kInsert, "  "};
    case SDLK_X:
        reported = ctrl && b.has_selection();
        return reported ? Edit{Kind::kBackspace, {}} : Edit{};
    case SDLK_V: {
        std::string text = ctrl ? clipboard() : std::string();
        reported = !text.empty();
        return reported ? Edit{Kind::kInsert, text} : Edit{};
    }
    case SDLK_Y: reported = ctrl; return ctrl ? Edit{Kind::kRedo, {}} : Edit{};
    case SDLK_Z:
        reported = ctrl;
        if (!ctrl) return {};
        return {shift ? Kind::kRedo : Kind::kUndo, {}};
    default: reported = false; return {};
    }
}

// ---- the script -----------------------------------------------------------

const char* const kPieces[] = {
    "\r\n", "\r", "\n", "\xC3\xA9", "  - ", "\xF0\x9F\x98\x80", "\x80", "\xE2\x82",
    "\t", "word_1 ", "a\r\nb\rc\nd", "\n\n\n", "    indented", "\xC3",
    ("a line long enough to wrap more than once in the narrow views of this run, with "
     "blanks between its words and no line break anywhere inside it at all............."),
};

// The byte picks an entry modulo the count, and its high bit triples the entry: 0x89 picks entry
// 2, "\n", and gives "\n\n\n".
std::string piece(Reader& r) {
    std::uint8_t b = r.byte();
    std::string s = kPieces[b % (sizeof kPieces / sizeof kPieces[0])];
    if (b & 0x80) s = s + s + s;
    return s;
}

// Enough lines that snapshots hold several chunks and the view lays out
// more lines than it keeps textures for.
std::string many_lines(Reader& r) {
    // From 1 to 511 lines, each a digit 0..6 ended by LF or CR LF, with a break after the last
    // one; bytes 3 and 1 give the lines "0".."6" each ended by CR LF.
    int count = 1 + r.byte() * 2;
    const char* end = (r.byte() & 1) ? "\r\n" : "\n";
    std::string out;
    for (int i = 0; i < count; ++i) out += std::to_string(i % 7) + end;
    return out;
}

struct Run {
    Model model;
    EditBuffer buffer;
    Tracked tracked;
    std::string clip;  // the clipboard of the direct operations
    SDL_FRect rect = kRects[0];
    // The view was laid out for `rect` during this step.
    bool laid_out = false;
};

// Lines run from -2 to the line count plus 1 and columns from -4 to 251, so positions outside the
// buffer reach set_caret. A column strictly inside the clamped line is moved back off continuation
// bytes, so in-range columns start on a character.
void set_caret_op(Run& run, Reader& r) {
    EditBuffer& b = run.buffer;
    int line = static_cast<int>(r.byte() % (b.lines.size() + 4)) - 2;
    int col = static_cast<int>(r.byte()) - 4;
    bool extend = r.byte() & 1;
    int l = std::clamp(line, 0, static_cast<int>(b.lines.size()) - 1);
    const std::string& text = b.lines[l];
    if (col > 0 && col < static_cast<int>(text.size()))
        while (col > 0 && is_continuation(text[col])) --col;
    b.set_caret(line, col, extend);
}

// A caret move chosen by the next byte; none of them changes the text.
void move_op(Run& run, Reader& r) {
    EditBuffer& b = run.buffer;
    std::uint8_t op = r.byte(), flags = r.byte();
    // Bit 0 of flags picks the direction and bit 1 extends the selection.
    bool fwd = flags & 1, extend = flags & 2;
    switch (op % 9) {
    case 0: b.move_char(fwd, extend); break;
    case 1: b.move_word(fwd, extend); break;
    case 2: b.move_line(fwd, extend); break;
    case 3: b.move_line_edge(fwd, extend); break;
    case 4: b.move_doc_edge(fwd, extend); break;
    case 5: {
        // The page count is the signed flags over 4, so 0x88 gives -30. With bit 6 set, bit 5
        // picks INT_MAX or INT_MIN, so 0x60 gives INT_MAX.
        int count = static_cast<int>(static_cast<std::int8_t>(flags)) / 4;
        if (flags & 0x40) count = (flags & 0x20) ? INT_MAX : INT_MIN;
        b.move_page(fwd, count, extend);
        break;
    }
    case 6: b.select_all(); break;
    case 7: b.clear_selection(); break;
    default: set_caret_op(run, r); break;
    }
}

// Applies an edit directly to the buffer.
void edit_buffer(EditBuffer& b, const Edit& e) {
    // Follows model_apply's cases one for one, so the same Edit drives both the model and the
    // buffer.
    switch (e.kind) {
    case Kind::kNone: break;
    case Kind::kInsert: b.insert_text(e.text); break;
    case Kind::kNewline: b.newline(); break;
    case Kind::kBackspace: b.backspace(); break;
    case Kind::kDeleteForward: b.delete_forward(); break;
    case Kind::kUndo: b.undo_once(); break;
    case Kind::kRedo: b.redo_once(); break;
    case Kind::kPushUndo: b.push_undo(); break;
    case Kind::kDeleteSelection: b.delete_selection(); break;
    case Kind::kSetText: b.set_text(e.text); break;
    }
}

// The selection's text, checked against the model's.
std::string selected(const Model& m, const EditBuffer& b) {
    std::size_t caret = offset_of(m.text, b.caret_line, b.caret_col);
    std::size_t anchor = offset_of(m.text, b.anchor_line, b.anchor_col);
    std::size_t lo = std::min(caret, anchor), hi = std::max(caret, anchor);
    // The buffer's own selection text must equal the model's bytes between caret and anchor.
    std::string text = b.selection_text();
    if (text != m.text.substr(lo, hi - lo)) fail("selection text differs from the model");
    return text;
}

Edit direct_edit(Run& run, Reader& r) {
    EditBuffer& b = run.buffer;
    std::uint8_t op = r.byte();
    // Copying stores the selection in run.clip, and an odd next byte then cuts it as a Backspace
    // would. Paste inserts run.clip, and an empty clip inserts nothing. A load reads up to 255 raw
    // script bytes.
    switch (op % 16) {
    case 0: return {Kind::kInsert, r.bytes(r.byte() % 5)};
    case 1: return {Kind::kInsert, r.bytes(r.byte() % 64)};
    case 2: return {Kind::kInsert, piece(r)};
    case 3: return {Kind::kNewline, {}};
    case 4: return {Kind::kBackspace, {}};
    case 5: return {Kind::kDeleteForward, {}};
    case 6: return {Kind::kInsert, "  "};  // what Tab indents by
    case 7: return {Kind::kUndo, {}};
    case 8: return {Kind::kRedo, {}};
    case 9: return {Kind::kPushUndo, {}};
    case 10: return {Kind::kDeleteSelection, {}};
    case 11:  // copy, then cut when the next byte says so
        if (b.has_selection()) run.clip = selected(run.model, b);
        return (r.byte() & 1) && b.has_selection() ? Edit{Kind::kBackspace, {}} : Edit{};
    case 12: return {Kind::kInsert, run.clip};  // paste
    case 13: return {Kind::kSetText, r.bytes(r.byte())};
    case 14: return {Kind::kInsert, many_lines(r)};
    default: return {Kind::kSetText, many_lines(r)};
    }
}

void view_key(Run& run, Reader& r) {
    SDL_Keycode key = kKeys[r.byte() % (sizeof kKeys / sizeof kKeys[0])];
    SDL_Keymod mod = mod_of(r.byte());
    EditBuffer& b = run.buffer;
    // Ctrl+C or Ctrl+X with a selection must leave the selection on the clipboard. The expected
    // text is cut at its first zero byte, as a C string such as SDL's clipboard text would be.
    bool copies = (mod & SDL_KMOD_CTRL) && (key == SDLK_C || key == SDLK_X) && b.has_selection();
    std::string copied = copies ? std::string(b.selection_text().c_str()) : std::string();
    bool reported = false;
    Edit e = key_edit(key, mod, b, reported);
    // The model reads the buffer before the event changes it, so it must be moved first.
    model_apply(run.model, b, e);
    SDL_Event event = key_event(key, mod);
    if (g_screen->view.handle_event(event, b, run.rect) != reported)
        fail("key %d mod %d reported wrongly", static_cast<int>(key), static_cast<int>(mod));
    if (copies && clipboard() != copied) fail("clipboard does not hold the selection");
    check_caret_shown(g_screen->view, b, run.rect);
}

void view_text(Run& run, Reader& r) {
    std::string text = r.bytes(r.byte() % 8);
    // Text input travels as a C string, so the typed text stops at the first zero byte. An empty
    // text still goes to the model, where it changes nothing, and the event must still be
    // reported.
    std::string typed(text.c_str());
    model_apply(run.model, run.buffer, {Kind::kInsert, typed});
    SDL_Event e{};
    e.type = SDL_EVENT_TEXT_INPUT;
    e.text.text = typed.c_str();
    if (!g_screen->view.handle_event(e, run.buffer, run.rect)) fail("text input not reported");
    check_caret_shown(g_screen->view, run.buffer, run.rect);
}

void view_mouse(Run& run, Reader& r) {
    std::uint8_t kind = r.byte();
    // x reaches from 752 left of the rect to 1543 right of it, and y runs over about ±2048 from
    // its top, so clicks land far outside the view.
    float x = run.rect.x + static_cast<float>(static_cast<std::int8_t>(r.byte())) * 9.0f + 400.0f;
    std::uint8_t high = r.byte(), low = r.byte();
    float y = run.rect.y + static_cast<float>(static_cast<std::int16_t>(high << 8 | low)) / 16.0f;
    SDL_Event e{};
    // Bit 0x10 holds Shift. A press uses the right button when bit 0x20 is set and counts 1 to 4
    // clicks from the top two bits.
    SDL_SetModState((kind & 0x10) ? SDL_KMOD_LSHIFT : SDL_KMOD_NONE);
    switch (kind % 4) {
    case 0:
        e.type = SDL_EVENT_MOUSE_BUTTON_DOWN;
        e.button.button = (kind & 0x20) ? SDL_BUTTON_RIGHT : SDL_BUTTON_LEFT;
        e.button.x = x;
        e.button.y = y;
        e.button.clicks = 1 + (kind >> 6);
        break;
    case 1:
        e.type = SDL_EVENT_MOUSE_MOTION;
        e.motion.x = x;
        e.motion.y = y;
        break;
    case 2:
        e.type = SDL_EVENT_MOUSE_BUTTON_UP;
        e.button.button = SDL_BUTTON_LEFT;
        break;
    default:
        e.type = SDL_EVENT_MOUSE_WHEEL;
        e.wheel.y = static_cast<float>(static_cast<std::int8_t>(r.byte())) / 4.0f;
        break;
    }
    // No mouse event is reported as an edit.
    if (g_screen->view.handle_event(e, run.buffer, run.rect)) fail("mouse event reported");
    float mx = 0.0f, my = 0.0f;
    SDL_GetMouseState(&mx, &my);
    bool over = mx >= run.rect.x && mx < run.rect.x + run.rect.w && my >= run.rect.y &&
                my < run.rect.y + run.rect.h;
    // The scroll range is checked only when SDL places the pointer over the rect, and the caret
    // only during a drag.
    if (e.type == SDL_EVENT_MOUSE_WHEEL && over) check_scroll(g_screen->view, run.buffer, run.rect);
    if (e.type == SDL_EVENT_MOUSE_MOTION && g_screen->view.dragging)
        check_caret_shown(g_screen->view, run.buffer, run.rect);
}

void view_other(Run& run, Reader& r) {
    EditorView& v = g_screen->view;
    EditBuffer& b = run.buffer;
    std::uint8_t op = r.byte();
    switch (op % 6) {
    case 0: v.relayout(b, run.rect); break;
    case 1:
        v.render(g_screen->renderer, b, run.rect, kLightTheme);
        // Rendering counts as a layout only for a rect of nonzero width.
        run.laid_out = run.rect.w > 0.0f;
        break;
    case 2: {
        v.relayout(b, run.rect);
        std::uint8_t flags = r.byte();
        v.move_visual_line(b, flags & 1, flags & 2);
        break;
    }
    case 3:
        v.relayout(b, run.rect);
        v.scroll_caret_into_view(b, run.rect);
        check_caret_shown(v, b, run.rect);
        break;
    case 4: {
        v.relayout(b, run.rect);
        // Rows from -2 to total_rows + 1 and cells from -2 to 253 test hits outside the laid-out
        // rows.
        int row = static_cast<int>(r.byte() % (v.total_rows + 4)) - 2;
        check_hit(v, b, row, static_cast<int>(r.byte()) - 2);
        break;
    }
    default: {
        v.relayout(b, run.rect);
        // check_buffer fails on an empty line list, so this modulus is never zero.
        int line = static_cast<int>(r.byte() % b.lines.size());
        int first = static_cast<int>(r.byte() % 8) - 1;
        int count = static_cast<int>(r.byte() % 6) - 1;
        v.ensure_line(g_screen->renderer, b, line, kLightTheme, first, count);
        break;
    }
    }
}

// One step of the script: a direct edit, a caret move, a view event or call,
// or a change of the view's rectangle, the dirty flag or the tracking.
void step(Run& run, Reader& r) {
    static const bool trace = std::getenv("EDITOR_FUZZ_TRACE") != nullptr;
    if (trace) {
        const EditBuffer& b = run.buffer;
        std::fprintf(stderr, "step at byte %zu: caret (%d, %d) anchor (%d, %d) lines %zu\n", r.pos,
                     b.caret_line, b.caret_col, b.anchor_line, b.anchor_col, b.lines.size());
    }
    std::uint8_t op = r.byte();
    // Key, text, mouse and other view steps may lay the view out, so check_layout follows them;
    // view_other's render step sets the flag again itself.
    run.laid_out = op % 10 >= 4 && op % 10 <= 7;
    switch (op % 10) {
    case 0:
    case 1:
    case 2: {
        Edit e = direct_edit(run, r);
        model_apply(run.model, run.buffer, e);
        edit_buffer(run.buffer, e);
        // After a load, tracking stops and no unchanged counts are checked until it starts again.
        if (e.kind == Kind::kSetText) run.tracked.on = false;
        break;
    }
    case 3: move_op(run, r); break;
    case 4: view_key(run, r); break;
    case 5: view_text(run, r); break;
    case 6: view_mouse(run, r); break;
    case 7: view_other(run, r); break;
    case 8:
        run.rect = kRects[r.byte() % (sizeof kRects / sizeof kRects[0])];
        break;
    default:
        if (r.byte() & 1) {
            run.buffer.dirty = false;
        } else {
            run.buffer.track_unchanged();
            // Tracking starts from a copy of the current lines and revision, so later counts are
            // compared with them.
            run.tracked = {true, run.buffer.revision, run.buffer.lines};
        }
        break;
    }
}

// Checks each undo or redo against the model just as a script step is checked.
void history_step(Model& m, EditBuffer& b, Kind kind) {
    Before before{b.revision, b.text()};
    model_apply(m, b, {kind, {}});
    if (kind == Kind::kUndo)
        b.undo_once();
    else
        b.redo_once();
    check_buffer(m, b, before);
}

// Undoes every step and redoes as many, checking each text on the way.
void walk_history(Run& run) {
    Model& m = run.model;
    EditBuffer& b = run.buffer;
    std::string final_text = m.text;
    // The count is taken before the loop, so every recorded step is undone once and then redone
    // once.
    std::size_t steps = m.undo.size();
    for (std::size_t i = 0; i < steps; ++i) history_step(m, b, Kind::kUndo);
    // Undoing everything must give the loaded text, unless the oldest step was dropped or the text
    // changed with no step recorded.
    if (!m.base_moved && m.text != m.loaded)
        fail("undoing everything does not give the loaded text");
    for (std::size_t i = 0; i < steps; ++i) history_step(m, b, Kind::kRedo);
    if (m.text != final_text) fail("redoing everything does not give the final text");
}

// Writes the text as a save does, reads it back as opening does, and loads
// it into a fresh buffer.
void save_round_trip(const EditBuffer& b) {
    std::string text = b.text(), error, bytes;
    if (!write_file_atomically(g_screen->save_path, text, &error))
        fail("save failed: %s", error.c_str());
    if (!read_regular_file(g_screen->save_path, &bytes, &error))
        fail("read failed: %s", error.c_str());
    if (bytes != text) fail("the saved file holds other bytes");
    EditBuffer fresh;
    fresh.set_text(bytes);
    // Reading the saved bytes into a fresh buffer must give the same lines.
    if (fresh.lines != b.lines) fail("the saved text reads back as other lines");
}

}  // namespace
}  // namespace lumra::test

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    using namespace lumra::test;
    // Lives until the process ends, so its fonts and textures stay reachable.
    g_screen = new Screen;
    if (!g_screen->screen.ok()) fail("no offscreen renderer: %s", SDL_GetError());
    g_screen->renderer = g_screen->screen.renderer();
    if (!g_screen->view.init(g_screen->renderer, font_dir(), 15.0f)) fail("no font");
    // mkdtemp fills in the XXXXXX in place; memory-backed /dev/shm comes first and /tmp is the
    // second choice.
    char dir[] = "/dev/shm/lumra-editor-fuzz-XXXXXX";
    char fallback[] = "/tmp/lumra-editor-fuzz-XXXXXX";
    const char* made = mkdtemp(dir);
    if (!made) made = mkdtemp(fallback);
    if (!made) fail("no directory for saves");
    g_screen->save_dir = made;
    g_screen->save_path = g_screen->save_dir + "/doc.md";
    // The lambda captures nothing, so it converts to the plain function pointer atexit takes; it
    // removes the saved file and then the directory.
    std::atexit([] {
        std::remove(g_screen->save_path.c_str());
        std::remove(g_screen->save_dir.c_str());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lumra::test;
    if (size < 2) return 0;
    // The first two bytes give a little-endian length, taken modulo size - 1 so the text fits in
    // what follows. With size 10 and bytes 0x0C 0x00, 12 % 9 = 3, leaving 3 text bytes and a
    // 5-byte script.
    std::size_t text_len = (data[0] | std::size_t{data[1]} << 8) % (size - 1);
    Run run;
    run.model.want_line = -1;
    // The view is shared across inputs, so its cached layout is dropped first.
    g_screen->view.invalidate();
    std::string initial(reinterpret_cast<const char*>(data + 2), text_len);
    model_apply(run.model, run.buffer, {Kind::kSetText, initial});
    run.buffer.set_text(initial);
    // Compared against revision 0 and an empty text, so a non-empty load must raise the revision;
    // its dirty state is excused because the model marks the step reloaded.
    check_buffer(run.model, run.buffer, {0, std::string()});
    Reader r{data + 2 + text_len, size - 2 - text_len};
    // Every step checks the whole text, so a script that grows it far is cut.
    for (int steps = 0; !r.done() && steps < 400 && run.model.text.size() < 40000 &&
                        run.buffer.lines.size() < 2000;
         ++steps) {
        // Each step starts from the text and revision as they stand, with no wanted caret, no load
        // mark and no layout flag.
        Before before{run.buffer.revision, run.buffer.text()};
        run.model.want_line = -1;
        run.model.reloaded = false;
        run.laid_out = false;
        step(run, r);
        check_buffer(run.model, run.buffer, before);
        check_unchanged(run.tracked, run.buffer);
        if (run.laid_out) check_layout(g_screen->view, run.buffer, run.rect);
    }
    // After the script, the stored history is compared step by step, walked down and up, and then
    // the final text goes through a save and read.
    check_history(run.model, run.buffer);
    walk_history(run);
    save_round_trip(run.buffer);
    return 0;
}
