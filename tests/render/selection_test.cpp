// Hit testing, mouse selection and the copied text of the preview.
#include "tests/render/render_fixture.h"

namespace lumra::test {
namespace {

using Pos = Renderer::DocPos;

// Fixture over RenderTest: `r` is the renderer under test, and `show` lays a document out at a
// view width; the helpers turn a piece index into a mouse point and measure text as the regular
// font does.
class SelectionTest : public RenderTest {
protected:
    // Lays out `d` so that the content width is exactly `content` pixels.
    void show_with_content_width(const Document& d, int content) { show(d, content + 96); }
    // Point in view coordinates at the vertical middle of piece i, `dx` from its left edge.
    std::pair<float, float> at(size_t i, float dx) const
    {
        const auto& p = r.pieces[i];
        // Pieces hold document coordinates, and the mouse entry points take view coordinates, so
        // the current scroll_y is subtracted; MouseUsesTheScrollOffset relies on this.
        return {p.x + dx, p.y + static_cast<float>(p.h) / 2 - r.scroll_y};
    }
    int w(std::string_view text) { return width_of(r.font_regular, text); }
};

// pos_less compares the piece index first and the byte offset only within one piece, so {0, 5} is
// before {1, 0}; equal positions are not less, and the empty position {-1, 0} comes before every
// real one.
TEST_F(SelectionTest, PositionOrder)
{
    struct Case {
        Pos a, b;
        bool less;
    };
    const Case cases[] = {{{0, 5}, {1, 0}, true}, {{1, 0}, {0, 5}, false}, {{2, 1}, {2, 3}, true},
                          {{2, 3}, {2, 3}, false}, {{-1, 0}, {0, 0}, true}};
    for (const Case& c : cases) EXPECT_EQ(Renderer::pos_less(c.a, c.b), c.less);
}

TEST_F(SelectionTest, ClickRightOfALineEndThenDragBack)
{
    // The content width holds "aaa bbb" and no more, so "ccc" wraps to a second line and the first
    // line ends with the space piece at index 3.
    show_with_content_width(doc({paragraph("aaa bbb ccc")}), w("aaa bbb"));
    ASSERT_EQ(texts(), (std::vector<std::string>{"aaa", " ", "bbb", " ", "ccc"}));
    auto [x, y] = at(0, 0);
    // A point 2000 pixels right of the first line hits the end of that line's last piece, the
    // space, which gives offset 1 of piece 3.
    r.begin_selection(x + 2000, y);
    EXPECT_EQ(r.anchor, (Pos{3, 1}));  // after the line's trailing space piece
    EXPECT_EQ(r.caret, (Pos{3, 1}));
    EXPECT_TRUE(r.dragging);
    // Anchor and caret are equal, so there is no selection yet although a drag has begun.
    EXPECT_FALSE(r.has_selection());
    // One pixel into "aaa" is in the left half of its first character, so the drag snaps the caret
    // back to offset 0.
    auto [x1, y1] = at(0, 1);
    r.update_selection(x1, y1);
    r.end_selection();
    EXPECT_FALSE(r.dragging);
    EXPECT_EQ(r.caret, (Pos{0, 0}));
    const std::string backward = r.selection_text();
    // Swapping the ends must give the same text: selection_text orders the two positions itself.
    r.anchor = Pos{0, 0};
    r.caret = Pos{3, 1};
    EXPECT_EQ(r.selection_text(), backward);
    // The trailing space is copied, and no line feed follows, because the selection ends before
    // "ccc".
    EXPECT_EQ(backward, "aaa bbb ");
}

TEST_F(SelectionTest, ClickBetweenBlocksTakesTheNearestPiece)
{
    show(doc({paragraph("first"), paragraph("second")}));
    const auto& a = r.pieces[0];
    const auto& b = r.pieces[1];
    // The first paragraph's bottom edge; the spacing between the blocks leaves points below it
    // that hit no piece.
    const float gap_top = a.y + static_cast<float>(a.h);
    struct Case {
        float y;
        float x;
        Pos expected;
    };
    // A point in the gap takes the nearer piece and, within it, the nearer character boundary: the
    // right edge of "first" is offset 5, and far below everything is the end of "second", offset
    // 6.
    const Case cases[] = {
        {gap_top + 1, a.x + 1, {0, 0}},                 // nearer the first, left of its centre
        {gap_top + 1, a.x + static_cast<float>(a.w), {0, 5}},
        {b.y - 1, b.x + 1, {1, 0}},                     // nearer the second
        {-100 + r.scroll_y, a.x, {0, 0}},               // above everything
        {10000, b.x + 1000, {1, 6}},                    // below everything
    };
    for (const Case& c : cases) {
        // The cases give document y values, so the scroll is subtracted to make view points.
        r.begin_selection(c.x, c.y - r.scroll_y);
        EXPECT_EQ(r.caret, c.expected) << c.y;
    }
}

TEST_F(SelectionTest, HitOffsetsSnapToTheNearestCharacterBoundary)
{
    // "xé€y": 1, 2, 3 and 1 bytes; every glyph of the monospace font is equally wide.
    show(doc({paragraph("x\xC3\xA9\xE2\x82\xAC" "y")}));
    // In a monospace font character k spans k*cw to (k+1)*cw, so each case's boundary can be read
    // off its multiple of cw.
    const float cw = static_cast<float>(w("x"));
    struct Case {
        float dx;
        int offset;
    };
    // A point snaps to the nearer boundary: 0.75 cw is past the middle of "x" and gives 1; 2.6 cw
    // is past the middle of the 3-byte character and gives 3 + 3 = 6; 3.9 cw is near the end of
    // "y" and gives 7, the whole text's byte length.
    const Case cases[] = {
        {0, 0},                 // the first pixel: before the first character
        {cw * 0.25f, 0},
        {cw * 0.75f, 1},
        {cw * 1.25f, 1},        // left half of é
        {cw * 1.75f, 3},        // right half of é: after its two bytes
        {cw * 2.4f, 3},
        {cw * 2.6f, 6},
        {cw * 3.9f, 7},
    };
    for (const Case& c : cases) {
        auto [x, y] = at(0, c.dx);
        r.begin_selection(x, y);
        EXPECT_EQ(r.caret.offset, c.offset) << c.dx;
    }
}

TEST_F(SelectionTest, WordLineAndAllSelections)
{
    const std::string long_word = "abcdefghijklmnopqrstuvwxyz";
    // Two pixels more than "one two" fits that and its space, so "three " wraps and the 26-letter
    // word, wider than any line, is cut into parts.
    show_with_content_width(doc({paragraph("one two three " + long_word)}), w("one two") + 2);
    // Lines: "one two " | "three " | parts of the long word.
    struct Case {
        const char* name;
        size_t piece;
        bool line;
        std::string text;
    };
    size_t space = 1;
    size_t word_part = 0;
    // The first piece with joined set is the second part of the cut word, since only a
    // continuation part carries it.
    for (size_t i = 0; i < r.pieces.size(); ++i)
        if (r.pieces[i].joined) {
            word_part = i;
            break;
        }
    // Zero would mean no piece is joined and the word was never cut.
    ASSERT_GT(word_part, 0u);
    // A word selection on a space takes only the space, and on a cut word only the part under the
    // point; a line selection on "two" takes the first visual line with its trailing space.
    const Case cases[] = {
        {"double click on a space", space, false, " "},
        {"double click on a broken word", word_part, false, std::string(r.pieces[word_part].text)},
        {"triple click on a wrapped line", 2, true, "one two "},
        {"triple click on the broken word", word_part, true, std::string(r.pieces[word_part].text)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto [x, y] = at(c.piece, 1);
        if (c.line)
            r.select_line_at(x, y);
        else
            r.select_word_at(x, y);
        // Word and line selections finish at once and leave no drag running.
        EXPECT_FALSE(r.dragging);
        EXPECT_EQ(r.selection_text(), c.text);
    }
    r.select_all();
    // Visual lines are joined with line feeds even inside one paragraph, but the cut word's parts
    // are joined with none.
    EXPECT_EQ(r.selection_text(), "one two \nthree \n" + long_word);
}

TEST_F(SelectionTest, ShiftClickExtends)
{
    show(doc({paragraph("alpha beta")}));
    auto [x0, y0] = at(0, 0);
    auto [x2, y2] = at(2, static_cast<float>(r.pieces[2].w));
    // With no anchor yet, extending places both ends at the point, so nothing is selected.
    r.extend_selection_to(x2, y2);  // no anchor yet: both ends there
    EXPECT_FALSE(r.has_selection());
    r.begin_selection(x0, y0);
    r.end_selection();
    // After a click and release at the start, the shift-click extends from that anchor to the end
    // of "beta" and starts a drag.
    r.extend_selection_to(x2, y2);
    EXPECT_TRUE(r.dragging);
    EXPECT_EQ(r.selection_text(), "alpha beta");
    // The drag continues, so moving far right of the line puts the caret at the end of "beta",
    // offset 4 of piece 2.
    r.update_selection(x0 + 2000, y0);
    EXPECT_EQ(r.caret, (Pos{2, 4}));
}

TEST_F(SelectionTest, OperationsWithoutTextChangeNothing)
{
    std::vector<Block> blocks = {list_item("", 1), list_item("", 2)};
    for (auto& b : blocks) b.spans.clear();
    // Two list items with no spans still lay out two pieces, yet no text can be selected, so every
    // step below keeps the empty position {-1, 0}.
    show(doc(blocks));
    ASSERT_EQ(r.pieces.size(), 2u);
    r.select_all();
    EXPECT_FALSE(r.has_selection());
    EXPECT_EQ(r.anchor, (Pos{-1, 0}));
    r.begin_selection(60, 40);
    EXPECT_EQ(r.anchor, (Pos{-1, 0}));
    // A click that hits no text does not start a drag.
    EXPECT_FALSE(r.dragging);
    EXPECT_EQ(r.hit_test(60, 40), (Pos{-1, 0}));
    EXPECT_EQ(r.selection_text(), "");
}

TEST_F(SelectionTest, MouseUsesTheScrollOffset)
{
    std::vector<Block> blocks;
    for (int i = 0; i < 50; ++i) blocks.push_back(paragraph("p" + std::to_string(i)));
    show(doc(blocks));
    r.set_scroll_y(400);
    const auto& p = r.pieces[20];
    // Piece 20's document y less the 400 pixels of scroll is its view y; the point lies 2 pixels
    // below its top edge.
    r.select_word_at(p.x + 1, p.y + 2 - 400);
    EXPECT_EQ(r.selection_text(), "p20");
}

TEST_F(SelectionTest, CopiedText)
{
    TextSpan code_two = code_span("b c");
    Block table_block = table({row({"A", "B"}, true), row({"x y", "z"})});
    struct Case {
        const char* name;
        Document d;
        std::string text;
    };
    // Each side of an inline code piece adds one space to the copied text, and a space inside code
    // gets its own, hence three spaces in "b   c"; code tabs become four spaces, empty code lines
    // vanish, list markers are left out and table cells are joined by spaces, rows by line feeds.
    const Case cases[] = {
        {"inline code keeps its gaps", doc({text_block(BlockType::Paragraph,
                                                       {span("a "), code_span("b"), span(" c")})}),
         "a  b  c"},
        {"two-word inline code", doc({text_block(BlockType::Paragraph, {span("a "), code_two})}),
         "a  b   c"},
        {"list items without markers", doc({list_item("one", 1), list_item("two", 2, true, 3)}),
         "one\ntwo"},
        {"code tabs and empty lines", doc({code_block("\tx\n\nz")}), "    x\nz"},
        {"table cells", doc({table_block}), "A B\nx y z"},
        {"blocks one line feed apart", doc({paragraph("p"), text_block(BlockType::Heading1, {span("H")}),
                                            paragraph("q")}),
         "p\nH\nq"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        show(c.d);
        r.select_all();
        EXPECT_EQ(r.selection_text(), c.text);
    }
}

TEST_F(SelectionTest, PartialPiecesAtBothEnds)
{
    show(doc({paragraph("alpha beta gamma")}));
    r.anchor = Pos{4, 3};
    r.caret = Pos{0, 2};
    // Pieces are "alpha", " ", "beta", " ", "gamma": from offset 2 of piece 0 to offset 3 of piece
    // 4 gives "pha", " beta ", "gam".
    EXPECT_EQ(r.selection_text(), "pha beta gam");
    r.caret = Pos{2, 0};  // ends at the start of "beta": nothing of it
    r.anchor = Pos{0, 5};
    EXPECT_EQ(r.selection_text(), " ");
}

}  // namespace
}  // namespace lumra::test
