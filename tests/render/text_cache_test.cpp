// The measurement cache gives exactly what the library measures, for every
// font and style bits apart, however many texts it holds.
#include "tests/render/render_fixture.h"

#include "render/text_cache.h"

#include <random>

namespace lumra::test {
namespace {

using TextCache = RenderTest;

// The reference measurement straight from SDL_ttf; a style other than normal is set only around
// the call and reset afterwards, so later measurements with the same font are not changed by it.
TextSizeCache::Measure direct(TTF_Font* font, std::string_view text, int style)
{
    TextSizeCache::Measure m;
    if (style != TTF_STYLE_NORMAL) TTF_SetFontStyle(font, static_cast<TTF_FontStyleFlags>(style));
    // The size is passed with the text, so bytes after an embedded nul are measured too.
    m.ok = TTF_GetStringSize(font, text.data(), text.size(), &m.w, &m.h);
    if (style != TTF_STYLE_NORMAL) TTF_SetFontStyle(font, TTF_STYLE_NORMAL);
    return m;
}

void expect_measure(TextSizeCache& cache, TTF_Font* font, std::string_view text, int style,
                    const std::string& what)
{
    // Measured directly first, so each comparison checks the cache against a fresh library answer.
    const TextSizeCache::Measure want = direct(font, text, style);
    const TextSizeCache::Measure got = cache.measure(font, text, style);
    EXPECT_EQ(got.w, want.w) << what;
    EXPECT_EQ(got.h, want.h) << what;
    EXPECT_EQ(got.ok, want.ok) << what;
}

// A random word over the 65 listed characters; subtracting 1 from sizeof leaves out the
// terminating nul.
std::string random_word(std::mt19937& rng, size_t length)
{
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.";
    std::string w;
    for (size_t i = 0; i < length; ++i) w += kLetters[rng() % (sizeof kLetters - 1)];
    return w;
}

TEST_F(TextCache, SameTextInOtherFontsAndStylesIsMeasuredApart)
{
    TextSizeCache cache;
    TTF_Font* fonts[] = {r.font_regular, r.font_bold, r.font_h1, r.font_code};
    const int styles[] = {TTF_STYLE_NORMAL, TTF_STYLE_UNDERLINE, TTF_STYLE_STRIKETHROUGH};
    // Besides plain words, the texts include a 300-character string, eight bytes with an embedded
    // nul and a malformed byte sequence.
    const std::string texts[] = {"a", "word", "exactly8", "nine char", "a longer text of words",
                                 std::string(300, 'W'), std::string("nul\0byte", 8), "\xC3\xA9t\xC3\xA9",
                                 "\xFF\xFE bad"};
    // Twice: the first round measures, the second finds every entry again.
    for (int round = 0; round < 2; ++round)
        for (TTF_Font* f : fonts)
            for (int style : styles)
                for (const std::string& t : texts)
                    expect_measure(cache, f, t, style,
                                   "round " + std::to_string(round) + " '" + t + "' style " +
                                       std::to_string(style));
    // One entry per font, style and text: 4 * 3 * 9 = 108, and the second round adds none.
    EXPECT_EQ(cache.entries(), std::size(fonts) * std::size(styles) * std::size(texts));
    // An empty text and a null font both report failure and are not stored, so the count stays at
    // 108.
    EXPECT_FALSE(cache.measure(r.font_regular, "", TTF_STYLE_NORMAL).ok);
    EXPECT_FALSE(cache.measure(nullptr, "x", TTF_STYLE_NORMAL).ok);
    EXPECT_EQ(cache.entries(), std::size(fonts) * std::size(styles) * std::size(texts));
}

TEST_F(TextCache, EveryTextIsFoundAgainAfterGrowingAndStartingOver)
{
    // The cache is built with a limit of 20000 remembered texts.
    const size_t limit = 20000;
    TextSizeCache cache(limit);
    std::mt19937 rng(5);
    std::vector<std::string> words;
    // Past the limit of remembered texts, so that the cache starts over once.
    for (size_t i = 0; i < limit + 3000; ++i) words.push_back(random_word(rng, 6 + rng() % 12));
    size_t most = 0;
    for (size_t i = 0; i < words.size(); ++i) {
        const TextSizeCache::Measure m = cache.measure(r.font_regular, words[i], TTF_STYLE_NORMAL);
        // The largest count seen while filling, to compare with the limit afterwards.
        most = std::max(most, cache.entries());
        // Every 97th word is checked against the library while the cache fills and starts over.
        if (i % 97 == 0) {
            const TextSizeCache::Measure want = direct(r.font_regular, words[i], TTF_STYLE_NORMAL);
            ASSERT_EQ(m.w, want.w) << words[i];
            ASSERT_EQ(m.h, want.h) << words[i];
        }
    }
    // The count reaches exactly the limit, and the final count is lower, since starting over
    // empties it instead of dropping a single entry.
    EXPECT_EQ(most, limit);
    EXPECT_LT(cache.entries(), most) << "it started over";
    // The last texts are held again, and all of them still measure right.
    for (size_t i = words.size() - 2000; i < words.size(); i += 7)
        expect_measure(cache, r.font_regular, words[i], TTF_STYLE_NORMAL, words[i]);
    // clear empties the cache at once, and measuring afterwards still gives the library's answers.
    cache.clear();
    EXPECT_EQ(cache.entries(), 0u);
    expect_measure(cache, r.font_bold, "after clear", TTF_STYLE_NORMAL, "after clear");
}

TEST_F(TextCache, MeasuringTwinsMeasureAsTheLibrary)
{
    TextSizeCache cache;
    // The callback gets the owner pointer given here, casts it back to the renderer and returns
    // that renderer's measuring_font for the font asked about.
    cache.set_twins(
        [](const void* owner, TTF_Font* font) {
            return static_cast<const Renderer*>(owner)->measuring_font(font);
        },
        &r);
    std::vector<std::string> texts = {
        "plain", "caf\xC3\xA9", "e\xCC\x81\xCC\x82\xCC\x83", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",
        "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D",
        "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85", "\xE0\xA4\xA8\xE0\xA4\xAE\xE0\xA4\xB8\xE0\xA5\x8D\xE0\xA4\xA4\xE0\xA5\x87",
        "\xE0\xB8\xAA\xE0\xB8\xA7\xE0\xB8\xB1\xE0\xB8\xAA", "fi ffl", "a\tb", std::string("nul\0x", 5),
        "\xFF\xFE\x80", "->=>!=", "1\xE2\x80\xAF" "000", "abc\xD7\xA9\xD7\x9C"};
    std::mt19937 rng(11);
    // Past the first answers that are checked against the library.
    for (int i = 0; i < 200; ++i) texts.push_back(random_word(rng, 1 + rng() % 20));
    TTF_Font* fonts[] = {r.font_regular, r.font_bold,     r.font_italic, r.font_bold_italic, r.font_h1,
                         r.font_h2,      r.font_h3,       r.font_h4,     r.font_code};
    // All nine fonts with every text: the answers with twins set must equal the library's direct
    // measurement of each font.
    for (TTF_Font* f : fonts)
        for (const std::string& t : texts) expect_measure(cache, f, t, TTF_STYLE_NORMAL, "'" + t + "'");
    // After these measurements every font has a measuring_font that is not null.
    for (TTF_Font* f : fonts) {
        ASSERT_NE(r.measuring_font(f), nullptr);
        EXPECT_TRUE(r.measuring_font(f)->trusted());
    }
}

}  // namespace
}  // namespace lumra::test
