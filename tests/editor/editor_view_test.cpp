/*
 * Exercises EditorView's layout and drawing on a headless renderer: font metrics and their
 * fallbacks, how one buffer line wraps into rows, the mapping between screen rows and buffer
 * positions, a per-line cache that survives edits and keeps textures only near the visible rows,
 * and pixel checks of the gutter, the selection band and the blinking caret. Most tests use the
 * EditorViewTest fixture, which initialises the view with the real font. relayout only computes
 * wrap columns and row starts; render also builds textures and draws. The tests read public state
 * such as line_cache, wrap_cols and total_rows directly.
 */
#include "view_fixture.h"

#include "document/theme.h"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace lumra::test {
namespace {

// Concatenates n copies of s, so a count of zero or less gives an empty string; used to build
// lines of multi-byte characters.
std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

TEST_F(EditorViewTest, MetricsComeFromTheFont) {
    EXPECT_GE(view.char_width(), 1.0f);
    // The row height is the font's height plus two pixels of spacing.
    EXPECT_EQ(view.line_height(), static_cast<float>(TTF_GetFontHeight(view.font) + 2));
    EditBuffer b = load("");
    // An empty buffer still gets a two-digit gutter: two cells plus 20 pixels.
    EXPECT_EQ(view.gutter_width(b), view.char_width() * 2 + 20);
    // A rectangle too short for one row still reports one visible line.
    EXPECT_EQ(view.visible_lines(SDL_FRect{0, 0, 100, 10}), 1);
    // The expectation implies that 16 pixels of the height are not rows; the extra pixel keeps
    // rounding from dropping the count to 29.
    SDL_FRect r{0, 0, 100, 16 + view.line_height() * 30 + 1};
    EXPECT_EQ(view.visible_lines(r), 30);
}

TEST(EditorViewInit, MissingFontFails) {
    ASSERT_TRUE(start_headless_sdl());
    EditorView view;
    // With no renderer and a font directory that does not exist, init fails and leaves font null.
    EXPECT_FALSE(view.init(nullptr, "/nonexistent", 15.0f));
    EXPECT_EQ(view.font, nullptr);
    // Without a font the metrics fall back to an 8-pixel cell and an 18-pixel row.
    EXPECT_EQ(view.char_width(), 8.0f);
    EXPECT_EQ(view.line_height(), 18.0f);
}

// One line of text and the byte offsets at which each of its wrapped rows is expected to start.
struct WrapCase {
    const char* name;
    std::string line;
    std::vector<int> row_starts;
};

TEST_F(EditorViewTest, WrapsAtBlanksOrHard) {
    // All cases wrap at 10 cells. A break goes just after the last blank or tab that fits, so in
    // "ab cd ef ghij" the blanks sit at bytes 2, 5 and 8, and the second row starts at 9. A line
    // with no blank is cut hard every 10 cells: 25 w's give 0, 10 and 20. Eleven two-byte
    // characters fill 10 cells in 20 bytes, so the second row starts at byte 20.
    const WrapCase cases[] = {
        {"empty line", "", {0}},
        {"exactly full", "0123456789", {0}},
        {"one over", "0123456789a", {0, 10}},
        {"after the space", "abcdef ghijkl", {0, 7}},
        {"hard cuts", std::string(25, 'w'), {0, 10, 20}},
        {"two-byte cells", repeat("\xC3\xA9", 11), {0, 20}},
        {"tab breaks too", "abc\tdefghijk", {0, 4}},
        {"blank at the last cell", "012345678 abc", {0, 10}},
        {"last blank wins", "ab cd ef ghij", {0, 9}},
    };
    SDL_FRect rect = rect_for(10);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EditBuffer b = load(c.line);
        // Each case loads a new buffer whose revision may equal the last one's, so the cache is
        // dropped to force a fresh layout.
        view.invalidate();
        view.relayout(b, rect);
        EXPECT_EQ(view.wrap_cols, 10);
        ASSERT_EQ(view.line_cache.size(), 1u);
        EXPECT_EQ(view.line_cache[0].row_starts, c.row_starts);
        // A one-line buffer has as many rows as its row starts.
        EXPECT_EQ(view.total_rows, static_cast<int>(c.row_starts.size()));
    }
}

