// Parses generated documents of 1 MB and 10 MB that mix every block type and
// reports MB/s beside md2html run on the same file in the same run.
//
//   document_parse_bench [path/to/md2html]
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "document/markdown_parser.h"

#ifndef LUMRA_MD2HTML
#define LUMRA_MD2HTML "md2html"
#endif
#ifndef LUMRA_MD2HTML_LIBDIR
#define LUMRA_MD2HTML_LIBDIR ""
#endif

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRuns = 7;

// One chunk of every construct the parser handles; n varies the text so
// the document is not one repeated string.
std::string chunk(int n)
{
    std::ostringstream s;
    std::string k = std::to_string(n);
    s << "# Section " << k << "\n\n"
      << "Some *emphasis*, **strong text**, `inline code`, ~~struck~~ words and a "
         "[link](https://example.com/" << k << " \"title\") with an ![image](/img/" << k
      << ".png?size=2) and entities &amp; &copy; &#8212; &#x2192; in one paragraph\n"
         "that runs over a soft break and a hard one  \ninto <b>inline</b> <span "
         "style=\"color: red\">HTML</span> and <a href=\"/x\">tags</a>.\n\n"
      << "## Lists " << k << "\n\n"
      << "- first item with _emphasis_\n- second item\n  - nested item\n    1. deep numbered\n"
         "- [ ] task open\n- [x] task done\n\n"
      << n << ". numbered start\n" << n + 1 << ". next number\n\n"
      << "> A quoted paragraph with **bold** text.\n>\n> And a second paragraph.\n\n"
      << "```cpp\nint main() {\n    return " << k << ";\n}\n```\n\n"
      << "    indented code line one\n    indented code line two\n\n"
      << "| Column A | Column B | C |\n|:---------|:--------:|--:|\n"
      << "| cell *" << k << "* | `code` | 3 |\n| more | [l](/l) | 4 |\n\n"
      << "---\n\n"
      << "<div align=\"center\">\n<p>Centred <i>HTML</i> paragraph " << k << "</p>\n"
         "<ul><li>html item</li><li>another &mdash; item</li></ul>\n"
         "<table><tr><th>h</th><td>d</td></tr></table>\n"
         "<pre><code class=\"language-py\">print(&quot;hi&quot;)\n</code></pre>\n</div>\n\n"
      << "### Small heading\n\n#### Smaller\n\n##### Smallest\n\n###### Tiny " << k << "\n\n"
      << "Closing paragraph " << k << " with plain text to make up the usual share of a document "
         "that is just words, words and more words.\n\n";
    return s.str();
}

std::string generate(size_t bytes)
{
    std::string text;
    for (int n = 1; text.size() < bytes; ++n) {
        text += chunk(n);
    }
    return text;
}

double seconds_since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double best_parse_seconds(const std::string& text, size_t& blocks)
{
    lumra::MarkdownParser parser;
    double best = 1e9;
    for (int i = 0; i < kRuns; ++i) {
        lumra::Document doc;
        auto start = Clock::now();
        bool ok = parser.parse(text, doc);
        best = std::min(best, seconds_since(start));
        blocks = doc.blocks.size();
        if (!ok) {
            std::fprintf(stderr, "parse failed\n");
            std::exit(1);
        }
    }
    return best;
}

// Runs md2html once with our dialect; returns its wall time, or -1.
double run_md2html(const std::string& md2html, const std::string& file, const std::string& stat_file)
{
    std::vector<std::string> args = {md2html, "--ftables", "--fstrikethrough", "--ftasklists", "-s",
                                      "-o", "/dev/null", file};
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, stat_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    auto start = Clock::now();
    int rc = posix_spawn(&pid, md2html.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        return -1;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    double elapsed = seconds_since(start);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? elapsed : -1;
}

// md2html -s reports the time of its own parse and HTML rendering.
double read_stat_ms(const std::string& stat_file)
{
    std::ifstream in(stat_file);
    std::string line;
    while (std::getline(in, line)) {
        size_t colon = line.find("parsing:");
        if (colon != std::string::npos) {
            return std::atof(line.c_str() + colon + 8);
        }
    }
    return -1;
}

void bench(size_t bytes, const std::string& md2html)
{
    std::string text = generate(bytes);
    std::string file = "/tmp/lumra-parse-bench-" + std::to_string(getpid()) + ".md";
    std::string stat_file = file + ".stat";
    std::ofstream(file, std::ios::binary) << text;

    size_t blocks = 0;
    double ours = best_parse_seconds(text, blocks);
    double theirs = 1e9;
    double theirs_inner = 1e9;
    for (int i = 0; i < kRuns; ++i) {
        double t = run_md2html(md2html, file, stat_file);
        if (t < 0) {
            theirs = -1;
            break;
        }
        theirs = std::min(theirs, t);
        double ms = read_stat_ms(stat_file);
        if (ms >= 0) {
            theirs_inner = std::min(theirs_inner, ms / 1000.0);
        }
    }
    std::remove(file.c_str());
    std::remove(stat_file.c_str());

    double mb = static_cast<double>(text.size()) / 1e6;
    std::printf("%6.2f MB, %zu blocks\n", mb, blocks);
    std::printf("  lumra parse          %8.2f ms  %8.1f MB/s\n", ours * 1e3, mb / ours);
    if (theirs < 0) {
        std::printf("  md2html              could not run %s\n", md2html.c_str());
        return;
    }
    std::printf("  md2html (process)    %8.2f ms  %8.1f MB/s   ratio lumra/md2html %.2f\n", theirs * 1e3,
                mb / theirs, ours / theirs);
    if (theirs_inner < 1e9) {
        std::printf("  md2html (-s, inner)  %8.2f ms  %8.1f MB/s   ratio lumra/md2html %.2f\n",
                    theirs_inner * 1e3, mb / theirs_inner, ours / theirs_inner);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    std::string md2html = argc > 1 ? argv[1] : LUMRA_MD2HTML;
    if (*LUMRA_MD2HTML_LIBDIR != '\0') {
        const char* old = std::getenv("LD_LIBRARY_PATH");
        std::string path = std::string(LUMRA_MD2HTML_LIBDIR) + (old && *old ? std::string(":") + old : "");
        setenv("LD_LIBRARY_PATH", path.c_str(), 1);
    }
    std::printf("best of %d runs each; md2html: %s\n", kRuns, md2html.c_str());
    bench(1000000, md2html);
    bench(10000000, md2html);
    return 0;
}
