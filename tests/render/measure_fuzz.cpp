// libFuzzer entry: an arbitrary word cut into lines with the measuring fonts
// must give exactly the cuts of measuring the whole rest of the word with
// SDL3_ttf at every line, and every part size it reports, and the size of the
// whole word, must be the library's.  A measuring font that had to be distrusted is a failure too.
//
// Input: byte 0 picks the font, bytes 1 and 2 the width; the rest is the word.
#include <SDL3/SDL.h>
#include <SDL3_ttf/SDL_ttf.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "document/utf8.h"
#include "render/renderer.h"
#include "render/text_metrics.h"
#include "support/headless.h"
#include "tests/render/fuzz_start.h"

namespace lumra::test {
namespace {

// The reference measures the whole rest at every line, so words stay short.
constexpr size_t kMaxWordBytes = 1500;

struct Harness {
    HeadlessRenderer headless{640, 240};
    Renderer r;
};

Harness* harness = nullptr;

[[noreturn]] void fail(const char* what, size_t offset)
{
    std::fprintf(stderr, "%s at byte %zu\n", what, offset);
    std::abort();
}

}  // namespace
}  // namespace lumra::test

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    using namespace lumra::test;
    harness = new Harness;
    start_renderers(harness->headless, {&harness->r});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace lumra;
    using namespace lumra::test;
    if (size < 4) return 0;
    Renderer& r = harness->r;
    TTF_Font* const fonts[] = {r.font_regular, r.font_bold, r.font_italic, r.font_bold_italic, r.font_h1,
                               r.font_h2,      r.font_h3,   r.font_h4,     r.font_code};
    TTF_Font* font = fonts[data[0] % std::size(fonts)];
    const int width = 1 + static_cast<int>((data[1] | unsigned{data[2]} << 8) % 1200);
    const std::string word(reinterpret_cast<const char*>(data) + 3, std::min(size - 3, kMaxWordBytes));
    MeasuringFont* twin = r.measuring_font(font);
    if (!twin) fail("no measuring font", 0);
    LineFitter fitter(font, word, twin);
    for (size_t offset = 0; offset < word.size();) {
        const std::string_view rest = std::string_view(word).substr(offset);
        size_t expected = fit_bytes(font, rest, width);
        size_t n = fitter.fit(offset, width);
        if (n != expected) fail("cut differs", offset);
        int w = 0;
        int h = 0;
        int lw = 0;
        int lh = 0;
        if (fitter.part_size(&w, &h) &&
            (!TTF_GetStringSize(font, rest.data(), n, &lw, &lh) || w != lw || h != lh))
            fail("part size differs", offset);
        if (n == 0) n = next_char_boundary(rest, 0);
        offset += n;
    }
    // The whole word, as the size cache measures a word that fits a line.
    int w = 0;
    int h = 0;
    int lw = 0;
    int lh = 0;
    if (size_with_twin(*twin, font, word, &w, &h) &&
        (!TTF_GetStringSize(font, word.data(), word.size(), &lw, &lh) || w != lw || h != lh))
        fail("word size differs", 0);
    if (!twin->trusted()) fail("measuring font distrusted", 0);
    return 0;
}
