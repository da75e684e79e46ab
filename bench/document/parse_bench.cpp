// Parses the generated 1 MB and 10 MB documents and reports MB/s beside
// md2html run on the same file in the same run.
//
//   document_parse_bench [path/to/md2html]
#include "bench/common/generator.h"
#include "bench/common/measure.h"
#include "document/markdown_parser.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#ifndef LUMRA_MD2HTML
#define LUMRA_MD2HTML "md2html"
#endif
#ifndef LUMRA_MD2HTML_LIBDIR
#define LUMRA_MD2HTML_LIBDIR ""
#endif

namespace {

using namespace lumra::bench;

constexpr int kRuns = 7;

double best_parse_ms(const std::string& text, size_t& blocks)
{
    lumra::MarkdownParser parser;
    double best = 1e12;
    for (int i = 0; i < kRuns; ++i) {
        lumra::Document doc;
        const Clock::time_point start = Clock::now();
        const bool ok = parser.parse(text, doc);
        best = std::min(best, ms_since(start));
        blocks = doc.blocks.size();
        if (!ok) {
            std::fprintf(stderr, "parse failed\n");
            std::exit(1);
        }
    }
    return best;
}

void bench(size_t bytes, const std::string& md2html)
{
    const std::string text = generate_document(bytes);
    const std::string file = "/tmp/lumra-parse-bench-" + std::to_string(getpid()) + ".md";
    std::ofstream(file, std::ios::binary) << text;
    size_t blocks = 0;
    const double ours = best_parse_ms(text, blocks);
    const Md2htmlTime theirs = time_md2html(md2html, LUMRA_MD2HTML_LIBDIR, file, kRuns);
    std::remove(file.c_str());

    const double mb = static_cast<double>(text.size()) / 1e6;
    std::printf("%6.2f MB, %zu blocks\n", mb, blocks);
    std::printf("  lumra parse (best)        %8.2f ms  %8.1f MB/s\n", ours, mb * 1e3 / ours);
    if (theirs.process_ms < 0) {
        std::printf("  md2html                   could not run %s\n", md2html.c_str());
        return;
    }
    std::printf("  md2html process (median)  %8.2f ms  %8.1f MB/s   ratio lumra/md2html %.2f\n",
                theirs.process_ms, mb * 1e3 / theirs.process_ms, ours / theirs.process_ms);
    if (theirs.inner_ms > 0)
        std::printf("  md2html -s own (median)   %8.2f ms  %8.1f MB/s   ratio lumra/md2html %.2f\n",
                    theirs.inner_ms, mb * 1e3 / theirs.inner_ms, ours / theirs.inner_ms);
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string md2html = argc > 1 ? argv[1] : LUMRA_MD2HTML;
    std::printf("lumra: best of %d runs; md2html: %s\n", kRuns, md2html.c_str());
    bench(1000 * 1000, md2html);
    bench(10 * 1000 * 1000, md2html);
    return 0;
}
