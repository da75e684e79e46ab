// A plain model of an edit buffer for the editor fuzzer: the text as one
// string with LF line ends, the history as full copies of it, and the typing
// point, moved by each edit as the buffer promises to move.
#pragma once

#include "editor/edit_buffer.h"

#include <cstddef>
#include <string>
#include <vector>

namespace lumra::test {

// A recorded text with its caret, as one undo or redo step holds it.
struct State {
    std::string text;
    int line = 0;
    int col = 0;
};

// What the buffer should hold: its text as one string with LF line ends, the
// recorded history as full copies, and the typing point.
struct Model {
    std::string text;
    std::vector<State> undo, redo;
    int typing_line = -1;
    int typing_col = -1;
    // The oldest step was dropped, or the text changed while no step was
    // recorded, so the bottom of the history is no longer the loaded text.
    bool base_moved = false;
    std::string loaded;
    // The caret an edit must leave; line -1 when the step sets none.
    int want_line = -1;
    int want_col = 0;
    // The step loaded a new text, which leaves the buffer clean.
    bool reloaded = false;
    // Every text loaded or inserted was well-formed UTF-8, so the caret must
    // sit on character boundaries; broken bytes may join into characters
    // around it.
    bool all_valid = true;
};

// The operations that change the text or the history.
enum class Kind {
    kNone, kInsert, kNewline, kBackspace, kDeleteForward, kUndo, kRedo, kPushUndo,
    kDeleteSelection, kSetText
};

// One such operation; `text` is what an insertion types or a load reads.
struct Edit {
    Kind kind = Kind::kNone;
    std::string text;
};

bool valid_utf8(const std::string& s);
bool is_continuation(char c);
// Line breaks as the buffer reads them: CR LF, a lone CR and LF each become LF.
std::string normalized(const std::string& s);
// Between a (line, column) position and a byte offset into `text`.
std::size_t offset_of(const std::string& text, int line, int col);
void pos_of(const std::string& text, std::size_t off, int& line, int& col);

// Moves the model as `e` will move the buffer `b`, which is still in its
// state before the step.
void model_apply(Model& m, const EditBuffer& b, const Edit& e);

}  // namespace lumra::test
