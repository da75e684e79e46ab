// Document layout: margins, spacing, lists, quotes, rules, code blocks and
// tables, and when a new layout is made.
#include "tests/render/render_fixture.h"

namespace lumra::test {
namespace {

using LayoutTest = RenderTest;

// Height of one line in the code font. Code block lines are stacked at this step, so every
// expected code y and box height below is a multiple of it.
int code_line_h(Renderer& r)
{
    return height_of(r.font_code);
}

TEST_F(LayoutTest, EmptyDocument)
{
    // An empty document is only the two page margins: 32 above plus 32 below gives the 64.
    show(doc({}));
    EXPECT_FLOAT_EQ(r.content_height, 64);
    EXPECT_TRUE(r.pieces.empty());
}

TEST_F(LayoutTest, OneParagraph)
{
    // The paragraph starts 48 in and 8 below the top margin of 32, so y is 40. Its height then
    // adds one regular line and 6 below, then the bottom margin of 32.
    show(doc({paragraph("hello")}));
    ASSERT_EQ(r.pieces.size(), 1u);
    EXPECT_FLOAT_EQ(r.pieces[0].x, 48);
    EXPECT_FLOAT_EQ(r.pieces[0].y, 40);
    const float l = static_cast<float>(height_of(r.font_regular));
    EXPECT_FLOAT_EQ(r.content_height, 32 + 8 + l + 6 + 32);
}

TEST_F(LayoutTest, ContentWidth)
{
    struct Case {
        int width;
        float cw;
    };
    // Content width is the view width less two margins of 48, but never under 100. So 1000 gives
    // 904, while 150 would give 54 and 0 would give -96, and both are raised to 100.
    const Case cases[] = {{150, 100}, {1000, 904}, {0, 100}};
    Block rule;
    rule.type = BlockType::Rule;
    for (const Case& c : cases) {
        show(doc({rule}), c.width);
        ASSERT_EQ(r.rules.size(), 1u);
        EXPECT_FLOAT_EQ(r.rules[0].x, 48);
        EXPECT_FLOAT_EQ(r.rules[0].w, c.cw);
        // A rule sits 16 below the top margin, is 2 high and keeps 16 below, so neither its y nor
        // the content height depends on the view width.
        EXPECT_FLOAT_EQ(r.rules[0].y, 32 + 16);
        EXPECT_FLOAT_EQ(r.content_height, 32 + 16 + 2 + 16 + 32);
    }
}

TEST_F(LayoutTest, ListItems)
{
    struct Case {
        int level;
        bool ordered;
        int number;
        float text_x, marker_x;
        std::string marker;
    };
    // Text is indented 24 per level from 48, and level 0 is laid out as level 1 (both give 72).
    // The marker sits 18 left of the text. For example, level 3 gives text at 48 + 3 * 24 = 120
    // and the marker at 102. An ordered item shows its number followed by a dot.
    const Case cases[] = {
        {1, false, 0, 72, 54, "\xE2\x80\xA2"},
        {3, false, 0, 120, 102, "\xE2\x80\xA2"},
        {0, false, 0, 72, 54, "\xE2\x80\xA2"},
        {2, true, 12, 96, 78, "12."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.marker);
        show(doc({list_item("item", c.level, c.ordered, c.number)}));
        ASSERT_EQ(r.pieces.size(), 2u);
        const auto& m = r.pieces[0];
        // The marker is a piece with no text. Its label comes from marker_label, its width is that
        // label measured in the regular font, and it shares the line id of the item's text.
        EXPECT_TRUE(m.text.empty());
        EXPECT_EQ(r.marker_label(m), c.marker);
        EXPECT_EQ(r.marker_label(r.pieces[1]), "");
        EXPECT_FLOAT_EQ(m.x, c.marker_x);
        // A list item keeps only 2 above it, so the marker is at 34.
        EXPECT_FLOAT_EQ(m.y, 32 + 2);
        EXPECT_EQ(m.w, width_of(r.font_regular, c.marker));
        EXPECT_EQ(r.line_of(0), r.line_of(1));
        EXPECT_TRUE(same_color(r.color_of(0), r.theme.list_marker));
        EXPECT_FLOAT_EQ(r.pieces[1].x, c.text_x);
    }
}

TEST_F(LayoutTest, ListItemWithoutText)
{
    Block empty = list_item("", 1);
    // Clearing the spans leaves an item that is only a marker.
    empty.spans.clear();
    show(doc({empty, paragraph("next")}));
    ASSERT_EQ(r.pieces.size(), 2u);
    EXPECT_TRUE(r.pieces[0].text.empty());
    EXPECT_EQ(r.line_of(0), 0);
    EXPECT_EQ(r.line_of(1), 0);  // the marker did not consume its number
    // The item keeps 2 above and 2 below, and the paragraph keeps 8 above: 32 + 2 + 2 + 8.
    EXPECT_FLOAT_EQ(r.pieces[1].y, 32 + 2 + 2 + 8);
}

TEST_F(LayoutTest, Quotes)
{
    const float l = static_cast<float>(height_of(r.font_regular));
    Block q = text_block(BlockType::Quote, {span("quoted")});
    Block empty = text_block(BlockType::Quote, {});
    show(doc({q, empty}));
    ASSERT_EQ(r.left_borders.size(), 2u);
    // Quote text clears the 4-wide bar plus 14: 48 + 4 + 14 = 66. Vertically it sits 10 below the
    // margin plus 4 of padding inside the bar.
    EXPECT_FLOAT_EQ(r.pieces[0].x, 66);
    EXPECT_FLOAT_EQ(r.pieces[0].y, 32 + 10 + 4);
    EXPECT_TRUE(same_color(r.color_of(0), r.theme.quote_text));
    const auto& bar = r.left_borders[0];
    EXPECT_FLOAT_EQ(bar.x, 48);
    EXPECT_FLOAT_EQ(bar.y, 42);
    EXPECT_FLOAT_EQ(bar.w, 4);
    // The bar covers the text plus 4 of padding above and below. The empty quote keeps only the
    // padding, so its bar is 8 high.
    EXPECT_FLOAT_EQ(bar.h, l + 8);
    EXPECT_FLOAT_EQ(r.left_borders[1].h, 8);
    // The second bar starts after the first bar, the first quote's 10 below and the second quote's
    // 10 above.
    EXPECT_FLOAT_EQ(r.left_borders[1].y, 42 + l + 8 + 10 + 10);
}

TEST_F(LayoutTest, CentredParagraphLinesEachCentred)
{
    Block b = text_block(BlockType::Paragraph, {span("short")}, Align::Center);
    show(doc({b}), 1000);
    // The slack is the 904 content width less the line's width; centring puts half of it on each
    // side.
    const float slack = 904 - static_cast<float>(r.pieces[0].w);
    EXPECT_FLOAT_EQ(r.pieces[0].x, 48 + slack * 0.5f);
}

TEST_F(LayoutTest, SameWidthKeepsLayoutAndSelection)
{
    show(doc({paragraph("one two")}));
    // A layout at the width already laid out keeps the selection. Any other width makes a new
    // layout, which drops the selection and records the new width.
    r.select_all();
    r.layout(view_w);
    EXPECT_TRUE(r.has_selection());
    r.layout(view_w + 1);
    EXPECT_FALSE(r.has_selection());
    EXPECT_EQ(r.layout_width, view_w + 1);
}

TEST_F(LayoutTest, ZeroWidthLayoutIsReplacedWithANewDocument)
{
    // Width 0 is laid out again after each set_document, even though the width is unchanged. An
    // empty document brings the height back to the bare 64.
    show(doc({paragraph("first")}), 0);
    ASSERT_EQ(texts(), std::vector<std::string>{"first"});
    r.set_document(doc({paragraph("second")}));
    r.layout(0);
    EXPECT_EQ(texts(), std::vector<std::string>{"second"});
    r.set_document(doc({}));
    r.layout(0);
    EXPECT_TRUE(r.pieces.empty());
    EXPECT_FLOAT_EQ(r.content_height, 64);
}

TEST_F(LayoutTest, ASmallerDocumentGivesMemoryBack)
{
    // After a small or empty document, the capacity falls below a quarter of what 2000 paragraphs
    // needed, so piece storage is given back and not only cleared.
    std::vector<Block> many(2000, paragraph("several words in every paragraph of this one"));
    show(doc(many));
    const size_t big = r.pieces.capacity();
    show(doc({paragraph("tiny")}));
    EXPECT_LT(r.pieces.capacity(), big / 4);
    show(doc({}));
    EXPECT_LT(r.pieces.capacity(), big / 4);
    EXPECT_TRUE(r.pieces.empty());
}

TEST_F(LayoutTest, CodeBlockLines)
{
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> lines;  // joined piece texts per line
    };
    // A single trailing line feed ends the last line without adding one, while a second one adds
    // an empty line. An empty block still has one empty line. The tabs case expects each tab as
    // four spaces.
    const Case cases[] = {
        {"empty", "", {""}},
        {"one trailing feed dropped", "a\n", {"a"}},
        {"two trailing feeds", "a\n\n", {"a", ""}},
        {"empty middle line", "a\n\nb", {"a", "", "b"}},
        {"tabs", "\tx\ty", {"    x    y"}},
    };
    const float lh = static_cast<float>(code_line_h(r));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        show(doc({code_block(c.text)}));
        std::vector<std::string> lines(c.lines.size());
        for (size_t i = 0; i < r.pieces.size(); ++i) {
            const auto& p = r.pieces[i];
            // Pieces are grouped by line id. The ASSERT keeps the id inside the expected lines
            // before it is used as an index.
            const int line = r.line_of(i);
            ASSERT_LT(line, static_cast<int>(lines.size()));
            lines[static_cast<size_t>(line)] += p.text;
            // Code line y is the top margin 32, plus 10 above the block, plus 10 of padding inside
            // the box, plus one code line height per line id.
            EXPECT_FLOAT_EQ(p.y, 32 + 10 + 10 + static_cast<float>(line) * lh);
            EXPECT_EQ(r.font_of(p), r.font_code);
        }
        EXPECT_EQ(lines, c.lines);
        // With the block as the only content, next_line_id equals its number of lines.
        EXPECT_EQ(r.next_line_id, static_cast<int>(c.lines.size()));
        ASSERT_EQ(r.bg_boxes.size(), 1u);
        const auto& box = r.bg_boxes[0];
        EXPECT_FLOAT_EQ(box.x, 48);
        EXPECT_FLOAT_EQ(box.y, 42);
        // The box spans the full content width, 804 at the fixture's default view width.
        EXPECT_FLOAT_EQ(box.w, 804);
        // The box height is the lines plus 10 of padding at the top and bottom.
        EXPECT_FLOAT_EQ(box.h, static_cast<float>(c.lines.size()) * lh + 20);
        EXPECT_TRUE(box.filled && box.bordered);
        EXPECT_TRUE(same_color(box.fill, r.theme.code_background));
        EXPECT_TRUE(same_color(box.border, r.theme.code_border));
    }
}

