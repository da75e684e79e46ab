// Word wrapping, alignment and baselines of inline runs, and run measuring.
#include "tests/render/render_fixture.h"

#include <deque>

namespace lumra::test {
namespace {

// Fixture that lays out hand-made inline runs, without a document, and measures text in a chosen
// font.
class WrapTest : public RenderTest {
protected:
    Renderer::InlineRun run(std::string text, TTF_Font* font = nullptr, bool bg = false)
    {
        Renderer::InlineRun run;
        // The run's text views the string kept in texts_, so that string must outlive the run and
        // the pieces laid out from it.
        run.text = texts_.emplace_back(std::move(text));
        run.font = font ? font : r.font_regular;
        run.color = r.theme.body_text;
        run.has_bg = bg;
        // The code background colour is always filled in but is drawn only when has_bg is set.
        run.bg = r.theme.inline_code_background;
        return run;
    }
    int w(std::string_view text, TTF_Font* font = nullptr)
    {
        return width_of(font ? font : r.font_regular, text);
    }
    // One line's height in the regular font, the advance the wrap tests expect per line.
    int line_h() { return height_of(r.font_regular); }
    // The texts the runs view; a deque keeps each in place as more come.
    std::deque<std::string> texts_;
};

TEST_F(WrapTest, SplitsWordsSpacesAndBreaks)
{
    struct Case {
        const char* text;
        std::vector<std::string> pieces;
        std::vector<int> lines;  // line_id of each piece
        int line_count;          // line numbers consumed
    };
    const Case cases[] = {
        {"a  b", {"a", " ", "b"}, {0, 0, 0}, 1},
        {"a\tb", {"a", " ", "b"}, {0, 0, 0}, 1},
        {"a \t b", {"a", " ", "b"}, {0, 0, 0}, 1},
        {"   a", {"a"}, {0}, 1},
        {"\na", {"a"}, {1}, 2},
        {"a\n\nb", {"a", "b"}, {0, 2}, 3},
        {"a\n", {"a"}, {0}, 1},
        {"   ", {}, {}, 0},
        {"", {}, {}, 0},
        {"a\r b", {"a\r", " ", "b"}, {0, 0, 0}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        r.clear_layout();
        // The run is laid out from x 10 and y 100 within a width of 500, and the call returns the
        // bottom of the last line.
        const float bottom = r.layout_inline_runs({run(c.text)}, 10, 100, 500, Align::Left);
        EXPECT_EQ(texts(), c.pieces);
        std::vector<int> lines;
        for (size_t i = 0; i < r.pieces.size(); ++i) lines.push_back(r.line_of(i));
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(r.next_line_id, c.line_count);
        // The bottom is the top plus one line height per line used, e.g. "a\n\nb" gives 100 plus
        // three line heights.
        EXPECT_FLOAT_EQ(bottom, 100.0f + static_cast<float>(c.line_count * line_h()));
    }
}

TEST_F(WrapTest, PiecesAdvanceByMeasuredWidths)
{
    // The double space becomes one piece one space wide, and each piece starts where the one
    // before it ends.
    r.layout_inline_runs({run("ab  cd")}, 10, 100, 500, Align::Left);
    ASSERT_EQ(r.pieces.size(), 3u);
    EXPECT_FLOAT_EQ(r.pieces[0].x, 10);
    EXPECT_EQ(r.pieces[0].w, w("ab"));
    EXPECT_EQ(r.pieces[1].w, w(" "));
    EXPECT_FLOAT_EQ(r.pieces[1].x, 10.0f + static_cast<float>(w("ab")));
    EXPECT_FLOAT_EQ(r.pieces[2].x, 10.0f + static_cast<float>(w("ab") + w(" ")));
    EXPECT_FLOAT_EQ(r.pieces[0].y, 100);
    EXPECT_EQ(r.pieces[0].h, line_h());
}

TEST_F(WrapTest, EmptyRunListAndEmptyTextEmitNothing)
{
    // With no runs, or only blank ones, the returned bottom is the top, 50, and no line number is
    // used.
    EXPECT_FLOAT_EQ(r.layout_inline_runs({}, 0, 50, 100, Align::Left), 50);
    EXPECT_FLOAT_EQ(r.layout_inline_runs({run("  "), run(" \t ")}, 0, 50, 100, Align::Left), 50);
    EXPECT_EQ(r.next_line_id, 0);
    EXPECT_TRUE(r.pieces.empty());
}

TEST_F(WrapTest, WrapsBeforeAWordThatDoesNotFitAndKeepsTheSpace)
{
    const int width = w("aaa bbb");  // "aaa bbb" fits, " ccc" does not
    r.layout_inline_runs({run("aaa bbb ccc")}, 0, 0, static_cast<float>(width), Align::Left);
    ASSERT_EQ(texts(), (std::vector<std::string>{"aaa", " ", "bbb", " ", "ccc"}));
    EXPECT_EQ(r.line_of(3), 0);  // the trailing space stays on the first line
    EXPECT_EQ(r.line_of(4), 1);
    EXPECT_FLOAT_EQ(r.pieces[4].x, 0);
    EXPECT_FLOAT_EQ(r.pieces[4].y, static_cast<float>(line_h()));
}

TEST_F(WrapTest, CutsOverWideWords)
{
    struct Case {
        const char* text;
        float width;
        bool bg;
    };
    const Case cases[] = {
        {"abcdefghijklmnopqrstuvwxyz tail", 60, false},
        {"abcdefghijklmnopqrstuvwxyz tail", 60, true},
        {"abc", 1, false},
        {"\xC3\xA9\xC3\xA9\xE2\x82\xAC", 1, false},  // "éé€": never cut inside a character
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        r.clear_layout();
        r.layout_inline_runs({run(c.text, nullptr, c.bg)}, 0, 0, c.width, Align::Left);
        std::string word;
        // An inline code part loses 3 pixels of padding on each side, so it must fit in the width
        // less 6, but never in less than 1 pixel.
        const float avail = std::max(1.0f, c.width - (c.bg ? 6.0f : 0.0f));
        for (size_t i = 0; i < r.pieces.size(); ++i) {
            const auto& p = r.pieces[i];
            if (p.text == " " || p.text == "tail") break;
            word += p.text;
            // Each part of the cut word takes a line of its own, and every part after the first is
            // joined.
            EXPECT_EQ(r.line_of(i), static_cast<int>(i));
            EXPECT_EQ(p.joined, i > 0);
            if (c.width > 1) {
                EXPECT_LE(p.w, avail);
            } else {  // one character per line
                EXPECT_EQ(p.text.size(), static_cast<unsigned char>(p.text[0]) < 0x80 ? 1u
                                         : static_cast<unsigned char>(p.text[0]) < 0xE0 ? 2u
                                                                                        : 3u);
            }
        }
        const std::string original = c.text;
        // The parts put back together are the whole word up to the first space.
        EXPECT_EQ(word, original.substr(0, original.find(' ')));
        if (original.find(" tail") != std::string::npos) {
            // The text after the word continues on the last part's line.
            const auto& last = r.pieces.back();
            EXPECT_EQ(last.text, "tail");
        }
    }
}

TEST_F(WrapTest, InlineCodeBoxesAndPads)
{
    r.layout_inline_runs({run("ab cd", r.font_code, true)}, 10, 0, 500, Align::Left);
    ASSERT_EQ(texts(), (std::vector<std::string>{"ab", " ", "cd"}));
    ASSERT_EQ(r.bg_boxes.size(), 2u);
    const int wab = w("ab", r.font_code);
    const int wsp = w(" ", r.font_code);
    // A code run pads each piece by 3 pixels on both sides: the box begins at x 10, its text at
    // 13, and the box is the text's width plus 6.
    EXPECT_FLOAT_EQ(r.pieces[0].x, 13);
    EXPECT_FLOAT_EQ(r.bg_boxes[0].x, 10);
    EXPECT_FLOAT_EQ(r.bg_boxes[0].w, static_cast<float>(wab + 6));
    EXPECT_FLOAT_EQ(r.bg_boxes[0].h, static_cast<float>(r.pieces[0].h));
    EXPECT_TRUE(r.bg_boxes[0].filled);
    EXPECT_FALSE(r.bg_boxes[0].bordered);
    EXPECT_FLOAT_EQ(r.pieces[1].x, 13.0f + static_cast<float>(wab) + 6);
    // The space takes its pads too, so the next box starts 6 pixels further.
    EXPECT_FLOAT_EQ(r.pieces[2].x, 13.0f + static_cast<float>(wab + 6 + wsp + 6));
    // The second box also starts 3 pixels left of its text.
    EXPECT_FLOAT_EQ(r.bg_boxes[1].x, r.pieces[2].x - 3);
}

TEST_F(WrapTest, AlignsLines)
{
    struct Case {
        Align align;
        std::string text;
        bool bg;
        float lw;  // expected line width
    };
    const float word = static_cast<float>(w("word"));
    const float sp = static_cast<float>(w(" "));
    const Case cases[] = {
        {Align::Center, "word", false, word},
        {Align::Right, "word", false, word},
        {Align::Center, "word ", false, word + sp},
        {Align::Right, "word", true, word + 6},
    };
    for (const Case& c : cases) {
        r.clear_layout();
        r.layout_inline_runs({run(c.text, nullptr, c.bg)}, 20, 0, 300, c.align);
        // The width used for alignment includes a trailing space and code padding; the centred
        // offset is half the slack and the right one all of it, e.g. right-aligned code moves by
        // 300 - (word + 6) and its text 3 further.
        const float slack = 300 - c.lw;
        const float o = c.align == Align::Center ? slack * 0.5f : slack;
        EXPECT_FLOAT_EQ(r.pieces[0].x, 20 + o + (c.bg ? 3.0f : 0.0f));
    }
    // A trailing space may carry a line past the width; such a line is not shifted.
    r.clear_layout();
    // "word " is one space wider than the width, so the slack is negative and the line keeps its
    // left edge at 20.
    r.layout_inline_runs({run("word ")}, 20, 0, word, Align::Center);
    EXPECT_FLOAT_EQ(r.pieces[0].x, 20);
}

TEST_F(WrapTest, MixedFontsShareABaseline)
{
    r.layout_inline_runs({run("Big ", r.font_h1), run("code", r.font_code, true)}, 0, 0, 800,
                         Align::Left);
    ASSERT_EQ(r.pieces.size(), 3u);
    const int a1 = TTF_GetFontAscent(r.font_h1);
    const int ac = TTF_GetFontAscent(r.font_code);
    EXPECT_FLOAT_EQ(r.pieces[0].y, 0);
    // Pieces on one line share a baseline, so the code piece's top moves down by the difference of
    // the two ascents; its box follows it.
    EXPECT_FLOAT_EQ(r.pieces[2].y, static_cast<float>(a1 - ac));
    ASSERT_EQ(r.bg_boxes.size(), 1u);
    EXPECT_FLOAT_EQ(r.bg_boxes[0].y, r.pieces[2].y);
    EXPECT_FLOAT_EQ(r.bg_boxes[0].h, static_cast<float>(r.pieces[2].h));
    EXPECT_EQ(r.line_of(0), r.line_of(2));
}

TEST_F(WrapTest, MeasuresNaturalAndMinimumWidths)
{
    struct Case {
        std::vector<Renderer::InlineRun> runs;
        float natural, minimum;
    };
    const float a = static_cast<float>(w("alpha"));
    const float b = static_cast<float>(w("be"));
    const float sp = static_cast<float>(w(" "));
    const float ca = static_cast<float>(w("alpha", r.font_code));
    const float cb = static_cast<float>(w("be", r.font_code));
    const float csp = static_cast<float>(w(" ", r.font_code));
    // natural is the widest line without its trailing spaces and minimum the widest piece that
    // cannot be broken; in code each of the three pieces adds 6 pixels of padding, hence 18, while
    // the longest piece needs only its own 6.
    const Case cases[] = {
        {{run("alpha be ")}, a + sp + b, a},
        {{run("  alpha")}, a, a},
        {{run("alpha\nbe")}, a, a},
        {{run("alpha"), run(" be")}, a + sp + b, a},
        {{run("alpha be", r.font_code, true)}, ca + csp + cb + 18, ca + 6},
        {{}, 0, 0},
    };
    for (const Case& c : cases) {
        // Both values start at -1, so the empty case shows that measure_runs writes both.
        float natural = -1;
        float minimum = -1;
        r.measure_runs(c.runs, natural, minimum);
        EXPECT_FLOAT_EQ(natural, c.natural);
        EXPECT_FLOAT_EQ(minimum, c.minimum);
    }
}

TEST_F(WrapTest, RunWithoutFontIsSkipped)
{
    Renderer::InlineRun none = run("lost");
    none.font = nullptr;
    // The run without a font is dropped while the run after it is still laid out.
    r.layout_inline_runs({none, run("kept")}, 0, 0, 500, Align::Left);
    EXPECT_EQ(texts(), std::vector<std::string>{"kept"});
}

TEST_F(WrapTest, UnrenderableTokenIsLeftOut)
{
    // A zero-width space alone has no width, so it cannot be rendered.
    r.layout_inline_runs({run("a \xE2\x80\x8B b")}, 0, 0, 500, Align::Left);
    // The spaces on both sides of the left-out token remain as two separate space pieces.
    EXPECT_EQ(texts(), (std::vector<std::string>{"a", " ", " ", "b"}));
}

}  // namespace
}  // namespace lumra::test
