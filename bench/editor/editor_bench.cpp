// Times the source editor on generated Markdown sources of 1 MB and 10 MB:
// loading, the first frame, a keystroke in the middle with its frame, an
// unchanged frame, and the memory that 200 undo steps hold.
//
// Usage: editor_bench [font-dir]
#include "document/theme.h"
#include "editor/edit_buffer.h"
#include "editor/editor_view.h"

#include <SDL3/SDL.h>
#include <SDL3_ttf/SDL_ttf.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A deterministic mix of headings, prose, lists, quotes, code and tables.
std::string generate(std::size_t bytes) {
    static const char* words[] = {"lorem", "ipsum", "dolor", "**sit**", "amet", "`code`",
                                  "[link](https://example.com)", "*emph*", "consectetur",
                                  "adipiscing", "elit", "sed", "do", "eiusmod"};
    std::string out;
    unsigned seed = 7;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
    int block = 0;
    while (out.size() < bytes) {
        switch (block++ % 6) {
        case 0: out += "## Section " + std::to_string(block) + "\n\n"; break;
        case 1:
        case 2:
            for (int i = 0, n = 40 + next() % 60; i < n; ++i) {
                out += words[next() % 14];
                out += ' ';
            }
            out += "\n\n";
            break;
        case 3:
            for (int i = 0; i < 5; ++i) out += "- item " + std::to_string(next()) + " of the list\n";
            out += "\n> a quoted line with *style*\n\n";
            break;
        case 4:
            out += "```cpp\nint main() {\n    return 0;  // done\n}\n```\n\n";
            break;
        default:
            out += "| a | b |\n|---|---|\n| 1 | 2 |\n| 3 | 4 |\n\n";
            break;
        }
    }
    return out;
}

double median_ms(int runs, const std::function<void()>& step) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        auto t0 = Clock::now();
        step();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

long rss_kb() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        long value = 0;
        if (key == "VmRSS:" && status >> value) return value;
        status.ignore(1 << 20, '\n');
    }
    return -1;
}

void row(const char* what, std::size_t size, double value, const char* unit) {
    std::printf("| %-42s | %6.1f MB | %10.3f %-3s |\n", what, size / 1e6, value, unit);
}

void bench(SDL_Renderer* renderer, const std::string& font_dir, std::size_t size) {
    using namespace lumra;
    const std::string source = generate(size);
    const SDL_FRect rect{0, 30, 450, 670};
    EditorView view;
    if (!view.init(renderer, font_dir, 15.0f)) return;
    EditBuffer buffer;
    auto frame = [&] {
        SDL_RenderClear(renderer);
        view.render(renderer, buffer, rect, kLightTheme);
    };

    row("set_text", size, median_ms(5, [&] { buffer.set_text(source); }), "ms");
    row("text", size, median_ms(5, [&] { (void)buffer.text(); }), "ms");
    row("first frame", size, median_ms(3, [&] { view.invalidate(); frame(); }), "ms");
    row("unchanged frame", size, median_ms(50, frame), "ms");

    buffer.set_caret(static_cast<int>(buffer.lines.size() / 2), 3, false);
    SDL_Event key{};
    key.type = SDL_EVENT_TEXT_INPUT;
    key.text.text = "x";
    view.handle_event(key, buffer, rect);
    frame();
    row("keystroke in the middle + frame", size, median_ms(50, [&] {
        view.handle_event(key, buffer, rect);
        frame();
    }), "ms");
    SDL_Event enter{};
    enter.type = SDL_EVENT_KEY_DOWN;
    enter.key.key = SDLK_RETURN;
    row("Return in the middle + frame", size, median_ms(50, [&] {
        view.handle_event(enter, buffer, rect);
        frame();
    }), "ms");

    buffer.set_text(source);
    buffer.set_caret(static_cast<int>(buffer.lines.size() / 2), 0, false);
    long before = rss_kb();
    for (std::size_t i = 0; i < EditBuffer::kMaxHistory; ++i) {
        buffer.newline();
        buffer.move_line(false, false);
    }
    row("RSS held by 200 undo steps", size, (rss_kb() - before) / 1024.0, "MB");
    row("undo, one step", size, median_ms(50, [&] { buffer.undo_once(); }), "ms");
}

}  // namespace

int main(int argc, char** argv) {
    std::string font_dir = argc > 1 ? argv[1] : LUMRA_BENCH_FONT_DIR;
    SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    if (!SDL_Init(SDL_INIT_VIDEO) || !TTF_Init()) {
        std::fprintf(stderr, "editor_bench: cannot start SDL: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("editor_bench", 900, 700, 0);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, SDL_SOFTWARE_RENDERER) : nullptr;
    if (!renderer) {
        std::fprintf(stderr, "editor_bench: cannot create a renderer: %s\n", SDL_GetError());
        return 1;
    }
    std::printf("| %-42s | %9s | %14s |\n", "figure (median)", "source", "value");
    std::printf("|%s|%s|%s|\n", std::string(44, '-').c_str(), std::string(11, '-').c_str(),
                std::string(16, '-').c_str());
    for (std::size_t size : {std::size_t(1) << 20, std::size_t(10) << 20})
        bench(renderer, font_dir, size);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    TTF_Quit();
    SDL_Quit();
    return 0;
}
