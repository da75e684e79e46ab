// Cutting long words into lines: the prefix-measuring cutter gives exactly
// the cuts of measuring the whole rest of the word at every line.
#include <cstdint>
#include <memory>
#include <utility>

#include "render/text_metrics.h"
#include "tests/render/render_fixture.h"

namespace lumra::test {
namespace {

// Appends whole copies of unit until there are at least bytes bytes, so the result can overrun:
// repeat("ab", 5) gives "ababab", 6 bytes.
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
        // A linear congruential step. Its top 8 bits, reduced into the range, pick the byte. A
        // drawn space, tab or line feed is dropped and the loop draws again, so bytes counts kept
        // bytes only.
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
        // fit_bytes is given the whole remaining rest of the word on every line.
        size_t n = fit_bytes(font, rest, width);
        // When not even one character fits, one character is taken anyway so the loop always
        // advances. Width 1 therefore gives one character per line.
        if (n == 0) n = next_char_boundary(rest, 0);
        offset += n;
        // Cuts hold end offsets: a 4-byte word of which 3 bytes fit gives {3, 4}.
        cuts.push_back(offset);
    }
    return cuts;
}

// The cuts of a fitter, checking on the way each part size it gives against
// the library's.
std::vector<size_t> fitter_cuts(TTF_Font* font, std::string_view word, int width,
                                MeasuringFont* measuring = nullptr)
{
    // One fitter spans the whole word and is asked per line with the line's starting offset, where
    // the reference starts over on each rest.
    LineFitter fitter(font, word, measuring);
    std::vector<size_t> cuts;
    for (size_t offset = 0; offset < word.size();) {
        size_t n = fitter.fit(offset, width);
        int w = 0;
        int h = 0;
        // part_size answers only when the fitter knows the size of the part it just fitted. Then
        // that part must be non-empty and its size must equal the library's size for the same
        // bytes.
        if (fitter.part_size(&w, &h)) {
            EXPECT_GT(n, 0u);
            EXPECT_EQ(std::make_pair(w, h), size_of(font, word.substr(offset, n))) << "part at " << offset;
        }
        // This is the same one-character fallback as the reference, so the two cut lists can be
        // compared.
        if (n == 0) n = next_char_boundary(word.substr(offset), 0);
        offset += n;
        cuts.push_back(offset);
    }
    return cuts;
}

// `count` characters picked deterministically from the characters of `units`.
std::string pick(size_t count, std::string_view units, uint32_t seed)
{
    std::vector<std::string_view> chars;
    // Splits units into whole characters by next_char_boundary, so a pick never splits a
    // multi-byte character.
    for (size_t pos = 0; pos < units.size();) {
        const size_t next = next_char_boundary(units, pos);
        chars.push_back(units.substr(pos, next - pos));
        pos = next;
    }
    std::string out;
    uint32_t x = seed;
    for (size_t i = 0; i < count; ++i) {
        x = x * 1664525u + 1013904223u;
        // The bits above the low 8 of each step choose the character.
        out += chars[(x >> 8) % chars.size()];
    }
    return out;
}

// The first `chars` characters of `text`.
std::string_view head(std::string_view text, size_t chars)
{
    size_t end = 0;
    // Each step advances one character boundary and stops at the end of text. A shorter text comes
    // back whole, and 0 chars gives an empty view.
    for (size_t i = 0; i < chars && end < text.size(); ++i) end = next_char_boundary(text, end);
    return text.substr(0, end);
}

struct Word {
    const char* name;
    std::string text;
};