TEST_F(LayoutTest, CodeTokensTouchAndAreHighlighted)
{
    // Tokens of the code are separate pieces. The first starts 14 in from the box edge, and each
    // later piece begins exactly where the previous one ends, with no gap.
    show(doc({code_block("int x = 1;", "c")}));
    ASSERT_GE(r.pieces.size(), 2u);
    EXPECT_FLOAT_EQ(r.pieces[0].x, 48 + 14);
    std::string line;
    for (size_t i = 0; i < r.pieces.size(); ++i) {
        line += r.pieces[i].text;
        if (i > 0) {
            EXPECT_FLOAT_EQ(r.pieces[i].x, r.pieces[i - 1].x + static_cast<float>(r.pieces[i - 1].w));
        }
    }
    EXPECT_EQ(line, "int x = 1;");
    // Either highlight colour is accepted for the first token.
    EXPECT_TRUE(same_color(r.color_of(0), r.theme.syntax_type) ||
                same_color(r.color_of(0), r.theme.syntax_keyword));
}

TEST_F(LayoutTest, OverLongTokensAreCutAtTheTextureLimit)
{
    // A texture limit of 100 forces cuts, while the 5000 view leaves width no part in them. The
    // paragraph's word starts with a two-byte character, so its cuts must keep that character
    // whole.
    r.max_texture_size = 100;
    const std::string token(40, 'x');
    const std::string word = "\xC3\xA9" + std::string(30, 'y');
    show(doc({code_block(token), paragraph(word)}), 5000);
    std::string code_text;
    std::string para_text;
    float prev_end = -1;
    for (size_t i = 0; i < r.pieces.size(); ++i) {
        const auto& p = r.pieces[i];
        EXPECT_LE(p.w, 100);
        EXPECT_GT(p.w, 0);
        if (r.line_of(i) == 0) {
            if (prev_end >= 0) {
                EXPECT_FLOAT_EQ(p.x, prev_end);
            }
            EXPECT_EQ(p.joined, !code_text.empty());
            code_text += p.text;
            prev_end = p.x + static_cast<float>(p.w);
        } else {
            EXPECT_EQ(p.joined, !para_text.empty());
            para_text += p.text;
        }
    }
    EXPECT_EQ(code_text, token);
    EXPECT_EQ(para_text, word);
    r.select_all();
    EXPECT_EQ(r.selection_text(), token + "\n" + word);
}

