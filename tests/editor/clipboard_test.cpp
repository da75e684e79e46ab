// The clipboard's size rule without a window: the X server's request limit
// turned into bytes of text, the decision against it, and a display without
// a limit taking the text.
#include "editor/clipboard.h"

#include "support/headless.h"

#include <gtest/gtest.h>

#include <string>

namespace lumra::test {
namespace {

TEST(ClipboardLimit, X11RequestSizeInBytesOfText) {
    struct Case {
        const char* name;
        long units;
        bool big_requests;
        std::size_t bytes;
    };
    const Case cases[] = {
        // Xvfb's and Xorg's default big-request size, 4 * 0x3FFFFF bytes.
        {"default big requests", 4194303, true, 16777184},
        {"Xvfb -maxbigreqsize 1", 1048575, true, 4194272},
        {"no big requests", 65535, false, 262116},
        {"only the header", 7, true, 0},
        {"less than the header", 3, false, 0},
        {"nothing", 0, false, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(x11_text_limit(c.units, c.big_requests), c.bytes) << c.name;
}

TEST(ClipboardLimit, TextFitsUpToTheLimitAndAnyLengthWithoutOne) {
    struct Case {
        std::size_t size;
        ClipboardLimit limit;
        bool fits;
    };
    const Case cases[] = {
        {16777184, 16777184, true}, {16777185, 16777184, false}, {0, 0, true},
        {1, 0, false},              {17500000, std::nullopt, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(clipboard_fits(c.size, c.limit), c.fits)
            << c.size << " against " << (c.limit ? std::to_string(*c.limit) : "none");
}

TEST(ClipboardLimit, OffX11TheWholeTextGoesOnTheClipboard) {
    ASSERT_TRUE(start_headless_sdl());
    HeadlessRenderer screen(200, 100);
    ASSERT_TRUE(screen.ok());
    EXPECT_EQ(clipboard_limit(screen.window()), std::nullopt);
    EXPECT_EQ(clipboard_limit(nullptr), std::nullopt);
    const std::string text(300000, 'x');  // past X11's limit without big requests
    ASSERT_TRUE(put_on_clipboard(text, screen.window(), ClipboardUse::Cut));
    char* clip = SDL_GetClipboardText();
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(std::string(clip), text);
    SDL_free(clip);
}

}  // namespace
}  // namespace lumra::test
