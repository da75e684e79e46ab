// Fails each allocation of every edit in turn and checks that the buffer is
// left whole: as it was before the edit, or as the edit makes it.  This
// binary replaces the global operator new, so it holds no other tests.
#include "editor/edit_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <new>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Allocations are counted only while armed; the one numbered `fail_at` throws.
struct AllocationFault {
    bool armed = false;
    long count = 0;
    long fail_at = 0;
};

AllocationFault fault;

void* allocate(std::size_t size) {
    if (fault.armed && ++fault.count == fault.fail_at) throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

void* allocate_nothrow(std::size_t size) noexcept {
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocate_nothrow(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocate_nothrow(size);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace lumra {
namespace {

using Lines = std::vector<std::string>;
using Op = std::function<void(EditBuffer&)>;

// One recorded step as undo or redo would bring it back.
struct Step {
    Lines lines;
    int line = 0;
    int col = 0;
    bool operator==(const Step&) const = default;
};

// Everything of a buffer that an edit may change, and what undoing and
// redoing from it give.
struct Seen {
    Lines lines;
    int caret_line = 0, caret_col = 0, anchor_line = 0, anchor_col = 0;
    bool dirty = false, loaded = false;
    std::uint64_t revision = 0;
    int goal_col = 0;
    float scroll_y = 0.0f;
    int typing_line = 0, typing_col = 0;
    std::size_t head = 0, tail = 0;
    std::vector<Step> undo, redo;
    Step undone, redone;
    bool operator==(const Seen&) const = default;
};

std::vector<Step> steps_of(const std::vector<EditBuffer::Snapshot>& stack) {
    std::vector<Step> out;
    for (const auto& s : stack) out.push_back({s.lines(), s.caret_line, s.caret_col});
    return out;
}

Step after(EditBuffer b, void (EditBuffer::*op)()) {
    (b.*op)();
    return {b.lines, b.caret_line, b.caret_col};
}

// `since` is the revision the fixture tracked unchanged lines from.
Seen seen(const EditBuffer& b, std::uint64_t since) {
    Seen s;
    s.lines = b.lines;
    s.caret_line = b.caret_line;
    s.caret_col = b.caret_col;
    s.anchor_line = b.anchor_line;
    s.anchor_col = b.anchor_col;
    s.dirty = b.dirty;
    s.loaded = b.loaded;
    s.revision = b.revision;
    s.goal_col = b.goal_col;
    s.scroll_y = b.scroll_y;
    s.typing_line = b.typing_end_line;
    s.typing_col = b.typing_end_col;
    b.unchanged_lines(since, s.head, s.tail);
    s.undo = steps_of(b.undo_stack);
    s.redo = steps_of(b.redo_stack);
    s.undone = after(b, &EditBuffer::undo_once);
    s.redone = after(b, &EditBuffer::redo_once);
    return s;
}

std::string describe(const Seen& s) {
    std::ostringstream out;
    out << "lines " << s.lines.size() << " [";
    for (std::size_t i = 0; i < s.lines.size() && i < 4; ++i) out << '"' << s.lines[i] << "\" ";
    out << "] caret " << s.caret_line << ':' << s.caret_col << " anchor " << s.anchor_line << ':'
        << s.anchor_col << " dirty " << s.dirty << " revision " << s.revision << " typing "
        << s.typing_line << ':' << s.typing_col << " unchanged " << s.head << '/' << s.tail
        << " undo " << s.undo.size() << " redo " << s.redo.size() << " undone "
        << s.undone.lines.size() << " lines at " << s.undone.line << ':' << s.undone.col;
    return out.str();
}

// Runs `op` with allocation `k` failing; true when it threw.
bool run_failing(const Op& op, EditBuffer& b, long k) {
    fault = {true, 0, k};
    bool threw = false;
    try {
        op(b);
    } catch (const std::bad_alloc&) {
        threw = true;
    }
    fault.armed = false;
    return threw;
}

const std::string kText = "hello world\n  indented line\nlast line \xC3\xA9 here\n";

// kText loaded, "ab" typed at 0:5 (one undo step, typing point 0:7), then
// the caret at line:col with the anchor at anchor_line:anchor_col.
EditBuffer typed(int line, int col, int anchor_line, int anchor_col) {
    EditBuffer b;
    b.set_text(kText);
    b.set_caret(0, 5, false);
    b.insert_text("ab");
    b.set_caret(anchor_line, anchor_col, false);
    b.set_caret(line, col, true);
    return b;
}

EditBuffer typed_at(int line, int col) { return typed(line, col, line, col); }

// An undone newline waits as a redo step behind the typed "ab".
EditBuffer with_redo() {
    EditBuffer b = typed_at(1, 4);
    b.newline();
    b.undo_once();
    return b;
}

// Every history slot taken.
EditBuffer full_history() {
    EditBuffer b;
    b.set_text(kText);
    for (std::size_t i = 0; i < EditBuffer::kMaxHistory; ++i) b.insert_text("step\n");
    return b;
}

// A text over several snapshot chunks, with a step recorded in the middle so
// that the next step shares chunks.  The lines edited are long enough to live
// on the heap; the others are short, which keeps the sweep quick.
EditBuffer long_text() {
    std::string text;
    for (int i = 0; i < 1000; ++i)
        text +=
            std::to_string(i) + (i == 500 || i == 700 ? " is a line of the longer text\n" : "\n");
    EditBuffer b;
    b.set_text(text);
    b.set_caret(500, 4, false);
    b.insert_text("x");
    b.set_caret(700, 2, false);
    return b;
}

// long_text() with the caret back where its typing left off.
EditBuffer long_text_typing() {
    EditBuffer b = long_text();
    b.set_caret(500, 5, false);
    return b;
}

struct Case {
    const char* id;
    std::function<EditBuffer()> fixture;
    Op op;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.id; }

const Case kCases[] = {
    {"TypingJoinsItsRun", [] { return typed_at(0, 7); }, [](EditBuffer& b) { b.insert_text("x"); }},
    {"TypingStartsAStep", [] { return typed_at(1, 5); }, [](EditBuffer& b) { b.insert_text("x"); }},
    {"TypingOverASelection", [] { return typed(1, 3, 0, 2); },
     [](EditBuffer& b) { b.insert_text("x"); }},
    {"PasteOfTwoLines", [] { return typed_at(0, 3); },
     [](EditBuffer& b) { b.insert_text("one\ntwo"); }},
    {"PasteOverASelection", [] { return typed(2, 4, 0, 9); },
     [](EditBuffer& b) {
         b.insert_text("first pasted line\r\nsecond\rthird and last pasted line");
     }},
    {"NewlineKeepsTheIndent", [] { return typed_at(1, 6); }, [](EditBuffer& b) { b.newline(); }},
    {"NewlineOverASelection", [] { return typed(2, 2, 1, 4); }, [](EditBuffer& b) { b.newline(); }},
    {"BackspaceInALine", [] { return typed_at(2, 12); }, [](EditBuffer& b) { b.backspace(); }},
    {"BackspaceJoinsLines", [] { return typed_at(1, 0); }, [](EditBuffer& b) { b.backspace(); }},
    {"CutBackspaceOverASelection", [] { return typed(2, 5, 0, 1); },
     [](EditBuffer& b) { b.backspace(); }},
    {"DeleteInALine", [] { return typed_at(2, 10); }, [](EditBuffer& b) { b.delete_forward(); }},
    {"DeleteJoinsLines", [] { return typed_at(0, 13); }, [](EditBuffer& b) { b.delete_forward(); }},
    {"DeleteOverASelection", [] { return typed(0, 3, 1, 8); },
     [](EditBuffer& b) { b.delete_forward(); }},
    {"DeleteSelection", [] { return typed(1, 8, 0, 3); },
     [](EditBuffer& b) { b.delete_selection(); }},
    {"Indent", [] { return typed_at(1, 2); }, [](EditBuffer& b) { b.indent(); }},
    {"IndentOverASelection", [] { return typed(1, 2, 0, 0); }, [](EditBuffer& b) { b.indent(); }},
    {"PushUndo", [] { return with_redo(); }, [](EditBuffer& b) { b.push_undo(); }},
    {"Undo", [] { return with_redo(); }, [](EditBuffer& b) { b.undo_once(); }},
    {"Redo", [] { return with_redo(); }, [](EditBuffer& b) { b.redo_once(); }},
    {"SetText", [] { return with_redo(); },
     [](EditBuffer& b) { b.set_text("a fresh text\r\nof three\rlines"); }},
    {"AStepPastTheHistoryLimit", full_history, [](EditBuffer& b) { b.newline(); }},
    {"UndoWithAFullHistory", full_history, [](EditBuffer& b) { b.undo_once(); }},
    {"TypingJoinsItsRunInALongLine", long_text_typing, [](EditBuffer& b) { b.insert_text("yz"); }},
    {"TypingInALongText", long_text, [](EditBuffer& b) { b.insert_text("yz"); }},
    {"NewlineInALongText", long_text, [](EditBuffer& b) { b.newline(); }},
    {"UndoInALongText", long_text, [](EditBuffer& b) { b.undo_once(); }},
};

class EditBufferAllocation : public testing::TestWithParam<Case> {};

// Every allocation of one edit fails in turn on a fresh fixture; each time
// the buffer must be as it was or as the edit makes it, and the edit made
// again after a failure must give the same buffer as without one.
TEST_P(EditBufferAllocation, EveryEditIsWholeOrNotAtAll) {
    const Case& c = GetParam();
    EditBuffer reference = c.fixture();
    reference.track_unchanged();
    const std::uint64_t since = reference.revision;
    const Seen before = seen(reference, since);
    c.op(reference);
    const Seen after = seen(reference, since);
    ASSERT_FALSE(before == after) << "the edit changes nothing";
    long k = 1;
    for (;; ++k) {
        ASSERT_LT(k, 100000) << "the edit never completes";
        EditBuffer b = c.fixture();
        b.track_unchanged();
        bool threw = run_failing(c.op, b, k);
        Seen got = seen(b, since);
        ASSERT_TRUE(got == after || (threw && got == before))
            << "allocation " << k << " failed\n got:    " << describe(got)
            << "\n before: " << describe(before) << "\n after:  " << describe(after);
        if (!threw) break;
        if (got == before) {
            c.op(b);
            ASSERT_TRUE(seen(b, since) == after)
                << "again after allocation " << k << " failed: " << describe(seen(b, since));
        }
    }
    EXPECT_GT(k, 1) << "the edit allocated nothing, so nothing was failed";
}

INSTANTIATE_TEST_SUITE_P(Edits, EditBufferAllocation, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.id; });

}  // namespace
}  // namespace lumra
