// A file the process cannot hold is refused when an allocation fails while it
// is read, parsed, laid out or loaded into the editor, and the window with
// every other tab and its edits lives on.  Run in a child process under an
// address-space limit, so that the allocations fail for real.
#include "app_support.h"

#include "support/desktop.h"
#include "support/sanitizer.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace lumra {
namespace {

using namespace lumra::test;

std::string prose(size_t bytes)
{
    std::string s;
    s.reserve(bytes + 100);
    for (int n = 0; s.size() < bytes; ++n) {
        if (n % 40 == 0) s += "## Section " + std::to_string(n) + "\n\n";
        s += "Plain words of an ordinary paragraph, wrapped at eighty columns like notes.\n";
        if (n % 6 == 5) s += "\n";
    }
    return s;
}

// The process's address space in bytes, from /proc/self/status.
rlim_t address_space_used()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    for (unsigned long long kb = 0; status >> key;) {
        if (key == "VmSize:" && status >> kb) return static_cast<rlim_t>(kb) * 1024;
        status.ignore(1 << 20, '\n');
    }
    return 0;
}

// Leaves `headroom` bytes of address space to grow into; RLIM_INFINITY lifts the limit.
void limit_address_space(rlim_t headroom)
{
    rlimit lim{};
    getrlimit(RLIMIT_AS, &lim);
    lim.rlim_cur = headroom == RLIM_INFINITY ? lim.rlim_max : address_space_used() + headroom;
    setrlimit(RLIMIT_AS, &lim);
}

constexpr rlim_t kMiB = rlim_t{1} << 20;

// The whole story, in the child: what went wrong, one line each; empty when all held.
std::vector<std::string> refuse_what_cannot_be_held(const std::string& dir)
{
    std::vector<std::string> wrong;
    auto expect = [&](bool held, const std::string& what) {
        if (!held) wrong.push_back(what);
    };
    const std::string notes = dir + "/notes.md", big = dir + "/big.md", grow = dir + "/grow.md";
    const std::string big_text = prose(48 * kMiB);
    write_file(notes, "# Notes\n");
    write_file(big, big_text);
    write_file(grow, "# Small\n");

    LogCapture log;
    std::unique_ptr<App> app = start_app({notes}, Mode::Editor);
    if (!app) return {"the window did not start"};
    push_text("kept edit ");
    app->step();
    push_key(SDLK_F3);
    app->step();
    expect(app->tabs[0].edit.dirty, "the first tab was not edited");

    // Reading and parsing: room for the text but not for what is built from it.
    limit_address_space(big_text.size() + 4 * kMiB);
    app->open_tab(big);
    limit_address_space(RLIM_INFINITY);
    expect(app->tabs.size() == 1, "the file that could not be parsed got a tab");
    expect(log.contains("Failed to parse file: " + big + ": out of memory"),
           "no log line for the file that could not be parsed");

    // Laying out, at the first frame after the file opened.
    log.lines.clear();
    app->open_tab(big);
    expect(app->tabs.size() == 2, "the file did not open once memory was there");
    limit_address_space(16 * kMiB);
    app->step();
    limit_address_space(RLIM_INFINITY);
    expect(app->tabs.size() == 1 && app->active_tab == 0, "the file that could not be laid out stayed");
    expect(log.contains("Failed to parse file: " + big + ": out of memory"),
           "no log line for the file that could not be laid out");

    // Loading into the editor a file that grew while its tab was open.
    log.lines.clear();
    app->open_tab(grow);
    app->step();
    write_file(grow, big_text);
    limit_address_space(16 * kMiB);
    push_key(SDLK_F2);
    app->step();
    push_text("lost ");
    app->step();
    limit_address_space(RLIM_INFINITY);
    expect(log.contains("Could not read " + grow + ": out of memory"),
           "no log line for the buffer that could not be loaded");
    expect(app->tabs.size() == 2 && !app->tabs[1].edit.loaded && !app->tabs[1].edit.dirty,
           "the tab that could not be loaded changed");

    push_key(SDLK_TAB, SDL_KMOD_LCTRL);
    push_key(SDLK_S, SDL_KMOD_LCTRL);
    app->step();
    expect(read_file(notes) == "kept edit # Notes\n", "the first tab's edits were not saved");
    expect(read_file(grow) == big_text, "the grown file changed");
    return wrong;
}

TEST(OutOfMemory, AFileThatCannotBeHeldIsRefusedAndTheWindowLives)
{
#ifdef LUMRA_UNDER_ASAN
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit leaves";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string dir = make_temp_dir("oom");
    EXPECT_EXIT(
        {
            isolate_environment();
            const std::vector<std::string> wrong = refuse_what_cannot_be_held(dir);
            for (const std::string& w : wrong) std::fprintf(stderr, "%s\n", w.c_str());
            std::fflush(stderr);
            std::_Exit(wrong.empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace lumra
