// The whole program under Xvfb: drag across two paragraphs of the preview
// with the mouse, press Ctrl+C, and read the system clipboard with xclip.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "document/markdown_parser.h"
#include "render/renderer.h"
#include "support/desktop.h"
#include "support/headless.h"

namespace lumra::test {
namespace {

TEST(PreviewCopy, DragAcrossTwoParagraphsAndCopy)
{
    if (access(lumra_binary().c_str(), X_OK) != 0) GTEST_SKIP() << "no program built";
    const std::string markdown = "First paragraph here.\n\nSecond one follows.\n";
    // Where the program will put the text: the same layout, without drawing.
    ASSERT_TRUE(start_headless_sdl());
    Document d;
    MarkdownParser parser;
    ASSERT_TRUE(parser.parse(markdown, d));
    Renderer layout;
    ASSERT_TRUE(layout.init(nullptr, font_dir(), 18.0f));
    layout.set_document(std::move(d));
    layout.layout(900);
    ASSERT_GE(layout.pieces.size(), 2u);
    const auto& first = layout.pieces.front();
    const auto& last = layout.pieces.back();
    ASSERT_NE(layout.line_of(0), layout.line_of(layout.pieces.size() - 1));

    Desktop desktop;
    ASSERT_TRUE(desktop.start());
    const std::string dir = make_temp_dir("render-copy");
    write_file(dir + "/copy.md", markdown);
    mkdir((dir + "/cache").c_str(), 0700);
    mkdir((dir + "/cache/lumra").c_str(), 0700);
    write_file(dir + "/cache/lumra/last-check", "");  // fresh: no update check starts
    mkdir((dir + "/run").c_str(), 0700);
    Child app;
    ASSERT_TRUE(app.start({lumra_binary(), dir + "/copy.md"},
                          desktop.env({{"HOME", dir},
                                       {"XDG_CACHE_HOME", dir + "/cache"},
                                       {"XDG_RUNTIME_DIR", dir + "/run"}}),
                          dir + "/lumra.log"));
    const std::string id = desktop.wait_for_window("Lumra - copy.md");
    ASSERT_FALSE(id.empty()) << read_file(dir + "/lumra.log");
    int wx = 0, wy = 0, ww = 0, wh = 0;
    ASSERT_TRUE(desktop.window_geometry(id, &wx, &wy, &ww, &wh));
    ASSERT_EQ(ww, 900);
    // A drawn frame (the bright background rather than black) means the text is laid out.
    Image shot;
    ASSERT_TRUE(wait_until([&] {
        return desktop.screenshot(id, dir + "/drawn.png", &shot) && shot.width >= 900 &&
               shot.r(shot.width - 5, shot.height - 5) > 200;
    }));

    // From the first pixel of the first word to far right of the last line.
    const int x0 = static_cast<int>(first.x);
    const int y0 = static_cast<int>(first.y) + first.h / 2;
    const int x1 = 850;
    const int y1 = static_cast<int>(last.y) + last.h / 2;
    auto move = [&](int x, int y) {
        desktop.xdotool({"mousemove", "--window", id, std::to_string(x), std::to_string(y)});
    };
    move(x0, y0);
    desktop.xdotool({"mousedown", "1"});
    for (int step = 1; step <= 5; ++step)
        move(x0 + (x1 - x0) * step / 5, y0 + (y1 - y0) * step / 5);
    desktop.xdotool({"mouseup", "1"});
    desktop.xdotool({"key", "--window", id, "ctrl+c"});
    std::string copied;
    wait_until([&] {
        copied = desktop.clipboard();
        return !copied.empty();
    });
    EXPECT_EQ(copied, "First paragraph here.\nSecond one follows.");
    app.kill_now();
}

}  // namespace
}  // namespace lumra::test
