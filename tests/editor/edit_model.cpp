/*
 * Keeps the reference model that the fuzzer compares an edit buffer against. model_apply sends
 * each Edit to a helper that changes the plain LF text. Through record, the helpers push full-text
 * copies onto the undo stack. They also set the caret the buffer must end at in want_line and
 * want_col. Positions come in as (line, column) from the buffer before the step and become byte
 * offsets through offset_of, so model_apply must run before the buffer applies the same edit. The
 * typing point lets back-to-back short insertions at the caret share one undo step.
 */
#include "edit_model.h"

#include "document/utf8.h"

#include <algorithm>

namespace lumra::test {

// Walks the string one utf8_step at a time and fails on the first invalid step; an empty string
// counts as valid.
bool valid_utf8(const std::string& s) {
    for (std::size_t pos = 0; pos < s.size();) {
        Utf8Step step = utf8_step(s, pos);
        if (!step.valid) return false;
        pos += step.length;
    }
    return true;
}

// Each CR becomes LF and swallows one LF right after it, so "a\r\r\nb" gives "a\n\nb".
std::string normalized(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r') {
            out.push_back('\n');
            if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

// Skips `line` line breaks, then adds the column, so the line must exist in `text`; for "ab\ncd",
// (1, 1) gives 3 + 1 = 4, the 'd'.
std::size_t offset_of(const std::string& text, int line, int col) {
    std::size_t off = 0;
    for (int l = 0; l < line; ++l) off = text.find('\n', off) + 1;
    return off + static_cast<std::size_t>(col);
}

// The line is the count of LFs before `off`, and the column is the distance from the byte after
// the last such LF; for "ab\ncd" and offset 4 this gives (1, 1).
void pos_of(const std::string& text, std::size_t off, int& line, int& col) {
    line = static_cast<int>(std::count(text.begin(), text.begin() + off, '\n'));
    // At offset 0 a search from npos would scan the whole string, so that case is forced to a
    // start of 0 on the next line.
    std::size_t start = text.rfind('\n', off == 0 ? std::string::npos : off - 1);
    start = (off == 0 || start == std::string::npos) ? 0 : start + 1;
    col = static_cast<int>(off - start);
}

// Goes through unsigned char so that a high byte keeps its value 0x80..0xFF where char is signed.
bool is_continuation(char c) { return is_continuation_byte(static_cast<unsigned char>(c)); }

namespace {

std::size_t line_start(const std::string& text, std::size_t off) {
    while (off > 0 && text[off - 1] != '\n') --off;
    return off;
}

// Both -1 marks no typing point, so the next short insertion records its own step.
void forget_typing(Model& m) { m.typing_line = m.typing_col = -1; }

// Stores the state before the change with the buffer's caret. Past kMaxHistory the oldest step
// goes and base_moved is set, because the bottom step is no longer the loaded text. Each new step
// empties redo.
void record(Model& m, const EditBuffer& b) {
    m.undo.push_back({m.text, b.caret_line, b.caret_col});
    if (m.undo.size() > EditBuffer::kMaxHistory) {
        m.undo.erase(m.undo.begin());
        m.base_moved = true;
    }
    m.redo.clear();
}

void want_caret_at(Model& m, std::size_t off) { pos_of(m.text, off, m.want_line, m.want_col); }

// Removes the selection from the model text and returns where the caret goes.
std::size_t drop_selection(Model& m, const EditBuffer& b) {
    std::size_t caret = offset_of(m.text, b.caret_line, b.caret_col);
    std::size_t anchor = offset_of(m.text, b.anchor_line, b.anchor_col);
    // With no selection, caret and anchor are equal, so nothing is erased and the caret offset
    // comes back.
    std::size_t lo = std::min(caret, anchor), hi = std::max(caret, anchor);
    m.text.erase(lo, hi - lo);
    return lo;
}

void model_insert(Model& m, const EditBuffer& b, const std::string& text) {
    // An empty insertion records nothing and keeps the typing point.
    if (text.empty()) return;
    if (!valid_utf8(text)) m.all_valid = false;
    // Short means at most 4 bytes with no CR or LF, so one typed 4-byte character is short and
    // normalized leaves it unchanged.
    bool is_short = text.size() <= 4 && text.find_first_of("\r\n") == std::string::npos;
    // It joins the previous step only when nothing is selected and the caret is exactly where the
    // last short insertion left it; then no undo step is recorded.
    bool joins = is_short && !b.has_selection() && b.caret_line == m.typing_line &&
                 b.caret_col == m.typing_col;
    if (!joins) record(m, b);
    std::size_t at = drop_selection(m, b);
    std::string piece = normalized(text);
    m.text.insert(at, piece);
    // The caret follows the normalized piece, so inserting "\r\n" moves it one byte, not two.
    want_caret_at(m, at + piece.size());
    if (is_short) {
        m.typing_line = m.want_line;
        m.typing_col = m.want_col;
    } else {
        forget_typing(m);
    }
}

void model_newline(Model& m, const EditBuffer& b) {
    record(m, b);
    forget_typing(m);
    std::size_t at = drop_selection(m, b);
    std::size_t start = line_start(m.text, at), end = start;
    while (end < at && (m.text[end] == ' ' || m.text[end] == '\t')) ++end;
    std::string piece = "\n" + m.text.substr(start, end - start);
    m.text.insert(at, piece);
    want_caret_at(m, at + piece.size());
}

// Backspace and Delete with a selection: one step that removes it.
bool delete_selected(Model& m, const EditBuffer& b) {
    // The typing point is dropped even when nothing is selected, so any Backspace or Delete ends a
    // typing run.
    forget_typing(m);
    if (!b.has_selection()) return false;
    record(m, b);
    want_caret_at(m, drop_selection(m, b));
    return true;
}

void model_backspace(Model& m, const EditBuffer& b) {
    if (delete_selected(m, b)) return;
    std::size_t at = offset_of(m.text, b.caret_line, b.caret_col);
    // At the start of the text nothing is recorded or changed.
    if (at == 0) return;
    record(m, b);
    std::size_t from = at - 1;
    // An LF is removed alone, joining two lines. Otherwise the cursor steps back over continuation
    // bytes, but not past the line start. For "aé" with the caret at 3, from goes from 2 to 1 and
    // two bytes are erased.
    if (m.text[from] != '\n') {
        std::size_t start = line_start(m.text, at);
        while (from > start && is_continuation(m.text[from])) --from;
    }
    m.text.erase(from, at - from);
    want_caret_at(m, from);
}

void model_delete_forward(Model& m, const EditBuffer& b) {
    if (delete_selected(m, b)) return;
    std::size_t at = offset_of(m.text, b.caret_line, b.caret_col);
    if (at >= m.text.size()) return;
    record(m, b);
    std::size_t to = at + 1;
    // Takes the continuation bytes that follow, so Delete before "é" removes both of its bytes.
    if (m.text[at] != '\n')
        while (to < m.text.size() && is_continuation(m.text[to])) ++to;
    m.text.erase(at, to - at);
    want_caret_at(m, at);
}

// Serves both undo and redo with the stacks swapped. The current text goes onto `to` with the
// buffer's caret, and the popped caret becomes the wanted one. From an empty stack nothing
// changes, and no caret is expected.
void model_restore(Model& m, const EditBuffer& b, std::vector<State>& from,
                   std::vector<State>& to) {
    forget_typing(m);
    if (from.empty()) return;
    to.push_back({m.text, b.caret_line, b.caret_col});
    State s = std::move(from.back());
    from.pop_back();
    m.text = std::move(s.text);
    m.want_line = s.line;
    m.want_col = s.col;
}

void model_set_text(Model& m, const std::string& text) {
    m.text = normalized(text);
    // `loaded` holds the normalized text that undoing everything must give back, while all_valid
    // judges the raw input.
    m.loaded = m.text;
    m.all_valid = valid_utf8(text);
    m.undo.clear();
    m.redo.clear();
    m.base_moved = false;
    forget_typing(m);
    m.want_line = 0;
    m.want_col = 0;
    // Marks the load so that check_buffer accepts an unchanged dirty flag.
    m.reloaded = true;
}

}  // namespace

void model_apply(Model& m, const EditBuffer& b, const Edit& e) {
    // Cleared first, so steps that set no caret expect none.
    m.want_line = -1;
    m.reloaded = false;
    bool empty_history = m.undo.empty();
    std::string before = m.text;
    switch (e.kind) {
    case Kind::kNone: break;
    case Kind::kInsert: model_insert(m, b, e.text); break;
    case Kind::kNewline: model_newline(m, b); break;
    case Kind::kBackspace: model_backspace(m, b); break;
    case Kind::kDeleteForward: model_delete_forward(m, b); break;
    case Kind::kUndo: model_restore(m, b, m.undo, m.redo); break;
    case Kind::kRedo: model_restore(m, b, m.redo, m.undo); break;
    case Kind::kPushUndo: record(m, b); break;
    case Kind::kDeleteSelection:
        if (b.has_selection()) want_caret_at(m, drop_selection(m, b));
        break;
    // A load returns early, so the base_moved check below never fires for it.
    case Kind::kSetText: model_set_text(m, e.text); return;
    }
    // The text changed while no undo step existed before or after, for example through
    // kDeleteSelection, which records nothing, so the history's bottom no longer holds the loaded
    // text.
    if (empty_history && m.undo.empty() && m.text != before) m.base_moved = true;
}

}  // namespace lumra::test
