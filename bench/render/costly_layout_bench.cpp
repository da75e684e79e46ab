// What a window does on opening a file, each step timed in a fresh process
// with the huge-page heap a window starts with (a second run in the same
// process reuses the heap the first one grew, and is much faster): md4c's
// parse alone (no-op callbacks, lumra's flags), lumra's parse into a
// Document, and the layout at the window's width of a parsed Document; the
// least CPU time of a few processes, so that a busy machine disturbs the
// figures little.  Printed per file: "bytes md4c_ms parse_ms layout_ms"
// (the parse includes md4c's).
//
// Usage: costly_layout_bench [--runs N] FILE...
//        costly_layout_bench --only md4c|parse|layout FILE   (one step, printing its
//        CPU ms; for a profiler too)
#include <SDL3/SDL.h>
#include <SDL3_ttf/SDL_ttf.h>
#include <md4c.h>

#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/common/generator.h"
#include "bench/common/offscreen.h"
#include "document/markdown_parser.h"
#include "render/renderer.h"

namespace {

using namespace lumra::bench;

constexpr float kWindowWidth = 900.0f;

double cpu_ms()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

int no_block(MD_BLOCKTYPE, void*, void*) { return 0; }
int no_span(MD_SPANTYPE, void*, void*) { return 0; }
int no_text(MD_TEXTTYPE, const MD_CHAR*, MD_SIZE, void*) { return 0; }

void md4c_only(const std::string& text)
{
    MD_PARSER parser = {};
    parser.flags = MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH | MD_FLAG_TASKLISTS;
    parser.enter_block = no_block;
    parser.leave_block = no_block;
    parser.enter_span = no_span;
    parser.leave_span = no_span;
    parser.text = no_text;
    md_parse(text.data(), static_cast<MD_SIZE>(text.size()), &parser, nullptr);
}

lumra::Document parsed(const std::string& text)
{
    lumra::Document doc;
    lumra::MarkdownParser().parse(text, doc);
    return doc;
}

// Runs `step` once on `text` and returns its CPU ms; what it needs first is
// not timed.
double run_once(const std::string& step, const std::string& text, SDL_Renderer* sdl)
{
    if (step == "md4c") {
        const double start = cpu_ms();
        md4c_only(text);
        return cpu_ms() - start;
    }
    if (step == "parse") {
        const double start = cpu_ms();
        const lumra::Document doc = parsed(text);
        return cpu_ms() - start;
    }
    lumra::Renderer r;
    if (!r.init(sdl, LUMRA_BENCH_FONT_DIR, 18.0f)) return -1;
    r.set_document(parsed(text));
    const double start = cpu_ms();
    r.layout(kWindowWidth);
    return cpu_ms() - start;
}

std::string self_path()
{
    std::vector<char> buf(4096);
    const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    return n > 0 ? std::string(buf.data(), static_cast<size_t>(n)) : std::string();
}

// The least CPU ms of `runs` fresh processes doing `step` on `file`; -1
// when one failed.
double least_fresh_ms(const std::string& step, const std::string& file, int runs)
{
    const std::string command = "GLIBC_TUNABLES=glibc.malloc.hugetlb=1 '" + self_path() +
                                "' --only " + step + " '" + file + "'";
    double best = -1;
    for (int i = 0; i < runs; ++i) {
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) return -1;
        double ms = -1;
        const int n = std::fscanf(pipe, "%lf", &ms);
        if (pclose(pipe) != 0 || n != 1 || ms < 0) return -1;
        if (best < 0 || ms < best) best = ms;
    }
    return best;
}

}  // namespace

int main(int argc, char** argv)
{
    int runs = 3;
    std::string only;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc)
            only = argv[++i];
        else
            files.push_back(argv[i]);
    }
    if (only.empty()) {
        for (const std::string& file : files) {
            const size_t bytes = read_file(file).size();
            std::printf("%zu", bytes);
            for (const char* step : {"md4c", "parse", "layout"})
                std::printf(" %.3f", least_fresh_ms(step, file, runs));
            std::printf("\n");
            std::fflush(stdout);
        }
        return 0;
    }
    OffscreenTarget target;
    if (files.size() != 1 || !start_offscreen("costly_layout_bench") ||
        !open_offscreen("costly_layout_bench", 900, 700, target))
        return 1;
    const double ms = run_once(only, read_file(files[0]), target.renderer);
    close_offscreen(target);
    TTF_Quit();
    SDL_Quit();
    std::printf("%.3f\n", ms);
    return ms < 0 ? 1 : 0;
}
