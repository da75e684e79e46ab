// Timing and memory readings shared by the benchmarks, and md4c's md2html
// as the reference for the parse.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace lumra::bench {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start);

// Runs `step` `runs` times and returns the median time of one run in ms.
double median_ms(int runs, const std::function<void()>& step);

// The median of the values; 0 for none.
double median(std::vector<double> values);

// A field of /proc/self/status in kB ("VmHWM" is the peak resident set,
// "VmRSS" the current one); -1 when it cannot be read.
long status_kb(const std::string& field);

// md2html's figures for one file: the wall time of the whole process and
// the parse-and-render time it reports itself with -s; -1 where a figure
// could not be had.
struct Md2htmlTime {
    double process_ms = -1;
    double inner_ms = -1;
};

// Runs `md2html` on `file` with the dialect lumra parses (tables,
// strikethrough, task lists), its output thrown away, `runs` times; the
// medians.  `libdir`, when not empty, is put in front of LD_LIBRARY_PATH.
Md2htmlTime time_md2html(const std::string& md2html, const std::string& libdir,
                         const std::string& file, int runs);

}  // namespace lumra::bench