class TableTest : public RenderTest {
protected:
    // Measures cell text in the font a header cell (bold) or a body cell uses.
    float cell_w(std::string_view text, bool bold = false)
    {
        return static_cast<float>(width_of(bold ? r.font_bold : r.font_regular, text));
    }
    std::vector<float> column_widths() const
    {
        // Column lines start every column after the first; the frame gives the total.
        std::vector<float> xs{48};
        for (const auto& b : r.left_borders) xs.push_back(b.x);
        // The frame box is last and is as wide as the table, so the last column reaches 48 +
        // total.
        const float total = r.bg_boxes.back().w;
        std::vector<float> widths;
        for (size_t i = 0; i < xs.size(); ++i)
            widths.push_back((i + 1 < xs.size() ? xs[i + 1] : 48 + total) - xs[i]);
        return widths;
    }
};

TEST_F(TableTest, NaturalWidthsWhenTheyFit)
{
    show(doc({table({row({"Name", "Value"}, true), row({"a", "long value"})})}));
    const std::vector<float> widths = column_widths();
    ASSERT_EQ(widths.size(), 2u);
    // Each column gets its natural width plus 20 of padding (10 each side, as the cell text at 58
    // shows). The header column is at least 18 before padding.
    EXPECT_FLOAT_EQ(widths[0], std::max(18.0f, cell_w("Name", true)) + 20);
    EXPECT_FLOAT_EQ(widths[1], cell_w("long value") + 20);
    EXPECT_LT(widths[0] + widths[1], 804);
}

