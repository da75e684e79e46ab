// What watching the memory budget costs while a generated document is opened:
// parse, layout at 900 pixels and the editor's line split, each timed
// without a budget and within one that is never reached, alternating runs;
// then how many reads of the resident size each made and what one read costs.
//
// Usage: budget_bench [--size 50m] [--runs 5]
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "bench/common/generator.h"
#include "bench/common/measure.h"
#include "bench/common/offscreen.h"
#include "document/markdown_parser.h"
#include "document/memory_budget.h"
#include "editor/edit_buffer.h"
#include "render/renderer.h"

namespace {

using namespace lumra::bench;

// The opening's three steps under one budget; their milliseconds.
struct Open {
    double parse = 0, layout = 0, split = 0;
    double total() const { return parse + layout + split; }
};

Open open_once(const std::string& text, lumra::MemoryBudget budget, SDL_Renderer* sdl)
{
    Open o;
    lumra::Document doc;
    auto t0 = Clock::now();
    lumra::MarkdownParser().parse(text, doc, nullptr, budget);
    o.parse = ms_since(t0);
    lumra::Renderer r;
    if (!r.init(sdl, LUMRA_BENCH_FONT_DIR, 18.0f)) return o;
    r.set_document(std::move(doc));
    r.layout_budget = lumra::BudgetWatch(budget);
    t0 = Clock::now();
    r.layout(900);
    o.layout = ms_since(t0);
    lumra::EditBuffer edit;
    t0 = Clock::now();
    edit.set_text(text, budget);
    o.split = ms_since(t0);
    return o;
}

// Read calls this process has made so far, by /proc/self/io.
long long read_calls()
{
    const std::string io = read_file("/proc/self/io");
    const size_t at = io.find("syscr: ");
    return at == std::string::npos ? -1 : std::stoll(io.substr(at + 7));
}

}  // namespace

int main(int argc, char** argv)
{
    size_t size = 50'000'000;
    int runs = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--size") == 0) size = parse_size(argv[i + 1]);
        if (std::strcmp(argv[i], "--runs") == 0) runs = std::atoi(argv[i + 1]);
    }
    OffscreenTarget target;
    if (!start_offscreen("budget_bench") || !open_offscreen("budget_bench", 901, 700, target))
        return 1;
    const std::string text = generate_document(size);
    const lumra::MemoryBudget roomy{UINT64_MAX - 1};
    std::vector<double> without, within, parse[2], layout[2], split[2];
    for (int run = 0; run < runs; ++run) {
        for (int watched = 0; watched < 2; ++watched) {
            const Open o = open_once(text, watched ? roomy : lumra::MemoryBudget{}, target.renderer);
            (watched ? within : without).push_back(o.total());
            parse[watched].push_back(o.parse);
            layout[watched].push_back(o.layout);
            split[watched].push_back(o.split);
        }
    }
    // Each read of the resident size is one read call more than an opening without a budget makes.
    long long calls[2] = {0, 0};
    for (int watched = 0; watched < 2; ++watched) {
        const long long before = read_calls();
        open_once(text, watched ? roomy : lumra::MemoryBudget{}, target.renderer);
        calls[watched] = read_calls() - before;
    }
    const double thousand_reads_ms = median_ms(5, [] {
        for (int i = 0; i < 1000; ++i) (void)lumra::resident_memory();
    });
    std::printf("document: %zu bytes, %d runs each, medians\n", text.size(), runs);
    std::printf("%-8s %11s %11s\n", "step", "no budget", "budget");
    std::printf("%-8s %9.1fms %9.1fms\n", "parse", median(parse[0]), median(parse[1]));
    std::printf("%-8s %9.1fms %9.1fms\n", "layout", median(layout[0]), median(layout[1]));
    std::printf("%-8s %9.1fms %9.1fms\n", "split", median(split[0]), median(split[1]));
    std::printf("%-8s %9.1fms %9.1fms  (%+.2f%%)\n", "open", median(without), median(within),
                100.0 * (median(within) - median(without)) / median(without));
    const long long reads = calls[1] - calls[0];
    const double cost_ms = static_cast<double>(reads) * thousand_reads_ms / 1000.0;
    std::printf("reads of the resident size per opening: %lld, %.2f us each: %.2f ms, %.3f%% of the opening\n",
                reads, thousand_reads_ms, cost_ms, 100.0 * cost_ms / median(without));
    close_offscreen(target);
    return 0;
}
