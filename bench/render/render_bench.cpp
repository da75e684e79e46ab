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
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "document/markdown_parser.h"
#include "render/renderer.h"

#ifdef LUMRA_BENCH_HAVE_MD2HTML
#include <md4c-html.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double median_ms(int runs, const std::function<void()>& step)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        auto t0 = Clock::now();
        step();
        times.push_back(ms_since(t0));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// A deterministic mix of every block kind: prose with emphasis, links and
// inline code, lists, quotes, fenced code in several languages and tables.
std::string generate(size_t bytes)
{
    static const char* words[] = {"lorem", "ipsum", "dolor", "**sit**", "amet", "`code`",
                                  "[link](https://example.com)", "*emph*", "consectetur",
                                  "adipiscing", "elit", "sed", "do", "eiusmod", "tempor",
                                  "==mark==", "~~gone~~", "incididunt", "ut", "labore"};
    const size_t nwords = sizeof(words) / sizeof(words[0]);
    static const char* code[] = {
        "```python\ndef f(x):\n    return x * 2  # twice\n```\n\n",
        "```cpp\nint main() {\n\treturn 0;  // done\n}\n```\n\n",
        "```rust\nfn main() { println!(\"hi {}\", 42); }\n```\n\n",
        "```sql\nSELECT name, count(*) FROM t WHERE id > 10 GROUP BY name;\n```\n\n",
        "```\nplain text block\n  indented line\n```\n\n",
    };
    std::string out;
    unsigned seed = 7;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
    int block = 0;
    while (out.size() < bytes) {
        switch (block++ % 8) {
        case 0: out += "## Section " + std::to_string(block) + "\n\n"; break;
        case 1:
        case 2:
        case 5:
            for (unsigned i = 0, n = 40 + next() % 60; i < n; ++i) {
                out += words[next() % nwords];
                out += ' ';
            }
            out += "\n\n";
            break;
        case 3:
            for (int i = 0; i < 5; ++i)
                out += std::string(i % 2 ? "  - " : "- ") + "item " + std::to_string(next()) +
                       " of the *list*\n";
            out += "\n1. first\n2. second\n\n> a quoted line with *style* and `code`\n\n";
            break;
        case 4: out += code[next() % 5]; break;
        case 6:
            out += "| name | value | note |\n|---|---|---|\n";
            for (int i = 0; i < 4; ++i)
                out += "| row " + std::to_string(next()) + " | " + std::to_string(next()) +
                       " | some **longer** text in the cell |\n";
            out += "\n";
            break;
        default: out += "---\n\n"; break;
        }
    }
    return out;
}

long peak_rss_mb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024;
}

#ifdef LUMRA_BENCH_HAVE_MD2HTML
void discard(const MD_CHAR*, MD_SIZE, void* sink)
{
    ++*static_cast<size_t*>(sink);
}
#endif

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
        doc = lumra::Document{};
        parser.parse(text, doc);
    });
    lumra::Renderer r;
    if (!r.init(sdl, font_dir, 18.0f)) return row;
    r.set_document(doc);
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
    r.render(901, 700);
    r.set_scroll_y(r.content_height / 2);
    t0 = Clock::now();
    r.render(901, 700);
    row.scrolled = ms_since(t0);
    row.unchanged = median_ms(21, [&] { r.render(901, 700); });
    row.wheel = median_ms(21, [&] {
        r.scroll(-1.0f);
        r.render(901, 700);
    });
    row.rss = peak_rss_mb();
    r.release_textures();
    return row;
}

std::string read_all(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Every *.md file that the installed Debian packages ship, in path order.
std::string debian_docs()
{
    namespace fs = std::filesystem;
    std::vector<std::string> paths;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator("/usr/share/doc", ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file(ec) && it->path().extension() == ".md")
            paths.push_back(it->path().string());
    }
    std::sort(paths.begin(), paths.end());
    std::string out;
    for (const std::string& p : paths) out += read_all(p) + "\n\n";
    return out;
}

std::vector<size_t> parse_sizes(const std::string& list)
{
    std::vector<size_t> out;
    std::stringstream ss(list);
    std::string item;
    while (std::getline(ss, item, ',')) {
        size_t mult = 1;
        if (!item.empty() && (item.back() == 'k' || item.back() == 'K')) mult = 1000;
        if (!item.empty() && (item.back() == 'm' || item.back() == 'M')) mult = 1000 * 1000;
        out.push_back(std::stoul(item) * mult);
    }
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<size_t> sizes = {100 * 1000, 1000 * 1000, 10 * 1000 * 1000};
    std::vector<std::string> files;
    bool debian = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--sizes") == 0 && i + 1 < argc)
            sizes = parse_sizes(argv[++i]);
        else if (std::strcmp(argv[i], "--debian") == 0)
            debian = true;
        else
            files.push_back(argv[i]);
    }
    SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
    if (!SDL_Init(SDL_INIT_VIDEO) || !TTF_Init()) {
        std::fprintf(stderr, "SDL start failed: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("render-bench", 901, 700, 0);
    SDL_Renderer* sdl = window ? SDL_CreateRenderer(window, SDL_SOFTWARE_RENDERER) : nullptr;
    if (!sdl) {
        std::fprintf(stderr, "no renderer: %s\n", SDL_GetError());
        return 1;
    }
    std::printf("%-14s %10s %9s %9s %9s %9s %9s %9s %9s %9s %9s %8s\n", "input", "bytes",
                "pieces", "md2html", "parse", "layout", "frame1", "relay901", "scrolled",
                "wheel", "unchanged", "peakRSS");
    auto print = [](const Row& r) {
        std::printf("%-14s %10zu %9zu %9.1f %9.1f %9.1f %9.2f %9.1f %9.2f %9.2f %9.3f %6ldMB\n",
                    r.name.c_str(), r.bytes, r.pieces, r.md2html, r.parse, r.layout,
                    r.first_frame, r.relayout, r.scrolled, r.wheel, r.unchanged, r.rss);
        std::fflush(stdout);
    };
    for (size_t s : sizes) print(measure("generated", generate(s), sdl, LUMRA_BENCH_FONT_DIR));
    if (debian) print(measure("debian-docs", debian_docs(), sdl, LUMRA_BENCH_FONT_DIR));
    for (const std::string& f : files)
        print(measure(f.substr(f.find_last_of('/') + 1), read_all(f), sdl, LUMRA_BENCH_FONT_DIR));
    SDL_DestroyRenderer(sdl);
    SDL_DestroyWindow(window);
    TTF_Quit();
    SDL_Quit();
    return 0;
}