TEST_F(EditorViewTest, NarrowRectangleStillWrapsAtEight) {
    EditBuffer b = load(std::string(20, 'a'));
    view.relayout(b, SDL_FRect{0, 0, 30, 100});
    // A 30-pixel width leaves room for fewer than eight cells, but wrap_cols never goes below 8,
    // so 20 cells wrap at 0, 8 and 16.
    EXPECT_EQ(view.wrap_cols, 8);
    EXPECT_EQ(view.line_cache[0].row_starts, (std::vector<int>{0, 8, 16}));
}

TEST_F(EditorViewTest, HundredLinesWidenTheGutterAndRewrap) {
    std::string text;
    for (int i = 0; i < 99; ++i) text += "0123456789\n";
    // Dropping the last newline leaves exactly 99 lines rather than 99 plus an empty one.
    EditBuffer b = load(text.substr(0, text.size() - 1));  // 99 lines of 10 cells
    SDL_FRect rect = rect_for(10);
    view.relayout(b, rect);
    EXPECT_EQ(view.wrap_cols, 10);
    EXPECT_EQ(view.total_rows, 99);
    b.move_doc_edge(true, false);
    // The new line makes 100 lines, so the gutter needs a third digit cell.
    b.newline();  // line 100
    view.relayout(b, rect);
    EXPECT_EQ(view.gutter_width(b), view.char_width() * 3 + 20);
    // The wider gutter takes one cell from the text area, so each 10-cell line now needs two rows:
    // 99 × 2 rows plus one for the new empty line gives 199.
    EXPECT_EQ(view.wrap_cols, 9);
    EXPECT_EQ(view.line_cache[0].row_starts, (std::vector<int>{0, 9}));
    EXPECT_EQ(view.total_rows, 99 * 2 + 1);
}

TEST_F(EditorViewTest, RowsAndPositionsAtWrapPoints) {
    // Line 0: rows [0,10) and [10,16); line 1: "xy"; line 2: exactly full.
    EditBuffer b = load("0123456789abcdef\nxy\nABCDEFGHIJ");
    view.relayout(b, rect_for(10));
    EXPECT_EQ(view.total_rows, 4);
    // Asking for a line past the end counts as one row.
    EXPECT_EQ(view.rows_in(0), 2);
    EXPECT_EQ(view.rows_in(7), 1);
    EXPECT_EQ(view.first_row_of(-1), 0);
    EXPECT_EQ(view.first_row_of(2), 3);
    EXPECT_EQ(view.first_row_of(9), 4);
    EXPECT_EQ(view.row_of(0, 9), 0);
    EXPECT_EQ(view.row_of(0, 10), 1);  // a wrap point belongs to the next row
    EXPECT_EQ(view.row_of(2, 10), 3);  // the end of an exactly full row stays
    // A line past the end maps to row 0.
    EXPECT_EQ(view.row_of(5, 0), 0);

    // A screen row and cell in, and the line and column pos_at_row is expected to give back.
    struct At {
        int row, cell, line, col;
    };
    // A cell past a row's end clamps to that row's end: row 0 cell 99 gives column 10, and row 1
    // cell 99 gives 16. A row past the last gives the document's end, (2,10), and a negative row
    // reads as row 0.
    const At cases[] = {
        {0, 0, 0, 0},  {0, 3, 0, 3},  {0, 99, 0, 10}, {1, 0, 0, 10},
        {1, 99, 0, 16}, {2, 1, 1, 1},  {3, 10, 2, 10}, {4, 0, 2, 10},
        {-3, 2, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.cell));
        int line = -1, col = -1;
        view.pos_at_row(c.row, c.cell, line, col);
        EXPECT_EQ(line, c.line);
        EXPECT_EQ(col, c.col);
    }
    // With the layout dropped, pos_at_row still answers with the document start.
    view.invalidate();
    int line = -1, col = -1;
    view.pos_at_row(0, 0, line, col);
    EXPECT_EQ(line, 0);
    EXPECT_EQ(col, 0);
}

