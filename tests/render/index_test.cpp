// The y index over layout lists finds exactly what a full scan finds, also
// when the list is not sorted by y; and searches through it on a laid-out
// table (whose cells break the y order) agree with a full scan.
#include <cmath>
#include <random>

#include "render/span_index.h"
#include "tests/render/render_fixture.h"

namespace lumra::test {
namespace {

TEST(SpanIndex, VisitsEveryItemMeetingTheBandInOrder)
{
    std::mt19937 rng(5);
    for (size_t n : {0u, 1u, 63u, 64u, 65u, 5000u}) {
        std::vector<float> top(n);
        std::vector<float> h(n);
        for (size_t i = 0; i < n; ++i) {
            // Mostly increasing, with jumps back like table cells and a few tall items.
            top[i] = static_cast<float>(i) * 3 - static_cast<float>(rng() % 40);
            h[i] = rng() % 50 == 0 ? static_cast<float>(rng() % 3000) : static_cast<float>(rng() % 30);
        }
        if (n > 10) top[n / 2] = -50;  // an item put in front
        SpanIndex ix;
        ix.build(n, [&](size_t i) { return top[i]; }, [&](size_t i) { return top[i] + h[i]; });
        for (int q = 0; q < 200; ++q) {
            const float lo = static_cast<float>(static_cast<int>(rng() % 16000) - 100);
            const float hi = lo + static_cast<float>(rng() % 800);
            std::vector<size_t> expected;
            for (size_t i = 0; i < n; ++i)
                if (top[i] <= hi && lo <= top[i] + h[i]) expected.push_back(i);
            std::vector<size_t> found;
            ix.for_each_near(lo, hi, [&](size_t i) {
                if (top[i] <= hi && lo <= top[i] + h[i]) found.push_back(i);
            });
            ASSERT_EQ(found, expected) << n << " " << lo << " " << hi;
        }
    }
}

using IndexedSearchTest = RenderTest;

TEST_F(IndexedSearchTest, HitTestAgreesWithAFullScanOnTables)
{
    std::vector<Block> blocks;
    for (int i = 0; i < 30; ++i) {
        blocks.push_back(paragraph("paragraph " + std::to_string(i) + " with a few words"));
        blocks.push_back(table({row({"head", "another head"}, true),
                                row({"a cell with enough words to wrap over lines", "x"}),
                                row({"y", "second column with words that wrap too"})}));
    }
    show(doc(blocks), 400);
    // Every piece with text is found at its own centre.
    for (size_t i = 0; i < r.pieces.size(); ++i) {
        const auto& p = r.pieces[i];
        if (p.text.empty()) continue;
        const Renderer::DocPos hit =
            r.hit_test(p.x + static_cast<float>(p.w) / 2, p.y + static_cast<float>(p.h) / 2);
        ASSERT_EQ(hit.piece, static_cast<int>(i)) << p.text;
    }
    // Points off every piece go to the nearest centre, the earliest on a tie.
    for (float y = -50; y < r.content_height + 50; y += 7.5f) {
        bool on_row = false;
        for (const auto& p : r.pieces)
            if (!p.text.empty() && p.y <= y && y < p.y + static_cast<float>(p.h)) on_row = true;
        if (on_row) continue;
        int best = -1;
        float best_d = 0;
        for (size_t i = 0; i < r.pieces.size(); ++i) {
            const auto& p = r.pieces[i];
            if (p.text.empty()) continue;
            const float d = std::fabs(p.y + static_cast<float>(p.h) / 2 - y);
            if (best < 0 || d < best_d) {
                best = static_cast<int>(i);
                best_d = d;
            }
        }
        ASSERT_EQ(r.hit_test(0, y).piece, best) << y;
    }
}

TEST_F(IndexedSearchTest, LineSearchesAgreeWithAFullScan)
{
    show(doc({paragraph("one two three four five six seven"), list_item("item", 1),
              table({row({"a b c d e f g h", "i"}), row({"j", "k l m n o p"})}),
              code_block("x\n\ny")}),
         200);
    for (int line = -1; line <= r.next_line_id + 1; ++line) {
        int first = -1;
        int last = -1;
        for (size_t i = 0; i < r.pieces.size(); ++i)
            if (!r.pieces[i].text.empty() && r.line_of(i) == line) {
                if (first < 0) first = static_cast<int>(i);
                last = static_cast<int>(i);
            }
        EXPECT_EQ(r.find_line_first_piece(line), first) << line;
        EXPECT_EQ(r.find_line_last_piece(line), last) << line;
    }
    // Down through every line visits each line with text once, in order.
    r.caret_move_doc_edge(false, false);
    std::vector<int> lines{r.caret_line_id()};
    for (int i = 0; i < r.next_line_id + 2; ++i) {
        r.caret_move_line(true, false);
        if (r.caret_line_id() != lines.back()) lines.push_back(r.caret_line_id());
    }
    std::vector<int> expected;
    for (size_t i = 0; i < r.pieces.size(); ++i)
        if (!r.pieces[i].text.empty() && (expected.empty() || expected.back() != r.line_of(i)))
            expected.push_back(r.line_of(i));
    EXPECT_EQ(lines, expected);
}

}  // namespace
}  // namespace lumra::test
