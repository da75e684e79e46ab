// A file the process cannot hold is refused when an allocation fails while it
// is read, parsed, laid out or loaded into the editor, or when it outgrows the
// memory that was available when it was admitted; an allocation that fails
// while an event is handled drops that work alone.  The window with every
// other tab and its edits lives on.  The allocation failures run in a child
// process under an address-space limit, so that they fail for real.
#include "app_support.h"

#include "support/desktop.h"
#include "support/sanitizer.h"

#include <gtest/gtest.h>

#include <malloc.h>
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

// A window on `notes`, a new file, with an unsaved edit in it, back in viewer mode.
std::unique_ptr<App> start_with_an_edit(const std::string& notes)
{
    write_file(notes, "# Notes\n");
    std::unique_ptr<App> app = start_app({notes}, Mode::Editor);
    if (!app) return app;
    push_text("kept edit ");
    app->step();
    push_key(SDLK_F3);
    app->step();
    return app;
}

// What the first tab's file holds once its edit is saved.
constexpr char kSavedNotes[] = "kept edit # Notes\n";

// Saves the first tab from the second, `other`, which must still hold `other_text`.
void save_the_first_tab(App& app, const std::string& notes, const std::string& other,
                        const std::string& other_text, std::vector<std::string>& wrong)
{
    push_key(SDLK_TAB, SDL_KMOD_LCTRL);
    push_key(SDLK_S, SDL_KMOD_LCTRL);
    app.step();
    if (read_file(notes) != kSavedNotes) wrong.push_back("the first tab's edits were not saved");
    if (read_file(other) != other_text) wrong.push_back("the grown file changed");
}

// The whole story, in the child: what went wrong, one line each; empty when all held.
std::vector<std::string> refuse_what_cannot_be_held(const std::string& dir)
{
    std::vector<std::string> wrong;
    auto expect = [&](bool held, const std::string& what) {
        if (!held) wrong.push_back(what);
    };
    const std::string notes = dir + "/notes.md", big = dir + "/big.md", grow = dir + "/grow.md";
    const std::string big_text = prose(48 * kMiB);
    write_file(big, big_text);
    write_file(grow, "# Small\n");

    LogCapture log;
    std::unique_ptr<App> app = start_with_an_edit(notes);
    if (!app) return {"the window did not start"};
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

    save_the_first_tab(*app, notes, grow, big_text, wrong);
    return wrong;
}

// `bytes` bytes of `line` over and over: shapes that cost far more than prose.
std::string repeated(const std::string& line, size_t bytes)
{
    std::string s;
    s.reserve(bytes + line.size());
    while (s.size() < bytes) s += line;
    return s;
}

// The memory the stand-in reports.
std::uint64_t g_available = 0;
std::uint64_t stand_in_memory() { return g_available; }

TEST(MemoryBudget, WhatOutgrowsTheMemoryAdmittedForItIsRefusedAndTheWindowLives)
{
    const std::string dir = make_temp_dir("budget");
    const std::string notes = dir + "/notes.md", rules = dir + "/rules.md",
                      grow = dir + "/grow.md", big = dir + "/big.md";
    write_file(rules, repeated("---\n", 8 * kMiB));
    write_file(grow, "# Small\n");
    // Short paragraphs: many blocks to lay out for few bytes.
    const std::string big_text = repeated("Some words.\n\n", 512 << 10);
    write_file(big, big_text);
    LogCapture log;
    std::unique_ptr<App> app = start_with_an_edit(notes);
    ASSERT_TRUE(app);

    // Admitted by an estimate set far too low, under a stand-in limit.
    g_available = 64 * kMiB;
    app->available_memory = stand_in_memory;
    app->estimate_scale = 1e-4;
    app->open_tab(rules);
    EXPECT_EQ(app->tabs.size(), 1u);
    EXPECT_TRUE(log.contains("Failed to parse file: " + rules + ": too large for the memory available"));

    // A file rewritten since it was admitted, measured again as the editor loads it.
    app->open_tab(grow);
    app->step();
    write_file(grow, repeated("a\n=\n", 8 * kMiB));
    push_key(SDLK_F2);
    app->step();
    EXPECT_TRUE(log.contains("Could not read " + grow + ": too large for the memory available"));
    ASSERT_EQ(app->tabs.size(), 2u);
    EXPECT_FALSE(app->tabs[1].edit.loaded);
    push_key(SDLK_F3);
    app->step();

    // The layout and the preview's refresh, once their budget is spent: a
    // file admitted and edited before its first frame, after which nothing
    // is available any more, so that each may take no more than the process
    // holds when it starts.
    app->available_memory = system_available_memory;
    app->estimate_scale = 1;
    app->open_tab(big);
    ASSERT_EQ(app->tabs.size(), 3u);
    push_key(SDLK_F2);
    handle_queued_events(*app);
    push_text("edit ");
    handle_queued_events(*app);
    g_available = 0;
    app->available_memory = stand_in_memory;
    // Free pages the heap still holds would take the layout's growth unseen.
    malloc_trim(0);
    app->step();
    EXPECT_TRUE(log.contains("Could not lay out " + big +
                             ": too large for the memory available; its edits are kept"));
    ASSERT_EQ(app->tabs.size(), 3u);
    EXPECT_TRUE(app->tabs[2].edit.dirty);
    app->refresh_preview(true);
    EXPECT_TRUE(log.contains("Could not refresh the preview of " + big +
                             ": too large for the memory available"));
    EXPECT_TRUE(app->tabs[2].edit.dirty);

    // The window lives on: the first tab saves its edits.
    app->available_memory = system_available_memory;
    app->switch_tab(0);
    push_key(SDLK_S, SDL_KMOD_LCTRL);
    app->step();
    EXPECT_EQ(read_file(notes), kSavedNotes);
    EXPECT_EQ(read_file(big), big_text) << "nothing is saved that was not asked for";
}

