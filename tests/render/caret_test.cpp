// The preview's keyboard caret: moves, collapsing, extending and scrolling.
#include "tests/render/render_fixture.h"

namespace lumra::test {
namespace {

using Pos = Renderer::DocPos;

class CaretTest : public RenderTest {
protected:
    // Pixel width of text in the body font, so a test can turn a count of characters into an x
    // position.
    int w(std::string_view text) { return width_of(r.font_regular, text); }
};

TEST_F(CaretTest, CollapseAndExtendByCharacter)
{
    show(doc({paragraph("alpha beta")}));
    r.anchor = Pos{0, 1};
    r.caret = Pos{2, 2};
    // With the anchor before the caret, plain Left collapses the selection to its start, which is
    // the anchor here, rather than stepping one character left of the caret.
    r.caret_move_char(false, false);
    EXPECT_EQ(r.anchor, (Pos{0, 1}));
    EXPECT_EQ(r.caret, (Pos{0, 1}));
    r.anchor = Pos{2, 2};
    r.caret = Pos{0, 1};
    // Plain Right collapses to the selection's end, {2, 2}, even though the caret sat at the
    // start, and the anchor moves there too.
    r.caret_move_char(true, false);
    EXPECT_EQ(r.caret, (Pos{2, 2}));
    EXPECT_EQ(r.anchor, (Pos{2, 2}));
    r.anchor = Pos{0, 1};
    r.caret = Pos{2, 2};
    // Shift+Left keeps the anchor and steps only the caret back one character, from offset 2 to 1
    // in piece 2.
    r.caret_move_char(false, true);
    EXPECT_EQ(r.anchor, (Pos{0, 1}));
    EXPECT_EQ(r.caret, (Pos{2, 1}));
}

TEST_F(CaretTest, FirstMovesWithoutACaret)
{
    show(doc({paragraph("alpha beta")}));
    r.caret_move_char(true, true);  // Shift+Right
    // The move starts from the document start, so one step selects the first character.
    EXPECT_EQ(r.selection_text(), "a");
    r.clear_selection();
    r.caret_move_char(false, false);  // Left
    EXPECT_EQ(r.caret, (Pos{0, 0}));
    r.clear_selection();
    // Unlike Shift+Right above, this move puts both ends at the document end, {2, 4}, so nothing
    // is selected.
    r.caret_move_doc_edge(true, true);  // Shift+Ctrl+End
    EXPECT_EQ(r.caret, (Pos{2, 4}));
    EXPECT_EQ(r.anchor, (Pos{2, 4}));
    EXPECT_FALSE(r.has_selection());
}

TEST_F(CaretTest, CharacterStepsCrossPiecesAndCharacters)
{
    show(doc({paragraph("a\xC3\xA9 b")}));
    // The pieces are "aé", " " and "b". Because é takes two bytes, one step goes from offset 1 to
    // 3. The end of a piece and the start of the next are separate stops, and the last step stays
    // at {2, 1}.
    const Pos expected[] = {{0, 1}, {0, 3}, {1, 0}, {1, 1}, {2, 0}, {2, 1}, {2, 1}};
    r.anchor = r.caret = Pos{0, 0};
    for (const Pos& e : expected) {
        r.caret_move_char(true, false);
        EXPECT_EQ(r.caret, e);
    }
    // Going back mirrors this: each piece start first steps to the previous piece's end, and {0,
    // 0} repeats at the start.
    const Pos back[] = {{2, 0}, {1, 1}, {1, 0}, {0, 3}, {0, 1}, {0, 0}, {0, 0}};
    for (const Pos& e : back) {
        r.caret_move_char(false, false);
        EXPECT_EQ(r.caret, e);
    }
}

TEST_F(CaretTest, WordMoves)
{
    show(doc({paragraph("one two")}));
    r.anchor = r.caret = Pos{0, 1};
    // The pieces are "one", " " and "two". Ctrl+Right jumps to each next piece start, including
    // the space piece, then to the end of the last piece, where it stops.
    const Pos forward[] = {{1, 0}, {2, 0}, {2, 3}, {2, 3}};
    for (const Pos& e : forward) {
        r.caret_move_word(true, false);
        EXPECT_EQ(r.caret, e);
    }
    r.anchor = r.caret = Pos{2, 2};
    // Ctrl+Left from inside a piece first goes to that piece's own start, then to each earlier
    // piece start.
    const Pos back[] = {{2, 0}, {1, 0}, {0, 0}, {0, 0}};
    for (const Pos& e : back) {
        r.caret_move_word(false, false);
        EXPECT_EQ(r.caret, e);
    }
}

TEST_F(CaretTest, MovesAtTheDocumentEdges)
{
    show(doc({paragraph("first line"), paragraph("last")}));
    const Pos start{0, 0};
    // The pieces are "first", " ", "line" and "last", so the end is offset 4 of piece 3.
    const Pos end{3, 4};
    struct Case {
        const char* name;
        Pos from;
        // A pointer to the Renderer move under test. It is called with the direction and with
        // Shift off.
        void (Renderer::*move)(bool, bool);
        bool forward;
        Pos to;
    };
    const Case cases[] = {
        {"Left at the start", start, &Renderer::caret_move_char, false, start},
        {"Right at the end", end, &Renderer::caret_move_char, true, end},
        {"Ctrl+Left at the start", start, &Renderer::caret_move_word, false, start},
        {"Ctrl+Right at the end", end, &Renderer::caret_move_word, true, end},
        {"Up on the first line", {2, 2}, &Renderer::caret_move_line, false, start},
        {"Down on the last line", {3, 1}, &Renderer::caret_move_line, true, end},
        {"Home", {2, 2}, &Renderer::caret_move_line_edge, false, start},
        {"End", {0, 1}, &Renderer::caret_move_line_edge, true, {2, 4}},
        {"Ctrl+Home", end, &Renderer::caret_move_doc_edge, false, start},
        {"Ctrl+End", start, &Renderer::caret_move_doc_edge, true, end},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Anchor and caret start equal, and a move without Shift must keep them equal at its
        // destination.
        r.anchor = r.caret = c.from;
        (r.*c.move)(c.forward, false);
        EXPECT_EQ(r.caret, c.to);
        EXPECT_EQ(r.anchor, c.to);
    }
}

TEST_F(CaretTest, NoTextNoMove)
{
    Block marker = list_item("", 1);
    // This leaves a list item with no text spans.
    marker.spans.clear();
    show(doc({marker}));
    r.caret_move_char(true, true);
    r.caret_move_word(true, false);
    r.caret_move_line(true, false);
    r.caret_move_line_edge(true, false);
    r.caret_move_doc_edge(true, true);
    // Each kind of move, with and without Shift, leaves both ends at {-1, 0}.
    EXPECT_EQ(r.caret, (Pos{-1, 0}));
    EXPECT_EQ(r.anchor, (Pos{-1, 0}));
}

TEST_F(CaretTest, VerticalMovesUseTheCurrentX)
{
    // Lines of a code block: long, short, empty, long.
    show(doc({code_block("abcdefgh\nab\n\nabcdefgh")}));
    // There are three pieces for four lines, because the empty line gives none.
    ASSERT_EQ(r.pieces.size(), 3u);
    const float cw = static_cast<float>(width_of(r.font_code, "a"));
    ASSERT_GT(cw, 0);
    // Offset 6 puts the caret's x six characters into the first line.
    r.anchor = r.caret = Pos{0, 6};
    r.caret_move_line(true, false);
    EXPECT_EQ(r.caret, (Pos{1, 2}));  // the shorter line, at its end
    r.caret_move_line(true, false);   // the empty line is skipped; x is that of "ab"'s end
    EXPECT_EQ(r.caret, (Pos{2, 2}));
    // Shift+Up moves only the caret, back to the short line's end. The anchor stays where the
    // previous move left it.
    r.caret_move_line(false, true);
    EXPECT_EQ(r.caret, (Pos{1, 2}));
    EXPECT_EQ(r.anchor, (Pos{2, 2}));
}

TEST_F(CaretTest, DownLandsAtTheLastBoundaryThatFits)
{
    show(doc({paragraph("abcdef"), paragraph("uvwxyz")}));
    ASSERT_EQ(r.pieces.size(), 2u);
    // Shift the second line so that the caret's x falls 1.7 characters into it.
    r.pieces[1].x = r.pieces[0].x + static_cast<float>(w("a")) * 0.3f;
    r.anchor = r.caret = Pos{0, 2};
    r.caret_move_line(true, false);
    // The boundaries at 1 and 2 characters lie on either side of x, which is 1.7. The move takes
    // 1, the last boundary not past x, rather than the nearer 2.
    EXPECT_EQ(r.caret, (Pos{1, 1}));
}

TEST_F(CaretTest, HomeThenDownStaysAtTheLineStart)
{
    show(doc({paragraph("alpha"), paragraph("beta")}));
    r.anchor = r.caret = Pos{0, 3};
    r.caret_move_line_edge(false, false);
    EXPECT_EQ(r.caret, (Pos{0, 0}));
    // Home sets the x to the line start, so Down keeps offset 0 instead of using the x of offset
    // 3.
    r.caret_move_line(true, false);
    EXPECT_EQ(r.caret, (Pos{1, 0}));
}

TEST_F(CaretTest, HomeOnAListItemSkipsTheMarker)
{
    show(doc({list_item("item text", 1)}));
    r.anchor = r.caret = Pos{3, 2};
    r.caret_move_line_edge(false, false);
    // The pieces are the marker, "item", " " and "text". Home lands on the first text piece, index
    // 1, not on piece 0.
    EXPECT_EQ(r.caret, (Pos{1, 0}));
}

TEST_F(CaretTest, ScrollsTheCaretIntoViewWithAMargin)
{
    std::vector<Block> blocks;
    for (int i = 0; i < 100; ++i) blocks.push_back(paragraph("line" + std::to_string(i)));
    show(doc(blocks));
    ASSERT_EQ(r.view_height, 0);  // not drawn yet: a view of 500
    const auto& p50 = r.pieces[50];
    r.set_caret(Pos{50, 0}, false);
    // Piece 50 lies below the view, so the offset places its bottom 24 pixels above the view's
    // bottom edge.
    EXPECT_FLOAT_EQ(r.scroll_y, p50.y + static_cast<float>(p50.h) - 500 + 24);
    const auto& p10 = r.pieces[10];
    r.set_caret(Pos{10, 0}, false);
    // Piece 10 lies above the view, so the offset places its top 24 pixels below the view's top.
    EXPECT_FLOAT_EQ(r.scroll_y, p10.y - 24);
    r.set_caret(Pos{0, 0}, false);
    EXPECT_FLOAT_EQ(r.scroll_y, 16);  // 40 − 24
    r.set_scroll_y(0);
    // Piece 0 sits at y 40. From offset 0 it is already 40 pixels inside the view, more than the
    // 24 margin, so nothing scrolls.
    r.set_caret(Pos{0, 0}, false);
    EXPECT_FLOAT_EQ(r.scroll_y, 0);  // never below 0
    // A drawn height replaces the 500 used for a view that has not been drawn.
    r.view_height = 300;
    r.set_caret(Pos{50, 0}, false);
    EXPECT_FLOAT_EQ(r.scroll_y, p50.y + static_cast<float>(p50.h) - 300 + 24);
}

}  // namespace
}  // namespace lumra::test
