// Times the preview on inputs made of very long unbroken words: parse,
// layout at 900 pixels and the first frame, with the peak memory of each
// input measured in a process of its own.
//
// Usage: long_word_bench [--limit SECONDS] [--memory GB] [name ...]
//   Without names every input runs.  An input still running after the limit
//   (default 120 s) is stopped and reported as such; the address space of
//   each run is capped (default 12 GB) so that a runaway cannot take the
//   machine.
#include <SDL3/SDL.h>
#include <SDL3_ttf/SDL_ttf.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/common/generator.h"
#include "bench/common/measure.h"
#include "bench/common/offscreen.h"
#include "document/markdown_parser.h"
#include "render/renderer.h"

extern char** environ;

namespace {

using namespace lumra::bench;

std::string repeat(const std::string& unit, size_t count)
{
    std::string out;
    out.reserve(unit.size() * count);
    for (size_t i = 0; i < count; ++i) out += unit;
    return out;
}

// Deterministic bytes from [lo, hi], never a space, tab or line feed.
std::string noise(size_t bytes, unsigned lo, unsigned hi, const std::string& alphabet = "")
{
    std::string out;
    out.reserve(bytes);
    uint32_t x = 12345;
    while (out.size() < bytes) {
        x = x * 1664525u + 1013904223u;
        const unsigned r = x >> 8;
        if (!alphabet.empty()) {
            out += alphabet[r % alphabet.size()];
            continue;
        }
        const unsigned c = lo + r % (hi - lo + 1);
        if (c != ' ' && c != '\t' && c != '\n') out += static_cast<char>(c);
    }
    return out;
}

// Arabic letters with a thin or an em space among them, `bytes` long.
std::string arabic_with_spaces(size_t bytes)
{
    const char* units[] = {"\xD9\x85", "\xD8\xB1", "\xD8\xAD", "\xD8\xA8",
                           "\xE2\x80\x89", "\xE2\x80\x83"};
    std::string out;
    uint32_t x = 777;
    while (out.size() < bytes) {
        x = x * 1664525u + 1013904223u;
        const unsigned r = (x >> 8) % 20;
        out += units[r < 4 ? r : r < 18 ? r % 4 : r - 14];
    }
    return out;
}

struct Input {
    const char* name;
    const char* what;
    std::string (*make)();
};

const std::string kLetters = "abcdefghijklmnopqrstuvwxyz";
const std::string kBase64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

const Input kInputs[] = {
    {"a-20k", "one line of 'a' x 20 000", [] { return std::string(20000, 'a') + "\n"; }},
    {"a-40k", "one line of 'a' x 40 000", [] { return std::string(40000, 'a') + "\n"; }},
    {"a-80k", "one line of 'a' x 80 000", [] { return std::string(80000, 'a') + "\n"; }},
    {"high-20k", "20 KB of random high bytes", [] { return noise(20000, 0x80, 0xFF) + "\n"; }},
    {"bin-ls", "/bin/ls", [] { return read_file("/bin/ls"); }},
    {"lt-200k", "200 KB of '<'", [] { return std::string(200000, '<') + "\n"; }},
    {"marks-100k", "'a' and 100 000 combining acute accents",
     [] { return "a" + repeat("\xCC\x81", 100000) + "\n"; }},
    {"brackets", "50 000 '[', 'x', 50 000 '](y)'",
     [] { return std::string(50000, '[') + "x" + repeat("](y)", 50000) + "\n"; }},
    {"code-6.5m", "a fenced code line of 6.5 MB of letters",
     [] { return "```\n" + noise(6500000, 0, 0, kLetters) + "\n```\n"; }},
    {"line-50m", "a 50 MB line of letters without spaces",
     [] { return noise(50000000, 0, 0, kLetters) + "\n"; }},
    {"hebrew-200k", "200 KB of Hebrew letters without spaces (shaped right to left)",
     [] { return repeat("\xD7\x90\xD7\x91\xD7\x92\xD7\x93", 25000) + "\n"; }},
    {"arabic-200k", "200 KB of Arabic letters without spaces (joined, right to left)",
     [] { return repeat("\xD8\xA8\xD8\xB3\xD9\x85\xD9\x84", 25000) + "\n"; }},
    {"arabic-spaces-1m", "1 MB of Arabic letters with thin and em spaces, no break",
     [] {
         return arabic_with_spaces(1000000) + "\n";
     }},
    {"base64-1m", "a 1 MB line of base64 (glyphs whose advances the shaper looks up again)",
     [] { return noise(1000000, 0, 0, kBase64) + "\n"; }},
};

// Runs one input in this process and prints its row.
int run_one(const Input& input)
{
    const std::string text = input.make();
    OffscreenTarget target;
    if (!start_offscreen("long_word_bench") ||
        !open_offscreen("long_word_bench", 900, 700, target))
        return 1;
    const auto start = Clock::now();
    lumra::Document doc;
    lumra::MarkdownParser parser;
    parser.parse(text, doc);
    const double parse = ms_since(start);
    lumra::Renderer r;
    if (!r.init(target.renderer, LUMRA_BENCH_FONT_DIR, 18.0f)) return 1;
    // The software renderer names no limit; the window's GL renderer does,
    // and without one a 6.5 MB line would be drawn as one giant surface.
    if (r.max_texture_size == 0) r.max_texture_size = 16384;
    r.set_document(std::move(doc));
    auto t0 = Clock::now();
    r.layout(900);
    const double layout = ms_since(t0);
    t0 = Clock::now();
    r.render(900, 700);
    const double frame = ms_since(t0);
    const double total = ms_since(start);
    std::printf("%zu %zu %.1f %.1f %.1f %.1f\n", text.size(), r.pieces.size(), parse, layout,
                frame, total);
    std::fflush(stdout);
    r.release_textures();
    close_offscreen(target);
    std::_Exit(0);  // the figures are out; tearing down a large layout adds nothing
}

// Runs `name` in a child process; prints the row with its peak memory.
void run_child(const char* self, const Input& input, int limit_s, long memory_gb)
{
    int out[2];
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string limit = std::to_string(limit_s);
    const std::string memory = std::to_string(memory_gb);
    char* argv[] = {const_cast<char*>(self),      const_cast<char*>("--child"),
                    const_cast<char*>(input.name), const_cast<char*>(limit.c_str()),
                    const_cast<char*>(memory.c_str()), nullptr};
    pid_t pid = 0;
    const auto start = Clock::now();
    const int rc = posix_spawn(&pid, self, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        std::printf("%-11s cannot start: %s\n", input.name, std::strerror(rc));
        return;
    }
    std::string row;
    char buf[256];
    ssize_t n = 0;
    while ((n = read(out[0], buf, sizeof buf)) > 0) row.append(buf, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const double wall = ms_since(start);
    const long peak_mb = usage.ru_maxrss / 1024;
    size_t bytes = 0, pieces = 0;
    double parse = 0, layout = 0, frame = 0, total = 0;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
        std::sscanf(row.c_str(), "%zu %zu %lf %lf %lf %lf", &bytes, &pieces, &parse, &layout,
                    &frame, &total) == 6) {
        std::printf("%-11s %10zu %8zu %9.1f %10.1f %8.1f %10.1f %7ldMB  %s\n", input.name, bytes,
                    pieces, parse, layout, frame, total, peak_mb, input.what);
    } else {
        const char* why = WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM ? "time limit"
                          : WIFSIGNALED(status)                              ? "killed"
                                                                             : "failed";
        std::printf("%-11s %10s %8s %9s %10s %8s %9.0f+ %7ldMB  %s (%s)\n", input.name, "-", "-",
                    "-", "-", "-", wall, peak_mb, input.what, why);
    }
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && std::strcmp(argv[1], "--child") == 0) {
        alarm(static_cast<unsigned>(std::atoi(argv[3])));
        const rlim_t cap = static_cast<rlim_t>(std::atol(argv[4])) << 30;
        const rlimit as{cap, cap};
        setrlimit(RLIMIT_AS, &as);
        for (const Input& input : kInputs)
            if (std::strcmp(input.name, argv[2]) == 0) return run_one(input);
        return 2;
    }
    int limit_s = 120;
    long memory_gb = 12;
    std::vector<std::string> names;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--limit") == 0 && i + 1 < argc)
            limit_s = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--memory") == 0 && i + 1 < argc)
            memory_gb = std::atol(argv[++i]);
        else
            names.push_back(argv[i]);
    }
    std::printf("%-11s %10s %8s %9s %10s %8s %10s %9s\n", "input", "bytes", "pieces", "parse ms",
                "layout ms", "frame ms", "total ms", "peak RSS");
    for (const Input& input : kInputs) {
        bool wanted = names.empty();
        for (const std::string& n : names) wanted = wanted || n == input.name;
        if (wanted) run_child("/proc/self/exe", input, limit_s, memory_gb);
    }
    return 0;
}
