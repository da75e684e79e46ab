// Draws a fixture document into a real X11 window on a private Xvfb server,
// saves a screenshot in the build tree for a person to look at, and checks a
// few of its pixels.
#include <gtest/gtest.h>

#include <cstdlib>

#include "render/renderer.h"
#include "support/desktop.h"
#include "support/headless.h"
#include "tests/render/render_fixture.h"

namespace lumra::test {
namespace {

// Gives one document with a heading, styled spans including a link and a mark, a nested ordered
// list item, a quote, a code block with a tab, a table with a header row, a rule and a centred
// paragraph.
Document fixture()
{
    TextSpan bold = span("bold");
    bold.bold = true;
    TextSpan link = span("a link");
    link.url = "https://example.org";
    link.underline = true;
    TextSpan mark = span("marked");
    mark.mark = true;
    Block rule;
    rule.type = BlockType::Rule;
    return doc({
        text_block(BlockType::Heading1, {span("Fixture heading")}),
        text_block(BlockType::Paragraph,
                   {span("Some "), bold, span(" text with "), link, span(", "), code_span("code"),
                    span(" and "), mark, span(".")}),
        list_item("first item", 1), list_item("nested item", 2, true, 2),
        text_block(BlockType::Quote, {span("A quoted line.")}),
        code_block("int main() {\n\treturn 0; // done\n}\n", "c"),
        table({row({"Name", "Value"}, true), row({"alpha", "1"}), row({"beta", "22"})}),
        rule,
        text_block(BlockType::Paragraph, {span("Centred closing line.")}, Align::Center),
    });
}

// A point outside the image never matches. Only red, green and blue are compared, each within
// tolerance; for example, 30 against 35 passes at the default 6. Alpha is ignored.
bool near(const Image& img, int x, int y, SDL_Color c, int tolerance = 6)
{
    if (!img.contains(x, y)) return false;
    return std::abs(img.r(x, y) - c.r) <= tolerance && std::abs(img.g(x, y) - c.g) <= tolerance &&
           std::abs(img.b(x, y) - c.b) <= tolerance;
}

// The float origin is truncated toward zero, and a single pixel within 10 of the colour anywhere
// in the w by h box is enough.
bool area_has(const Image& img, float x, float y, int w, int h, SDL_Color c)
{
    for (int yy = static_cast<int>(y); yy < static_cast<int>(y) + h; ++yy)
        for (int xx = static_cast<int>(x); xx < static_cast<int>(x) + w; ++xx)
            if (near(img, xx, yy, c, 10)) return true;
    return false;
}

TEST(RenderScreen, FixtureInARealWindow)
{
    Desktop desktop;
    ASSERT_TRUE(desktop.start());
    // The private server's environment is copied into this process; an empty value removes the
    // variable instead of setting it to an empty string.
    for (const auto& [name, value] : desktop.env()) {
        if (value.empty())
            unsetenv(name.c_str());
        else
            setenv(name.c_str(), value.c_str(), 1);
    }
    ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
    ASSERT_TRUE(TTF_Init()) << SDL_GetError();
    // The title must match the one passed to wait_for_window below.
    SDL_Window* window = SDL_CreateWindow("lumra-render-fixture", 900, 700, 0);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    // The software renderer keeps GL drivers, which cannot be unloaded cleanly, out of the test.
    SDL_Renderer* sdl = SDL_CreateRenderer(window, SDL_SOFTWARE_RENDERER);
    ASSERT_NE(sdl, nullptr) << SDL_GetError();
    const std::string dir = make_temp_dir("render-screen");
    Image shot;
    bool drawn = false;
    {
        // The renderer lives in this inner block so that it, and its textures, are gone before the
        // SDL renderer and window are destroyed.
        Renderer r;
        ASSERT_TRUE(r.init(sdl, font_dir(), 18.0f));
        r.set_document(fixture());
        // Deadlines leave room for a sanitizer build on a loaded machine.
        const Uint64 deadline = SDL_GetTicks() + 60000;
        // Each pass renders and presents a frame while waiting for the window to show up. The
        // lambda returns the window id that was found, or an empty string once the deadline
        // passes.
        const std::string id = [&] {
            while (SDL_GetTicks() < deadline) {
                SDL_PumpEvents();
                r.render(900, 700);
                SDL_RenderPresent(sdl);
                std::string found = desktop.wait_for_window("lumra-render-fixture", 200);
                if (!found.empty()) return found;
            }
            return std::string();
        }();
        ASSERT_FALSE(id.empty());
        const Renderer::BgBox* code_box = nullptr;
        // This keeps the last box that is both filled and bordered.
        for (const auto& b : r.bg_boxes)
            if (b.filled && b.bordered) code_box = &b;
        ASSERT_NE(code_box, nullptr);
        const Uint64 drawn_deadline = SDL_GetTicks() + 60000;
        // Screenshots are retaken until the capture is 900 wide, shows the theme background at (5,
        // 5) over the black clear, and shows the code background 4 pixels inside the code box.
        // Until then the image may be stale or only partly drawn.
        while (!drawn && SDL_GetTicks() < drawn_deadline) {
            SDL_PumpEvents();
            SDL_SetRenderDrawColor(sdl, 0, 0, 0, 255);
            SDL_RenderClear(sdl);
            r.render(900, 700);
            SDL_RenderPresent(sdl);
            ASSERT_TRUE(desktop.screenshot(id, dir + "/preview.png", &shot));
            drawn = shot.width == 900 && near(shot, 5, 5, r.theme.background) &&
                    near(shot, static_cast<int>(code_box->x) + 4,
                         static_cast<int>(code_box->y) + 4, r.theme.code_background);
            if (!drawn) SDL_Delay(100);
        }
        ASSERT_TRUE(drawn) << "screenshot " << dir << "/preview.png";
        // The code box's left edge, 6 pixels down, must show the border colour.
        EXPECT_TRUE(near(shot, static_cast<int>(code_box->x), static_cast<int>(code_box->y) + 6,
                         r.theme.code_border));
        // The first piece is the heading's text, since the heading is the first block.
        const auto& heading = r.pieces[0];
        EXPECT_TRUE(area_has(shot, heading.x, heading.y, heading.w, heading.h, r.theme.heading1));
        for (const auto& p : r.pieces)
            if (p.text == "link") {
                EXPECT_TRUE(area_has(shot, p.x, p.y, p.w, p.h, r.theme.link));
            }
        // The first left border is taken to be the quote's bar, the only quote in the fixture.
        const auto& bar = r.left_borders[0];
        EXPECT_TRUE(near(shot, static_cast<int>(bar.x) + 1, static_cast<int>(bar.y) + 2,
                         r.theme.quote_border));
        // Textures are released while the SDL renderer that made them still exists.
        r.release_textures();
    }
    // Teardown goes from the SDL renderer to the window and then to the font library, the reverse
    // of the order they were created.
    SDL_DestroyRenderer(sdl);
    SDL_DestroyWindow(window);
    TTF_Quit();
    // SDL stays up: quitting unloads the X11 client libraries it opened, and
    // their allocations could then no longer be told apart from leaks.
    std::printf("screenshot saved in %s/preview.png\n", dir.c_str());
}

}  // namespace
}  // namespace lumra::test
