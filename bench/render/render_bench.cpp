// Times the preview renderer on generated Markdown documents (and on any
// files named on the command line): parse, layout at 900 pixels, the first
// frame, a re-layout at 901, a frame scrolled to the middle, an unchanged
// frame, and the peak memory; md4c's own HTML renderer on the same text is
// the reference for the parse.
//
// Usage: render_bench [--sizes 100k,1m,10m] [--debian] [file.md ...]
//   --debian  adds one input made of every *.md file under /usr/share/doc
#include <SDL3/SDL.h>
#include <SDL3_ttf/SDL_ttf.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "bench/common/generator.h"
#include "bench/common/measure.h"
#include "bench/common/offscreen.h"
#include "document/markdown_parser.h"
#include "render/renderer.h"

#ifdef LUMRA_BENCH_HAVE_MD2HTML
#include <md4c-html.h>
#endif

namespace {

using namespace lumra::bench;

// VmHWM is the kernel's high-water mark of resident memory in kB, so the figure is truncated to MB
// (2047 kB gives 1). It is the peak of the whole process so far, so each row carries the highest
// figure of every input measured before it too.
long peak_rss_mb() { return status_kb("VmHWM") / 1024; }

#ifdef LUMRA_BENCH_HAVE_MD2HTML
// md_html hands its output here in pieces; only the calls are counted and the text is dropped, so
// the timing covers parsing and HTML generation but no writing.
void discard(const MD_CHAR*, MD_SIZE, void* sink)
{
    ++*static_cast<size_t*>(sink);
}
#endif

// The median of three runs, or -1 when md4c was not built in, which the table prints as -1.0.
double md2html_ms(const std::string& text)
{
#ifdef LUMRA_BENCH_HAVE_MD2HTML
    return median_ms(3, [&] {
        size_t calls = 0;
        md_html(text.data(), static_cast<MD_SIZE>(text.size()), discard, &calls,
                MD_DIALECT_GITHUB, 0);
    });
#else
    (void)text;
    return -1;
#endif
}

struct Row {
    std::string name;
    size_t bytes = 0;
    size_t pieces = 0;
    double md2html = 0, parse = 0, layout = 0, first_frame = 0, relayout = 0, scrolled = 0,
           unchanged = 0, wheel = 0;
    long rss = 0;
};

// If the renderer cannot start, the row keeps zeros for layout, frames and memory, and the parse
// figures still print.
Row measure(const std::string& name, const std::string& text, SDL_Renderer* sdl,
            const std::string& font_dir)
{
    Row row;
    row.name = name;
    row.bytes = text.size();
    row.md2html = md2html_ms(text);
    lumra::Document doc;
    row.parse = median_ms(3, [&] {
        lumra::MarkdownParser parser;
        // Each timed run starts from an empty Document, so no run sees what an earlier one left,
        // and the one moved into the renderer holds a single parse.
        doc = lumra::Document{};
        parser.parse(text, doc);
    });
    lumra::Renderer r;
    if (!r.init(sdl, font_dir, 18.0f)) return row;
    r.set_document(std::move(doc));
    auto t0 = Clock::now();
    r.layout(900);
    row.layout = ms_since(t0);
    row.pieces = r.pieces.size();
    t0 = Clock::now();
    r.render(900, 700);
    row.first_frame = ms_since(t0);
    t0 = Clock::now();
    r.layout(901);
    row.relayout = ms_since(t0);
    // The first frame after the width change is drawn untimed here, so the scrolled figure counts
    // only the jump to the middle.
    r.render(901, 700);
    r.set_scroll_y(r.content_height / 2);
    t0 = Clock::now();
    r.render(901, 700);
    row.scrolled = ms_since(t0);
    // Nothing changes between these 21 frames, and the median of them is the cost of a repeated
    // frame.
    row.unchanged = median_ms(21, [&] { r.render(901, 700); });
    // Every repeat scrolls a step before drawing, so each of the 21 frames follows a scroll.
    row.wheel = median_ms(21, [&] {
        r.scroll(-1.0f);
        r.render(901, 700);
    });
    row.rss = peak_rss_mb();
    r.release_textures();
    return row;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<size_t> sizes = {100 * 1000, 1000 * 1000, 10 * 1000 * 1000};
    std::vector<std::string> files;
    bool debian = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--sizes") == 0 && i + 1 < argc) {
            sizes.clear();
            std::stringstream list(argv[++i]);
            std::string item;
            // Items that parse_size turns into 0 are dropped; if all are, no generated input runs.
            while (std::getline(list, item, ','))
                if (const size_t s = parse_size(item)) sizes.push_back(s);
        }
        else if (std::strcmp(argv[i], "--debian") == 0)
            debian = true;
        else
            files.push_back(argv[i]);
    }
    OffscreenTarget target;
    // The window is 901 wide, the larger of the two layout widths.
    if (!start_offscreen("render_bench") || !open_offscreen("render_bench", 901, 700, target))
        return 1;
    SDL_Renderer* sdl = target.renderer;
    std::printf("%-14s %10s %9s %9s %9s %9s %9s %9s %9s %9s %9s %8s\n", "input", "bytes",
                "pieces", "md2html", "parse", "layout", "frame1", "relay901", "scrolled",
                "wheel", "unchanged", "peakRSS");
    auto print = [](const Row& r) {
        std::printf("%-14s %10zu %9zu %9.1f %9.1f %9.1f %9.2f %9.1f %9.2f %9.2f %9.3f %6ldMB\n",
                    r.name.c_str(), r.bytes, r.pieces, r.md2html, r.parse, r.layout,
                    r.first_frame, r.relayout, r.scrolled, r.wheel, r.unchanged, r.rss);
        std::fflush(stdout);
    };
    for (size_t s : sizes) print(measure("generated", generate_document(s), sdl, LUMRA_BENCH_FONT_DIR));
    if (debian) print(measure("usr-share-doc", collected_docs(), sdl, LUMRA_BENCH_FONT_DIR));
    for (const std::string& f : files)
        print(measure(f.substr(f.find_last_of('/') + 1), read_file(f), sdl, LUMRA_BENCH_FONT_DIR));
    close_offscreen(target);
    TTF_Quit();
    SDL_Quit();
    return 0;
}