TEST_F(TableTest, ProportionalBelowTheMinimum)
{
    // Minimum widths: the longest words; the content width of a 150 view is 100.
    show(doc({table({row({"abcdefghijkl", "mnopqrstuvwxyz"})})}), 150);
    // A minimum is the longest word plus padding. When the minimums sum over 100, each is scaled
    // by 100 / (m0 + m1), so the table fills exactly 100.
    const float m0 = cell_w("abcdefghijkl") + 20;
    const float m1 = cell_w("mnopqrstuvwxyz") + 20;
    const std::vector<float> widths = column_widths();
    ASSERT_EQ(widths.size(), 2u);
    EXPECT_FLOAT_EQ(widths[0], m0 * 100 / (m0 + m1));
    EXPECT_NEAR(widths[0] + widths[1], 100, 1e-3);
}

TEST_F(TableTest, SharesSpaceBeyondTheMinimums)
{
    const std::string prose = "one two three four five six seven eight nine ten eleven twelve";
    const std::string word = "unbreakableword";
    show(doc({table({row({word, prose})})}), 400);  // cw = 304
    const float word_min = cell_w(word) + 20;
    const std::vector<float> widths = column_widths();
    ASSERT_EQ(widths.size(), 2u);
    // The word column keeps its minimum, and the rest of the 304 goes to the prose column, which
    // is too narrow for the prose on one line.
    EXPECT_FLOAT_EQ(widths[0], word_min);
    EXPECT_NEAR(widths[0] + widths[1], 304, 1e-3);
    // The prose wrapped within its column.
    int lines = 0;
    // Line ids start at 0, so the highest plus one counts the lines.
    for (size_t i = 0; i < r.pieces.size(); ++i) lines = std::max(lines, r.line_of(i) + 1);
    EXPECT_GT(lines, 2);
}