std::vector<Word> words()
{
    // Each entry is a kind of text the cutter must handle; its name is the only description used.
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
        {"base64", pick(600, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/", 3)},
        {"code ligatures", repeat("->===<!--www!==>>=::/**/++||&&..<|>0xFF__", 1200)},
        {"ligature pieces in random order", pick(600, "-<>=!/*+|&.:_wx0", 5)},
        {"code line with spaces", repeat("if (a != b) { x->y = 0; } // <!-- ", 1000)},
        {"tabs", repeat("a\tb\t\t=>", 600)},
        {"nul bytes", repeat(std::string_view("ab\0c\0\0", 6), 600)},
        {"invalid utf-8", repeat("\xC3(\xA9\xED\xA0\x80\xF0\x9F\x98\xC0\xAFz\xFF", 600)},
        {"cjk and kana", repeat("\xE6\xBC\xA2\xE5\xAD\x97\xE3\x81\x8B\xE3\x82\xAB\xED\x95\x9C", 900)},
        {"emoji sequences",
         repeat("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x9D\xA4\xEF\xB8\x8F"
                "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7",
                1200)},
        {"mixed scripts", repeat("ab\xCE\xB1\xCE\xB2\xD0\xB4\xD0\xB6\xE4\xB8\xAD\xD9\x85\xD8\xB1", 1000)},
        {"latin before hebrew", repeat("abc", 300) + repeat("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", 400)},
        {"hebrew with digits", repeat("\xD7\xA9\xD7\x9C" "123\xD7\x95\xD7\x9D", 800)},
        {"combining marks on many bases", pick(300, "ae\xCC\x81\xCC\xA3\xCD\x9C", 9)},
        // Right to left with spaces the shaper makes up at fractions of a pixel.
        {"hebrew with thin, em and narrow spaces",
         repeat("\xD7\xA9\xD7\x9C\xE2\x80\x89\xD7\x95\xE2\x80\x83\xD7\x9D\xE2\x80\xAF", 400)},
        {"hebrew ending in thin spaces", repeat("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", 100) +
                                             repeat("\xE2\x80\x89", 7)},
        {"arabic with every made-up space",
         pick(600,
              "\xD9\x85\xD8\xB1\xD8\xAD\xE2\x80\x80\xE2\x80\x81\xE2\x80\x82\xE2\x80\x83"
              "\xE2\x80\x84\xE2\x80\x85\xE2\x80\x86\xE2\x80\x87\xE2\x80\x88\xE2\x80\x89"
              "\xE2\x80\x8A\xE2\x80\xAF\xE2\x81\x9F\xE3\x80\x80",
              13)},
        {"arabic with marks", repeat("\xD8\xA8\xD9\x8E\xD8\xB3\xD9\x90\xD9\x85\xD9\x91", 500)},
        {"hebrew base and combining marks", "\xD7\x90" + repeat("\xD6\xB7", 400)},
        {"arabic then latin and digits", repeat("\xD9\x85\xD8\xB1" "abc123<=", 400)},
        // Made-up spaces whose marks hold a variation selector are not made
        // up; a prefix may end between such a space and its selector.
        {"hebrew with thin spaces before variation selectors",
         repeat("\xD7\xA9\xD7\x9C\xE2\x80\x89\xD7\x95\xE2\x80\x89\xEF\xB8\x80\xD7\x9D" "12", 400)},
        {"arabic with made-up spaces, marks and variation selectors",
         pick(600,
              "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xE2\x80\x85\xE2\x80\x89\xE2\x80\xAF"
              "\xD9\x8E\xD9\x90\xEF\xB8\x80\xEF\xB8\x8F\xD9\xA3",
              17)},
    };
}

// The words above whose first 200 characters may be laid out right to left
// (random bytes decode to some right-to-left letters).
bool may_start_right_to_left(std::string_view name)
{
    // These must match names in words() exactly; the result lets shape refuse these words.
    for (std::string_view rtl : {"arabic", "hebrew with digits", "hebrew with thin, em and narrow spaces",
                                 "hebrew ending in thin spaces", "arabic with every made-up space",
                                 "arabic with marks", "hebrew base and combining marks",
                                 "arabic then latin and digits", "high bytes", "any bytes",
                                 "hebrew with thin spaces before variation selectors",
                                 "arabic with made-up spaces, marks and variation selectors"})
        if (name == rtl) return true;
    return false;
}


class LongWordTest : public RenderTest {
protected:
    // Checks the cuts of every word in four fonts at widths around whole
    // glyphs, with the measuring fonts or without.
    void expect_cuts_as_measuring_the_whole_rest(bool measuring)
    {
        const int adv = width_of(r.font_regular, "a");
        ASSERT_GT(adv, 0);
        // The widths are 1 (one character per line), values just below, at and just above whole
        // multiples of one advance, plus two odd widths, so cuts land both on and beside glyph
        // edges.
        const int widths[] = {1, adv - 1, 10 * adv - 1, 10 * adv, 10 * adv + 1, 333, 50 * adv + 3};
        for (TTF_Font* font : {r.font_regular, r.font_code, r.font_bold, r.font_italic}) {
            // With measuring off, the fitter gets no twin and must measure through the library
            // alone.
            MeasuringFont* twin = measuring ? r.measuring_font(font) : nullptr;
            ASSERT_EQ(twin != nullptr, measuring);
            for (const Word& word : words()) {
                for (int width : widths) {
                    SCOPED_TRACE(std::string(word.name) + ", width " + std::to_string(width));
                    // The reference measures the whole rest at every line, so short
                    // lines get a head of the word that still spans many lines.
                    const std::string_view text = head(word.text, width <= adv ? 150 : 500);
                    // The heads of 150 and 500 characters keep the reference's repeated whole-rest
                    // measuring within bounds.
                    EXPECT_EQ(fitter_cuts(font, text, width, twin), reference_cuts(font, text, width));
                }
            }
        }
    }
};

TEST_F(LongWordTest, CutsEqualMeasuringTheWholeRest)
{
    expect_cuts_as_measuring_the_whole_rest(false);
}

TEST_F(LongWordTest, CutsWithTheMeasuringFontsEqualMeasuringTheWholeRest)
{
    expect_cuts_as_measuring_the_whole_rest(true);
}

TEST_F(LongWordTest, MeasuringFontMeasuresAsTheLibrary)
{
    const int adv = width_of(r.font_regular, "a");
    for (TTF_Font* font : {r.font_regular, r.font_code, r.font_bold, r.font_italic, r.font_h1, r.font_h3}) {
        MeasuringFont* twin = r.measuring_font(font);
        ASSERT_NE(twin, nullptr);
        for (const Word& word : words()) {
            SCOPED_TRACE(word.name);
            const std::string_view text = head(word.text, 200);
            // shape may refuse the words listed as possibly right to left; every other word must
            // be accepted.
            const bool shaped = twin->shape(text, 0);
            if (!may_start_right_to_left(word.name)) {
                EXPECT_TRUE(shaped);
            }
            if (!shaped) continue;
            // Measures from the start and from two later characters, as if
            // the rest from there were shaped on its own.
            for (size_t from : {size_t{0}, head(text, 1).size(), head(text, 37).size()}) {
                SCOPED_TRACE("from " + std::to_string(from));
                const std::string_view rest = text.substr(from);
                size_t n = 0;
                // A twin may not know fits from a later start; only a start of 0 must be known.
                const bool from_known = twin->fit(from, 333, &n);
                EXPECT_TRUE(from_known || from > 0);
                if (!from_known) continue;
                for (int width : {1, adv - 1, 7 * adv, 7 * adv + 1, 333, 100000}) {
                    ASSERT_TRUE(twin->fit(from, width, &n));
                    // At every width the twin's byte count must equal fit_bytes on the rest alone.
                    EXPECT_EQ(n, fit_bytes(font, rest, width)) << "width " << width;
                }
                size_t known = 0;
                size_t boundaries = 0;
                // Walks each character boundary of the rest, ending at its full size; b counts
                // bytes from from.
                for (size_t b = next_char_boundary(rest, 0);; b = next_char_boundary(rest, b)) {
                    ++boundaries;
                    int w = 0;
                    int h = 0;
                    // part_size may decline a boundary, but each size it gives must match the
                    // library's for that prefix.
                    if (twin->part_size(from, b, &w, &h)) {
                        ++known;
                        EXPECT_EQ(std::make_pair(w, h), size_of(font, rest.substr(0, b))) << "part " << b;
                    }
                    if (b == rest.size()) break;
                }
                // The whole rest can always be read off; plain letters anywhere.
                EXPECT_GE(known, 1u);
                if (std::string_view(word.name) == "ascii letters" || std::string_view(word.name) == "base64") {
                    EXPECT_EQ(known, boundaries);
                }
            }
        }
    }
}

TEST_F(LongWordTest, MeasuringFontLeavesRightToLeftTextToTheLibrary)
{
    MeasuringFont* twin = r.measuring_font(r.font_regular);
    ASSERT_NE(twin, nullptr);
    // shape refuses both right-to-left repeats and accepts plain letters.
    EXPECT_FALSE(twin->shape(repeat("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", 80), 0));
    EXPECT_FALSE(twin->shape(repeat("\xD9\x85\xD8\xB1\xD8\xAD", 80), 0));
    EXPECT_TRUE(twin->shape(repeat("ab", 80), 0));
}

TEST_F(LongWordTest, AMeasuringFontThatDiffersIsDistrusted)
{
    // The first heading's measures for the regular font.
    FontFile bold;
    // A twin from the bold file, opened for font_h1 and then used with font_regular, measures
    // unlike the font it is used with.
    ASSERT_TRUE(bold.map(font_dir() + "/JetBrainsMonoNerdFont-Bold.ttf"));
    std::unique_ptr<MeasuringFont> wrong = bold.open_measuring(r.font_h1);
    ASSERT_NE(wrong, nullptr);
    const std::string word = repeat("mw", 300);
    ASSERT_TRUE(wrong->shape(word, 0));
    size_t n = 0;
    ASSERT_TRUE(wrong->fit(0, 333, &n));
    // This confirms the twin disagrees with the library at width 333.
    ASSERT_NE(n, fit_bytes(r.font_regular, word, 333));
    // The fitter still gives the reference cuts, so the twin's differing answers do not decide any
    // cut.
    EXPECT_EQ(fitter_cuts(r.font_regular, word, 333, wrong.get()), reference_cuts(r.font_regular, word, 333));
    // After that comparison, shape refuses, so the twin is no longer used.
    EXPECT_FALSE(wrong->shape(word, 0));
}

TEST_F(LongWordTest, AClusterReachingPastAPrefixIsMeasuredWhole)
{
    // An invalid byte carrying 39 marks of three classes, then an Arabic
    // letter.  The shaper reorders the marks of a cluster together, so a
    // prefix holding only part of the cluster measures it differently.
    const std::string word("\xD0\xCC\x81\xCC\xA6\xCC\x81\xCC\xA3\xCC\x81\xCC\xA3\xCC\x81\xCC\xA3\xCC\x81\xCC"
                           "\xA3\xCC\x81\xCC\xA3\xCC\x81\xCC\xA3\xCC\x81\xCC\xA3\xCC\x81\xCC\xA3\xCC\x81\xCC"
                           "\xA3\xCC\x81\xCC\xAD\xCC\xA3\xCC\x81\xCC\xA3\xCC\x81\xCC\xA3\xCC\x81\xCC\xA3\xCC"
                           "\x81\xCC\xA3\xCC\x81\xCC\xA3\xCC\x81\xCC\xA3\xCC\x81\xCC\xA3\xCC\x81\xCC\xAD\xD8"
                           "\xA6");
    // Guards the literal's length, which the test relies on.
    ASSERT_EQ(word.size(), 81u);
    // The cuts are checked once through the library alone and once with font_h4's twin, at width
    // 35.
    for (MeasuringFont* twin : {static_cast<MeasuringFont*>(nullptr), r.measuring_font(r.font_h4)})
        EXPECT_EQ(fitter_cuts(r.font_h4, word, 35, twin), reference_cuts(r.font_h4, word, 35));
}

TEST_F(LongWordTest, WiderThanMatchesTheWholeWidth)
{
    for (const Word& word : words()) {
        const int whole = width_of(r.font_regular, word.text);
        for (int limit : {1, whole - 1, whole, whole + 1, 904}) {
            // whole - 1 is under 1 when whole is 0 or 1, and such limits are skipped. wider_than
            // must agree with comparing the whole width.
            if (limit < 1) continue;
            SCOPED_TRACE(std::string(word.name) + ", limit " + std::to_string(limit));
            EXPECT_EQ(LineFitter(r.font_regular, word.text).wider_than(limit), whole > limit);
        }
    }
}

TEST_F(LongWordTest, AWordPastThe32BitPenRangeIsMeasuredWhole)
{
    // The pen in 26.6 units passes INT32_MAX a thousand letters before the end.
    TTF_Font* font = r.font_h1;
    MeasuringFont* twin = r.measuring_font(font);
    ASSERT_NE(twin, nullptr);
    const int thousand = width_of(font, repeat("a", 1000));
    ASSERT_GT(thousand, 0);
    // There are enough thousands for the width in 26.6 units (64 per pixel) to pass INT32_MAX. If
    // a thousand letters measured 20000, then 33554431 / 20000 = 1677, plus 2 is 1679, and 1679 *
    // 20000 * 64 = 2149120000, above 2147483647.
    const size_t thousands = size_t{INT32_MAX} / 64 / static_cast<size_t>(thousand) + 2;
    const std::string word = repeat(repeat("a", 1000), thousands * 1000);
    ASSERT_GT(static_cast<int64_t>(thousand) * static_cast<int64_t>(thousands) * 64, int64_t{INT32_MAX});
    // The expected width assumes the runs of a thousand letters add up exactly.
    const int whole = thousand * static_cast<int>(thousands);
    int w = 0;
    int h = 0;
    ASSERT_TRUE(size_with_twin(*twin, font, word, &w, &h));
    EXPECT_EQ(w, whole);
    EXPECT_EQ(h, height_of(font));
    ASSERT_TRUE(twin->shape(word, 0));
    size_t n = 0;
    // At the whole width every byte fits, and one pixel less leaves out only the last letter.
    ASSERT_TRUE(twin->fit(0, whole, &n));
    EXPECT_EQ(n, word.size());
    ASSERT_TRUE(twin->fit(0, whole - 1, &n));
    EXPECT_EQ(n, word.size() - 1);
    // A part beyond the library's range, from a later start.
    ASSERT_TRUE(twin->part_size(1000, word.size() - 2000, &w, &h));
    EXPECT_EQ(w, whole - 2 * thousand);
    // Answers past the 32-bit range do not make the twin distrusted.
    EXPECT_TRUE(twin->trusted());
}

TEST_F(LongWordTest, AReplacedDocumentLeavesNoShapingsBehind)
{
    // Sums the shaping memory of every font's twin, skipping fonts that have none.
    const auto shaping_bytes = [&] {
        size_t bytes = 0;
        for (TTF_Font* font : {r.font_regular, r.font_bold, r.font_italic, r.font_bold_italic, r.font_h1,
                               r.font_h2, r.font_h3, r.font_h4, r.font_code}) {
            if (MeasuringFont* twin = r.measuring_font(font)) bytes += twin->shaping_bytes();
        }
        return bytes;
    };
    // A table measures the words of its cells whole.
    const std::string word = repeat("ab", size_t{200} << 10);
    // A shared pointer lets the very same document be set again.
    auto shown = std::make_shared<const Document>(doc({table({row({word})})}));
    r.set_document(shown);
    r.layout(view_w);
    const std::vector<std::string> laid_out = texts();
    ASSERT_GT(laid_out.size(), 100u);
    const size_t kept = shaping_bytes();
    // After layout the twins still hold shapings, more bytes than the word itself.
    EXPECT_GT(kept, word.size());
    // The same document again keeps them for its next layout.
    r.set_document(shown);
    EXPECT_EQ(shaping_bytes(), kept);
    r.set_document(std::make_shared<const Document>());
    // A different document frees every shaping.
    EXPECT_EQ(shaping_bytes(), 0u);
    // And measuring goes on as before.
    show(doc({table({row({word})})}));
    // A new, equal table lays out to the same pieces, so freeing the shapings did not change any
    // measure.
    EXPECT_EQ(texts(), laid_out);
}

TEST_F(LongWordTest, VeryLongWordIsCutAsBefore)
{
    // Longer than what is measured whole, so the line test itself is bounded.
    const std::string word = repeat("ab", kWholeMeasureBytes + 1000);
    show(doc({paragraph(word)}), 4000);
    // This is the view of 4000 less the two margins of 48.
    const int avail = 4000 - 96;
    // The reference cuts at that width must match the pieces one for one, each on a line of its
    // own.
    const std::vector<size_t> cuts = reference_cuts(r.font_regular, word, avail);
    ASSERT_EQ(r.pieces.size(), cuts.size());
    size_t from = 0;
    for (size_t i = 0; i < cuts.size(); ++i) {
        const auto& p = r.pieces[i];
        ASSERT_EQ(std::string(p.text), word.substr(from, cuts[i] - from)) << i;
        EXPECT_EQ(std::make_pair(p.w, static_cast<int>(p.h)), size_of(r.font_regular, p.text)) << i;
        // Each piece starts at the left margin on its own line, and every piece after the first is
        // joined.
        EXPECT_EQ(p.joined, i > 0);
        EXPECT_FLOAT_EQ(p.x, 48.0f);
        EXPECT_EQ(r.line_of(i), static_cast<int>(i));
        from = cuts[i];
    }
}

TEST_F(LongWordTest, VeryLongCodeLineIsCutAtTheTextureLimit)
{
    // A texture limit of 8000 is below the code line's width, so the line must be cut. The pieces
    // stay on one code line, side by side.
    r.max_texture_size = 8000;
    const std::string line = repeat("abcd", kWholeMeasureBytes + 1000);
    show(doc({code_block(line)}));
    // The texture limit acts as the width for the reference cuts.
    const std::vector<size_t> cuts = reference_cuts(r.font_code, line, 8000);
    ASSERT_EQ(r.pieces.size(), cuts.size());
    size_t from = 0;
    float x = r.pieces[0].x;
    for (size_t i = 0; i < cuts.size(); ++i) {
        const auto& p = r.pieces[i];
        ASSERT_EQ(std::string(p.text), line.substr(from, cuts[i] - from)) << i;
        EXPECT_EQ(std::make_pair(p.w, static_cast<int>(p.h)), size_of(r.font_code, p.text)) << i;
        EXPECT_EQ(p.joined, i > 0);
        EXPECT_FLOAT_EQ(p.x, x);
        EXPECT_LE(p.w, 8000);
        // Each next piece must start where the previous one ends.
        x += static_cast<float>(p.w);
        from = cuts[i];
    }
}

}  // namespace
}  // namespace lumra::test
