// The measurement cache gives exactly what the library measures, for every
// font and style bits apart, however many texts it holds.
#include "tests/render/render_fixture.h"

#include "render/text_cache.h"

#include <random>

namespace lumra::test {
namespace {

using TextCache = RenderTest;

TextSizeCache::Measure direct(TTF_Font* font, std::string_view text, int style)
{
    TextSizeCache::Measure m;
    if (style != TTF_STYLE_NORMAL) TTF_SetFontStyle(font, static_cast<TTF_FontStyleFlags>(style));
    m.ok = TTF_GetStringSize(font, text.data(), text.size(), &m.w, &m.h);
    if (style != TTF_STYLE_NORMAL) TTF_SetFontStyle(font, TTF_STYLE_NORMAL);
    return m;
}

void expect_measure(TextSizeCache& cache, TTF_Font* font, std::string_view text, int style,
                    const std::string& what)
{
    const TextSizeCache::Measure want = direct(font, text, style);
    const TextSizeCache::Measure got = cache.measure(font, text, style);
    EXPECT_EQ(got.w, want.w) << what;
    EXPECT_EQ(got.h, want.h) << what;
    EXPECT_EQ(got.ok, want.ok) << what;
}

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
    EXPECT_EQ(cache.entries(), std::size(fonts) * std::size(styles) * std::size(texts));
    EXPECT_FALSE(cache.measure(r.font_regular, "", TTF_STYLE_NORMAL).ok);
    EXPECT_FALSE(cache.measure(nullptr, "x", TTF_STYLE_NORMAL).ok);
    EXPECT_EQ(cache.entries(), std::size(fonts) * std::size(styles) * std::size(texts));
}

TEST_F(TextCache, EveryTextIsFoundAgainAfterGrowingAndStartingOver)
{
    const size_t limit = 20000;
    TextSizeCache cache(limit);
    std::mt19937 rng(5);
    std::vector<std::string> words;
    // Past the limit of remembered texts, so that the cache starts over once.
    for (size_t i = 0; i < limit + 3000; ++i) words.push_back(random_word(rng, 6 + rng() % 12));
    size_t most = 0;
    for (size_t i = 0; i < words.size(); ++i) {
        const TextSizeCache::Measure m = cache.measure(r.font_regular, words[i], TTF_STYLE_NORMAL);
        most = std::max(most, cache.entries());
        if (i % 97 == 0) {
            const TextSizeCache::Measure want = direct(r.font_regular, words[i], TTF_STYLE_NORMAL);
            ASSERT_EQ(m.w, want.w) << words[i];
            ASSERT_EQ(m.h, want.h) << words[i];
        }
    }
    EXPECT_EQ(most, limit);
    EXPECT_LT(cache.entries(), most) << "it started over";
    // The last texts are held again, and all of them still measure right.
    for (size_t i = words.size() - 2000; i < words.size(); i += 7)
        expect_measure(cache, r.font_regular, words[i], TTF_STYLE_NORMAL, words[i]);
    cache.clear();
    EXPECT_EQ(cache.entries(), 0u);
    expect_measure(cache, r.font_bold, "after clear", TTF_STYLE_NORMAL, "after clear");
}

}  // namespace
}  // namespace lumra::test
