/*
 * Holds the editor's text as a vector of lines, with a caret, an anchor for the selection, and
 * undo and redo stacks of snapshots. A snapshot is a list of chunks of up to 256 lines held by
 * shared_ptr, and shared_ keeps the last one taken, so that the next snapshot reuses every chunk
 * an edit left alone. Two Unchanged records keep how many leading and trailing lines no edit has
 * touched: one since shared_ was taken, which lets share_chunks skip comparing them, and one since
 * track_unchanged, which unchanged_lines reports. Every edit goes through replace, and every undo
 * or redo through step_history; each does all its allocating first, so an edit that fails to
 * allocate leaves the buffer as it was. Columns are byte offsets into a line, and the caret moves
 * by code point through the UTF-8 helpers.
 */
#include "editor/edit_buffer.h"

#include "document/utf8.h"

#include <algorithm>

namespace lumra {

namespace {

// Lines per chunk of a snapshot: small enough that an edit copies little,
// large enough that a snapshot's chunk list stays short.
constexpr std::size_t kChunkLines = 256;

using ChunkPtr = std::shared_ptr<const EditBuffer::Snapshot::Chunk>;

// The lines of `text`: LF, CR LF and a lone CR each end a line; always at
// least one (possibly empty) line.  Throws MemoryBudgetExceeded when the
// process outgrows `budget` meanwhile.
std::vector<std::string> split_lines(const std::string& text, MemoryBudget budget = {}) {
    std::vector<std::string> out;
    BudgetWatch watch(budget);
    std::size_t start = 0;
    // Example: "a\r\nb\rc" gives "a", "b", "c"; a final line end gives one more empty line, so
    // "a\n" gives "a" and "".
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n' && text[i] != '\r') continue;
        // Checked once per line end, before that line's copy grows the process.
        watch.check();
        out.push_back(text.substr(start, i - start));
        // The LF of a CR LF is skipped here, so the pair ends one line and not two.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    out.push_back(text.substr(start));
    return out;
}

// Every byte from 0x80 up is a word byte, so any non-ASCII character counts as part of a word.
bool is_word_byte(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return u >= 0x80 || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
           (u >= '0' && u <= '9') || u == '_';
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

int len_of(const std::string& s) { return static_cast<int>(s.size()); }

// Start of the code point after the one at `col`, or the line's length.
int next_boundary(const std::string& line, int col) {
    // A negative column steps to 0, the first boundary.
    if (col < 0) return 0;
    return static_cast<int>(next_char_boundary(line, static_cast<std::size_t>(col)));
}

// Start of the code point before `col`, never below 0.
int prev_boundary(const std::string& line, int col) {
    return static_cast<int>(prev_char_boundary(line, static_cast<std::size_t>(std::max(col, 0))));
}

// Steps a column left off continuation bytes onto its code point's lead.
int to_lead(const std::string& line, int col) {
    while (col > 0 && col < len_of(line) && is_continuation_byte(static_cast<unsigned char>(line[col]))) --col;
    return col;
}

bool same_lines(const std::vector<std::string>& lines, std::size_t at,
                const std::vector<std::string>& chunk) {
    // A chunk that would run past the end of `lines` cannot match.
    if (at + chunk.size() > lines.size()) return false;
    return std::equal(chunk.begin(), chunk.end(), lines.begin() + at);
}

void append_chunks(std::vector<ChunkPtr>& out, const std::vector<std::string>& lines,
                   std::size_t from, std::size_t to) {
    while (from < to) {
        std::size_t end = std::min(to, from + kChunkLines);
        auto chunk = std::make_shared<EditBuffer::Snapshot::Chunk>();
        chunk->lines.assign(lines.begin() + from, lines.begin() + end);
        out.push_back(std::move(chunk));
        from = end;
    }
}

// Chunks for `lines` that reuse every whole chunk of `base` found unchanged
// at the start or the end, so a snapshot after a local edit copies only the
// chunks around that edit.  The first `known_head` and last `known_tail`
// lines are known to equal those of `base` and are not compared.
std::vector<ChunkPtr> share_chunks(const std::vector<ChunkPtr>& base,
                                   const std::vector<std::string>& lines,
                                   std::size_t known_head, std::size_t known_tail) {
    std::size_t head = 0, head_lines = 0;
    while (head < base.size()) {
        const auto& chunk = base[head]->lines;
        if (head_lines + chunk.size() > known_head && !same_lines(lines, head_lines, chunk)) break;
        head_lines += chunk.size();
        ++head;
    }
    std::size_t tail = 0, tail_lines = 0;
    // The tail stops short of the chunks already taken as head, and it stops when head and tail
    // together would hold more lines than `lines` has, as after lines were deleted.
    while (tail < base.size() - head) {
        const auto& chunk = base[base.size() - 1 - tail]->lines;
        if (head_lines + tail_lines + chunk.size() > lines.size()) break;
        if (tail_lines + chunk.size() > known_tail &&
            !same_lines(lines, lines.size() - tail_lines - chunk.size(), chunk))
            break;
        tail_lines += chunk.size();
        ++tail;
    }
    // Small chunks beside the changed middle are merged into it, so edits in
    // one place do not leave a trail of tiny chunks.
    if (head > 0 && base[head - 1]->lines.size() < kChunkLines / 2 &&
        head + tail < base.size()) {
        --head;
        head_lines -= base[head]->lines.size();
    }
    if (tail > 0 && base[base.size() - tail]->lines.size() < kChunkLines / 2 &&
        head + tail < base.size()) {
        tail_lines -= base[base.size() - tail]->lines.size();
        --tail;
    }
    // Reused head chunks, then new chunks of at most kChunkLines for the middle, then reused tail
    // chunks.
    std::vector<ChunkPtr> out(base.begin(), base.begin() + head);
    append_chunks(out, lines, head_lines, lines.size() - tail_lines);
    out.insert(out.end(), base.end() - tail, base.end());
    return out;
}

// Room for `extra` more elements, so that adding them cannot fail; grows
// geometrically, so that repeated edits reallocate rarely.
template <class T>
void make_room(std::vector<T>& v, std::size_t extra) {
    if (v.capacity() - v.size() >= extra) return;
    // Example: size 10 and extra 3 reserve 20; size 0 and extra 1 reserve 1.
    v.reserve(std::max(v.size() + extra, v.size() * 2));
}

// Lines [first, old_end) become `fresh`, moved in; allocates nothing when
// `lines` has room for the lines it gains.
void splice(std::vector<std::string>& lines, std::size_t first, std::size_t old_end,
            std::vector<std::string>& fresh) {
    std::size_t kept = std::min(old_end - first, fresh.size());
    auto at = lines.begin() + static_cast<std::ptrdiff_t>(first);
    std::move(fresh.begin(), fresh.begin() + static_cast<std::ptrdiff_t>(kept), at);
    at += static_cast<std::ptrdiff_t>(kept);
    if (kept < fresh.size())
        lines.insert(at, std::make_move_iterator(fresh.begin() + static_cast<std::ptrdiff_t>(kept)),
                     std::make_move_iterator(fresh.end()));
    else
        lines.erase(at, lines.begin() + static_cast<std::ptrdiff_t>(old_end));
}

}  // namespace

std::size_t EditBuffer::Snapshot::line_count() const {
    std::size_t n = 0;
    for (const auto& c : chunks) n += c->lines.size();
    return n;
}

std::vector<std::string> EditBuffer::Snapshot::lines() const {
    std::vector<std::string> out;
    out.reserve(line_count());
    for (const auto& c : chunks) out.insert(out.end(), c->lines.begin(), c->lines.end());
    return out;
}

void EditBuffer::Unchanged::reset(std::uint64_t revision) {
    known = true;
    since = revision;
    // Maximal values stand for no line touched yet; each touch can only lower them.
    head = tail = static_cast<std::size_t>(-1);
}

void EditBuffer::Unchanged::touch(std::size_t first, std::size_t old_end, std::size_t count) {
    // Called before the lines change, so count is the old size and tail is the number of lines
    // after the edit. Example: 10 lines, lines [3, 5) edited: head 3, tail 5.
    head = std::min(head, first);
    tail = std::min(tail, count - std::min(old_end, count));
}

void EditBuffer::touch(std::size_t first, std::size_t old_end) {
    since_shared_.touch(first, old_end, lines.size());
    since_tracked_.touch(first, old_end, lines.size());
}

void EditBuffer::unchanged_lines(std::uint64_t since, std::size_t& head,
                                 std::size_t& tail) const {
    head = tail = 0;
    // Only the record started by track_unchanged at exactly that revision answers; any other gives
    // 0 and 0.
    if (!since_tracked_.known || since_tracked_.since != since) return;
    head = std::min(since_tracked_.head, lines.size());
    // Clamped so that head plus tail never exceeds the current line count.
    tail = std::min(since_tracked_.tail, lines.size() - head);
}

void EditBuffer::track_unchanged() { since_tracked_.reset(revision); }

void EditBuffer::set_text(const std::string& text, MemoryBudget budget) {
    // The new lines are built before being assigned, so a throw from split_lines leaves the buffer
    // as it was.
    lines = split_lines(text, budget);
    caret_line = caret_col = anchor_line = anchor_col = 0;
    scroll_y = 0.0f;
    goal_col = -1;
    dirty = false;
    loaded = true;
    ++revision;
    forget_typing();
    undo_stack.clear();
    redo_stack.clear();
    shared_.clear();
    since_shared_ = Unchanged();
    since_tracked_ = Unchanged();
}

std::string EditBuffer::text() const {
    std::size_t total = 0;
    // Lines are joined with LF whatever ended them in the loaded text, so CR LF and CR come back
    // as LF.
    for (const auto& l : lines) total += l.size() + 1;
    std::string out;
    out.reserve(total);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out.push_back('\n');
        out += lines[i];
    }
    return out;
}

bool EditBuffer::has_selection() const {
    return caret_line != anchor_line || caret_col != anchor_col;
}

void EditBuffer::clear_selection() {
    anchor_line = caret_line;
    anchor_col = caret_col;
}

void EditBuffer::normalized_selection(int& start_line, int& start_col, int& end_line,
                                      int& end_col) const {
    // When anchor and caret are equal, the anchor counts as first.
    bool anchor_first = anchor_line < caret_line ||
                        (anchor_line == caret_line && anchor_col <= caret_col);
    start_line = anchor_first ? anchor_line : caret_line;
    start_col = anchor_first ? anchor_col : caret_col;
    end_line = anchor_first ? caret_line : anchor_line;
    end_col = anchor_first ? caret_col : anchor_col;
}

std::string EditBuffer::selection_text() const {
    if (!has_selection()) return std::string();
    int sl, sc, el, ec;
    normalized_selection(sl, sc, el, ec);
    if (sl == el) return lines[sl].substr(sc, ec - sc);
    std::string out = lines[sl].substr(sc);
    for (int l = sl + 1; l < el; ++l) {
        out.push_back('\n');
        out += lines[l];
    }
    out.push_back('\n');
    out += lines[el].substr(0, ec);
    return out;
}

void EditBuffer::select_all() {
    anchor_line = anchor_col = 0;
    caret_line = static_cast<int>(lines.size()) - 1;
    // Relies on `lines` holding at least one line.
    caret_col = len_of(lines.back());
}

EditBuffer::Snapshot EditBuffer::snapshot() const {
    Snapshot snap;
    std::size_t head = 0, tail = 0;
    // With no record, no line is taken as known and every reused chunk is compared.
    if (since_shared_.known) {
        head = std::min(since_shared_.head, lines.size());
        tail = std::min(since_shared_.tail, lines.size() - head);
    }
    snap.chunks = share_chunks(shared_, lines, head, tail);
    snap.caret_line = caret_line;
    snap.caret_col = caret_col;
    return snap;
}

EditBuffer::PendingStep EditBuffer::prepare_step() {
    PendingStep step;
    // The snapshot and the reservation may allocate or throw; commit_step only swaps and moves, so
    // it cannot fail after an edit has begun.
    step.snap = snapshot();
    step.shared = step.snap.chunks;
    make_room(undo_stack, 1);
    return step;
}

void EditBuffer::commit_step(PendingStep& step) {
    // The chunks of the snapshot just pushed become those the next snapshot shares.
    shared_.swap(step.shared);
    since_shared_.reset(revision);
    undo_stack.push_back(std::move(step.snap));
    // The oldest snapshot is dropped past kMaxHistory; erasing does not allocate.
    if (undo_stack.size() > kMaxHistory) undo_stack.erase(undo_stack.begin());
    redo_stack.clear();
}

void EditBuffer::push_undo() {
    PendingStep step = prepare_step();
    commit_step(step);
}

void EditBuffer::clamp_caret() {
    if (lines.empty()) {
        // Touched before the line is added, so both records see the change.
        touch(0, 0);
        lines.emplace_back();
    }
    int last = static_cast<int>(lines.size()) - 1;
    caret_line = std::clamp(caret_line, 0, last);
    caret_col = std::clamp(caret_col, 0, len_of(lines[caret_line]));
    anchor_line = std::clamp(anchor_line, 0, last);
    anchor_col = std::clamp(anchor_col, 0, len_of(lines[anchor_line]));
}

void EditBuffer::changed() {
    dirty = true;
    ++revision;
    goal_col = -1;
    clear_selection();
}

void EditBuffer::forget_typing() {
    typing_end_line = -1;
    typing_end_col = -1;
}

void EditBuffer::place_after_move(bool extend) {
    if (!extend) clear_selection();
}

void EditBuffer::replace(int start_line, int start_col, int end_line, int end_col,
                         std::vector<std::string> pieces, bool record) {
    // Expects at least one piece. The caret goes after the inserted text, computed before the rest
    // of the old lines is joined on: "ab" inserted at column 3 gives column 5; pieces {"x", "yz"}
    // give line start_line + 1, column 2.
    const std::size_t last = pieces.size() - 1;
    const int new_line = start_line + static_cast<int>(last);
    const int new_col = len_of(pieces[last]) + (last == 0 ? start_col : 0);
    // The first piece gains the text before start_col, and the last the text after end_col, so the
    // edit keeps both ends of the lines it spans.
    pieces[0].insert(0, lines[start_line], 0, static_cast<std::size_t>(start_col));
    pieces[last].append(lines[end_line], static_cast<std::size_t>(end_col));
    const std::size_t first = static_cast<std::size_t>(start_line);
    const std::size_t old_end = static_cast<std::size_t>(end_line) + 1;
    PendingStep step;
    if (record) step = prepare_step();
    // Room is made only when the edit adds lines; otherwise splice erases and needs none.
    if (pieces.size() > old_end - first) make_room(lines, pieces.size() - (old_end - first));
    // Nothing from here on allocates, so the edit cannot stop halfway.
    if (record) commit_step(step);
    // Before splice, so touch sees the old line count.
    touch(first, old_end);
    splice(lines, first, old_end, pieces);
    caret_line = new_line;
    caret_col = new_col;
    changed();
}

void EditBuffer::delete_selection() {
    if (!has_selection()) return;
    int sl, sc, el, ec;
    normalized_selection(sl, sc, el, ec);
    // Records no undo step of its own.
    replace(sl, sc, el, ec, {std::string()}, false);
}

void EditBuffer::insert_text(const std::string& text) {
    if (text.empty()) return;
    // At most 4 bytes, the longest UTF-8 character, with no line end; such inserts that begin
    // where the last one ended join its undo step instead of pushing one.
    bool is_short = text.size() <= 4 && text.find_first_of("\r\n") == std::string::npos;
    bool joins = is_short && !has_selection() && caret_line == typing_end_line &&
                 caret_col == typing_end_col;
    int sl, sc, el, ec;
    normalized_selection(sl, sc, el, ec);
    replace(sl, sc, el, ec, split_lines(text), !joins);
    if (is_short) {
        typing_end_line = caret_line;
        typing_end_col = caret_col;
    } else {
        forget_typing();
    }
}

void EditBuffer::newline() {
    int sl, sc, el, ec;
    normalized_selection(sl, sc, el, ec);
    const std::string& head = lines[sl];
    std::size_t indent = 0;
    while (indent < static_cast<std::size_t>(sc) && is_blank(head[indent])) ++indent;
    replace(sl, sc, el, ec, {std::string(), head.substr(0, indent)}, true);
    forget_typing();
}

void EditBuffer::backspace() {
    int sl, sc, el, ec;
    normalized_selection(sl, sc, el, ec);
    if (!has_selection()) {
        if (sc > 0) {
            // Within a line the code point before the caret goes; at column 0 the line joins the
            // one above; at the very start nothing changes.
            sc = prev_boundary(lines[sl], sc);
        } else if (sl > 0) {
            --sl;
            sc = len_of(lines[sl]);
        }
    }
    if (sl != el || sc != ec) replace(sl, sc, el, ec, {std::string()}, true);
    forget_typing();
}

void EditBuffer::delete_forward() {
    int sl, sc, el, ec;
    normalized_selection(sl, sc, el, ec);
    if (!has_selection()) {
        if (ec < len_of(lines[el])) {
            // Within a line the code point after the caret goes; at a line's end the next line
            // joins it; at the very end nothing changes.
            ec = next_boundary(lines[el], ec);
        } else if (el + 1 < static_cast<int>(lines.size())) {
            ++el;
            ec = 0;
        }
    }
    if (sl != el || sc != ec) replace(sl, sc, el, ec, {std::string()}, true);
    forget_typing();
}

void EditBuffer::indent() { insert_text("  "); }

void EditBuffer::step_history(std::vector<Snapshot>& from, std::vector<Snapshot>& to) {
    // With nothing to step to, only the typing run is forgotten.
    if (from.empty()) return forget_typing();
    // The current state is saved and the restored lines copied before anything changes, so a
    // failed allocation leaves both stacks and the buffer as they were.
    Snapshot current = snapshot();
    std::vector<std::string> restored = from.back().lines();
    make_room(to, 1);
    // Nothing from here on allocates, so the step cannot stop halfway.
    to.push_back(std::move(current));
    Snapshot& snap = from.back();
    // Every line is marked touched, so both records report no unchanged lines.
    touch(0, lines.size());
    lines.swap(restored);
    caret_line = snap.caret_line;
    caret_col = snap.caret_col;
    // The restored chunks equal the new lines, so the next snapshot can reuse all of them.
    shared_ = std::move(snap.chunks);
    since_shared_.reset(revision);
    from.pop_back();
    clamp_caret();
    changed();
    forget_typing();
}

void EditBuffer::undo_once() { step_history(undo_stack, redo_stack); }

void EditBuffer::redo_once() { step_history(redo_stack, undo_stack); }

void EditBuffer::set_caret(int line, int col, bool extend) {
    caret_line = line;
    caret_col = col;
    clamp_caret();
    place_after_move(extend);
    goal_col = -1;
}

void EditBuffer::move_char(bool forward, bool extend) {
    // Without extend, a selection collapses to its end in the direction of the move.
    if (!extend && has_selection()) {
        int sl, sc, el, ec;
        normalized_selection(sl, sc, el, ec);
        caret_line = forward ? el : sl;
        caret_col = forward ? ec : sc;
        clear_selection();
        goal_col = -1;
        return;
    }
    const std::string& line = lines[caret_line];
    if (forward) {
        if (caret_col < len_of(line)) {
            caret_col = next_boundary(line, caret_col);
        } else if (caret_line + 1 < static_cast<int>(lines.size())) {
            ++caret_line;
            caret_col = 0;
        }
    } else {
        if (caret_col > 0) {
            caret_col = prev_boundary(line, caret_col);
        } else if (caret_line > 0) {
            --caret_line;
            caret_col = len_of(lines[caret_line]);
        }
    }
    place_after_move(extend);
    goal_col = -1;
}

void EditBuffer::move_word(bool forward, bool extend) {
    const std::string& line = lines[caret_line];
    int n = len_of(line);
    if (forward) {
        if (caret_col >= n) return move_char(true, extend);
        int col = caret_col;
        while (col < n && !is_word_byte(line[col])) col = next_boundary(line, col);
        while (col < n && is_word_byte(line[col])) col = next_boundary(line, col);
        caret_col = col;
    } else {
        if (caret_col <= 0) return move_char(false, extend);
        int col = caret_col;
        // Backwards, code points that are not word bytes are skipped and then word bytes, each
        // time looking at the code point before col.
        while (col > 0 && !is_word_byte(line[prev_boundary(line, col)]))
            col = prev_boundary(line, col);
        while (col > 0 && is_word_byte(line[prev_boundary(line, col)]))
            col = prev_boundary(line, col);
        caret_col = col;
    }
    place_after_move(extend);
    goal_col = -1;
}

void EditBuffer::move_line(bool down, bool extend) {
    // goal_col keeps the column across consecutive vertical moves; other moves reset it to -1.
    // From the first or last line the caret goes to that line's start or end.
    if (goal_col < 0) goal_col = caret_col;
    int target = caret_line + (down ? 1 : -1);
    if (target >= 0 && target < static_cast<int>(lines.size())) {
        caret_line = target;
        // A goal column that falls inside a character is stepped back to its lead byte.
        caret_col = to_lead(lines[target], std::min(goal_col, len_of(lines[target])));
    } else {
        caret_col = down ? len_of(lines[caret_line]) : 0;
    }
    place_after_move(extend);
}

void EditBuffer::move_line_edge(bool to_end, bool extend) {
    caret_col = to_end ? len_of(lines[caret_line]) : 0;
    place_after_move(extend);
    goal_col = -1;
}

void EditBuffer::move_doc_edge(bool to_end, bool extend) {
    caret_line = to_end ? static_cast<int>(lines.size()) - 1 : 0;
    caret_col = to_end ? len_of(lines[caret_line]) : 0;
    place_after_move(extend);
    goal_col = -1;
}

void EditBuffer::move_page(bool down, int count, bool extend) {
    // Wide enough that any count lands past an end instead of overflowing.
    long long step = count < 2 ? 1 : count;
    long long last = static_cast<long long>(lines.size()) - 1;
    int target = static_cast<int>(std::clamp(caret_line + (down ? step : -step), 0LL, last));
    if (goal_col < 0) goal_col = caret_col;
    caret_line = target;
    caret_col = to_lead(lines[target], std::min(goal_col, len_of(lines[target])));
    place_after_move(extend);
}

}  // namespace lumra
