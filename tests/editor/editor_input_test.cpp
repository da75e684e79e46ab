/*
 * Tests how the editor view handles input events on an EditBuffer, using the EditorViewTest
 * fixture. Each test loads text into a buffer and places the caret and anchor with set_caret. It
 * then sends synthetic key, text, mouse-button, motion or wheel events to view.handle_event along
 * with a view rectangle. Afterwards it checks the buffer's text, caret, anchor, goal column,
 * scroll offset and undo stack, plus the clipboard and the return value. In these tests the return
 * value is true for editing keys, text input, cuts, non-empty pastes and undo or redo, even when
 * nothing changes; it is false for movement, selection, copying, scrolling and mouse input.
 */
#include "view_fixture.h"

#include <string>

namespace lumra::test {
namespace {

// One row of the key table: a starting text, caret and anchor, one key press with modifiers, and
// the expected return value, text, caret and anchor afterwards.
struct KeyCase {
    const char* name;
    std::string text;
    int caret_line, caret_col;
    int anchor_line, anchor_col;  // -1: on the caret
    SDL_Keycode key;
    SDL_Keymod mod;
    // Expected return value of handle_event for this key.
    bool result;
    std::string after;
    int to_line, to_col;
    int to_anchor_line, to_anchor_col;  // -1: on the caret
};

constexpr SDL_Keymod kNone = SDL_KMOD_NONE;
constexpr SDL_Keymod kShift = SDL_KMOD_LSHIFT;
constexpr SDL_Keymod kCtrl = SDL_KMOD_LCTRL;
// Built from the right-hand keys, so the table also checks that right-side modifiers count the
// same as the left-hand ones used by kShift and kCtrl.
constexpr SDL_Keymod kCtrlShift = SDL_KMOD_RCTRL | SDL_KMOD_RSHIFT;

TEST_F(EditorViewTest, KeyTable) {
    const std::string two = "abc def\nghij";
    const KeyCase cases[] = {
        {"home", two, 1, 2, -1, 0, SDLK_HOME, kNone, false, two, 1, 0, -1, 0},
        {"shift home", two, 1, 2, -1, 0, SDLK_HOME, kShift, false, two, 1, 0, 1, 2},
        {"ctrl home", two, 1, 2, -1, 0, SDLK_HOME, kCtrl, false, two, 0, 0, -1, 0},
        {"end", two, 0, 1, -1, 0, SDLK_END, kNone, false, two, 0, 7, -1, 0},
        {"ctrl shift end", two, 0, 1, -1, 0, SDLK_END, kCtrlShift, false, two, 1, 4, 0, 1},
        {"right", two, 0, 7, -1, 0, SDLK_RIGHT, kNone, false, two, 1, 0, -1, 0},
        {"ctrl right", two, 0, 1, -1, 0, SDLK_RIGHT, kCtrl, false, two, 0, 3, -1, 0},
        {"shift left", two, 0, 3, -1, 0, SDLK_LEFT, kShift, false, two, 0, 2, 0, 3},
        {"ctrl left", two, 0, 6, -1, 0, SDLK_LEFT, kCtrl, false, two, 0, 4, -1, 0},
        {"alt left is left", two, 0, 6, -1, 0, SDLK_LEFT, SDL_KMOD_LALT, false, two, 0, 5, -1, 0},
        {"left collapses", two, 0, 6, 0, 2, SDLK_LEFT, kNone, false, two, 0, 2, -1, 0},
        {"down", two, 0, 2, -1, 0, SDLK_DOWN, kNone, false, two, 1, 2, -1, 0},
        {"shift up", two, 1, 3, -1, 0, SDLK_UP, kShift, false, two, 0, 3, 1, 3},
        {"return", two, 0, 3, -1, 0, SDLK_RETURN, kNone, true, "abc\n def\nghij", 1, 0, -1, 0},
        {"keypad enter", two, 1, 4, -1, 0, SDLK_KP_ENTER, kCtrl, true, two + "\n", 2, 0, -1, 0},
        {"backspace", two, 1, 0, -1, 0, SDLK_BACKSPACE, kNone, true, "abc defghij", 0, 7, -1, 0},
        {"backspace at start", two, 0, 0, -1, 0, SDLK_BACKSPACE, kNone, true, two, 0, 0, -1, 0},
        {"delete", two, 0, 0, -1, 0, SDLK_DELETE, kNone, true, "bc def\nghij", 0, 0, -1, 0},
        {"delete at end", two, 1, 4, -1, 0, SDLK_DELETE, kNone, true, two, 1, 4, -1, 0},
        {"tab", two, 0, 0, -1, 0, SDLK_TAB, kNone, true, "  " + two, 0, 2, -1, 0},
        {"tab over selection", two, 0, 3, 0, 0, SDLK_TAB, kShift, true, "   def\nghij", 0, 2, -1, 0},
        {"ctrl tab", two, 0, 0, -1, 0, SDLK_TAB, kCtrl, false, two, 0, 0, -1, 0},
        {"ctrl a", two, 0, 3, -1, 0, SDLK_A, kCtrl, false, two, 1, 4, 0, 0},
        {"plain a", two, 0, 3, -1, 0, SDLK_A, kNone, false, two, 0, 3, -1, 0},
        {"ctrl z empty", two, 0, 3, -1, 0, SDLK_Z, kCtrl, true, two, 0, 3, -1, 0},
        {"ctrl shift z empty", two, 0, 3, -1, 0, SDLK_Z, kCtrlShift, true, two, 0, 3, -1, 0},
        {"ctrl y empty", two, 0, 3, -1, 0, SDLK_Y, kCtrl, true, two, 0, 3, -1, 0},
        {"plain z", two, 0, 3, -1, 0, SDLK_Z, kNone, false, two, 0, 3, -1, 0},
        {"plain y", two, 0, 3, -1, 0, SDLK_Y, kNone, false, two, 0, 3, -1, 0},
        {"plain x", two, 0, 3, 0, 0, SDLK_X, kNone, false, two, 0, 3, 0, 0},
        {"plain v", two, 0, 3, -1, 0, SDLK_V, kNone, false, two, 0, 3, -1, 0},
        {"ctrl x nothing selected", two, 0, 3, -1, 0, SDLK_X, kCtrl, false, two, 0, 3, -1, 0},
        {"f5", two, 0, 3, -1, 0, SDLK_F5, kNone, false, two, 0, 3, -1, 0},
        {"escape", two, 0, 3, -1, 0, SDLK_ESCAPE, kNone, false, two, 0, 3, -1, 0},
    };
    // Large enough that the two short lines never wrap.
    SDL_FRect rect{0, 0, 600, 400};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EditBuffer b = load(c.text);
        // Each case loads a new buffer, so the view is invalidated before it handles that buffer.
        view.invalidate();
        // The first call, with false, puts both ends at the anchor position; the second, with
        // true, moves only the caret and keeps the anchor. Together they build the selection.
        // Swapping the order would collapse it.
        b.set_caret(c.anchor_line < 0 ? c.caret_line : c.anchor_line,
                    c.anchor_line < 0 ? c.caret_col : c.anchor_col, false);
        b.set_caret(c.caret_line, c.caret_col, true);
        EXPECT_EQ(view.handle_event(key_event(c.key, c.mod), b, rect), c.result);
        EXPECT_EQ(b.text(), c.after);
        EXPECT_EQ(b.caret_line, c.to_line);
        EXPECT_EQ(b.caret_col, c.to_col);
        // A negative expected anchor line means the anchor should sit on the expected caret, that
        // is, no selection.
        EXPECT_EQ(b.anchor_line, c.to_anchor_line < 0 ? c.to_line : c.to_anchor_line);
        EXPECT_EQ(b.anchor_col, c.to_anchor_line < 0 ? c.to_col : c.to_anchor_col);
    }
}

TEST_F(EditorViewTest, TextInputTypesAndJoinsARun) {
    EditBuffer b = load("hello");
    SDL_FRect rect{0, 0, 600, 400};
    b.set_caret(0, 5, false);
    // Typing at the end of "hello" appends there.
    EXPECT_TRUE(view.handle_event(text_event(" w"), b, rect));
    // A two-byte UTF-8 sequence; caret_col below counts it as two columns, so columns are byte
    // offsets: 5 + 2 + 2 = 9.
    EXPECT_TRUE(view.handle_event(text_event("\xC3\xB6"), b, rect));
    // Empty text input is still reported as handled.
    EXPECT_TRUE(view.handle_event(text_event(""), b, rect));
    EXPECT_EQ(b.text(), "hello w\xC3\xB6");
    EXPECT_EQ(b.caret_col, 9);
    // Consecutive text inputs join into a single undo entry, so one ctrl-z removes all of them and
    // one ctrl-y brings them back.
    EXPECT_EQ(b.undo_stack.size(), 1u);
    EXPECT_TRUE(view.handle_event(key_event(SDLK_Z, kCtrl), b, rect));
    EXPECT_EQ(b.text(), "hello");
    EXPECT_TRUE(view.handle_event(key_event(SDLK_Y, kCtrl), b, rect));
    EXPECT_EQ(b.text(), "hello w\xC3\xB6");
}

TEST_F(EditorViewTest, CopyCutAndPaste) {
    SDL_FRect rect{0, 0, 600, 400};
    // Seeds the clipboard so the test can show that copy and cut without a selection leave it
    // untouched.
    ASSERT_TRUE(SDL_SetClipboardText("untouched"));
    EditBuffer b = load("one two\nthree");
    b.set_caret(0, 3, false);
    // With no selection, copy and cut both return false and do nothing.
    EXPECT_FALSE(view.handle_event(key_event(SDLK_C, kCtrl), b, rect));
    EXPECT_FALSE(view.handle_event(key_event(SDLK_X, kCtrl), b, rect));
    char* clip = SDL_GetClipboardText();
    EXPECT_STREQ(clip, "untouched");
    SDL_free(clip);

    // Extends from (0,3) to (1,2), selecting " two\nth" across the line break.
    b.set_caret(1, 2, true);
    // Copy returns false and leaves the text as it is.
    EXPECT_FALSE(view.handle_event(key_event(SDLK_C, kCtrl), b, rect));
    clip = SDL_GetClipboardText();
    EXPECT_STREQ(clip, " two\nth");
    SDL_free(clip);
    EXPECT_EQ(b.text(), "one two\nthree");

    // Cut returns true, removes the selection and leaves the caret at the selection start, column
    // 3.
    EXPECT_TRUE(view.handle_event(key_event(SDLK_X, kCtrl), b, rect));
    EXPECT_EQ(b.text(), "oneree");
    EXPECT_EQ(b.caret_col, 3);
    clip = SDL_GetClipboardText();
    EXPECT_STREQ(clip, " two\nth");
    SDL_free(clip);
    EXPECT_TRUE(view.handle_event(key_event(SDLK_Z, kCtrl), b, rect));
    EXPECT_EQ(b.text(), "one two\nthree");

    // Pasted CRLF line endings become plain line feeds. The caret ends just after the pasted text,
    // at the start of the third line.
    ASSERT_TRUE(SDL_SetClipboardText("a\r\nb\r\n"));
    b.set_caret(0, 0, false);
    EXPECT_TRUE(view.handle_event(key_event(SDLK_V, kCtrl), b, rect));
    EXPECT_EQ(b.text(), "a\nb\none two\nthree");
    EXPECT_EQ(b.caret_line, 2);
    EXPECT_EQ(b.caret_col, 0);

    // An empty clipboard makes paste return false without touching the buffer, shown by the
    // unchanged revision.
    ASSERT_TRUE(SDL_SetClipboardText(""));
    std::uint64_t rev = b.revision;
    EXPECT_FALSE(view.handle_event(key_event(SDLK_V, kCtrl), b, rect));
    EXPECT_EQ(b.revision, rev);
}

// A paste straight after typing joins the same undo entry as the typed text, as ctrl-y and ctrl-z
// show for plain typing above.
TEST_F(EditorViewTest, ShortPasteJoinsTypingRun) {
    SDL_FRect rect{0, 0, 600, 400};
    EditBuffer b = load("");
    view.handle_event(text_event("ab"), b, rect);
    ASSERT_TRUE(SDL_SetClipboardText("cd"));
    EXPECT_TRUE(view.handle_event(key_event(SDLK_V, kCtrl), b, rect));
    EXPECT_EQ(b.text(), "abcd");
    EXPECT_EQ(b.undo_stack.size(), 1u);
}

TEST_F(EditorViewTest, MousePressMapsToPositions) {
    // Line 0 wraps into "0123456789" and "abcdef"; line 1 is "xy".
    EditBuffer b = load("0123456789abcdef\nxy");
    SDL_FRect rect = rect_for(10);
    float left = text_left(rect), cw = view.char_width();
    struct Press {
        const char* name;
        float x, y;
        int line, col;
    };
    // Presses map to text positions as follows. The gutter maps to the start of its row, so row 1
    // gives column 10. Within a cell the nearest boundary wins, so 2.6 cells gives 3 and 2.4 gives
    // 2. Right of a row clamps to that row's end. Below the text snaps to the last line, and above
    // it to row 0.
    const Press cases[] = {
        {"gutter beside row 1", 4, row_y(rect, 1), 0, 10},
        {"cell boundary rounds", left + cw * 2.6f, row_y(rect, 0), 0, 3},
        {"left half of a cell", left + cw * 2.4f, row_y(rect, 0), 0, 2},
        {"right of a wrapped row", left + cw * 10 + 8, row_y(rect, 0), 0, 10},
        {"right of the last row", left + cw * 10 + 8, row_y(rect, 1), 0, 16},
        {"below the last row", left + cw * 1.2f, row_y(rect, 9), 1, 1},
        {"above the first row", left + cw * 1.2f, 2, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Resets the caret and goal column before each press, so the checks show that the press
        // replaced them.
        b.set_caret(1, 2, false);
        b.goal_col = 3;
        EXPECT_FALSE(view.handle_event(button_event(SDL_EVENT_MOUSE_BUTTON_DOWN, c.x, c.y), b, rect));
        EXPECT_EQ(b.caret_line, c.line);
        EXPECT_EQ(b.caret_col, c.col);
        EXPECT_FALSE(b.has_selection());
        EXPECT_EQ(b.goal_col, -1);
        EXPECT_TRUE(view.dragging);
        // Releasing the button anywhere, even outside the view, ends the drag.
        EXPECT_FALSE(view.handle_event(button_event(SDL_EVENT_MOUSE_BUTTON_UP, -50, -50), b, rect));
        EXPECT_FALSE(view.dragging);
    }
}

TEST_F(EditorViewTest, PressesThatDoNothing) {
    EditBuffer b = load("abc\ndef");
    // The view is offset, so x = 5 lies left of it and x = 310, its right edge, counts as outside.
    SDL_FRect rect{10, 10, 300, 200};
    b.set_caret(1, 1, false);
    EXPECT_FALSE(view.handle_event(button_event(SDL_EVENT_MOUSE_BUTTON_DOWN, 5, 50), b, rect));
    EXPECT_FALSE(view.handle_event(button_event(SDL_EVENT_MOUSE_BUTTON_DOWN, 310, 50), b, rect));
    // Right-button presses are ignored.
    EXPECT_FALSE(view.handle_event(
        button_event(SDL_EVENT_MOUSE_BUTTON_DOWN, 100, 20, SDL_BUTTON_RIGHT), b, rect));
    EXPECT_FALSE(view.dragging);
    // Motion with no drag in progress moves nothing.
    EXPECT_FALSE(view.handle_event(motion_event(100, 20), b, rect));
    EXPECT_EQ(b.caret_line, 1);
    EXPECT_EQ(b.caret_col, 1);
}

TEST_F(EditorViewTest, ShiftPressExtendsAndDoubleClickIsAPress) {
    EditBuffer b = load("abcdef\nghijkl");
    SDL_FRect rect{0, 0, 600, 400};
    float left = text_left(rect), cw = view.char_width();
    b.set_caret(0, 1, false);
    // The press reads the modifier state from SDL, not from the event, so shift is set around the
    // call and cleared afterwards. Otherwise later presses would also extend.
    SDL_SetModState(SDL_KMOD_LSHIFT);
    view.handle_event(button_event(SDL_EVENT_MOUSE_BUTTON_DOWN, left + cw * 3, row_y(rect, 1)), b, rect);
    SDL_SetModState(SDL_KMOD_NONE);
    // Anchor (0,1) stays and the caret moves to (1,3).
    EXPECT_EQ(b.selection_text(), "bcdef\nghi");
    view.handle_event(button_event(SDL_EVENT_MOUSE_BUTTON_UP, 0, 0), b, rect);
    // A double click, with a click count of 2, behaves as a plain press: it collapses the
    // selection at column 2.
    view.handle_event(
        button_event(SDL_EVENT_MOUSE_BUTTON_DOWN, left + cw * 2, row_y(rect, 0), SDL_BUTTON_LEFT, 2),
        b, rect);
    EXPECT_FALSE(b.has_selection());
    EXPECT_EQ(b.caret_col, 2);
}

TEST_F(EditorViewTest, DraggingBelowTheViewScrollsOneStepPerMotion) {
    std::string text;
    for (int i = 0; i < 80; ++i) text += "row " + std::to_string(i) + "\n";
    EditBuffer b = load(text);
    float lh = view.line_height();
    // Ten rows fit in the view, so rows 10 and beyond start off-screen.
    SDL_FRect rect{0, 0, 400, 16 + lh * 10};
    float left = text_left(rect);
    view.handle_event(button_event(SDL_EVENT_MOUSE_BUTTON_DOWN, left, row_y(rect, 2)), b, rect);
    EXPECT_EQ(b.caret_line, 2);
    // Dragging within the view extends the selection without scrolling.
    view.handle_event(motion_event(left + 5, row_y(rect, 4)), b, rect);
    EXPECT_EQ(b.caret_line, 4);
    EXPECT_EQ(b.anchor_line, 2);
    EXPECT_EQ(b.scroll_y, 0.0f);
    // A point below the view's bottom edge.
    float below = rect.h + 5;
    view.handle_event(motion_event(left, below), b, rect);
    int first = b.caret_line;
    EXPECT_GE(first, 10);
    EXPECT_GT(b.scroll_y, 0.0f);
    float scrolled = b.scroll_y;
    // Each motion event below the view scrolls one more step. Repeating the same position keeps
    // moving the caret and scrolling; nothing scrolls between events.
    view.handle_event(motion_event(left, below), b, rect);
    EXPECT_GT(b.caret_line, first);
    EXPECT_GT(b.scroll_y, scrolled);
    EXPECT_EQ(b.anchor_line, 2);
    EXPECT_EQ(b.selection_text().substr(0, 6), "row 2\n");
    // After release, further motion below the view no longer moves the caret.
    view.handle_event(button_event(SDL_EVENT_MOUSE_BUTTON_UP, left, below), b, rect);
    int line = b.caret_line;
    view.handle_event(motion_event(left, below), b, rect);
    EXPECT_EQ(b.caret_line, line);
}

TEST_F(EditorViewTest, WheelScrollsOnlyOverTheView) {
    std::string text;
    for (int i = 0; i < 40; ++i) text += "w\n";
    EditBuffer b = load(text);  // 41 lines
    float lh = view.line_height();
    SDL_FRect rect{0, 0, 300, 16 + lh * 10};
    // The pointer is placed right of the 300-wide view. The wheel event carries no position, so
    // the view uses the SDL mouse state.
    SDL_WarpMouseInWindow(screen.window(), 350, 50);
    SDL_PumpEvents();
    float mx = 0, my = 0;
    SDL_GetMouseState(&mx, &my);
    // Stops the test if the video driver ignores the warp, because every check below depends on
    // the pointer position.
    ASSERT_EQ(mx, 350.0f) << "the offscreen driver does not track the warped pointer";
    EXPECT_FALSE(view.handle_event(wheel_event(-1), b, rect));
    EXPECT_EQ(b.scroll_y, 0.0f);

    SDL_WarpMouseInWindow(screen.window(), 100, 50);
    SDL_PumpEvents();
    EXPECT_FALSE(view.handle_event(wheel_event(-1), b, rect));
    // Each wheel notch scrolls three lines; a negative value scrolls down.
    EXPECT_EQ(b.scroll_y, lh * 3);
    EXPECT_FALSE(view.handle_event(wheel_event(-100), b, rect));
    // Scrolling clamps at 41 lines minus 10 visible rows, which is 31 lines.
    EXPECT_EQ(b.scroll_y, lh * 31);  // the last row's bottom at the view's bottom
    EXPECT_FALSE(view.handle_event(wheel_event(2), b, rect));
    // Two notches up from 31 lines: 31 - 6 = 25.
    EXPECT_EQ(b.scroll_y, lh * 25);
    EXPECT_FALSE(view.handle_event(wheel_event(100), b, rect));
    EXPECT_EQ(b.scroll_y, 0.0f);
    // Wheel scrolling never moves the caret.
    EXPECT_EQ(b.caret_line, 0);
}

TEST_F(EditorViewTest, AnyKeyScrollsBackToTheCaret) {
    std::string text;
    for (int i = 0; i < 100; ++i) text += "line\n";
    EditBuffer b = load(text);
    float lh = view.line_height();
    SDL_FRect rect{0, 0, 400, 16 + lh * 10};
    b.set_caret(50, 0, false);
    b.scroll_y = 0;
    // F5 is not handled, yet the view still scrolls the caret into view: 50 + 1 - 10 = 41 lines.
    EXPECT_FALSE(view.handle_event(key_event(SDLK_F5), b, rect));
    EXPECT_EQ(b.scroll_y, lh * 41);  // row 50 ends flush with the bottom
    b.set_caret(5, 0, false);
    EXPECT_FALSE(view.handle_event(key_event(SDLK_F5), b, rect));
    EXPECT_EQ(b.scroll_y, lh * 5);  // flush with the top
}

// Lines have 19, 3 and 17 columns. The goal column 10 survives the clamp to column 3 on the short
// middle line.
TEST_F(EditorViewTest, UpAndDownKeepTheGoalCell) {
    EditBuffer b = load("a long line of text\nabc\nanother long line");
    SDL_FRect rect{0, 0, 600, 400};
    b.set_caret(0, 10, false);
    const int cols[][2] = {{1, 3}, {2, 10}};
    for (const auto& at : cols) {
        view.handle_event(key_event(SDLK_DOWN), b, rect);
        EXPECT_EQ(b.caret_line, at[0]);
        EXPECT_EQ(b.caret_col, at[1]);
    }
    view.handle_event(key_event(SDLK_UP), b, rect);
    view.handle_event(key_event(SDLK_UP), b, rect);
    EXPECT_EQ(b.caret_line, 0);
    EXPECT_EQ(b.caret_col, 10);
    // Up on the first line jumps to column 0 and clears the goal column; down on the last line
    // jumps to its end, column 17.
    view.handle_event(key_event(SDLK_UP), b, rect);
    EXPECT_EQ(b.caret_col, 0);
    EXPECT_EQ(b.goal_col, -1);
    b.set_caret(2, 3, false);
    view.handle_event(key_event(SDLK_DOWN), b, rect);
    EXPECT_EQ(b.caret_line, 2);
    EXPECT_EQ(b.caret_col, 17);
    EXPECT_EQ(b.goal_col, -1);
}

TEST_F(EditorViewTest, UpAndDownMoveByWrappedRows) {
    // Rows: "aaaaa " / "bbbbbbbbb" on line 0, then "cc" on line 1.
    EditBuffer b = load("aaaaa bbbbbbbbb\ncc");
    SDL_FRect rect = rect_for(10);
    // The caret starts at column 3 of the first row, "aaaaa ".
    b.set_caret(0, 3, false);
    view.handle_event(key_event(SDLK_DOWN), b, rect);
    EXPECT_EQ(b.caret_line, 0);
    EXPECT_EQ(b.caret_col, 9);
    view.handle_event(key_event(SDLK_DOWN, kShift), b, rect);
    EXPECT_EQ(b.caret_line, 1);
    EXPECT_EQ(b.caret_col, 2);
    EXPECT_EQ(b.anchor_col, 9);
    // The goal is kept as a cell within the row, 3, while the short line "cc" clamps the caret to
    // column 2.
    EXPECT_EQ(b.goal_col, 3);
    // A caret at a wrap point sits on the row that starts there.
    b.set_caret(0, 6, false);
    view.handle_event(key_event(SDLK_UP), b, rect);
    // From column 6, the start of the second row, up goes to column 0 of the row above.
    EXPECT_EQ(b.caret_col, 0);
}

TEST_F(EditorViewTest, PageDownMovesLogicalLines) {
    std::string text;
    // Each 30-character line wraps into three rows at ten columns.
    for (int i = 0; i < 100; ++i) text += std::string(30, 'x') + "\n";
    EditBuffer b = load(text);
    float lh = view.line_height();
    SDL_FRect rect = rect_for(10, 16 + lh * 30 + lh / 2);
    // The extra half row does not count, so 30 whole rows are visible.
    ASSERT_EQ(view.visible_lines(rect), 30);
    b.set_caret(0, 4, false);
    EXPECT_FALSE(view.handle_event(key_event(SDLK_PAGEDOWN), b, rect));
    // Page down moves by 30 logical lines, not by rows, and keeps the column.
    EXPECT_EQ(b.caret_line, 30);
    EXPECT_EQ(b.caret_col, 4);
    EXPECT_GT(b.scroll_y, 0.0f);
    EXPECT_FALSE(view.handle_event(key_event(SDLK_PAGEUP, kShift), b, rect));
    EXPECT_EQ(b.caret_line, 0);
    EXPECT_EQ(b.anchor_line, 30);
    EXPECT_EQ(b.scroll_y, 0.0f);
}

TEST_F(EditorViewTest, OtherEventsAreIgnored) {
    EditBuffer b = load("abc");
    SDL_Event e{};
    // Only key-down events are acted on; a key-up for backspace returns false and edits nothing.
    e.type = SDL_EVENT_KEY_UP;
    e.key.key = SDLK_BACKSPACE;
    b.set_caret(0, 3, false);
    EXPECT_FALSE(view.handle_event(e, b, SDL_FRect{0, 0, 300, 200}));
    EXPECT_EQ(b.text(), "abc");
    // Every call lays the buffer out, whatever the event.
    EXPECT_EQ(view.layout_revision, b.revision);
}

}  // namespace
}  // namespace lumra::test