TEST_F(TableTest, RowsRulesAndFrame)
{
    const float l = static_cast<float>(height_of(r.font_regular));
    // The rows are a header, a short row with one cell, and a row of two empty cells. This gives
    // one rule under each row and a column line before each column after the first.
    show(doc({table({row({"H1", "H2", "H3"}, true), row({"x"}), row({"", ""})})}));
    ASSERT_EQ(r.rules.size(), 3u);
    ASSERT_EQ(r.left_borders.size(), 2u);
    // The table keeps 12 above it.
    const float top = 32 + 12;
    const float T = r.bg_boxes.back().w;
    // Header background first, then the frame last.
    EXPECT_TRUE(r.bg_boxes.front().filled);
    EXPECT_FALSE(r.bg_boxes.front().bordered);
    EXPECT_TRUE(same_color(r.bg_boxes.front().fill, r.theme.code_background));
    EXPECT_FLOAT_EQ(r.bg_boxes.front().w, T);
    const auto& frame = r.bg_boxes.back();
    EXPECT_FALSE(frame.filled);
    EXPECT_TRUE(frame.bordered);
    EXPECT_FLOAT_EQ(frame.y, top);
    // Each row is one regular line plus 12 (6 above the text, 6 below), the empty row as well.
    EXPECT_FLOAT_EQ(frame.h, 3 * (l + 12));
    for (size_t i = 0; i < 3; ++i) {
        // Each rule lies on the last pixel row of its row: the row bottom minus 1.
        EXPECT_FLOAT_EQ(r.rules[i].y, top + static_cast<float>(i + 1) * (l + 12) - 1);
        EXPECT_FLOAT_EQ(r.rules[i].w, T);  // short rows still span the table
    }
    // The rule under the header uses the code border colour; rules between body rows use the code
    // background colour.
    EXPECT_TRUE(same_color(r.rules[0].color, r.theme.code_border));
    EXPECT_TRUE(same_color(r.rules[1].color, r.theme.code_background));
    EXPECT_FLOAT_EQ(r.left_borders[0].h, frame.h);
    EXPECT_FLOAT_EQ(r.left_borders[0].w, 1);
    // Cell text: 10 in from the column, 6 below the row top; header cells bold.
    EXPECT_FLOAT_EQ(r.pieces[0].x, 58);
    EXPECT_FLOAT_EQ(r.pieces[0].y, top + 6);
    EXPECT_EQ(r.font_of(r.pieces[0]), r.font_bold);
    // The table keeps 12 below, then the bottom margin follows.
    EXPECT_FLOAT_EQ(r.content_height, top + frame.h + 12 + 32);
}

TEST_F(TableTest, HeaderBoxesGoBeforeEveryOtherBox)
{
    // The body row's inline code span gets a box of its own and the code block adds another, so
    // the header boxes must come before both.
    Block t = table({row({"A"}, true), row({"b"}), row({"C"}, true)});
    t.rows[1].cells[0].spans[0].code = true;
    show(doc({code_block("x"), t}));
    ASSERT_GE(r.bg_boxes.size(), 5u);
    // Equal heights show both are header row backgrounds. Each header box is put in front as it is
    // made, so the last header row ends up first.
    EXPECT_FLOAT_EQ(r.bg_boxes[0].h, r.bg_boxes[1].h);
    EXPECT_TRUE(r.bg_boxes[0].filled && !r.bg_boxes[0].bordered);
    EXPECT_TRUE(r.bg_boxes[1].filled && !r.bg_boxes[1].bordered);
    EXPECT_GT(r.bg_boxes[0].y, r.bg_boxes[1].y);  // the later header row was put in front last
    EXPECT_TRUE(r.bg_boxes[2].bordered);          // then the code block's box
}

TEST_F(TableTest, EmptyTables)
{
    Block none = table({});
    // A table with no rows or no cells draws nothing, yet each still keeps 12 above and 12 below:
    // 32 + 24 + 24 + 32.
    Block no_cells = table({TableRow{}, TableRow{}});
    show(doc({none, no_cells}));
    EXPECT_TRUE(r.bg_boxes.empty());
    EXPECT_TRUE(r.rules.empty());
    EXPECT_TRUE(r.left_borders.empty());
    EXPECT_FLOAT_EQ(r.content_height, 32 + 24 + 24 + 32);
}

TEST_F(TableTest, CellRunStyles)
{
    TableCell cell;
    TextSpan it = span("i");
    it.italic = true;
    TextSpan code = code_span("c");
    code.mark = true;
    TextSpan link = span("l");
    link.url = "u";
    // The empty span still yields a run, so four spans give four runs.
    cell.spans = {it, code, link, span("")};
    // Body runs: italic uses the italic font. The code span uses the code font and inline code
    // colour, with the mark background because it is marked. The link span takes the link colour.
    const auto body = r.build_table_cell_runs(cell, false);
    ASSERT_EQ(body.size(), 4u);
    EXPECT_EQ(body[0].font, r.font_italic);
    EXPECT_EQ(body[1].font, r.font_code);
    EXPECT_TRUE(same_color(body[1].color, r.theme.inline_code_text));
    EXPECT_TRUE(same_color(body[1].bg, r.theme.mark_background));
    EXPECT_TRUE(same_color(body[2].color, r.theme.link));
    // Header runs add bold: italic becomes bold italic and plain becomes bold.
    const auto head = r.build_table_cell_runs(cell, true);
    EXPECT_EQ(head[0].font, r.font_bold_italic);
    EXPECT_EQ(head[2].font, r.font_bold);
}

}  // namespace
}  // namespace lumra::test