TEST(EditorViewCells, CountAndStep) {
    // Byte offsets: a at 0, e-acute at 1–2, euro at 3–5, b at 6, seven bytes in all.
    const std::string s = "a\xC3\xA9\xE2\x82\xAC" "b";  // a, e-acute, euro, b
    // cells_before counts characters between two byte offsets, clamping the end to the string, so
    // 0..99 still gives 4.
    EXPECT_EQ(EditorView::cells_before(s, 0, 7), 4);
    EXPECT_EQ(EditorView::cells_before(s, 1, 6), 2);
    EXPECT_EQ(EditorView::cells_before(s, 3, 3), 0);
    EXPECT_EQ(EditorView::cells_before(s, 0, 99), 4);
    // col_at_cell returns the byte offset of the given cell counted from the start offset, clamped
    // to the end offset: cell 2 from 0 is the euro at byte 3, and cell 9 returns the end. When the
    // start lies past the end, the start comes back unchanged.
    EXPECT_EQ(EditorView::col_at_cell(s, 0, 7, 2), 3);
    EXPECT_EQ(EditorView::col_at_cell(s, 0, 7, 9), 7);
    EXPECT_EQ(EditorView::col_at_cell(s, 0, 3, 9), 3);
    EXPECT_EQ(EditorView::col_at_cell(s, 1, 7, 0), 1);
    EXPECT_EQ(EditorView::col_at_cell(s, 5, 3, 2), 5);
}

TEST_F(EditorViewTest, UnchangedRevisionKeepsTheLayout) {
    EditBuffer b = load("abc\ndef");
    SDL_FRect rect = rect_for(10);
    view.relayout(b, rect);
    view.line_cache[0].row_starts.push_back(2);  // a marker the next layout would drop
    // The buffer's revision has not changed, so relayout leaves the cache alone and the marker row
    // survives.
    view.relayout(b, rect);
    EXPECT_EQ(view.line_cache[0].row_starts.size(), 2u);
    b.insert_text("x");
    view.relayout(b, rect);
    EXPECT_EQ(view.line_cache[0].row_starts.size(), 1u);  // re-laid: its text changed
    EXPECT_EQ(view.line_cache[0].text, "xabc");
}

TEST_F(EditorViewTest, InsertingALineKeepsTheLaterLinesCached) {
    std::string text;
    for (int i = 0; i < 60; ++i) text += "line " + std::to_string(i) + "\n";
    EditBuffer b = load(text);
    SDL_FRect rect{0, 0, 600, 600};
    // Render builds textures for the rows on screen; each short line has exactly one.
    view.render(screen.renderer(), b, rect, kLightTheme);
    std::vector<SDL_Texture*> before;
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(view.line_cache[i].textures.size(), 1u);
        before.push_back(view.line_cache[i].textures[0]);
    }
    b.set_caret(3, 2, false);
    b.newline();
    view.relayout(b, rect);
    EXPECT_EQ(view.line_cache.size(), 62u);
    // Lines above the edit keep the exact texture pointers they had.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(view.line_cache[i].textures[0], before[i]);
    EXPECT_TRUE(view.line_cache[3].textures.empty());  // "li" re-laid
    EXPECT_TRUE(view.line_cache[4].textures.empty());  // "ne 3" is new
    // Lines after the split moved down by one but kept their textures rather than being rebuilt.
    for (int i = 4; i < 20; ++i) {
        ASSERT_EQ(view.line_cache[i + 1].textures.size(), 1u) << i;
        EXPECT_EQ(view.line_cache[i + 1].textures[0], before[i]) << i;
    }
    b.set_caret(10, 0, false);
    b.backspace();  // joins lines 9 and 10
    b.set_caret(30, 0, true);
    b.set_caret(40, 0, true);
    b.delete_selection();
    view.relayout(b, rect);
    EXPECT_EQ(view.line_cache.size(), b.lines.size());
    for (std::size_t i = 0; i < b.lines.size(); ++i) EXPECT_EQ(view.line_cache[i].text, b.lines[i]);
    EXPECT_EQ(view.line_cache[5].textures[0], before[4]);
    view.render(screen.renderer(), b, rect, kLightTheme);
}

