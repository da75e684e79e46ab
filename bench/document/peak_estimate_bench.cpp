// The estimate of the window's peak memory that decides whether a file may be
// opened (document/peak_estimate.h), for bench/peak_memory.sh and by hand.
//
//   bench_peak_estimate FILE            the viewer and editor estimates, in bytes
//   bench_peak_estimate --counts FILE   what the estimate counts in the file
//   bench_peak_estimate --time FILE     the counting pass beside the read, in ms
//   bench_peak_estimate --read FILE     read_regular_file on the file against
//                                       this machine's memory, and the process's peak
#include "bench/common/generator.h"
#include "bench/common/measure.h"
#include "document/file_read.h"
#include "document/memory_available.h"
#include "document/peak_estimate.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

using namespace lumra::bench;

int print_estimate(const std::string& path)
{
    const std::string text = read_file(path);
    const lumra::PeakEstimate e = lumra::estimate_peak(text);
    std::printf("%llu %llu\n", static_cast<unsigned long long>(e.viewer),
                static_cast<unsigned long long>(e.editor));
    return 0;
}

int print_counts(const std::string& path)
{
    lumra::TextShape s;
    s.add(read_file(path));
    std::printf("bytes %llu\nline_ends %llu\nparagraphs %llu\nspace_runs %llu\npipes %llu\n"
                "block_marks %llu\nrule_lines %llu\nspan_runs %llu\nother_marks %llu\nnuls %llu\n"
                "table_cells %llu\nquote_marks %llu\n",
                static_cast<unsigned long long>(s.bytes),
                static_cast<unsigned long long>(s.line_ends),
                static_cast<unsigned long long>(s.paragraphs),
                static_cast<unsigned long long>(s.space_runs),
                static_cast<unsigned long long>(s.pipes),
                static_cast<unsigned long long>(s.block_marks),
                static_cast<unsigned long long>(s.rule_lines),
                static_cast<unsigned long long>(s.span_runs),
                static_cast<unsigned long long>(s.other_marks),
                static_cast<unsigned long long>(s.nuls),
                static_cast<unsigned long long>(s.table_cells),
                static_cast<unsigned long long>(s.quote_marks));
    return 0;
}

// The pass over a text already in memory, and read_regular_file on the file
// (which counts as it reads), each the median of several runs.
int print_times(const std::string& path)
{
    const std::string text = read_file(path);
    volatile std::uint64_t sink = 0;
    const double pass = median_ms(9, [&] { sink = sink + lumra::estimate_peak(text).editor; });
    std::string out, error;
    const double read = median_ms(9, [&] {
        if (!lumra::read_regular_file(path, &out, &error)) std::fprintf(stderr, "%s\n", error.c_str());
    });
    std::printf("%zu bytes: counting pass %.1f ms (%.2f GB/s); read_regular_file %.1f ms\n",
                text.size(), pass, static_cast<double>(text.size()) / pass / 1e6, read);
    return 0;
}

int read_once(const std::string& path)
{
    const std::uint64_t available = lumra::system_available_memory();
    std::string out, error;
    const bool ok = lumra::read_regular_file(path, &out, &error);
    std::printf("available %.2f GB; %s: %s; peak RSS %ld MB\n", static_cast<double>(available) / 1e9,
                path.c_str(), ok ? "read" : error.c_str(), status_kb("VmHWM") / 1024);
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2) return print_estimate(argv[1]);
    if (argc == 3 && std::strcmp(argv[1], "--counts") == 0) return print_counts(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--time") == 0) return print_times(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--read") == 0) return read_once(argv[2]);
    std::fprintf(stderr, "usage: bench_peak_estimate [--counts | --time | --read] FILE\n");
    return 2;
}
