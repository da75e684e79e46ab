// Writes the standard benchmark inputs as Markdown files into a directory,
// for the programs that read files (the whole-window script).
//
// Usage: bench_write_inputs DIR
#include "bench/common/generator.h"

#include <cstdio>
#include <fstream>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_write_inputs DIR\n");
        return 2;
    }
    for (const lumra::bench::BenchInput& in : lumra::bench::standard_inputs()) {
        const std::string path = std::string(argv[1]) + "/" + in.name + ".md";
        std::ofstream out(path, std::ios::binary);
        out << in.text;
        if (!out) {
            std::fprintf(stderr, "could not write %s\n", path.c_str());
            return 1;
        }
        std::printf("%s %zu\n", path.c_str(), in.text.size());
    }
    return 0;
}
