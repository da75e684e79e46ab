/*
 * Timing and memory helpers for the benches: wall-clock medians, fields of /proc/self/status, and
 * timing of an external md2html process. time_md2html builds the child environment once, then for
 * each run run_once spawns md2html with stderr sent to a stat file, and read_inner_ms pulls the
 * tool's own parse time from that file. The medians of both kinds of time go into the Md2htmlTime
 * it returns.
 */
#include "bench/common/measure.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>

extern char** environ;

namespace lumra::bench {

double ms_since(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values)
{
    // An empty list gives 0, which also covers median_ms with runs <= 0.
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    // With an even count this takes the upper middle value: {1, 2, 3, 4} gives 3, not 2.5.
    return values[values.size() / 2];
}

double median_ms(int runs, const std::function<void()>& step)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const Clock::time_point t0 = Clock::now();
        step();
        times.push_back(ms_since(t0));
    }
    return median(times);
}

long status_kb(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string key;
    const std::string wanted = field + ":";
    // Each status line begins with a "Name:" token; a match reads the number after it, otherwise
    // the rest of the line is skipped. An absent field gives -1.
    while (status >> key) {
        long value = 0;
        if (key == wanted && status >> value) return value;
        status.ignore(1 << 20, '\n');
    }
    return -1;
}

namespace {

// md2html -s prints "Time spent on parsing: N ms." on stderr.
double read_inner_ms(const std::string& stat_file)
{
    std::ifstream in(stat_file);
    std::string line;
    while (std::getline(in, line)) {
        const size_t at = line.find("parsing:");
        // 8 is the length of "parsing:"; atof skips the spaces and stops at " ms".
        if (at != std::string::npos) return std::atof(line.c_str() + at + 8);
    }
    return -1;
}

// One run; false when md2html could not be started or failed.
bool run_once(const std::string& md2html, const std::string& file, const std::string& stat_file,
              std::vector<char*>& env, double& process_ms)
{
    // These are the same three extensions md_html_ms enables, and -o /dev/null discards the HTML.
    std::vector<std::string> args = {md2html,        "--ftables", "--fstrikethrough",
                                     "--ftasklists", "-s",        "-o",
                                     "/dev/null",    file};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 2 is truncated on each run, so a line left by an earlier run is never read as
    // this run's.
    posix_spawn_file_actions_addopen(&actions, 2, stat_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t pid = 0;
    // The clock starts before the spawn, so process_ms includes process start, loading and exit.
    const Clock::time_point t0 = Clock::now();
    const int rc = posix_spawn(&pid, md2html.c_str(), &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    process_ms = ms_since(t0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

Md2htmlTime time_md2html(const std::string& md2html, const std::string& libdir,
                         const std::string& file, int runs)
{
    std::vector<std::string> env_strings;
    // Every existing LD_LIBRARY_PATH entry is dropped; with an empty libdir the child gets none at
    // all.
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("LD_LIBRARY_PATH=", 0) != 0) env_strings.emplace_back(*e);
    if (!libdir.empty()) {
        const char* old = std::getenv("LD_LIBRARY_PATH");
        // libdir comes first, so its libraries are found before those on the old path.
        env_strings.push_back("LD_LIBRARY_PATH=" + libdir +
                              (old && *old ? std::string(":") + old : ""));
    }
    std::vector<char*> env;
    for (std::string& s : env_strings) env.push_back(s.data());
    env.push_back(nullptr);

    const std::string stat_file = file + ".md2html-stat";
    std::vector<double> process, inner;
    Md2htmlTime out;
    for (int i = 0; i < runs; ++i) {
        double ms = 0;
        // One failed run discards all earlier runs and returns a default Md2htmlTime.
        if (!run_once(md2html, file, stat_file, env, ms)) {
            std::remove(stat_file.c_str());
            return out;
        }
        process.push_back(ms);
        const double own = read_inner_ms(stat_file);
        if (own >= 0) inner.push_back(own);
    }
    std::remove(stat_file.c_str());
    out.process_ms = median(process);
    // inner_ms is set only if at least one run printed its parse time.
    if (!inner.empty()) out.inner_ms = median(inner);
    return out;
}

}  // namespace lumra::bench
