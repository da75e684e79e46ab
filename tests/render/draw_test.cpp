// Drawing a frame: background, boxes, text colours, the scroll clamp, the
// selection band, and textures made lazily at the laid-out sizes.
#include "tests/render/render_fixture.h"

namespace lumra::test {
namespace {

using DrawTest = RenderTest;

// Whether some pixel inside the piece's drawn rectangle has exactly `c`.
bool piece_shows(const HeadlessRenderer& h, const Renderer& r, const Renderer::TextPiece& p,
                 SDL_Color c, int tolerance = 8)
{
    // Pieces are laid out in document coordinates, so only y is shifted by the scroll offset. The
    // tolerance is passed on to same_color.
    const int y0 = static_cast<int>(p.y - r.scroll_y);
    for (int y = y0; y < y0 + p.h; ++y)
        for (int x = static_cast<int>(p.x); x < static_cast<int>(p.x) + p.w; ++x)
            if (same_color(h.pixel(x, y), c, tolerance)) return true;
    return false;
}

TEST_F(DrawTest, EmptyDocumentShowsOnlyBackground)
{
    r.set_document(doc({}));
    // Both a zero offset and a large one must leave the corners and the centre of the view at the
    // background colour.
    for (float offset : {0.0f, 500.0f}) {
        r.set_scroll_y(offset);
        draw();
        for (auto [x, y] : {std::pair{0, 0}, {450, 350}, {899, 699}})
            EXPECT_TRUE(same_color(headless.pixel(x, y), r.theme.background));
    }
}

TEST_F(DrawTest, PixelProbes)
{
    TextSpan link = span("linklinklink");
    link.url = "https://example.org";
    link.underline = true;
    r.set_document(doc({text_block(BlockType::Heading1, {span("HEADING")}),
                        text_block(BlockType::Paragraph, {link}), code_block("x = 1\ny = 2")}));
    draw();
    EXPECT_TRUE(same_color(headless.pixel(5, 5), r.theme.background));
    ASSERT_GE(r.pieces.size(), 3u);
    EXPECT_TRUE(piece_shows(headless, r, r.pieces[0], r.theme.heading1));
    EXPECT_TRUE(piece_shows(headless, r, r.pieces[1], r.theme.link));
    // The code box: its frame at its left edge, its fill just inside.
    const Renderer::BgBox& box = r.bg_boxes.back();
    const int bx = static_cast<int>(box.x);
    const int by = static_cast<int>(box.y - r.scroll_y);
    // Five pixels down the box's left edge is its frame, and three pixels in from the corner is
    // its fill.
    EXPECT_TRUE(same_color(headless.pixel(bx, by + 5), r.theme.code_border));
    EXPECT_TRUE(same_color(headless.pixel(bx + 3, by + 3), r.theme.code_background));
}

TEST_F(DrawTest, ScrollClamp)
{
    std::vector<Block> blocks;
    for (int i = 0; i < 60; ++i) blocks.push_back(paragraph("line " + std::to_string(i)));
    struct Case {
        const char* name;
        size_t blocks;
        float offset;
        bool at_limit;  // else unchanged
    };
    const Case cases[] = {
        {"short document pulled to the top", 1, 200, true},
        {"long document keeps an inner offset", 60, 300, false},
        {"past the end pulled back", 60, 1e6f, true},
        {"negative offset kept", 60, -30, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case uses the first c.blocks paragraphs. A single paragraph is shorter than the
        // view, so its limit is 0.
        r.set_document(doc(std::vector<Block>(blocks.begin(), blocks.begin() + static_cast<long>(c.blocks))));
        r.set_scroll_y(c.offset);
        draw();
        // The limit is the content height less the view height, never below 0. The last case
        // expects a negative offset to be left as it is.
        const float limit = std::max(0.0f, r.content_height - static_cast<float>(view_h));
        EXPECT_FLOAT_EQ(r.get_scroll_y(), c.at_limit ? limit : c.offset);
    }
    // Drawing records the height it drew at.
    EXPECT_FLOAT_EQ(r.view_height, static_cast<float>(view_h));
}

TEST_F(DrawTest, TallerViewPullsTheOffsetBack)
{
    std::vector<Block> blocks;
    for (int i = 0; i < 40; ++i) blocks.push_back(paragraph("line " + std::to_string(i)));
    r.set_document(doc(blocks));
    r.set_scroll_y(1e6f);
    r.render(view_w, 300);
    const float limit300 = r.content_height - 300;
    EXPECT_FLOAT_EQ(r.get_scroll_y(), limit300);
    // A taller view lowers the limit, so an offset that sat at the old limit is pulled down to
    // content_height - 600.
    r.render(view_w, 600);
    EXPECT_FLOAT_EQ(r.get_scroll_y(), r.content_height - 600);
}

TEST_F(DrawTest, TexturesAreMadeAtFirstDrawWithTheLaidOutSize)
{
    TextSpan u = span("under lined");
    u.underline = true;
    TextSpan s = span("struck");
    s.strike = true;
    TextSpan us = span("both");
    us.underline = us.strike = true;
    TextSpan b = span("bold");
    b.bold = true;
    TextSpan i = span("ital");
    i.italic = true;
    // Bold, italic, underline, strike, code spans, multi-byte characters, a list item and a tab in
    // code cover the ways a piece can be styled.
    r.set_document(doc({text_block(BlockType::Heading2, {span("Head")}),
                        text_block(BlockType::Paragraph, {u, s, us, b, i, code_span("co de"),
                                                          span(" \xC3\xA9\xE2\x82\xAC \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80")}),
                        list_item("item", 1, true, 7), code_block("a\tb")}));
    r.layout(view_w);
    // Layout alone makes no textures.
    for (size_t i = 0; i < r.pieces.size(); ++i) EXPECT_EQ(r.piece_texture(i), nullptr);
    draw();
    size_t spaces = 0;
    for (size_t i = 0; i < r.pieces.size(); ++i) {
        const auto& p = r.pieces[i];
        // Pieces with no text are traced by their marker label.
        SCOPED_TRACE(p.text.empty() ? r.marker_label(p) : p.text.view());
        SDL_Texture* texture = r.piece_texture(i);
        // A plain space changes no pixel and is never drawn; an underlined one is.
        if (p.text == " " && !(p.style & TTF_STYLE_UNDERLINE)) {
            EXPECT_EQ(texture, nullptr);
            ++spaces;
            continue;
        }
        ASSERT_NE(texture, nullptr);
        float tw = 0;
        float th = 0;
        ASSERT_TRUE(SDL_GetTextureSize(texture, &tw, &th));
        // Each texture is made at exactly the piece's laid-out width and height.
        EXPECT_EQ(static_cast<int>(tw), p.w);
        EXPECT_EQ(static_cast<int>(th), p.h);
    }
    EXPECT_GT(spaces, 0u);
    // After release every piece has no texture, and the next draw makes the textures again.
    r.release_textures();
    for (size_t i = 0; i < r.pieces.size(); ++i) EXPECT_EQ(r.piece_texture(i), nullptr);
    draw();  // made again on demand
    EXPECT_NE(r.piece_texture(0), nullptr);
}

TEST_F(DrawTest, OnlySpacesWithALineThroughOrUnderThemAreDrawn)
{
    TextSpan u = span("a b");
    u.underline = true;
    TextSpan s = span("c d");
    s.strike = true;
    r.set_document(doc({text_block(BlockType::Paragraph, {u, s, span("e f")})}));
    draw();
    // Each span is split at its spaces, so piece 1 is the underlined space, piece 4 the struck
    // space and piece 7 a plain one.
    ASSERT_EQ(texts(), (std::vector<std::string>{"a", " ", "b", "c", " ", "d", "e", " ", "f"}));
    for (size_t i : {size_t{1}, size_t{4}}) {
        SCOPED_TRACE(i);
        EXPECT_NE(r.piece_texture(i), nullptr);
        EXPECT_TRUE(piece_shows(headless, r, r.pieces[i], r.theme.body_text, 60));
    }
    // The plain space gets no texture and leaves no text colour in its rectangle.
    EXPECT_EQ(r.piece_texture(7), nullptr);
    EXPECT_FALSE(piece_shows(headless, r, r.pieces[7], r.theme.body_text, 60));
}

TEST_F(DrawTest, OnlyVisiblePiecesGetTextures)
{
    std::vector<Block> blocks;
    for (int i = 0; i < 200; ++i) blocks.push_back(paragraph("line " + std::to_string(i)));
    r.set_document(doc(blocks));
    draw();
    // At offset 0 the first line is on screen, while the last of 200 lines lies below the view and
    // has no texture.
    EXPECT_NE(r.piece_texture(0), nullptr);
    EXPECT_EQ(r.piece_texture(r.pieces.size() - 1), nullptr);
}

TEST_F(DrawTest, TexturesFarFromTheViewAreReleased)
{
    std::vector<Block> blocks;
    // Each paragraph gives five pieces, so the document far outnumbers the texture budget, as the
    // final check requires.
    for (int i = 0; i < 3000; ++i) blocks.push_back(paragraph("w" + std::to_string(i) + " x y"));
    r.set_document(doc(blocks));
    size_t most = 0;
    // One hundred frames, 600 pixels apart, sweep the view down through the document.
    for (float offset = 0; offset < 60000; offset += 600) {
        r.set_scroll_y(offset);
        draw();
        size_t live = 0;
        for (size_t i = 0; i < r.pieces.size(); ++i) live += r.piece_texture(i) != nullptr;
        most = std::max(most, live);
        // Every visible piece that shows something has its texture.
        for (size_t i = 0; i < r.pieces.size(); ++i) {
            const auto& p = r.pieces[i];
            if (p.text != " " && p.y >= r.scroll_y &&
                p.y + static_cast<float>(p.h) <= r.scroll_y + 700) {
                ASSERT_NE(r.piece_texture(i), nullptr);
            }
        }
    }
    // Live textures after any frame stay within the budget plus 200, so textures far from the view
    // must be released as the view moves on.
    EXPECT_LE(most, Renderer::kTextureBudget + 200);
    EXPECT_GT(r.pieces.size(), 2 * Renderer::kTextureBudget);
}

TEST_F(DrawTest, EqualTextsShareTexturesAcrossLayouts)
{
    r.set_document(doc({paragraph("same word same"), paragraph("same")}));
    draw();
    ASSERT_EQ(texts(), (std::vector<std::string>{"same", " ", "word", " ", "same", "same"}));
    SDL_Texture* same = r.piece_texture(0);
    ASSERT_NE(same, nullptr);
    // Pieces 0, 4 and 5 all read "same" in one style, so they share one texture, while "word" has
    // its own.
    EXPECT_EQ(r.piece_texture(4), same);
    EXPECT_EQ(r.piece_texture(5), same);
    EXPECT_NE(r.piece_texture(2), same);
    // A new width lays out again and draws from the same cached textures.
    r.render(view_w - 1, view_h);
    EXPECT_EQ(r.piece_texture(0), same);
    // A different colour is a different texture.
    Theme t = kLightTheme;
    t.body_text = SDL_Color{200, 0, 0, 255};
    r.set_theme(t);
    draw();
    // Colour is part of what makes two textures equal. The red text must then show in piece 0's
    // rectangle.
    EXPECT_NE(r.piece_texture(0), same);
    EXPECT_TRUE(piece_shows(headless, r, r.pieces[0], t.body_text, 30));
}

class BandTest : public RenderTest {
protected:
    // The band's pixels on one row across the view.
    std::vector<SDL_Color> row_pixels(int y)
    {
        std::vector<SDL_Color> out;
        // Every second pixel across the row is sampled.
        for (int x = 0; x < view_w; x += 2) out.push_back(headless.pixel(x, y));
        return out;
    }
};

TEST_F(BandTest, NoBandForAnEmptySelection)
{
    r.set_document(doc({paragraph("hello world")}));
    draw();
    // The draw blend mode is reset to none. An empty selection leaves it at none after render,
    // while a two-character selection switches it to blend.
    SDL_SetRenderDrawBlendMode(headless.renderer(), SDL_BLENDMODE_NONE);
    r.anchor = r.caret = Renderer::DocPos{0, 2};
    r.render(view_w, view_h);
    SDL_BlendMode mode = SDL_BLENDMODE_BLEND;
    SDL_GetRenderDrawBlendMode(headless.renderer(), &mode);
    EXPECT_EQ(mode, SDL_BLENDMODE_NONE);
    r.caret = Renderer::DocPos{0, 4};
    r.render(view_w, view_h);
    SDL_GetRenderDrawBlendMode(headless.renderer(), &mode);
    EXPECT_EQ(mode, SDL_BLENDMODE_BLEND);
}

TEST_F(BandTest, BandCoversTheSelectedRangeInEitherDirection)
{
    r.set_document(doc({paragraph("alpha beta gamma")}));
    draw();
    ASSERT_EQ(r.pieces.size(), 5u);
    const auto& first = r.pieces[0];
    const int row = static_cast<int>(first.y) + first.h / 2;
    const std::vector<SDL_Color> plain = row_pixels(row);
    r.anchor = Renderer::DocPos{0, 2};
    // The selection runs from offset 2 of "alpha" to offset 3 of "gamma", so the band starts after
    // "al" and ends after "gam".
    r.caret = Renderer::DocPos{4, 3};
    draw();
    const std::vector<SDL_Color> forward = row_pixels(row);
    // Swapping the two ends must band exactly the same pixels.
    std::swap(r.anchor, r.caret);
    draw();
    const std::vector<SDL_Color> backward = row_pixels(row);
    for (size_t i = 0; i < forward.size(); ++i) {
        EXPECT_TRUE(same_color(forward[i], backward[i])) << i;
    }
    // Just left of the start offset is not banded; just right of it is.
    const int start_x = static_cast<int>(first.x) + width_of(r.font_of(first), "al");
    const int end_x = static_cast<int>(r.pieces[4].x) + width_of(r.font_of(first), "gam");
    const SDL_Color bg = r.theme.background;
    // Each probe is one pixel below the top of the line and one pixel to either side of a band
    // edge.
    EXPECT_TRUE(same_color(headless.pixel(start_x - 1, static_cast<int>(first.y) + 1), bg));
    EXPECT_FALSE(same_color(headless.pixel(start_x + 1, static_cast<int>(first.y) + 1), bg));
    EXPECT_FALSE(same_color(headless.pixel(end_x - 1, static_cast<int>(first.y) + 1), bg));
    EXPECT_TRUE(same_color(headless.pixel(end_x + 1, static_cast<int>(first.y) + 1), bg));
    (void)plain;
}

TEST_F(BandTest, ListMarkersGetNoBand)
{
    r.set_document(doc({list_item("item", 1)}));
    draw();
    r.select_all();
    // Moving the anchor onto piece 0 makes the range include the marker.
    r.anchor = Renderer::DocPos{0, 0};  // from the marker on
    draw();
    const auto& m = r.pieces[0];
    // The marker's first pixel stays background, while the text piece after it is banded.
    EXPECT_TRUE(same_color(headless.pixel(static_cast<int>(m.x), static_cast<int>(m.y) + 1),
                           r.theme.background));
    const auto& t = r.pieces[1];
    EXPECT_FALSE(same_color(headless.pixel(static_cast<int>(t.x) + 1, static_cast<int>(t.y) + 1),
                            r.theme.background));
}

}  // namespace
}  // namespace lumra::test