// A key in a tab whose source view cannot be laid out: what went wrong, one line each.
std::vector<std::string> survive_a_key_that_cannot_be_handled(const std::string& dir)
{
    std::vector<std::string> wrong;
    auto expect = [&](bool held, const std::string& what) {
        if (!held) wrong.push_back(what);
    };
    const std::string notes = dir + "/notes.md", grow = dir + "/grow.md";
    write_file(grow, "# Small\n");
    LogCapture log;
    std::unique_ptr<App> app = start_with_an_edit(notes);
    if (!app) return {"the window did not start"};
    app->open_tab(grow);
    app->step();
    // The file grows while its tab is open, and the editor loads it; no
    // frame lays its source out, as when drawing it ran out of memory.
    const std::string grown = prose(48 * kMiB);
    write_file(grow, grown);
    push_key(SDLK_F2);
    handle_queued_events(*app);
    expect(app->tabs.size() == 2 && app->tabs[1].edit.loaded, "the grown file was not loaded");

    limit_address_space(4 * kMiB);
    push_key(SDLK_END, SDL_KMOD_LCTRL);
    handle_queued_events(*app);
    limit_address_space(RLIM_INFINITY);
    expect(log.contains("Could not handle input in " + grow + ": out of memory"),
           "no log line for the key that could not be handled");

    app->step();
    expect(app->tabs.size() == 2 && app->tabs[1].edit.loaded, "the grown file's tab changed");
    save_the_first_tab(*app, notes, grow, grown, wrong);
    return wrong;
}

// A resize whose layout fails in a clean tab that was shown, its edits
// saved: what went wrong, one line each.
std::vector<std::string> keep_a_tab_whose_layout_fails(const std::string& dir)
{
    std::vector<std::string> wrong;
    auto expect = [&](bool held, const std::string& what) {
        if (!held) wrong.push_back(what);
    };
    const std::string other = dir + "/other.md", big = dir + "/big.md";
    write_file(other, "# Other\n");
    write_file(big, prose(16 * kMiB));
    LogCapture log;
    std::unique_ptr<App> app = start_app({other, big}, Mode::Editor);
    if (!app) return {"the window did not start"};
    push_text("saved edit ");
    app->step();
    push_key(SDLK_S, SDL_KMOD_LCTRL);
    app->step();
    Tab& tab = app->tabs[1];
    expect(!tab.edit.dirty && !tab.edit.undo_stack.empty(), "the edit was not saved with its history");
    const std::string saved = tab.edit.text();

    limit_address_space(4 * kMiB);
    SDL_SetWindowSize(app->window, 700, 500);
    // The resize arrives within a few passes; each one fails to lay out.
    for (int i = 0; i < 20 && !log.contains("Could not lay out"); ++i) app->step();
    limit_address_space(RLIM_INFINITY);
    expect(log.contains("Could not lay out " + big + ": out of memory; the tab stays open"),
           "no log line for the layout that failed");
    expect(!log.contains("Failed to parse file"), "the tab was refused");
    expect(app->tabs.size() == 2 && app->active_tab == 1, "the tab whose layout failed closed");
    if (app->tabs.size() < 2) return wrong;
    expect(app->tabs[1].edit.text() == saved && !app->tabs[1].edit.dirty, "the tab's text changed");
    push_key(SDLK_Z, SDL_KMOD_LCTRL);
    app->step();
    expect(app->tabs[1].edit.text() != saved && app->tabs[1].edit.dirty,
           "the undo history went with the layout");
    // Back in memory, the next switch to the tab shows it again.
    app->switch_tab(0);
    app->step();
    app->switch_tab(1);
    app->step();
    expect(app->renderer.document == app->tabs[1].doc, "the tab is not shown again");
    return wrong;
}

// Runs `story` in a child process under the sanitizer-free build; it passes
// when the child ends by itself with nothing wrong.
void run_in_child(std::vector<std::string> (*story)(const std::string&), const char* name)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string dir = make_temp_dir(name);
    EXPECT_EXIT(
        {
            isolate_environment();
            const std::vector<std::string> wrong = story(dir);
            for (const std::string& w : wrong) std::fprintf(stderr, "%s\n", w.c_str());
            std::fflush(stderr);
            std::_Exit(wrong.empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(OutOfMemory, AKeyThatCannotBeHandledDropsItsWorkAndTheOtherTabSaves)
{
#ifdef LUMRA_UNDER_ASAN
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit leaves";
#endif
    run_in_child(survive_a_key_that_cannot_be_handled, "oom-key");
}

TEST(OutOfMemory, ATabShownBeforeStaysWhenALayoutFailsWithItsHistory)
{
#ifdef LUMRA_UNDER_ASAN
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit leaves";
#endif
    run_in_child(keep_a_tab_whose_layout_fails, "oom-layout");
}

TEST(OutOfMemory, AFileThatCannotBeHeldIsRefusedAndTheWindowLives)
{
#ifdef LUMRA_UNDER_ASAN
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit leaves";
#endif
    run_in_child(refuse_what_cannot_be_held, "oom");
}

}  // namespace
}  // namespace lumra
