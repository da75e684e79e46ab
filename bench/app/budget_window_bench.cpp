// The window's peak memory beside the ceiling of its memory budget, on a
// stand-in machine whose available memory starts at --available MiB and
// shrinks by what the window takes after it starts.  The file opens in
// editor mode, one key is typed and refreshed into the preview, and the
// window draws; printed are the ceiling, the peak, how far the peak passed
// the ceiling, and the log lines about memory.  --estimate-scale multiplies
// the estimate that admits the file, to stand for a shape it under-counts.
// Like a window start, the bench restarts itself with the huge-page heap.
//
// Usage: budget_window_bench [--available MIB] [--estimate-scale S] FILE
#include "app/app.h"
#include "app/heap_tuning.h"
#include "bench/common/measure.h"
#include "bench/common/offscreen.h"
#include "document/memory_budget.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using namespace lumra::bench;

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

std::uint64_t g_start_resident = 0;
std::uint64_t g_available_at_start = 0;

// What the stand-in machine has available: what it had at the start less
// what the window has taken since.
std::uint64_t stand_in_available()
{
    const std::uint64_t resident = lumra::resident_memory();
    const std::uint64_t taken = resident - std::min(resident, g_start_resident);
    return g_available_at_start - std::min(g_available_at_start, taken);
}

void log_memory_lines(void*, int, SDL_LogPriority, const char* message)
{
    if (std::strstr(message, "memory")) std::printf("log: %s\n", message);
}

}  // namespace

int main(int argc, char** argv)
{
    lumra::restart_with_huge_page_heap(argv);
    lumra::resume_after_heap_restart();
    std::uint64_t available_mib = 1000;
    double estimate_scale = 1;
    const char* file = nullptr;
    for (int i = 1; i < argc; ++i) {
        const bool has_value = i + 1 < argc;
        if (std::strcmp(argv[i], "--available") == 0 && has_value)
            available_mib = std::strtoull(argv[++i], nullptr, 10);
        else if (std::strcmp(argv[i], "--estimate-scale") == 0 && has_value)
            estimate_scale = std::strtod(argv[++i], nullptr);
        else
            file = argv[i];
    }
    if (!file) {
        std::fprintf(stderr, "usage: budget_window_bench [--available MIB] [--estimate-scale S] FILE\n");
        return 2;
    }
    if (!start_offscreen("budget_window_bench")) return 1;
    SDL_SetLogOutputFunction(log_memory_lines, nullptr);
    g_available_at_start = available_mib * kMiB;
    g_start_resident = lumra::resident_memory();
    const std::uint64_t ceiling = g_start_resident + g_available_at_start;
    {
        lumra::App app;
        app.available_memory = stand_in_available;
        app.estimate_scale = estimate_scale;
        app.mode = lumra::Mode::Editor;
        if (!app.init({file})) return 1;
        app.running = true;
        for (int i = 0; i < 3; ++i) app.step();
        const bool opened = !app.tabs.empty();
        if (opened) {
            SDL_Event e{};
            e.type = SDL_EVENT_TEXT_INPUT;
            e.text.text = "x";
            SDL_PushEvent(&e);
            app.step();
            app.refresh_preview(true);
            for (int i = 0; i < 3; ++i) app.step();
        }
        const std::uint64_t peak = static_cast<std::uint64_t>(status_kb("VmHWM")) * 1024;
        std::printf("opened %s, tabs %zu\n", opened ? "yes" : "no", app.tabs.size());
        std::printf("ceiling %llu MiB, peak %llu MiB, past the ceiling %lld MiB (%.1f %%)\n",
                    static_cast<unsigned long long>(ceiling / kMiB),
                    static_cast<unsigned long long>(peak / kMiB),
                    static_cast<long long>(peak / kMiB) - static_cast<long long>(ceiling / kMiB),
                    100.0 * (static_cast<double>(peak) - static_cast<double>(ceiling)) /
                        static_cast<double>(g_available_at_start));
    }
    SDL_Quit();
    return 0;
}
