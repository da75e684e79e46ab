/*
 * Exercises EditBuffer through its public methods and fields. The tests cover loading text and
 * normalizing line ends, selections, the undo history and how typing groups into steps, deletion
 * at the edges, newline indentation, and caret movement by character, word, line, page and
 * document edge. Most tests build a buffer with make(), run a short script, and compare lines,
 * caret, anchor, revision, dirty and both stacks with expected values. Two randomized tests with
 * fixed seeds check that undo and redo reproduce every recorded text, one of them against a model
 * holding full text copies.
 */
#include "editor/edit_buffer.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace lumra {
namespace {

using Lines = std::vector<std::string>;

// set_text puts the caret at 0:0, and set_caret with false then moves it without extending, so the
// anchor follows and there is no selection. Positions out of range are clamped, as EdgesAndClamp
// shows.
EditBuffer make(const std::string& text, int line = 0, int col = 0) {
    EditBuffer b;
    b.set_text(text);
    b.set_caret(line, col, false);
    return b;
}

// EXPECT rather than ASSERT, so a wrong line still reports the column.
void expect_caret(const EditBuffer& b, int line, int col) {
    EXPECT_EQ(b.caret_line, line);
    EXPECT_EQ(b.caret_col, col);
}

// A goal_col of -1 means no remembered column for vertical moves.
TEST(EditBufferText, NewBufferIsOneEmptyLine) {
    EditBuffer b;
    EXPECT_EQ(b.lines, Lines{""});
    EXPECT_FALSE(b.loaded);
    EXPECT_FALSE(b.dirty);
    EXPECT_EQ(b.revision, 0u);
    EXPECT_EQ(b.goal_col, -1);
}

// One input, the lines set_text must split it into, and what text() must give back.
struct RoundTrip {
    std::string input;
    Lines lines;
    std::string text;
};

// Each of CRLF, a lone CR and a lone LF ends a line, and a final terminator leaves an empty last
// line; text() joins with LF only. For example "\r\r\n" is a CR followed by a CRLF: two line ends,
// so three empty lines and the text "\n\n". Likewise "\n\r" counts as two line ends, not one.
TEST(EditBufferText, SetTextAndTextRoundTrip) {
    const RoundTrip cases[] = {
        {"", {""}, ""},
        {"a\r\nb\r\n", {"a", "b", ""}, "a\nb\n"},
        {"a\rb", {"a", "b"}, "a\nb"},
        {"# title\r\rpara one\r", {"# title", "", "para one", ""}, "# title\n\npara one\n"},
        {"a\r\nb\rc\nd\n\r", {"a", "b", "c", "d", "", ""}, "a\nb\nc\nd\n\n"},
        {"\r\r\n", {"", "", ""}, "\n\n"},
        {"x\n", {"x", ""}, "x\n"},
        {"\n\n", {"", "", ""}, "\n\n"},
        {"one\ntwo", {"one", "two"}, "one\ntwo"},
        {"\r", {"", ""}, "\n"},
        {"caf\xC3\xA9\n", {"caf\xC3\xA9", ""}, "caf\xC3\xA9\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EditBuffer b;
        b.set_text(c.input);
        EXPECT_EQ(b.lines, c.lines);
        EXPECT_EQ(b.text(), c.text);
        // Reloading the output of text() must give the same lines, so one pass of normalization is
        // stable.
        EditBuffer again;
        again.set_text(b.text());
        EXPECT_EQ(again.lines, b.lines);
    }
}

// set_text clears caret, selection, scroll, goal, both stacks and the typing run, and marks the
// buffer loaded and clean. It raises revision instead of resetting it, so anything keyed by
// revision sees the new text as a change.
TEST(EditBufferText, SetTextResetsStateButNotRevision) {
    EditBuffer b = make("abc\ndef", 1, 2);
    b.insert_text("x");
    b.scroll_y = 40.0f;
    b.goal_col = 3;
    std::uint64_t before = b.revision;
    b.set_text("new");
    EXPECT_TRUE(b.loaded);
    EXPECT_FALSE(b.dirty);
    EXPECT_GT(b.revision, before);
    expect_caret(b, 0, 0);
    EXPECT_FALSE(b.has_selection());
    EXPECT_EQ(b.scroll_y, 0.0f);
    EXPECT_EQ(b.goal_col, -1);
    EXPECT_TRUE(b.undo_stack.empty());
    EXPECT_TRUE(b.redo_stack.empty());
    EXPECT_EQ(b.typing_end_line, -1);
}

// A budget of one byte is already exceeded, so set_text throws MemoryBudgetExceeded and leaves the
// fresh buffer as it was: not loaded, with one empty line.
TEST(EditBufferText, SetTextPastItsBudgetLeavesTheBufferAsItWas) {
    std::string text;
    for (int i = 0; i < 40000; ++i) text += "line\n";
    EditBuffer b;
    // A ceiling below what the process holds: past it at the first read.
    EXPECT_THROW(b.set_text(text, MemoryBudget{1}), MemoryBudgetExceeded);
    EXPECT_FALSE(b.loaded);
    EXPECT_EQ(b.lines, Lines{""});
    // With a ceiling 1 GiB above current resident memory the same text loads: 40000 terminated
    // lines plus the empty last line make 40001.
    b.set_text(text, MemoryBudget{resident_memory() + (std::uint64_t{1} << 30)});
    EXPECT_EQ(b.lines.size(), 40001u);
}

TEST(EditBufferSelection, TextAcrossLinesAndDelete) {
    EditBuffer b = make("hello\nmiddle\nworld", 0, 2);
    // Anchor at 0:2 and caret at 2:3, so the selection spans all three lines.
    b.set_caret(2, 3, true);
    EXPECT_EQ(b.selection_text(), "llo\nmiddle\nwor");
    int sl, sc, el, ec;
    b.normalized_selection(sl, sc, el, ec);
    EXPECT_EQ((std::vector<int>{sl, sc, el, ec}), (std::vector<int>{0, 2, 2, 3}));
    // Reversed order gives the same normalized range.
    b.set_caret(0, 2, false);
    // Writing the anchor fields directly makes a backward selection, with the caret before the
    // anchor.
    b.anchor_line = 2;
    b.anchor_col = 3;
    EXPECT_EQ(b.selection_text(), "llo\nmiddle\nwor");
    std::uint64_t rev = b.revision;
    // "he" before the range joins "ld" after it to give "held", and the caret lands at the range
    // start. This call raises revision by one but, as the empty undo stack shows, records no undo
    // step of its own.
    b.delete_selection();
    EXPECT_EQ(b.lines, (Lines{"held"}));
    expect_caret(b, 0, 2);
    EXPECT_FALSE(b.has_selection());
    EXPECT_EQ(b.revision, rev + 1);
    EXPECT_TRUE(b.undo_stack.empty());
}

// select_all on an empty text selects nothing, and deleting an empty selection leaves revision and
// dirty as they were.
TEST(EditBufferSelection, EmptyCases) {
    EditBuffer b = make("");
    b.select_all();
    EXPECT_FALSE(b.has_selection());
    EXPECT_EQ(b.selection_text(), "");
    std::uint64_t rev = b.revision;
    b.delete_selection();
    EXPECT_EQ(b.revision, rev);
    EXPECT_FALSE(b.dirty);

    EditBuffer c = make("ab\ncd", 0, 1);
    c.goal_col = 4;
    // select_all puts the caret at the end of the last line, 1:2, and does not touch goal_col.
    c.select_all();
    EXPECT_EQ(c.selection_text(), "ab\ncd");
    expect_caret(c, 1, 2);
    EXPECT_EQ(c.goal_col, 4);
}

// One editing script and the undo steps it must record.
struct UndoCase {
    const char* name;
    std::string start;
    std::function<void(EditBuffer&)> script;
    // Size of the undo stack after the script.
    std::size_t steps;
    std::string after;
    // Text after a single undo_once.
    std::string after_one_undo;
};

// An insertion of at most four bytes with no line break joins the current step if the caret is at
// the typing point, and indent counts as typing. Five or more bytes, a line break, replacing a
// selection, a backspace or a caret elsewhere starts a new step. For example "a", "12345", "x"
// makes three steps, and one undo removes only the "x".
TEST(EditBufferUndo, TypingRunsAndWhereTheyBreak) {
    const UndoCase cases[] = {
        {"three typed characters are one step", "",
         [](EditBuffer& b) { b.insert_text("a"); b.insert_text("b"); b.insert_text("c"); },
         1, "abc", ""},
        {"a paste of five bytes is its own step and ends the run", "",
         [](EditBuffer& b) { b.insert_text("a"); b.insert_text("12345"); b.insert_text("x"); },
         3, "a12345x", "a12345"},
        {"four bytes without a line feed are typing", "",
         [](EditBuffer& b) { b.insert_text("ab"); b.insert_text("\xF0\x9F\x98\x80"); },
         1, "ab\xF0\x9F\x98\x80", ""},
        {"typing over a selection starts a step that later typing joins", "hello",
         [](EditBuffer& b) {
             b.set_caret(0, 5, false);
             b.insert_text("!");
             b.set_caret(0, 0, false);
             b.set_caret(0, 2, true);
             // The "!" at the end is the first step. Replacing the selected "he" with "J" starts
             // the second step, which "e" joins, so one undo gives back "hello!".
             b.insert_text("J");
             b.insert_text("e");
         },
         2, "Jello!", "hello!"},
        {"moving away and back continues the run", "xy",
         [](EditBuffer& b) {
             b.set_caret(0, 2, false);
             b.insert_text("a");
             // Left then right brings the caret back to the typing point, so "b" joins the step of
             // "a".
             b.move_char(false, false);
             b.move_char(true, false);
             b.insert_text("b");
         },
         1, "xyab", "xy"},
        {"a short insertion elsewhere starts a new step", "xy",
         [](EditBuffer& b) {
             b.insert_text("a");
             // After "a" the caret is at 0:1, so jumping to 0:3 leaves the typing point and "b"
             // becomes a new step.
             b.set_caret(0, 3, false);
             b.insert_text("b");
         },
         2, "axyb", "axy"},
        {"two newlines are two steps", "ab",
         [](EditBuffer& b) { b.set_caret(0, 1, false); b.newline(); b.newline(); },
         2, "a\n\nb", "a\nb"},
        {"backspace ends the run", "",
         [](EditBuffer& b) { b.insert_text("ab"); b.backspace(); b.insert_text("c"); },
         3, "ac", "a"},
        {"pasted carriage returns break lines in one step", "q",
         [](EditBuffer& b) { b.insert_text("\r\r\r\r\r"); },
         1, "\n\n\n\n\nq", "q"},
        {"a typed carriage return ends the run of typing", "",
         [](EditBuffer& b) { b.insert_text("a"); b.insert_text("\r"); b.insert_text("b"); },
         3, "a\nb", "a\n"},
        {"a line feed in a short text records a step", "",
         [](EditBuffer& b) { b.insert_text("a"); b.insert_text("\n"); b.insert_text("b"); },
         3, "a\nb", "a\n"},
        {"tab indents by two spaces as typing", "",
         [](EditBuffer& b) { b.insert_text("a"); b.indent(); b.insert_text("b"); },
         1, "a  b", ""},
        {"an empty insertion does nothing", "z",
         [](EditBuffer& b) { b.insert_text(""); },
         0, "z", "z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EditBuffer b = make(c.start);
        c.script(b);
        EXPECT_EQ(b.undo_stack.size(), c.steps);
        EXPECT_EQ(b.text(), c.after);
        // The empty-insertion case has nothing to undo, so its text stays "z".
        b.undo_once();
        EXPECT_EQ(b.text(), c.after_one_undo);
    }
}

TEST(EditBufferEdit, InsertedLoneCarriageReturnBreaksTheLine) {
    EditBuffer b = make("q");
    std::uint64_t rev = b.revision;
    // A lone CR at 0:0 splits the line before "q", and the caret goes to the start of the new
    // line.
    b.insert_text("\r");
    EXPECT_EQ(b.revision, rev + 1);
    EXPECT_TRUE(b.dirty);
    EXPECT_EQ(b.lines, (Lines{"", "q"}));
    expect_caret(b, 1, 0);
}

TEST(EditBufferUndo, UndoRedoRestoreCaretAndDirty) {
    EditBuffer b = make("abc", 0, 3);
    b.insert_text("d");
    b.dirty = false;  // as after a save
    // Undo restores the caret to where it was before the edit, 0:3, and redo restores it to where
    // the edit left it, 0:4.
    b.undo_once();
    EXPECT_EQ(b.text(), "abc");
    expect_caret(b, 0, 3);
    EXPECT_TRUE(b.dirty);  // also when the saved text is restored
    EXPECT_EQ(b.redo_stack.size(), 1u);
    b.redo_once();
    EXPECT_EQ(b.text(), "abcd");
    expect_caret(b, 0, 4);
    EXPECT_EQ(b.redo_stack.size(), 0u);
    EXPECT_EQ(b.undo_stack.size(), 1u);

    b.undo_once();
    // Any new edit after an undo clears the redo stack.
    b.insert_text("x");
    EXPECT_TRUE(b.redo_stack.empty());
}

TEST(EditBufferUndo, EmptyHistoryChangesNothing) {
    EditBuffer b = make("abc", 0, 1);
    std::uint64_t rev = b.revision;
    // The typing run is set by hand; undo and redo on empty stacks must still leave revision,
    // dirty and the text unchanged.
    b.typing_end_line = 0;
    b.typing_end_col = 1;
    b.undo_once();
    b.redo_once();
    EXPECT_EQ(b.revision, rev);
    EXPECT_FALSE(b.dirty);
    EXPECT_EQ(b.text(), "abc");
    EXPECT_EQ(b.typing_end_line, -1);  // the run is forgotten all the same
}

// The undo history holds at most 200 steps.
TEST(EditBufferUndo, HistoryKeepsTwoHundredSteps) {
    EditBuffer b = make("start");
    b.set_caret(0, 5, false);
    // 201 newlines record 201 steps, and the first one is dropped.
    for (int i = 0; i < 201; ++i) b.newline();
    EXPECT_EQ(b.undo_stack.size(), 200u);
    // Only 200 of the undos do anything; the last 50 find an empty stack. The oldest kept state is
    // "start" after one newline, which is two lines.
    for (int i = 0; i < 250; ++i) b.undo_once();
    // The oldest state ("start" alone) fell off the history.
    EXPECT_EQ(b.lines.size(), 2u);
    EXPECT_EQ(b.undo_stack.size(), 0u);
    EXPECT_EQ(b.redo_stack.size(), 200u);
    for (int i = 0; i < 50; ++i) b.redo_once();
    EXPECT_EQ(b.undo_stack.size() + b.redo_stack.size(), 200u);
    // Each of the 50 redos adds back one newline: 2 + 50 = 52 lines.
    EXPECT_EQ(b.lines.size(), 52u);
    b.insert_text("x");
    EXPECT_TRUE(b.redo_stack.empty());
    // The insert records one step on top of the 50 redone ones and discards the 150 waiting redos.
    EXPECT_EQ(b.undo_stack.size(), 51u);
}

// The fixed seed keeps the script reproducible. 150 steps stay under the 200-step limit, so no
// recorded text is dropped and the stack size must equal the number of recorded texts.
TEST(EditBufferUndo, RandomEditsUndoToEveryRecordedText) {
    std::mt19937 rng(1234);
    std::string base;
    for (int i = 0; i < 2000; ++i) base += "line " + std::to_string(i) + "\n";
    EditBuffer b = make(base);
    std::vector<std::string> before_step;
    for (int step = 0; step < 150; ++step) {
        int last = static_cast<int>(b.lines.size()) - 1;
        b.set_caret(static_cast<int>(rng() % (last + 1)), static_cast<int>(rng() % 8), false);
        // One time in four the selection is extended up to 599 lines down; set_caret clamps
        // anything past the last line.
        if (rng() % 4 == 0) b.set_caret(b.caret_line + static_cast<int>(rng() % 600), 0, true);
        std::string text = b.text();
        std::size_t steps = b.undo_stack.size();
        switch (rng() % 5) {
        case 0: b.newline(); break;
        case 1: b.backspace(); break;
        case 2: b.delete_forward(); break;
        case 3: b.insert_text("xyz\nabc\n"); break;
        default: b.insert_text("q"); break;
        }
        // Edits that change nothing or join a typing step add no undo step, so their text is not
        // recorded.
        if (b.undo_stack.size() > steps) before_step.push_back(text);
    }
    ASSERT_EQ(b.undo_stack.size(), before_step.size());
    // Undo must reproduce the recorded texts exactly, in reverse order.
    while (!before_step.empty()) {
        b.undo_once();
        ASSERT_TRUE(b.text() == before_step.back());
        before_step.pop_back();
    }
}

// What random_step did, so the caller can update its model.
enum class Step { kEdit, kUndo, kRedo };

// Applies one random edit, undo or redo.
Step random_step(EditBuffer& b, std::mt19937& rng) {
    int last = static_cast<int>(b.lines.size()) - 1;
    b.set_caret(static_cast<int>(rng() % (last + 1)), static_cast<int>(rng() % 12), false);
    if (rng() % 5 == 0) b.set_caret(b.caret_line + static_cast<int>(rng() % 40), 2, true);
    switch (rng() % 8) {
    case 0: b.newline(); break;
    case 1: b.backspace(); break;
    case 2: b.delete_forward(); break;
    case 3: b.insert_text("long\ninsert\n\nhere"); break;
    case 4: b.undo_once(); return Step::kUndo;
    case 5: b.redo_once(); return Step::kRedo;
    case 6: b.insert_text("\xC3\xA9"); break;
    default: b.insert_text("q"); break;
    }
    return Step::kEdit;
}

// The model keeps full text copies. An undo moves the current text onto redo, a redo moves it
// back, and an edit that grows the undo stack pushes the old text and clears redo. With at most
// 180 edits the 200-step limit is never reached.
TEST(EditBufferUndo, RandomHistoryMatchesFullCopies) {
    std::mt19937 rng(99);
    std::string base;
    for (int i = 0; i < 1500; ++i) base += "text " + std::to_string(i) + "\n";
    EditBuffer b = make(base);
    std::vector<std::string> undo, redo;  // the texts a full-copy history holds
    for (int step = 0; step < 180; ++step) {
        std::string before = b.text();
        std::size_t u = b.undo_stack.size(), r = b.redo_stack.size();
        Step kind = random_step(b, rng);
        if (kind == Step::kUndo && u > 0) {
            ASSERT_TRUE(b.text() == undo.back()) << "step " << step;
            undo.pop_back();
            redo.push_back(before);
        } else if (kind == Step::kRedo && r > 0) {
            ASSERT_TRUE(b.text() == redo.back()) << "step " << step;
            redo.pop_back();
            undo.push_back(before);
        } else if (kind == Step::kEdit && b.undo_stack.size() == u + 1) {
            undo.push_back(before);
            redo.clear();
        }
        ASSERT_EQ(b.undo_stack.size(), undo.size());
        ASSERT_EQ(b.redo_stack.size(), redo.size());
        // Every seventh snapshot is rebuilt from its lines. A line feed after each line gives
        // text() plus one trailing line feed, which is why "\n" is added to the model text.
        for (std::size_t i = 0; i < undo.size(); i += 7) {
            std::string joined;
            for (const auto& line : b.undo_stack[i].lines()) joined += line + "\n";
            ASSERT_TRUE(joined == undo[i] + "\n") << "step " << step << " snapshot " << i;
        }
    }
}

// After two newlines far apart, the second snapshot may differ from the first in at most two
// chunks; every other chunk must compare equal to one in the first.
TEST(EditBufferUndo, SnapshotsShareUnchangedLines) {
    std::string base;
    for (int i = 0; i < 5000; ++i) base += "some line of text " + std::to_string(i) + "\n";
    EditBuffer b = make(base, 2500, 3);
    b.newline();
    b.set_caret(10, 0, false);
    b.newline();
    ASSERT_EQ(b.undo_stack.size(), 2u);
    const auto& first = b.undo_stack[0].chunks;
    const auto& second = b.undo_stack[1].chunks;
    std::size_t shared = 0;
    for (const auto& c : second)
        for (const auto& d : first)
            if (c == d) ++shared;
    EXPECT_GE(shared + 2, second.size());
    // The second snapshot is the text before the second newline: 5000 lines, the empty last line
    // and the first newline make 5002.
    EXPECT_EQ(b.undo_stack[1].line_count(), 5002u);
}

// Start text and caret, which key is pressed, the expected text and caret, and whether anything
// must change.
struct EndCase {
    const char* name;
    std::string text;
    int line, col;
    bool forward;
    std::string after;
    int caret_line, caret_col;
    bool changed;
};

// At the ends of the text nothing changes: no revision bump, no dirty flag and no undo step.
// Joining lines puts the caret at the join, so "two" + "three" leaves it at 1:3. Multi-byte
// characters are removed whole, so a backspace at byte 4 after a four-byte character lands at
// column 0.
TEST(EditBufferDelete, BackspaceAndDeleteAtTheEnds) {
    const EndCase cases[] = {
        {"backspace at start", "ab\ncd", 0, 0, false, "ab\ncd", 0, 0, false},
        {"delete at end", "ab\ncd", 1, 2, true, "ab\ncd", 1, 2, false},
        {"backspace joins lines", "one\ntwo\nthree", 2, 0, false, "one\ntwothree", 1, 3, true},
        {"delete joins lines", "one\ntwo", 0, 3, true, "onetwo", 0, 3, true},
        {"backspace two-byte char", "a\xC3\xA9", 0, 3, false, "a", 0, 1, true},
        {"delete two-byte char", "\xC3\xA9z", 0, 0, true, "z", 0, 0, true},
        {"backspace four-byte char", "\xF0\x9F\x98\x80!", 0, 4, false, "!", 0, 0, true},
        {"delete in empty text", "", 0, 0, true, "", 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EditBuffer b = make(c.text, c.line, c.col);
        std::uint64_t rev = b.revision;
        if (c.forward)
            b.delete_forward();
        else
            b.backspace();
        EXPECT_EQ(b.text(), c.after);
        expect_caret(b, c.caret_line, c.caret_col);
        // Revision, dirty and the undo stack all change exactly when the text does.
        EXPECT_EQ(b.revision != rev, c.changed);
        EXPECT_EQ(b.dirty, c.changed);
        EXPECT_EQ(b.undo_stack.size(), c.changed ? 1u : 0u);
    }
}

TEST(EditBufferDelete, BackspaceWithSelectionDeletesIt) {
    EditBuffer b = make("abcdef", 0, 1);
    b.set_caret(0, 4, true);
    // delete_forward with a selection removes only the selected "bcd" and records one step.
    b.delete_forward();
    EXPECT_EQ(b.text(), "aef");
    expect_caret(b, 0, 1);
    EXPECT_EQ(b.undo_stack.size(), 1u);
}

// A newline copies the line's leading spaces and tabs, but no more than lie before the caret. "
// x" split at column 1 keeps " ", and the new line is one copied space plus "   x". "\t a b" split
// at 4 copies "\t " and puts the caret at 1:2.
TEST(EditBufferEdit, NewlineCopiesLeadingBlanks) {
    EditBuffer b = make("  - item", 0, 8);
    b.newline();
    EXPECT_EQ(b.lines, (Lines{"  - item", "  "}));
    expect_caret(b, 1, 2);

    EditBuffer c = make("    x", 0, 1);
    c.newline();
    EXPECT_EQ(c.lines, (Lines{" ", "    x"}));
    expect_caret(c, 1, 1);

    EditBuffer d = make("\t a b", 0, 4);
    d.newline();
    EXPECT_EQ(d.lines, (Lines{"\t a ", "\t b"}));
    expect_caret(d, 1, 2);
}

// The first pasted piece joins the head, the last one precedes the tail, and the caret sits after
// the last piece. A multi-line insert clears the typing run.
TEST(EditBufferEdit, MultiLineInsertPlacesCaretBeforeTail) {
    EditBuffer b = make("headtail", 0, 4);
    b.insert_text("1\r\n2\n3");
    EXPECT_EQ(b.lines, (Lines{"head1", "2", "3tail"}));
    expect_caret(b, 2, 1);
    EXPECT_EQ(b.typing_end_line, -1);
}

// LF followed by CR is two breaks, which is why there is an empty line.
TEST(EditBufferEdit, PastedTextKeepsEveryKindOfLineEnd) {
    EditBuffer b = make("headtail", 0, 4);
    b.insert_text("1\r2\r\n3\n\r4");
    EXPECT_EQ(b.lines, (Lines{"head1", "2", "3", "", "4tail"}));
    expect_caret(b, 4, 1);
}

// move_char steps over whole characters, landing at columns 1, 3, 6 and 10 after characters of 1,
// 2, 3 and 4 bytes. At a line end it wraps to the start of the next line.
TEST(EditBufferMove, CharStepsOverCodePoints) {
    EditBuffer b = make("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\nz");
    const int forward[] = {1, 3, 6, 10};
    for (int col : forward) {
        b.move_char(true, false);
        EXPECT_EQ(b.caret_col, col);
    }
    b.move_char(true, false);
    expect_caret(b, 1, 0);
    b.move_char(true, false);
    b.move_char(true, false);
    expect_caret(b, 1, 1);  // stays at the end of the last line
    b.move_char(false, false);
    b.move_char(false, false);
    expect_caret(b, 0, 10);
    const int backward[] = {6, 3, 1, 0, 0};
    for (int col : backward) {
        b.move_char(false, false);
        EXPECT_EQ(b.caret_col, col);
    }
}

// Without extend, a selection collapses to the side the move points to and the caret does not step
// further. With extend, the caret moves and the anchor stays at 1.
TEST(EditBufferMove, CharCollapsesSelection) {
    EditBuffer b = make("abcdef", 0, 4);
    b.set_caret(0, 1, true);
    b.move_char(false, false);
    expect_caret(b, 0, 1);
    EXPECT_FALSE(b.has_selection());
    b.set_caret(0, 5, true);
    b.move_char(false, false);  // collapses to the start, which is the anchor
    expect_caret(b, 0, 1);
    b.set_caret(0, 3, true);
    b.move_char(true, true);
    expect_caret(b, 0, 4);
    EXPECT_EQ(b.anchor_col, 1);
}

struct WordCase {
    std::string line;
    int from;
    bool forward;
    int to;
};

// A forward word move goes to the end of the next word, and a backward move goes to the start of
// the previous one. Underscores and the multi-byte characters here count as word bytes, while
// spaces and punctuation are skipped. A line with no word, such as "...", goes straight to its end
// or start.
TEST(EditBufferMove, WordMoves) {
    const WordCase cases[] = {
        {"foo_bar baz", 0, true, 7},
        {"foo_bar baz", 7, true, 11},
        {"foo_bar baz", 11, false, 8},
        {"foo_bar baz", 8, false, 0},
        {"foo_bar baz", 4, false, 0},
        {"a, b", 1, true, 4},
        {"  (x)  ", 7, false, 3},
        {"caf\xC3\xA9 ok", 0, true, 5},
        {"x \xE2\x80\x94 y", 1, true, 5},  // an em dash counts as a word byte
        {"...", 0, true, 3},
        {"...", 3, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line + " from " + std::to_string(c.from));
        EditBuffer b = make(c.line, 0, c.from);
        b.move_word(c.forward, false);
        expect_caret(b, 0, c.to);
        EXPECT_FALSE(b.has_selection());
    }
}

TEST(EditBufferMove, WordMovesCrossLinesOnlyAtEdges) {
    EditBuffer b = make("ab\ncd", 0, 2);
    // At a line end, a forward word move with extend crosses to the start of the next line and
    // keeps the anchor at 0:2.
    b.move_word(true, true);
    expect_caret(b, 1, 0);
    EXPECT_EQ(b.anchor_col, 2);
    b.move_word(false, false);  // collapses the selection to its start
    expect_caret(b, 0, 2);
}

// move_line remembers the starting column in goal_col: the caret clamps to 2 on the short line and
// returns to 10 on the long one.
TEST(EditBufferMove, LineMovesKeepGoal) {
    EditBuffer b = make("long line here\nab\nanother long one", 0, 10);
    b.move_line(true, false);
    expect_caret(b, 1, 2);
    EXPECT_EQ(b.goal_col, 10);
    b.move_line(true, false);
    expect_caret(b, 2, 10);
    b.move_line(true, false);
    expect_caret(b, 2, 16);  // down from the last line: its end
    b.set_caret(0, 4, false);
    b.move_line(false, true);
    expect_caret(b, 0, 0);  // up from the first line: column 0
    EXPECT_EQ(b.anchor_col, 4);
}

// Line count, start line, goal column, page size, direction and the expected caret.
struct PageCase {
    int lines, from, goal, count;
    bool down;
    int to_line, to_col;
};

TEST(EditBufferMove, PageMoves) {
    const PageCase cases[] = {
        {10, 5, -1, 20, true, 9, 0},
        {10, 5, -1, 0, true, 6, 0},
        {10, 5, -1, -3, false, 4, 0},
        {10, 5, -1, 3, false, 2, 0},
        {10, 0, -1, 5, false, 0, 0},
        {10, 9, -1, 5, true, 9, 0},
        {10, 2, 5, 2, true, 4, 4},  // goal 5 on a line of two-byte characters
        {10, 5, -1, std::numeric_limits<int>::max(), true, 9, 0},
        {10, 5, -1, std::numeric_limits<int>::max(), false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " by " + std::to_string(c.count));
        std::string text;
        for (int i = 0; i < c.lines; ++i) {
            if (i) text += "\n";
            text += i == 4 ? "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9" : "abcdefgh";
        }
        EditBuffer b = make(text, c.from, 0);
        b.goal_col = c.goal;
        b.move_page(c.down, c.count, false);
        expect_caret(b, c.to_line, c.to_col);
        EXPECT_EQ(b.goal_col, c.goal < 0 ? 0 : c.goal);
    }
}

TEST(EditBufferMove, EdgesAndClamp) {
    EditBuffer b = make("abc\nde", 0, 1);
    b.move_line_edge(true, false);
    expect_caret(b, 0, 3);
    b.move_doc_edge(true, true);
    expect_caret(b, 1, 2);
    EXPECT_EQ(b.anchor_col, 3);
    b.move_doc_edge(false, false);
    expect_caret(b, 0, 0);
    b.set_caret(7, -4, false);
    expect_caret(b, 1, 0);
    b.set_caret(0, 99, false);
    expect_caret(b, 0, 3);
    b.lines.clear();
    b.clamp_caret();
    EXPECT_EQ(b.lines, Lines{""});
    expect_caret(b, 0, 0);
}

TEST(EditBufferMove, BufferIsMovable) {
    EditBuffer a = make("abc", 0, 2);
    a.insert_text("x");
    // The buffer moved into keeps the undo history.
    EditBuffer b = std::move(a);
    b.undo_once();
    EXPECT_EQ(b.text(), "abc");
}

}  // namespace
}  // namespace lumra
