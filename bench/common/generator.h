// The inputs every benchmark reads: generated Markdown documents that mix
// every block type, and one real-world document made of the Markdown files
// the installed packages ship.
//
// The generator is deterministic: the same size gives the same bytes on every
// machine and in every run, so figures from different programs and runs are
// comparable.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace lumra::bench {

// A named input: what the tables print and the Markdown text itself.
struct BenchInput {
    std::string name;
    std::string text;
};

// A document of at least `bytes` bytes (it stops after the block that reaches
// the size): headings, prose with emphasis, strong text, strikethrough, links
// and inline code, bullet, nested, numbered and task lists, quotes, fenced
// code in several languages, tables and rules, now and then an HTML block,
// inline HTML, an image and entities, in a varying order.
std::string generate_document(std::size_t bytes);

// Every *.md file under `root`, in path order, each followed by a blank line;
// empty when there are none.
std::string collected_docs(const std::string& root = "/usr/share/doc");

// The standard inputs: generated 100 KB, 1 MB and 10 MB documents, then the
// collected documents (left out when there are none).
std::vector<BenchInput> standard_inputs();

// "100k" -> 100000, "1m" -> 1000000, "5000" -> 5000; 0 for anything else.
std::size_t parse_size(const std::string& text);

// Reads a whole file; empty on failure.
std::string read_file(const std::string& path);

}  // namespace lumra::bench
