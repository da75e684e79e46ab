/*
 * Smoke tests of the build as a whole: the version options, the staged font and icon assets,
 * headless SDL drawing with the project fonts, and the real program opening its window under a
 * private Xvfb server. The first three run in this process or through run_command. The last starts
 * a Desktop and prepares a temporary home whose cache already holds a last-check stamp. It then
 * launches the program with that environment and polls xdotool and screenshots until the window
 * shows its background.
 */
#include "support/desktop.h"
#include "support/headless.h"

#include <SDL3_ttf/SDL_ttf.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace lumra::test {
namespace {

TEST(Foundation, VersionOptionPrintsVersion)
{
    for (const char* flag : {"--version", "-V"}) {
        int status = -1;
        std::string out = run_command({lumra_binary(), flag}, &status);
        EXPECT_EQ(status, 0) << flag;
        EXPECT_EQ(out, "lumra 1.2.1\n") << flag;
    }
}

TEST(Foundation, AssetsAreStagedBesideTheExecutable)
{
    for (const char* face : {"Regular", "Bold", "Italic", "BoldItalic"}) {
        std::string path = font_dir() + "/JetBrainsMonoNerdFont-" + face + ".ttf";
        struct stat st {};
        // ASSERT stops at the first missing face, so the size check below never reads a stat
        // structure that a failed call left zeroed.
        ASSERT_EQ(stat(path.c_str(), &st), 0) << path;
        // More than 10000 bytes rules out an empty or truncated copy having been staged.
        EXPECT_GT(st.st_size, 10000) << path;
    }
    struct stat st {};
    EXPECT_EQ(stat((font_dir() + "/../icon.bmp").c_str(), &st), 0);
}

TEST(Foundation, HeadlessRendererDrawsWithTheProjectFonts)
{
    HeadlessRenderer h(64, 32);
    ASSERT_TRUE(h.ok());
    TTF_Font* font = TTF_OpenFont((font_dir() + "/JetBrainsMonoNerdFont-Regular.ttf").c_str(), 18);
    ASSERT_NE(font, nullptr) << SDL_GetError();
    int w = 0, hgt = 0;
    EXPECT_TRUE(TTF_GetStringSize(font, "lumra", 5, &w, &hgt));
    EXPECT_GT(w, 0);
    TTF_CloseFont(font);

    SDL_SetRenderDrawColor(h.renderer(), 10, 20, 30, 255);
    SDL_RenderClear(h.renderer());
    SDL_FRect r{8, 8, 4, 4};
    SDL_SetRenderDrawColor(h.renderer(), 200, 100, 50, 255);
    SDL_RenderFillRect(h.renderer(), &r);
    // Pixel (1,1) lies outside the 4x4 rectangle at (8,8) and keeps the clear colour, while (9,9)
    // falls inside it; the default tolerance of 0 demands exact channel values.
    EXPECT_TRUE(same_color(h.pixel(1, 1), SDL_Color{10, 20, 30, 255}));
    EXPECT_TRUE(same_color(h.pixel(9, 9), SDL_Color{200, 100, 50, 255}));
}

TEST(Foundation, ProgramOpensAWindowUnderXvfb)
{
    Desktop desktop;
    ASSERT_TRUE(desktop.start());
    std::string dir = make_temp_dir("foundation");
    ASSERT_FALSE(dir.empty());
    write_file(dir + "/smoke.md", "# Smoke\n\nA paragraph.\n");
    mkdir((dir + "/cache").c_str(), 0700);
    mkdir((dir + "/cache/lumra").c_str(), 0700);
    write_file(dir + "/cache/lumra/last-check", "");  // fresh: no update check starts
    mkdir((dir + "/run").c_str(), 0700);
    Child app;
    ASSERT_TRUE(app.start({lumra_binary(), dir + "/smoke.md"},
                          desktop.env({{"HOME", dir},
                                       {"XDG_CACHE_HOME", dir + "/cache"},
                                       {"XDG_RUNTIME_DIR", dir + "/run"}}),
                          dir + "/lumra.log"));
    std::string id = desktop.wait_for_window("Lumra - smoke.md");
    // On failure the program's own log is printed, so a window that never appeared comes with its
    // output.
    ASSERT_FALSE(id.empty()) << read_file(dir + "/lumra.log");
    // The window's process restarted itself in place with a huge-page heap.
    std::string environ = read_file("/proc/" + std::to_string(app.pid()) + "/environ");
    EXPECT_NE(environ.find("GLIBC_TUNABLES=glibc.malloc.hugetlb=1"), std::string::npos);
    Image shot;
    // The first frames may still be on their way.
    const bool background = wait_until([&] {
        return desktop.screenshot(id, dir + "/window.png", &shot) && shot.width >= 900 &&
               shot.r(shot.width - 5, shot.height - 5) == 252 &&
               shot.g(shot.width - 5, shot.height - 5) == 252 &&
               shot.b(shot.width - 5, shot.height - 5) == 250;
    });
    EXPECT_TRUE(background) << "window " << shot.width << "x" << shot.height;
    app.kill_now();
}

}  // namespace
}  // namespace lumra::test
