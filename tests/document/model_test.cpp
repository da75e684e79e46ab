/*
 * Tests for the document model: the zero state of a default Block, TextSpan and TableRow, the
 * numeric values the enums must keep, deep copies and moves, and the light theme's colours. Table
 * cells are tested through the markdown parser as well, because md4c pads short rows with empty
 * cells. An empty cell must point at one shared empty span vector, so padding stays cheap. The
 * theme test reads the Theme struct as one array of 27 SDL_Color slots in member order.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "document/document.h"
#include "document/markdown_parser.h"
#include "document/theme.h"

namespace lumra {
namespace {

TEST(DocumentModel, DefaultBlockIsAnEmptyLeftParagraph)
{
    Block b;
    EXPECT_EQ(static_cast<int>(b.type), 0);
    EXPECT_TRUE(b.spans.empty());
    EXPECT_EQ(static_cast<int>(b.align), 0);
    EXPECT_TRUE(b.lang.empty());
    EXPECT_EQ(b.list_level, 0);
    EXPECT_FALSE(b.ordered);
    EXPECT_EQ(b.number, 0);
    EXPECT_TRUE(b.rows.empty());

    TextSpan s;
    EXPECT_FALSE(s.bold || s.italic || s.code || s.strike || s.underline || s.mark || s.image);
    EXPECT_FALSE(s.has_color);
    EXPECT_EQ(s.color_r + s.color_g + s.color_b, 0);
    EXPECT_FALSE(TableRow().header);
}

TEST(DocumentModel, EnumerationValuesAreFixed)
{
    // Each enum is pinned at four bytes, and the table below pins each value. Only the ends of the
    // heading range are listed.
    static_assert(sizeof(BlockType) == 4 && sizeof(Align) == 4);
    const std::pair<BlockType, int> types[] = {
        {BlockType::Paragraph, 0}, {BlockType::Heading1, 1}, {BlockType::Heading6, 6},
        {BlockType::CodeBlock, 7}, {BlockType::Quote, 8},    {BlockType::ListItem, 9},
        {BlockType::Rule, 10},     {BlockType::Table, 11},
    };
    for (auto [type, value] : types) {
        EXPECT_EQ(static_cast<int>(type), value);
    }
    EXPECT_EQ(static_cast<int>(Align::Center), 1);
    EXPECT_EQ(static_cast<int>(Align::Right), 2);
    // is_heading is checked at a middle heading and at its neighbours on both sides, including
    // Paragraph at 0.
    EXPECT_TRUE(is_heading(BlockType::Heading3));
    EXPECT_FALSE(is_heading(BlockType::CodeBlock));
    EXPECT_FALSE(is_heading(BlockType::Paragraph));
}

TEST(DocumentModel, CopiesShareNothing)
{
    Document a;
    Block b;
    TextSpan s;
    s.text = "one";
    b.spans.push_back(s);
    TableRow row;
    row.cells.push_back(TableCell{{s}});
    b.rows.push_back(row);
    a.blocks.push_back(b);

    // The copy changes both a top-level span and a span nested inside a table cell. The original
    // keeps "one" and false only if the copy is deep at every level.
    Document copy = a;
    copy.blocks[0].spans[0].text = "two";
    copy.blocks[0].rows[0].cells[0].spans[0].bold = true;
    EXPECT_EQ(a.blocks[0].spans[0].text, "one");
    EXPECT_FALSE(a.blocks[0].rows[0].cells[0].spans[0].bold);
}

// md4c pads every row to the header's columns; an empty cell holds no
// storage of its own, and a cell with spans copies and compares as a vector.
TEST(DocumentModel, EmptyTableCellsHoldNothing)
{
    // A TableCell is one pointer wide, so each padded cell costs only a pointer.
    static_assert(sizeof(TableCell) == sizeof(void*));
    std::string header = "|", delimiter = "|";
    for (int i = 0; i < 128; ++i) {
        header += "h|";
        delimiter += "-|";
    }
    Document doc;
    MarkdownParser parser;
    // A 128-column header is followed by the rows "x" and "y", each of which has one cell. That
    // gives 3 rows, and the two body rows are padded to 128 cells each.
    ASSERT_TRUE(parser.parse(header + "\n" + delimiter + "\nx\ny\n", doc));
    ASSERT_EQ(doc.blocks.size(), 1u);
    const std::vector<TableRow>& rows = doc.blocks[0].rows;
    ASSERT_EQ(rows.size(), 3u);
    // This is the address every empty cell must share: the view of a default cell.
    const std::vector<TextSpan>* shared_empty = &TableCell().spans.view();
    for (size_t r = 1; r < rows.size(); ++r) {
        ASSERT_EQ(rows[r].cells.size(), 128u);
        EXPECT_EQ(rows[r].cells[0].spans.size(), 1u);
        for (size_t c = 1; c < 128; ++c) EXPECT_EQ(&rows[r].cells[c].spans.view(), shared_empty) << r << " " << c;
    }

    TableCell cell{{TextSpan{}, TextSpan{}}};
    cell.spans[1].text = "b";
    TableCell copy = cell;
    EXPECT_EQ(copy, cell);
    copy.spans.push_back(TextSpan{});
    EXPECT_NE(copy, cell);
    EXPECT_EQ(cell.spans.size(), 2u);
    // Assigning empty spans returns the cell to the shared storage, so it compares equal to a
    // default cell.
    cell.spans = {};
    EXPECT_EQ(&cell.spans.view(), shared_empty);
    EXPECT_EQ(cell, TableCell());
}

TEST(DocumentModel, MoveLeavesSourceEmpty)
{
    Block b;
    b.type = BlockType::CodeBlock;
    // The name is long enough to exceed small-string storage, so the empty-after-move check covers
    // heap storage.
    b.lang = "python-with-a-long-name-beyond-small-strings";
    b.spans.emplace_back();
    b.rows.emplace_back();
    Block target;
    target = std::move(b);
    EXPECT_EQ(target.type, BlockType::CodeBlock);
    EXPECT_EQ(target.spans.size(), 1u);
    EXPECT_TRUE(b.spans.empty());  // NOLINT(bugprone-use-after-move)
    EXPECT_TRUE(b.rows.empty());
    EXPECT_TRUE(b.lang.empty());
}

TEST(Theme, LightThemeHoldsTheTableValues)
{
    const unsigned char expected[27][3] = {
        {252, 252, 250}, {45, 45, 50},    {30, 58, 138},   {6, 101, 166},   {15, 118, 110},
        {101, 67, 33},   {80, 80, 90},    {110, 110, 120}, {39, 39, 42},    {244, 244, 245},
        {228, 228, 231}, {185, 28, 28},   {250, 240, 238}, {82, 82, 91},    {148, 163, 184},
        {212, 212, 216}, {90, 110, 140},  {37, 99, 235},   {254, 240, 138}, {139, 34, 170},
        {22, 126, 75},   {200, 80, 20},   {130, 130, 140}, {30, 90, 200},   {6, 120, 140},
        {180, 50, 130},  {80, 80, 90},
    };
    // Theme is exactly 27 colours with no padding, which lets the loop index from &background as
    // an array.
    static_assert(sizeof(Theme) == 27 * sizeof(SDL_Color));
    const SDL_Color* slots = &kLightTheme.background;
    for (int i = 0; i < 27; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(slots[i].r, expected[i][0]);
        EXPECT_EQ(slots[i].g, expected[i][1]);
        EXPECT_EQ(slots[i].b, expected[i][2]);
        EXPECT_EQ(slots[i].a, 255);
    }
    // syntax_punctuation sits at offset 26, so the expected table runs from background to the last
    // member.
    EXPECT_EQ(&kLightTheme.syntax_punctuation - slots, 26);
    EXPECT_EQ(kLightTheme.heading5.r, kLightTheme.syntax_punctuation.r);
    EXPECT_EQ(kLightTheme.link.b, 235);
}

}  // namespace
}  // namespace lumra
