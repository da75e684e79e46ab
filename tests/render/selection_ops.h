// The preview's selection and caret operations by number, so that random
// tests and the fuzzer drive them from one table.
#pragma once

#include "render/renderer.h"

namespace lumra::test {

constexpr unsigned kSelectionOps = 12;

// Operation `op` (below kSelectionOps) at the point (x, y) of the preview;
// `a` is a caret move's direction and `b` whether it extends the selection.
inline void apply_selection_op(Renderer& r, unsigned op, float x, float y, bool a, bool b)
{
    switch (op) {
    case 0: r.begin_selection(x, y); break;
    case 1: r.update_selection(x, y); break;
    case 2: r.end_selection(); break;
    case 3: r.extend_selection_to(x, y); break;
    case 4: r.select_word_at(x, y); break;
    case 5: r.select_line_at(x, y); break;
    case 6: r.select_all(); break;
    case 7: r.caret_move_char(a, b); break;
    case 8: r.caret_move_word(a, b); break;
    case 9: r.caret_move_line(a, b); break;
    case 10: r.caret_move_line_edge(a, b); break;
    default: r.caret_move_doc_edge(a, b); break;
    }
}

}  // namespace lumra::test