TEST_F(EditorViewTest, RandomEditsKeepTheCacheInStepWithTheText) {
    // A fixed seed makes the sequence of edits the same on every run.
    std::mt19937 rng(5);
    std::string text;
    for (int i = 0; i < 400; ++i) text += "entry " + std::to_string(i) + " with some words\n";
    EditBuffer b = load(text);
    SDL_FRect rect = rect_for(12);
    view.render(screen.renderer(), b, rect, kLightTheme);
    for (int step = 0; step < 120; ++step) {
        int last = static_cast<int>(b.lines.size()) - 1;
        b.set_caret(static_cast<int>(rng() % (last + 1)), static_cast<int>(rng() % 20), false);
        // One step in four extends a selection up to 29 lines down from the caret.
        if (rng() % 4 == 0) b.set_caret(b.caret_line + static_cast<int>(rng() % 30), 1, true);
        switch (rng() % 7) {
        case 0: b.newline(); break;
        case 1: b.backspace(); break;
        case 2: b.delete_forward(); break;
        case 3: b.insert_text("a longer piece of text\nover\nlines "); break;
        case 4: b.undo_once(); break;
        case 5: b.redo_once(); break;
        default: b.insert_text("z"); break;
        }
        // Every third step scrolls to a random row so render textures different parts of the text.
        if (step % 3 == 0) b.scroll_y = view.line_height() * static_cast<float>(rng() % 300);
        view.render(screen.renderer(), b, rect, kLightTheme);
        // A view with no font, the same cell width and no history lays the buffer out from
        // scratch; its row starts are the reference that the incrementally kept cache must match.
        EditorView fresh;
        fresh.cell_w = view.cell_w;
        fresh.font = nullptr;
        fresh.relayout(b, rect);
        ASSERT_EQ(view.line_cache.size(), b.lines.size()) << step;
        ASSERT_EQ(view.total_rows, fresh.total_rows) << step;
        for (std::size_t i = 0; i < b.lines.size(); ++i) {
            ASSERT_TRUE(view.line_cache[i].text == b.lines[i]) << step << " line " << i;
            ASSERT_EQ(view.line_cache[i].row_starts, fresh.line_cache[i].row_starts) << i;
        }
    }
}

TEST_F(EditorViewTest, AHugeLineGetsTexturesOnlyForVisibleRows) {
    std::string line;
    // 20000 six-byte words make one line of 120000 bytes that wraps into well over 1000 rows.
    for (int i = 0; i < 20000; ++i) line += "word" + std::to_string(i % 10) + " ";
    EditBuffer b = load(line);
    SDL_FRect rect{0, 0, 600, 400};
    auto live = [&] {
        int n = 0;
        for (SDL_Texture* t : view.line_cache[0].textures) n += t != nullptr;
        return n;
    };
    view.render(screen.renderer(), b, rect, kLightTheme);
    int rows = view.total_rows;
    ASSERT_GT(rows, 1000);
    int visible = view.visible_lines(rect);
    EXPECT_GT(live(), 0);
    // Only the visible rows plus a few rows of slack get textures, not every row of the line.
    EXPECT_LE(live(), visible + 3);
    EXPECT_NE(view.line_cache[0].textures[0], nullptr);

    // Scrolling to the middle must release row 0's texture and texture the rows now on screen,
    // from rows/2 to rows/2 + visible - 1.
    b.scroll_y = view.line_height() * (rows / 2);
    view.render(screen.renderer(), b, rect, kLightTheme);
    EXPECT_LE(live(), visible + 3);
    EXPECT_EQ(view.line_cache[0].textures[0], nullptr);
    EXPECT_NE(view.line_cache[0].textures[rows / 2], nullptr);
    EXPECT_NE(view.line_cache[0].textures[rows / 2 + visible - 1], nullptr);
}

TEST_F(EditorViewTest, ScrollingThroughALongTextKeepsTexturesBounded) {
    std::string text;
    for (int i = 0; i < 3000; ++i) text += "line number " + std::to_string(i) + "\n";
    EditBuffer b = load(text);
    SDL_FRect rect{0, 0, 600, 400};
    int visible = view.visible_lines(rect);
    int most = 0;
    // Scrolls a full screen at a time and records the most lines holding textures at once.
    for (int top = 0; top < 3000; top += visible) {
        b.scroll_y = view.line_height() * top;
        view.render(screen.renderer(), b, rect, kLightTheme);
        int textured = 0;
        for (const auto& entry : view.line_cache) textured += !entry.textures.empty();
        most = std::max(most, textured);
        // What is on screen always has its textures.
        EXPECT_NE(view.line_cache[top].textures.at(0), nullptr) << top;
    }
    // The bound means lines scrolled well away lose their textures instead of piling up.
    EXPECT_LE(most, 10 * (visible + 3) + 64);
    b.scroll_y = 0;  // back at the top, the first lines are drawn again
    view.render(screen.renderer(), b, rect, kLightTheme);
    EXPECT_NE(view.line_cache[0].textures.at(0), nullptr);
}

