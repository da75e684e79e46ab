// Parses the generated 1 MB and 10 MB documents and reports the parse beside
// md2html run on the same file in the same run: the first parse of a fresh
// process (the one a user waits for) with the default and with the huge-page
// heap a window start uses, a warm parse, the Document's heap and the peak
// resident set of a process that only reads and parses the file.
//
//   document_parse_bench [path/to/md2html]
//   document_parse_bench --first FILE     (one fresh-process run; internal)
#include "bench/common/generator.h"
#include "bench/common/measure.h"
#include "document/file_read.h"
#include "document/markdown_parser.h"

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#ifndef LUMRA_MD2HTML
#define LUMRA_MD2HTML "md2html"
#endif
#ifndef LUMRA_MD2HTML_LIBDIR
#define LUMRA_MD2HTML_LIBDIR ""
#endif

namespace {

using namespace lumra::bench;

constexpr int kRuns = 7;

// Bytes of a Document's containers: what their elements fill and what their
// capacity holds, strings counted only when their text left the object.
struct DocBytes {
    size_t used = 0;
    size_t reserved = 0;
};

void add_string(const std::string& s, DocBytes& b)
{
    const std::string empty;
    if (s.capacity() > empty.capacity()) {
        b.used += s.size() + 1;
        b.reserved += s.capacity() + 1;
    }
}

void add_string(const lumra::CompactString& s, DocBytes& b)
{
    if (!s.empty()) {
        b.used += s.size() + 1;
        b.reserved += s.heap_bytes();
    }
}

template <class T>
void add_vector(const std::vector<T>& v, DocBytes& b)
{
    b.used += v.size() * sizeof(T);
    b.reserved += v.capacity() * sizeof(T);
}

void add_spans(const std::vector<lumra::TextSpan>& spans, DocBytes& b)
{
    add_vector(spans, b);
    for (const lumra::TextSpan& s : spans) {
        add_string(s.text, b);
        add_string(s.url, b);
        add_string(s.src, b);
    }
}

DocBytes document_bytes(const lumra::Document& doc)
{
    DocBytes b;
    add_vector(doc.blocks, b);
    for (const lumra::Block& block : doc.blocks) {
        add_spans(block.spans, b);
        add_string(block.lang, b);
        add_vector(block.rows, b);
        for (const lumra::TableRow& row : block.rows) {
            add_vector(row.cells, b);
            for (const lumra::TableCell& cell : row.cells) add_spans(cell.spans, b);
        }
    }
    return b;
}

long minor_faults()
{
    struct rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

size_t heap_in_use()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// The child: reads the file, parses it once and prints
// "ms heap_bytes used reserved hwm_before_kb hwm_after_kb rss_growth_kb
// faults blocks".
int first_parse(const std::string& file)
{
    std::string text, error;
    if (!lumra::read_regular_file(file, &text, &error)) return 1;
    const long hwm_before = status_kb("VmHWM");
    const long rss_before = status_kb("VmRSS");
    const size_t heap_before = heap_in_use();
    const long faults_before = minor_faults();
    lumra::MarkdownParser parser;
    lumra::Document doc;
    const Clock::time_point start = Clock::now();
    if (!parser.parse(text, doc)) return 1;
    const double ms = ms_since(start);
    const long faults = minor_faults() - faults_before;
    const size_t heap = heap_in_use() - heap_before;
    const DocBytes bytes = document_bytes(doc);
    std::printf("%.3f %zu %zu %zu %ld %ld %ld %ld %zu\n", ms, heap, bytes.used, bytes.reserved,
                hwm_before, status_kb("VmHWM"), status_kb("VmRSS") - rss_before, faults,
                doc.blocks.size());
    return 0;
}

struct FirstRuns {
    std::vector<double> ms, heap_mb, used_mb, reserved_mb, hwm_mb, hwm_text_mb, rss_mb, faults;
    size_t blocks = 0;
};

// One fresh process; `env` is put before the command, as in the shell.
bool run_first(const std::string& env, const std::string& exe, const std::string& file,
               FirstRuns& out)
{
    const std::string command = env + " '" + exe + "' --first '" + file + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return false;
    double ms = 0;
    size_t heap = 0, used = 0, reserved = 0, blocks = 0;
    long hwm_before = 0, hwm_after = 0, rss = 0, faults = 0;
    const int n = std::fscanf(pipe, "%lf %zu %zu %zu %ld %ld %ld %ld %zu", &ms, &heap, &used,
                              &reserved, &hwm_before, &hwm_after, &rss, &faults, &blocks);
    if (pclose(pipe) != 0 || n != 9) return false;
    out.rss_mb.push_back(static_cast<double>(rss) / 1024.0);
    out.faults.push_back(static_cast<double>(faults));
    out.ms.push_back(ms);
    out.heap_mb.push_back(static_cast<double>(heap) / 1e6);
    out.used_mb.push_back(static_cast<double>(used) / 1e6);
    out.reserved_mb.push_back(static_cast<double>(reserved) / 1e6);
    out.hwm_mb.push_back(static_cast<double>(hwm_after) / 1024.0);
    out.hwm_text_mb.push_back(static_cast<double>(hwm_before) / 1024.0);
    out.blocks = blocks;
    return true;
}

// Median of kRuns parses in this process after one that warms the heap.
double warm_parse_ms(const std::string& text)
{
    lumra::MarkdownParser parser;
    {
        lumra::Document doc;
        parser.parse(text, doc);
    }
    return median_ms(kRuns, [&] {
        lumra::Document doc;
        if (!parser.parse(text, doc)) {
            std::fprintf(stderr, "parse failed\n");
            std::exit(1);
        }
    });
}

std::string self_path()
{
    std::vector<char> buf(4096);
    const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    return n > 0 ? std::string(buf.data(), static_cast<size_t>(n)) : std::string();
}

void print_ratio(const char* what, double ms, double mb, double md2html_ms)
{
    std::printf("  %-34s %8.2f ms  %6.1f MB/s", what, ms, mb * 1e3 / ms);
    if (md2html_ms > 0) std::printf("   ratio to md2html %.2f", ms / md2html_ms);
    std::printf("\n");
}

constexpr const char* kHugePageHeap = "GLIBC_TUNABLES=glibc.malloc.hugetlb=1";

// The fresh-process runs with the default and with the huge-page heap, and
// md2html's own timer, in alternation, so that a load arriving meanwhile falls
// on all three; each lumra run is also divided by md2html's run of its round.
struct Rounds {
    FirstRuns first, huge;
    std::vector<double> theirs, first_ratio, huge_ratio;
};

Rounds run_rounds(const std::string& md2html, const std::string& exe, const std::string& file)
{
    Rounds r;
    for (int i = 0; i < kRuns; ++i) {
        if (!run_first("", exe, file, r.first) || !run_first(kHugePageHeap, exe, file, r.huge)) {
            std::fprintf(stderr, "fresh-process parse of %s failed\n", file.c_str());
            std::remove(file.c_str());
            std::exit(1);
        }
        const Md2htmlTime t = time_md2html(md2html, LUMRA_MD2HTML_LIBDIR, file, 1);
        if (t.inner_ms <= 0) continue;
        r.theirs.push_back(t.inner_ms);
        r.first_ratio.push_back(r.first.ms.back() / t.inner_ms);
        r.huge_ratio.push_back(r.huge.ms.back() / t.inner_ms);
    }
    return r;
}

void print_first(const char* what, const FirstRuns& runs, const std::vector<double>& ratios,
                 double mb, double md2html_ms)
{
    print_ratio(what, median(runs.ms), mb, md2html_ms);
    std::printf("  %-34s %8.0f minor faults in the parse", "", median(runs.faults));
    if (!ratios.empty()) std::printf("   ratio within rounds %.2f", median(ratios));
    std::printf("\n");
}

void print_memory(const Rounds& r)
{
    std::printf("  Document heap (malloc)             %8.1f MB   containers: %.1f MB used, "
                "%.1f MB reserved\n",
                median(r.first.heap_mb), median(r.first.used_mb), median(r.first.reserved_mb));
    std::printf("  resident growth in the parse       %8.1f MB\n", median(r.first.rss_mb));
    std::printf("  VmHWM parse-only process           %8.1f MB   (%.1f MB before the parse)\n",
                median(r.first.hwm_mb), median(r.first.hwm_text_mb));
    std::printf("  VmHWM, huge-page heap              %8.1f MB   (%.1f MB before the parse)\n",
                median(r.huge.hwm_mb), median(r.huge.hwm_text_mb));
}

void bench(size_t bytes, const std::string& md2html, const std::string& exe)
{
    const std::string text = generate_document(bytes);
    const std::string file = "/tmp/lumra-parse-bench-" + std::to_string(getpid()) + ".md";
    std::ofstream(file, std::ios::binary) << text;
    const Rounds r = run_rounds(md2html, exe, file);
    const double warm = warm_parse_ms(text);
    std::remove(file.c_str());

    const double mb = static_cast<double>(text.size()) / 1e6;
    const double md2html_ms = median(r.theirs);
    std::printf("%6.2f MB, %zu blocks (medians of %d runs)\n", mb, r.first.blocks, kRuns);
    if (r.theirs.empty())
        std::printf("  md2html -s                         could not run %s\n", md2html.c_str());
    else
        print_ratio("md2html -s own timer (fresh)", md2html_ms, mb, 0);
    print_first("lumra first parse (fresh)", r.first, r.first_ratio, mb, md2html_ms);
    print_first("lumra first parse, huge-page heap", r.huge, r.huge_ratio, mb, md2html_ms);
    print_ratio("lumra warm parse", warm, mb, md2html_ms);
    print_memory(r);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--first") == 0) return first_parse(argv[2]);
    const std::string md2html = argc > 1 ? argv[1] : LUMRA_MD2HTML;
    const std::string exe = self_path();
    std::printf("md2html: %s\n", md2html.c_str());
    bench(1000 * 1000, md2html, exe);
    bench(10 * 1000 * 1000, md2html, exe);
    return 0;
}
