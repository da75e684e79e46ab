// The editable source of one tab: its lines, caret and selection, the source
// view's scroll offset for it, and a snapshot history for undo and redo.
//
// Text is UTF-8 held as lines without line feeds or carriage returns.  A
// position is (line index, byte column), the column running from 0 to the
// line's length.  The selection is the text between the anchor and the caret;
// it is empty when both are equal.
//
// Invariants kept by every operation:
// - `lines` holds at least one line (an empty text is one empty line);
// - caret and anchor lie inside the text;
// - a caret placed from the text itself sits on the first byte of a code
//   point or at the line's end;
// - every change of the text sets `dirty`, increments `revision`, forgets
//   `goal_col` and collapses the selection onto the caret;
// - undo plus redo steps never exceed `kMaxHistory`;
// - an operation whose allocation fails throws std::bad_alloc and leaves
//   every field, the history included, as it was: each edit builds what it
//   needs first and then commits with moves that cannot fail.
#pragma once

#include "document/memory_budget.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lumra {

class EditBuffer {
public:
    static constexpr std::size_t kMaxHistory = 200;

    // A recorded state: every line and the caret.  Restoring one puts the
    // anchor on the caret.  Snapshots share the storage of lines that did not
    // change between them, so a step costs the lines it touched, not the text.
    struct Snapshot {
        // A run of consecutive lines, never changed once recorded.
        struct Chunk {
            std::vector<std::string> lines;
        };
        std::vector<std::shared_ptr<const Chunk>> chunks;
        int caret_line = 0;
        int caret_col = 0;

        std::size_t line_count() const;
        std::vector<std::string> lines() const;
    };

    std::vector<std::string> lines{std::string()};
    int caret_line = 0;
    int caret_col = 0;
    int anchor_line = 0;
    int anchor_col = 0;
    // Vertical scroll offset of the source view for this buffer, in pixels.
    float scroll_y = 0.0f;
    // The text changed since it was loaded or saved; the shell clears it.
    bool dirty = false;
    // set_text has filled the buffer.
    bool loaded = false;
    // Incremented by every change of the text; never reset.
    std::uint64_t revision = 0;
    // Column vertical moves aim for (bytes for logical lines, cells for
    // wrapped rows); -1 = none.
    int goal_col = -1;
    std::vector<Snapshot> undo_stack;  // oldest first
    std::vector<Snapshot> redo_stack;  // most recently undone last
    // Where the last short insertion left the caret; -1 = no typing run.
    int typing_end_line = -1;
    int typing_end_col = -1;

    // Replaces the whole text (LF, CR LF and a lone CR each end a line);
    // resets caret, anchor, scroll, goal, typing run and history;
    // `loaded` true, `dirty` false.  Loading is not an undo step.  Throws
    // MemoryBudgetExceeded, the buffer as it was, when the process outgrows
    // `budget` while the lines are split.
    void set_text(const std::string& text, MemoryBudget budget = {});
    // The lines joined by single line feeds, none after the last.
    std::string text() const;

    bool has_selection() const;
    void clear_selection();
    // Anchor and caret in document order.
    void normalized_selection(int& start_line, int& start_col, int& end_line,
                              int& end_col) const;
    // The selected text, lines joined by line feeds; empty without selection.
    std::string selection_text() const;
    void select_all();

    // Records lines and caret as an undo step, keeps at most kMaxHistory and
    // empties the redo steps.
    void push_undo();
    // Restores the invariants on line count, caret and anchor.
    void clamp_caret();
    // Removes the selected text; records no undo step.
    void delete_selection();

    // Inserts at the caret, replacing the selection.  Short typing (at most 4
    // bytes, no line feed) at the end of the previous short insertion joins
    // its undo step.
    void insert_text(const std::string& text);
    // Splits the line at the caret; the new line repeats the leading blanks.
    void newline();
    void backspace();
    void delete_forward();
    // Two spaces, inserted as typing.
    void indent();
    void undo_once();
    void redo_once();

    // Caret moves: `extend` keeps the anchor, otherwise it follows the caret.
    void set_caret(int line, int col, bool extend);
    void move_char(bool forward, bool extend);
    void move_word(bool forward, bool extend);
    void move_line(bool down, bool extend);
    void move_line_edge(bool to_end, bool extend);
    void move_doc_edge(bool to_end, bool extend);
    void move_page(bool down, int count, bool extend);

    // How many lines at the start and at the end of the text are known to be
    // unchanged since the last track_unchanged() at revision `since`; both 0
    // when that is not known.  Lets a view re-check only the changed middle.
    void unchanged_lines(std::uint64_t since, std::size_t& head, std::size_t& tail) const;
    // Starts counting unchanged lines from the current revision.
    void track_unchanged();

private:
    using Chunks = std::vector<std::shared_ptr<const Snapshot::Chunk>>;

    // Lines untouched at both ends since some point, shrunk by every edit.
    struct Unchanged {
        bool known = false;
        std::uint64_t since = 0;
        std::size_t head = 0;
        std::size_t tail = 0;
        void reset(std::uint64_t revision);
        void touch(std::size_t first, std::size_t old_end, std::size_t count);
    };
    // An undo step built whole, with room for it on the undo stack, before
    // anything is changed.
    struct PendingStep {
        Snapshot snap;
        Chunks shared;
    };
    // Lines [first, old_end) of the current text are about to change.
    void touch(std::size_t first, std::size_t old_end);

    Snapshot snapshot() const;
    PendingStep prepare_step();
    void commit_step(PendingStep& step);
    // Replaces the text from start_line:start_col to end_line:end_col by
    // `pieces` (one per line, at least one) and puts the caret after them;
    // records an undo step first when `record` is set.
    void replace(int start_line, int start_col, int end_line, int end_col,
                 std::vector<std::string> pieces, bool record);
    // Restores the newest step of `from` and records the current text on `to`.
    void step_history(std::vector<Snapshot>& from, std::vector<Snapshot>& to);
    void changed();
    void forget_typing();
    void place_after_move(bool extend);

    // The lines as last recorded, shared with the newest snapshot.
    Chunks shared_;
    Unchanged since_shared_;
    Unchanged since_tracked_;
};

}  // namespace lumra