TEST_F(EditorViewTest, EmptyBufferShowsNumberOneInTheGutter) {
    EditBuffer b = load("");
    SDL_FRect rect{0, 0, 400, 300};
    // The target is cleared to black first so any drawing outside the view's rectangle would show.
    SDL_SetRenderDrawColor(screen.renderer(), 0, 0, 0, 255);
    SDL_RenderClear(screen.renderer());
    view.render(screen.renderer(), b, rect, kLightTheme);
    int gutter = static_cast<int>(view.gutter_width(b));
    int lh = static_cast<int>(view.line_height());
    // The first row of the gutter, leaving out its right 10 pixels, must show the digit "1" over
    // the code background; the top 8 pixels are padding.
    EXPECT_GT(pixels_not(SDL_Rect{0, 8, gutter - 10, lh}, kLightTheme.code_background), 0);
    EXPECT_EQ(pixels_not(SDL_Rect{0, 8 + lh, gutter, lh}, kLightTheme.code_background), 0);
    // The text area past the gutter is filled with the page background.
    EXPECT_EQ(pixels_not(SDL_Rect{gutter + 20, 8 + 2 * lh, 100, 100}, kLightTheme.background), 0);
    // Outside the rectangle nothing was drawn.
    EXPECT_EQ(pixels_not(SDL_Rect{410, 0, 50, 50}, SDL_Color{0, 0, 0, 255}), 0);
}

TEST_F(EditorViewTest, ScrolledWrappedLineShowsNoNumber) {
    EditBuffer b = load(std::string(40, 'a') + "\nb");
    SDL_FRect rect = rect_for(10);
    view.relayout(b, rect);
    b.scroll_y = view.line_height();  // row 1 of line 0 at the top
    view.render(screen.renderer(), b, rect, kLightTheme);
    int gutter = static_cast<int>(view.gutter_width(b));
    int lh = static_cast<int>(view.line_height());
    EXPECT_EQ(pixels_not(SDL_Rect{0, 8, gutter, 3 * lh}, kLightTheme.code_background), 0);
    // Line 2's number shows on row 4, the fourth row on screen.
    EXPECT_GT(pixels_not(SDL_Rect{0, 8 + 3 * lh + 1, gutter, lh - 1}, kLightTheme.code_background), 0);
}

TEST_F(EditorViewTest, SelectionBandCoversLineBreaks) {
    // Selection from the middle of line 0 over the empty line 1 to the start
    // of line 2; the caret sits at the start of line 2.
    EditBuffer b = load("abcdef\n\nxyz");
    b.set_caret(0, 3, false);
    b.set_caret(2, 0, true);
    SDL_FRect rect{0, 0, 400, 300};
    view.render(screen.renderer(), b, rect, kLightTheme);
    float left = view.gutter_width(b) + 10;
    float cw = view.char_width(), lh = view.line_height();
    // Samples one pixel in the middle of a cell just below the row's top; any colour other than
    // the background counts as the band.
    auto cell_has_band = [&](int row, float cell) {
        int x = static_cast<int>(left + cw * cell + cw / 2);
        int y = static_cast<int>(8 + lh * row + 1);
        return pixels_not(SDL_Rect{x, y, 1, 1}, kLightTheme.background) > 0;
    };
    EXPECT_FALSE(cell_has_band(0, 1));
    EXPECT_TRUE(cell_has_band(0, 6));  // the line break of line 0
    EXPECT_FALSE(cell_has_band(0, 7));
    EXPECT_TRUE(cell_has_band(1, 0));  // the empty line shows one cell
    EXPECT_FALSE(cell_has_band(1, 1));
    EXPECT_FALSE(cell_has_band(2, 1));
    EXPECT_FALSE(cell_has_band(2, 4));

    // Starting at the end of a non-empty line shows no band on that line.
    b.set_caret(0, 6, false);
    b.set_caret(2, 1, true);
    view.render(screen.renderer(), b, rect, kLightTheme);
    EXPECT_FALSE(cell_has_band(0, 6));
    EXPECT_TRUE(cell_has_band(1, 0));
    EXPECT_TRUE(cell_has_band(2, 0));
    EXPECT_FALSE(cell_has_band(2, 1));
}

// Waits until the caret's blink phase (500 ms on, 500 ms off) has at least
// 200 ms left.
void wait_for_blink(bool shown) {
    // Polls every 10 ms with no timeout; a matching window comes around once per 1000 ms of ticks.
    for (;;) {
        Uint64 phase = SDL_GetTicks() % 1000;
        if (shown ? phase < 300 : (phase >= 500 && phase < 800)) return;
        SDL_Delay(10);
    }
}

