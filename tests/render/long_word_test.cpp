// Cutting long words into lines: the prefix-measuring cutter gives exactly
// the cuts of measuring the whole rest of the word at every line.
#include <cstdint>

#include "render/text_metrics.h"
#include "tests/render/render_fixture.h"

namespace lumra::test {
namespace {

std::string repeat(std::string_view unit, size_t bytes)
{
    std::string out;
    while (out.size() < bytes) out += unit;
    return out;
}

// Deterministic bytes in [lo, hi], never a space, tab or line feed.
std::string noise(size_t bytes, unsigned lo, unsigned hi, uint32_t seed)
{
    std::string out;
    uint32_t x = seed;
    while (out.size() < bytes) {
        x = x * 1664525u + 1013904223u;
        const unsigned c = lo + (x >> 24) % (hi - lo + 1);
        if (c != ' ' && c != '\t' && c != '\n') out += static_cast<char>(c);
    }
    return out;
}

// The cut offsets of the line-by-line loop, each line measuring the whole
// rest of the word.
std::vector<size_t> reference_cuts(TTF_Font* font, std::string_view word, int width)
{
    std::vector<size_t> cuts;
    for (size_t offset = 0; offset < word.size();) {
        const std::string_view rest = word.substr(offset);
        size_t n = fit_bytes(font, rest, width);
        if (n == 0) n = next_char_boundary(rest, 0);
        offset += n;
        cuts.push_back(offset);
    }
    return cuts;
}

std::vector<size_t> fitter_cuts(TTF_Font* font, std::string_view word, int width)
{
    LineFitter fitter(font, word);
    std::vector<size_t> cuts;
    for (size_t offset = 0; offset < word.size();) {
        size_t n = fitter.fit(offset, width);
        if (n == 0) n = next_char_boundary(word.substr(offset), 0);
        offset += n;
        cuts.push_back(offset);
    }
    return cuts;
}

struct Word {
    const char* name;
    std::string text;
};

std::vector<Word> words()
{
    return {
        {"ascii letters", repeat("a", 400)},
        {"less-than signs (ligature context)", repeat("<", 400)},
        {"arrows and equals", repeat("<=>-->===!=", 400)},
        {"two-byte letters", repeat("\xC3\xA9", 400)},
        {"glyphs the font lacks", repeat("\xE4\xB8\xAD", 400)},
        {"four-byte characters", repeat("\xF0\x9F\x98\x80", 400)},
        {"one base and combining marks", "a" + repeat("\xCC\x81", 400)},
        {"marks of two classes", "e" + repeat("\xCC\x81\xCC\xA3", 400)},
        {"bases with marks", repeat("o\xCC\x88", 400)},
        {"high bytes", noise(500, 0x80, 0xFF, 7)},
        {"any bytes", noise(400, 0x00, 0xFF, 11)},
        {"neutral characters before a right-to-left word",
         repeat("(", 600) + repeat("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", 300)},
        {"neutral characters before a greek word",
         repeat("(", 600) + repeat("\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1", 300)},
        {"ellipses before a letter", repeat("\xE2\x80\xA6", 600) + "x"},
        {"arabic", repeat("\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7", 400)},
        {"digits and latin mixed", repeat("0x1f_Ab.", 400)},
    };
}

class LongWordTest : public RenderTest {};

TEST_F(LongWordTest, CutsEqualMeasuringTheWholeRest)
{
    const int adv = width_of(r.font_regular, "a");
    ASSERT_GT(adv, 0);
    const int widths[] = {1, adv - 1, 10 * adv - 1, 10 * adv, 10 * adv + 1, 333};
    for (TTF_Font* font : {r.font_regular, r.font_code}) {
        for (const Word& word : words()) {
            for (int width : widths) {
                SCOPED_TRACE(std::string(word.name) + ", width " + std::to_string(width));
                EXPECT_EQ(fitter_cuts(font, word.text, width),
                          reference_cuts(font, word.text, width));
            }
        }
    }
}

TEST_F(LongWordTest, WiderThanMatchesTheWholeWidth)
{
    for (const Word& word : words()) {
        const int whole = width_of(r.font_regular, word.text);
        for (int limit : {1, whole - 1, whole, whole + 1, 904}) {
            if (limit < 1) continue;
            SCOPED_TRACE(std::string(word.name) + ", limit " + std::to_string(limit));
            EXPECT_EQ(LineFitter(r.font_regular, word.text).wider_than(limit), whole > limit);
        }
    }
}

TEST_F(LongWordTest, VeryLongWordIsCutAsBefore)
{
    // Longer than what is measured whole, so the line test itself is bounded.
    const std::string word = repeat("ab", kWholeMeasureBytes + 1000);
    show(doc({paragraph(word)}), 4000);
    const int avail = 4000 - 96;
    const std::vector<size_t> cuts = reference_cuts(r.font_regular, word, avail);
    ASSERT_EQ(r.pieces.size(), cuts.size());
    size_t from = 0;
    for (size_t i = 0; i < cuts.size(); ++i) {
        const auto& p = r.pieces[i];
        ASSERT_EQ(std::string(p.text), word.substr(from, cuts[i] - from)) << i;
        EXPECT_EQ(p.joined, i > 0);
        EXPECT_FLOAT_EQ(p.x, 48.0f);
        EXPECT_EQ(p.line_id, static_cast<int>(i));
        from = cuts[i];
    }
}

TEST_F(LongWordTest, VeryLongCodeLineIsCutAtTheTextureLimit)
{
    r.max_texture_size = 8000;
    const std::string line = repeat("abcd", kWholeMeasureBytes + 1000);
    show(doc({code_block(line)}));
    const std::vector<size_t> cuts = reference_cuts(r.font_code, line, 8000);
    ASSERT_EQ(r.pieces.size(), cuts.size());
    size_t from = 0;
    float x = r.pieces[0].x;
    for (size_t i = 0; i < cuts.size(); ++i) {
        const auto& p = r.pieces[i];
        ASSERT_EQ(std::string(p.text), line.substr(from, cuts[i] - from)) << i;
        EXPECT_EQ(p.joined, i > 0);
        EXPECT_FLOAT_EQ(p.x, x);
        EXPECT_LE(p.w, 8000);
        x += static_cast<float>(p.w);
        from = cuts[i];
    }
}

}  // namespace
}  // namespace lumra::test
