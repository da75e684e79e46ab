// Times the source editor on the generated 1 MB and 10 MB sources:
// loading, the first frame, a keystroke in the middle with its frame, an
// unchanged frame, and the memory that 200 undo steps hold.
//
// Usage: editor_bench [font-dir]
#include "bench/common/generator.h"
#include "bench/common/measure.h"
#include "bench/common/offscreen.h"
#include "document/theme.h"
#include "editor/edit_buffer.h"
#include "editor/editor_view.h"

#include <SDL3/SDL.h>
#include <SDL3_ttf/SDL_ttf.h>

#include <cstdio>
#include <string>

namespace {

using lumra::bench::median_ms;

void row(const char* what, std::size_t size, double value, const char* unit) {
    std::printf("| %-42s | %6.1f MB | %10.3f %-3s |\n", what, size / 1e6, value, unit);
}

void bench(SDL_Renderer* renderer, const std::string& font_dir, std::size_t size) {
    using namespace lumra;
    const std::string source = lumra::bench::generate_document(size);
    // The editor draws into a 450 by 670 area, 30 pixels below the top of the 900 by 700 window.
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
    // Invalidating before each run makes every one of the three runs a full first frame rather
    // than a repeat.
    row("first frame", size, median_ms(3, [&] { view.invalidate(); frame(); }), "ms");
    row("unchanged frame", size, median_ms(50, frame), "ms");

    // The caret goes to the middle line, column 3, so each edit falls mid-document.
    buffer.set_caret(static_cast<int>(buffer.lines.size() / 2), 3, false);
    SDL_Event key{};
    key.type = SDL_EVENT_TEXT_INPUT;
    key.text.text = "x";
    // One untimed keystroke and frame come first, so the timed runs start from a frame already
    // drawn after an edit.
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

    // The keystrokes and Returns changed the text, so it is reset before the undo history is
    // measured.
    buffer.set_text(source);
    buffer.set_caret(static_cast<int>(buffer.lines.size() / 2), 0, false);
    long before = lumra::bench::status_kb("VmRSS");
    // Each loop adds an edit that the history keeps: a new line, then a line move.
    for (std::size_t i = 0; i < EditBuffer::kMaxHistory; ++i) {
        buffer.newline();
        buffer.move_line(false, false);
    }
    // The VmRSS difference is in kB, so dividing by 1024 gives MB.
    row("RSS held by 200 undo steps", size, (lumra::bench::status_kb("VmRSS") - before) / 1024.0, "MB");
    row("undo, one step", size, median_ms(50, [&] { buffer.undo_once(); }), "ms");
}

}  // namespace

int main(int argc, char** argv) {
    std::string font_dir = argc > 1 ? argv[1] : LUMRA_BENCH_FONT_DIR;
    lumra::bench::OffscreenTarget target;
    if (!lumra::bench::start_offscreen("editor_bench") ||
        !lumra::bench::open_offscreen("editor_bench", 900, 700, target))
        return 1;
    SDL_Renderer* renderer = target.renderer;
    std::printf("| %-42s | %9s | %14s |\n", "figure (median)", "source", "value");
    std::printf("|%s|%s|%s|\n", std::string(44, '-').c_str(), std::string(11, '-').c_str(),
                std::string(16, '-').c_str());
    for (std::size_t size : {std::size_t(1000 * 1000), std::size_t(10 * 1000 * 1000)})
        bench(renderer, font_dir, size);
    // The renderer and window are freed before SDL_ttf and SDL shut down.
    lumra::bench::close_offscreen(target);
    TTF_Quit();
    SDL_Quit();
    return 0;
}