// Runs `probe` in a phase where the caret is shown (or hidden) until one run
// stays within that phase, since a stalled machine may let it turn midway.
template <class Probe>
void in_blink_phase(bool shown, Probe probe) {
    // The half-second index is read before and after the probe; if it changed, the samples may mix
    // both phases and are thrown away.
    for (int attempt = 0; attempt < 20; ++attempt) {
        wait_for_blink(shown);
        const Uint64 phase = SDL_GetTicks() / 500;
        const auto seen = probe();
        if (SDL_GetTicks() / 500 != phase) continue;
        // Each pair holds what was seen and what was expected.
        for (size_t i = 0; i < seen.size(); ++i)
            EXPECT_EQ(seen[i].first, seen[i].second) << "probe " << i;
        return;
    }
    ADD_FAILURE() << "no probe stayed within one blink phase";
}

TEST_F(EditorViewTest, CaretAtWrapPointsAndItsBlink) {
    EditBuffer wrapped = load("0123456789abc");
    EditBuffer full = load("0123456789");
    // Column 10 is a wrap point in the 13-cell line but the end of the 10-cell line.
    wrapped.set_caret(0, 10, false);
    full.set_caret(0, 10, false);
    SDL_FRect rect = rect_for(10);
    float left = text_left(rect), cw = view.char_width();
    // True when the pixel at x on the given row is exactly the body-text colour, the colour the
    // caret is drawn in.
    auto at = [&](float x, int row) {
        return pixels_not(SDL_Rect{static_cast<int>(x), static_cast<int>(row_y(rect, row)), 1, 1},
                          kLightTheme.body_text) == 0;
    };
    in_blink_phase(true, [&] {
        std::vector<std::pair<bool, bool>> seen;
        // The two buffers may share a revision, so the layout is dropped before each render.
        view.invalidate();
        view.render(screen.renderer(), wrapped, rect, kLightTheme);
        // At a wrap point the caret moves to the start of the next row rather than past the last
        // cell.
        seen.push_back({at(left + 1, 1), true});  // the left edge of the next row
        seen.push_back({at(left + 10 * cw + 1, 0), false});
        view.invalidate();
        view.render(screen.renderer(), full, rect, kLightTheme);
        seen.push_back({at(left + 10 * cw + 1, 0), true});  // after the last cell of the full row
        return seen;
    });
    in_blink_phase(false, [&] {
        // In the hidden phase nothing of the caret is drawn past the last cell.
        view.render(screen.renderer(), full, rect, kLightTheme);
        return std::vector<std::pair<bool, bool>>{{at(left + 10 * cw + 1, 0), false}};
    });
}

TEST_F(EditorViewTest, ThemeColourChangeRelaysOut) {
    EditBuffer b = load("abc");
    SDL_FRect rect{0, 0, 400, 300};
    view.render(screen.renderer(), b, rect, kLightTheme);
    // The key packs the body-text colour as RGBA, 0xRRGGBBAA: the light theme's 2D,2D,32 opaque
    // gives 0x2D2D32FF.
    EXPECT_EQ(view.text_color_key, 0x2D2D32FFu);
    Theme other = kLightTheme;
    other.body_text = SDL_Color{1, 2, 3, 255};
    view.render(screen.renderer(), b, rect, other);
    // A new text colour changes the key, so the layout is rebuilt for it.
    EXPECT_EQ(view.text_color_key, 0x010203FFu);
    EXPECT_EQ(view.line_cache.size(), 1u);
    view.render(screen.renderer(), b, SDL_FRect{0, 0, 0, 300}, other);  // draws nothing
    view.invalidate();
    // invalidate empties the cache and resets the revision and row count, but keeps the colour
    // key.
    EXPECT_TRUE(view.line_cache.empty());
    EXPECT_EQ(view.layout_revision, 0u);
    EXPECT_EQ(view.total_rows, 0);
    EXPECT_EQ(view.text_color_key, 0x010203FFu);
}

TEST_F(EditorViewTest, RenderWithTheInitRendererAndShutdown) {
    EditBuffer b = load("a\nb");
    // This overload draws with the renderer given to init.
    view.render(b, SDL_FRect{0, 0, 400, 300}, kLightTheme);
    EXPECT_EQ(view.line_cache.size(), 2u);
    EXPECT_NE(view.line_cache[0].textures[0], nullptr);
    view.shutdown();
    EXPECT_TRUE(view.line_cache.empty());
    EXPECT_EQ(view.font, nullptr);
    // After shutdown there is no font, so render builds nothing.
    view.render(b, SDL_FRect{0, 0, 400, 300}, kLightTheme);  // no font: nothing
    EXPECT_TRUE(view.line_cache.empty());
}

}  // namespace
}  // namespace lumra::test
