// Random documents of arbitrary bytes, laid out at awkward widths and put
// through every selection and caret operation: nothing may crash, and the
// selection must always point into the current layout.
#include <random>

#include "tests/render/render_fixture.h"
#include "tests/render/selection_ops.h"

namespace lumra::test {
namespace {

// Builds rng() % max_len pieces, so max_len must be positive; with 12 the text has 0 to 11 pieces,
// made of words, whitespace, escaped byte sequences and NULs.
std::string random_text(std::mt19937& rng, size_t max_len)
{
    static const char* pieces[] = {"word", " ", "  ", "\t", "\n", "\r", "\xC3\xA9", "\xE2\x82\xAC",
                                   "\xF0\x9F\x98\x80", "\x80", "\xFF", "\xE2\x80\x8B", "x",
                                   "averyveryverylongwordwithoutanyspaceatall"};
    std::string out;
    const size_t n = rng() % max_len;
    for (size_t i = 0; i < n; ++i) {
        // Values 0 to 13 pick from the table; 14 appends a NUL as a single char, because a string
        // literal holding one would end at it.
        const size_t k = rng() % 15;
        if (k == 14)
            out += '\0';  // a NUL byte inside the text
        else
            out += pieces[k];
    }
    return out;
}

TextSpan random_span(std::mt19937& rng)
{
    TextSpan s = span(random_text(rng, 12));
    // Each flag comes from its own bit of a single random word; code and mark need two bits set,
    // so each turns on about a quarter of the time.
    const unsigned f = rng();
    s.bold = f & 1;
    s.italic = f & 2;
    s.code = f & 4 && f & 8;
    s.strike = f & 16;
    s.underline = f & 32;
    s.mark = f & 64 && f & 128;
    if (f & 256) s.url = "u";
    return s;
}

Block random_block(std::mt19937& rng)
{
    Block b;
    // Type, alignment, spans and rows are chosen independently, so a block can carry spans and
    // table rows together whatever its type.
    b.type = static_cast<BlockType>(rng() % 13);
    b.align = static_cast<Align>(rng() % 3);
    // The level ranges from -1 to 3, so a negative level is included.
    b.list_level = static_cast<int32_t>(rng() % 5) - 1;
    b.ordered = rng() & 1;
    // The number can be any 32-bit value, negative and extreme ones included.
    b.number = static_cast<int32_t>(rng());
    b.lang = rng() & 1 ? "cpp" : "";
    for (unsigned i = 0, n = rng() % 5; i < n; ++i) b.spans.push_back(random_span(rng));
    for (unsigned r = 0, rows = rng() % 4; r < rows; ++r) {
        TableRow row;
        row.header = rng() & 1;
        for (unsigned c = 0, cells = rng() % 4; c < cells; ++c) {
            TableCell cell;
            for (unsigned i = 0, n = rng() % 3; i < n; ++i) cell.spans.push_back(random_span(rng));
            row.cells.push_back(cell);
        }
        b.rows.push_back(row);
    }
    return b;
}

void expect_valid(const Renderer& r)
{
    // Each position must either be exactly {-1, 0} or name an existing piece with non-empty text
    // and an offset from 0 to its size. A failed ASSERT returns only from this helper, so the test
    // goes on after it.
    for (const Renderer::DocPos& p : {r.anchor, r.caret}) {
        if (p.piece < 0) {
            ASSERT_EQ(p, (Renderer::DocPos{-1, 0}));
            continue;
        }
        ASSERT_LT(p.piece, static_cast<int>(r.pieces.size()));
        const auto& piece = r.pieces[static_cast<size_t>(p.piece)];
        ASSERT_FALSE(piece.text.empty());
        ASSERT_GE(p.offset, 0);
        ASSERT_LE(p.offset, static_cast<int>(piece.text.size()));
    }
}

using RobustnessTest = RenderTest;

TEST_F(RobustnessTest, RandomDocumentsAndOperations)
{
    // A fixed seed makes every run draw the same documents and operations, so a failure repeats.
    std::mt19937 rng(12345);
    // Widths of 0 and 1 are narrower than any word can be.
    const int widths[] = {0, 1, 97, 150, 400, 900};
    for (int round = 0; round < 120; ++round) {
        std::vector<Block> blocks;
        for (unsigned i = 0, n = rng() % 12; i < n; ++i) blocks.push_back(random_block(rng));
        r.set_document(doc(blocks));
        const int width = widths[rng() % 6];
        r.render(width, 300);
        // The line numbers of successive pieces must never go down.
        for (size_t i = 1; i < r.pieces.size(); ++i)
            ASSERT_LE(r.line_of(i - 1), r.line_of(i));
        for (const auto& p : r.pieces) ASSERT_GT(p.w, 0);
        for (int op = 0; op < 60; ++op) {
            // The points range from -100 to 1099 across and from -100 to 1399 down, so they reach
            // outside the 300-high view and to the left of and above it.
            const float x = static_cast<float>(static_cast<int>(rng() % 1200) - 100);
            const float y = static_cast<float>(static_cast<int>(rng() % 1500) - 100);
            const bool a = rng() & 1;
            const bool b = rng() & 1;
            // Values below 12 go to apply_selection_op; 12 scrolls by -3 to 3, and 13 draws again
            // at the same width.
            const unsigned which = rng() % 14;
            if (which == 12)
                r.scroll(static_cast<float>(static_cast<int>(rng() % 7) - 3));
            else if (which == 13)
                r.render(width, 300);
            else
                apply_selection_op(r, which, x, y, a, b);
            expect_valid(r);
            (void)r.selection_text();
        }
        r.render(width + 1, 300);  // a new layout drops the selection
        EXPECT_FALSE(r.has_selection());
    }
}

}  // namespace
}  // namespace lumra::test
