// Fonts, style rules, spacing and scrolling of the preview renderer.
#include <filesystem>

#include "support/desktop.h"
#include "tests/render/render_fixture.h"

namespace lumra::test {
namespace {

using StyleTest = RenderTest;

// Against the fixture's 18-point base, the body faces keep it while headings scale by 2, 1.55,
// 1.28 and 1.1 and code by 0.95; for example 18 * 1.28 = 23.04.
TEST_F(StyleTest, OpensNineFontsAtScaledSizes)
{
    const std::pair<TTF_Font*, float> fonts[] = {
        {r.font_regular, 18.0f}, {r.font_bold, 18.0f},  {r.font_italic, 18.0f},
        {r.font_bold_italic, 18.0f}, {r.font_h1, 36.0f}, {r.font_h2, 27.9f},
        {r.font_h3, 23.04f},     {r.font_h4, 19.8f},    {r.font_code, 17.1f},
    };
    for (const auto& [font, size] : fonts) {
        ASSERT_NE(font, nullptr);
        // A float comparison with tolerance, since products such as 18 * 1.55 are not exact in
        // floating point.
        EXPECT_FLOAT_EQ(TTF_GetFontSize(font), size);
    }
}

// A directory without any font gives no regular face, and init fails without leaving font_regular
// set.
TEST(StyleInit, MissingRegularFontFails)
{
    ASSERT_TRUE(start_headless_sdl());
    Renderer r;
    EXPECT_FALSE(r.init(nullptr, make_temp_dir("render-nofonts"), 18.0f));
    EXPECT_EQ(r.font_regular, nullptr);
}

TEST(StyleInit, MissingFacesFallBack)
{
    ASSERT_TRUE(start_headless_sdl());
    const std::string dir = make_temp_dir("render-regular-only");
    namespace fs = std::filesystem;
    // Only the regular and bold faces are copied, so the italic and bold italic ones fail to open
    // while init still succeeds.
    fs::copy_file(font_dir() + "/JetBrainsMonoNerdFont-Regular.ttf",
                  dir + "/JetBrainsMonoNerdFont-Regular.ttf", fs::copy_options::overwrite_existing);
    fs::copy_file(font_dir() + "/JetBrainsMonoNerdFont-Bold.ttf",
                  dir + "/JetBrainsMonoNerdFont-Bold.ttf", fs::copy_options::overwrite_existing);
    Renderer r;
    ASSERT_TRUE(r.init(nullptr, dir, 18.0f));
    EXPECT_EQ(r.font_italic, nullptr);
    EXPECT_EQ(r.font_bold_italic, nullptr);
    Block p = paragraph("x");
    TextSpan bi = span("x");
    bi.bold = bi.italic = true;
    // Bold italic without its face falls back to bold, and italic alone to regular.
    EXPECT_EQ(r.font_for_span(p, bi), r.font_bold);
    TextSpan it = span("x");
    it.italic = true;
    EXPECT_EQ(r.font_for_span(p, it), r.font_regular);

    // With bold gone as well, a second renderer sends bold italic on to regular.
    fs::remove(dir + "/JetBrainsMonoNerdFont-Bold.ttf");
    Renderer r2;
    ASSERT_TRUE(r2.init(nullptr, dir, 18.0f));
    EXPECT_EQ(r2.font_for_span(p, bi), r2.font_regular);
    // A heading with neither its own font nor the bold one has no font.
    Block h = text_block(BlockType::Heading1, {span("x")});
    EXPECT_EQ(r2.font_for_span(h, span("x")), nullptr);
}

TEST_F(StyleTest, RunsFromSpans)
{
    // Each case builds a one-span block and passes the block type's default text colour, as a
    // caller would.
    const Theme& t = r.theme;
    struct Case {
        const char* name;
        BlockType block;
        TextSpan span;
        TTF_Font* font;
        SDL_Color color;
        bool has_bg;
        SDL_Color bg;
        bool underline;
    };
    TextSpan code = code_span("c");
    TextSpan own = span("o");
    own.has_color = true;
    own.color_r = 1;
    own.color_g = 2;
    own.color_b = 3;
    own.url = "http://x";
    own.underline = true;
    TextSpan link = span("l");
    link.url = "http://x";
    link.underline = true;
    TextSpan code_link = code_span("cl");
    code_link.url = "http://x";
    code_link.underline = true;
    TextSpan mark = span("m");
    mark.mark = true;
    TextSpan mark_own = mark;
    mark_own.has_color = true;
    mark_own.color_r = 9;
    TextSpan mark_image = mark;
    mark_image.image = true;
    TextSpan image = span("img");
    image.image = true;
    TextSpan mark_code = code_span("mc");
    mark_code.mark = true;
    TextSpan mark_code_link = mark_code;
    mark_code_link.url = "u";
    // Inline code takes the code font, text colour and background even in a heading; a span's own
    // colour beats the link colour while its underline remains; mark adds the mark background but
    // keeps the text colour, the body's or the span's own; an image label without mark is
    // link-coloured and not underlined; marked code in a link keeps the code text colour with the
    // mark background.
    const Case cases[] = {
        {"code in heading", BlockType::Heading1, code, r.font_code, t.inline_code_text, true,
         t.inline_code_background, false},
        {"own colour in link", BlockType::Paragraph, own, r.font_regular, {1, 2, 3, 255}, false, {},
         true},
        {"link", BlockType::Paragraph, link, r.font_regular, t.link, false, {}, true},
        {"code in link", BlockType::Paragraph, code_link, r.font_code, t.inline_code_text, true,
         t.inline_code_background, true},
        {"mark in h2", BlockType::Heading2, mark, r.font_h2, t.body_text, true, t.mark_background,
         false},
        {"mark with own colour", BlockType::Quote, mark_own, r.font_regular, {9, 0, 0, 255}, true,
         t.mark_background, false},
        {"marked image label", BlockType::Paragraph, mark_image, r.font_regular, t.body_text, true,
         t.mark_background, false},
        {"image label", BlockType::Paragraph, image, r.font_regular, t.link, false, {}, false},
        {"marked code", BlockType::Paragraph, mark_code, r.font_code, t.body_text, true,
         t.mark_background, false},
        {"marked code in link", BlockType::Paragraph, mark_code_link, r.font_code,
         t.inline_code_text, true, t.mark_background, false},
        {"quote text", BlockType::Quote, span("q"), r.font_regular, t.quote_text, false, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Block b = text_block(c.block, {c.span});
        Renderer::InlineRun run = r.run_from_span(b, c.span, r.color_for_block_text(c.block));
        EXPECT_EQ(run.text, c.span.text);
        EXPECT_EQ(run.font, c.font);
        EXPECT_TRUE(same_color(run.color, c.color));
        EXPECT_EQ(run.has_bg, c.has_bg);
        // The background colour is compared only where one is expected, since a run without
        // background may hold any bg value.
        if (c.has_bg) {
            EXPECT_TRUE(same_color(run.bg, c.bg));
        }
        EXPECT_EQ(run.underline, c.underline);
    }
}

TEST_F(StyleTest, HeadingFontsIgnoreEmphasis)
{
    TextSpan bi = span("x");
    bi.bold = bi.italic = true;
    // Every heading level takes its own size and ignores bold and italic, levels 5 and 6 sharing
    // the h4 font; only the paragraph picks the bold italic face.
    const std::pair<BlockType, TTF_Font*> cases[] = {
        {BlockType::Heading1, r.font_h1}, {BlockType::Heading2, r.font_h2},
        {BlockType::Heading3, r.font_h3}, {BlockType::Heading4, r.font_h4},
        {BlockType::Heading5, r.font_h4}, {BlockType::Heading6, r.font_h4},
        {BlockType::Paragraph, r.font_bold_italic},
    };
    for (const auto& [type, font] : cases) EXPECT_EQ(r.font_for_span(text_block(type, {bi}), bi), font);
}

TEST_F(StyleTest, SpacingPerBlockType)
{
    struct Case {
        int32_t type;
        float before, after;
    };
    // Block types are given as raw numbers; 42 names no type and gets the default 8 before and 6
    // after, the same as type 0.
    const Case cases[] = {{0, 8, 6},   {1, 28, 12}, {2, 24, 10}, {3, 20, 8},  {4, 16, 6},
                          {5, 8, 6},   {6, 8, 6},   {7, 10, 10}, {8, 10, 10}, {9, 2, 2},
                          {10, 16, 16}, {11, 12, 12}, {42, 8, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(r.spacing_before(static_cast<BlockType>(c.type)), c.before);
        EXPECT_EQ(r.spacing_after(static_cast<BlockType>(c.type)), c.after);
    }
    // An unknown type's text colour also falls back to the body text colour.
    EXPECT_TRUE(same_color(r.color_for_block_text(static_cast<BlockType>(42)), r.theme.body_text));
}

TEST_F(StyleTest, WheelScroll)
{
    struct Case {
        float from, steps, to;
    };
    // A step is 40 pixels and a positive step scrolls up: -1 gives 40, -0.5 gives 20, and 100 less
    // 3 * 40 would be -20, so it stops at 0.
    const Case cases[] = {{0, 1.0f, 0}, {0, -1.0f, 40}, {0, -0.5f, 20}, {100, 3.0f, 0}};
    for (const Case& c : cases) {
        r.set_scroll_y(c.from);
        r.scroll(c.steps);
        EXPECT_FLOAT_EQ(r.get_scroll_y(), c.to);
    }
}

TEST_F(StyleTest, SetDocumentResetsScrollSelectionAndLayout)
{
    show(doc({paragraph("hello world")}));
    r.select_all();
    r.set_scroll_y(300);
    // A new document drops the old scroll and selection and leaves the layout invalid with width
    // 0, so the next layout builds it anew.
    r.set_document(doc({paragraph("other")}));
    EXPECT_EQ(r.get_scroll_y(), 0);
    EXPECT_FALSE(r.has_selection());
    EXPECT_FALSE(r.layout_valid);
    EXPECT_EQ(r.layout_width, 0);
}

TEST_F(StyleTest, SetThemeForcesLayout)
{
    show(doc({paragraph("hello")}));
    Theme t = kLightTheme;
    t.body_text = SDL_Color{1, 2, 3, 255};
    r.set_theme(t);
    // The layout runs at the same view_w that show used, so piece 0 gets the new colour only if
    // set_theme made the layout invalid.
    r.layout(view_w);
    ASSERT_FALSE(r.pieces.empty());
    EXPECT_TRUE(same_color(r.color_of(0), t.body_text));
}

}  // namespace
}  // namespace lumra::test
