// The open-file dialog through SDL's zenity backend and printing without a
// preferences directory, in-process under the offscreen driver, with
// stand-in zenity and xdg-open programs first on PATH.
#include "app_support.h"

#include "support/desktop.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>

#include "support/sanitizer.h"
#ifdef LUMRA_UNDER_ASAN
#include <sanitizer/lsan_interface.h>
#endif

namespace lumra {
namespace {

using namespace lumra::test;

void write_script(const std::string& path, const std::string& body)
{
    write_executable(path, "#!/bin/sh\n" + body);
}

// Puts a directory first on PATH for this process and the children SDL starts.
void prepend_path(const std::string& dir)
{
    const char* old = std::getenv("PATH");
    const std::string path = dir + ":" + (old ? old : "/usr/bin:/bin");
    setenv("PATH", path.c_str(), 1);
    SDL_SetEnvironmentVariable(SDL_GetEnvironment(), "PATH", path.c_str(), true);
}

// The number of this process's threads.
size_t thread_count()
{
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

class DialogPrintTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = new std::string(make_temp_dir("dialog-print"));
        const std::string& d = *dir_;
        mkdir((d + "/bin").c_str(), 0755);
        // The dialog answers with the name in "answer", or is cancelled (exit 1,
        // no output, as zenity does) while that file holds "cancel".
        write_script(d + "/bin/zenity",
                     "if [ \"$1\" = --version ]; then echo 3.44.0; exit 0; fi\n"
                     // The answer is read before the call is logged, so that a
                     // test may write the next answer once it sees the call.
                     "answer=$(cat '" + d + "/answer')\n"
                     "echo call >> '" + d + "/zenity-calls.txt'\n"
                     "if [ \"$answer\" = cancel ]; then exit 1; fi\n"
                     "printf '%s\\n' \"$answer\"\n");
        write_script(d + "/bin/xdg-open", "printf '%s\\n' \"$1\" >> '" + d + "/opened.txt'\n");
        prepend_path(d + "/bin");
        SDL_SetHint(SDL_HINT_FILE_DIALOG_DRIVER, "zenity");
    }

    void SetUp() override
    {
        write_file(path("a.md"), "first\n");
        write_file(path("chosen.md"), "chosen\n");
    }

    // A dialog's thread still running at exit would hold what it allocated.
    void TearDown() override
    {
        if (threads_before_dialogs == 0) return;
        EXPECT_TRUE(wait_until([&] { return thread_count() <= threads_before_dialogs; }))
            << "a dialog's thread never ended";
    }

    static std::string path(const std::string& name) { return *dir_ + "/" + name; }

    void show_dialog()
    {
        if (threads_before_dialogs == 0) threads_before_dialogs = thread_count();
#ifdef LUMRA_UNDER_ASAN
        // SDL 3.2's zenity backend never frees the record of the thread it starts per dialog.
        __lsan::ScopedDisabler sdl_keeps_the_dialog_thread;
#endif
        app->open_file_dialog();
    }

    // Runs loop passes until `done` holds; false after the deadline.
    bool step_until(const std::function<bool()>& done)
    {
        return wait_until([&] {
            app->step();
            return done();
        });
    }

    static std::string* dir_;
    std::unique_ptr<App> app;
    size_t threads_before_dialogs = 0;
};

std::string* DialogPrintTest::dir_ = nullptr;

TEST_F(DialogPrintTest, ACancelledDialogOpensNothing)
{
    app = start_app({path("a.md")});
    ASSERT_TRUE(app);
    LogCapture log;
    write_file(path("answer"), "cancel");
    show_dialog();
    ASSERT_TRUE(step_until([] { return lines_of(read_file(path("zenity-calls.txt"))).size() == 1; }))
        << "the stand-in dialog never ran";

    // The cancel's answer travels the same road as this choice, ahead of it.
    write_file(path("answer"), path("chosen.md"));
    show_dialog();
    ASSERT_TRUE(step_until([&] { return app->tabs.size() >= 2; }))
        << "the chosen file never opened";
    app->step();
    EXPECT_EQ(app->tabs.size(), 2u);
    EXPECT_EQ(window_title(*app), "Lumra - chosen.md");
    EXPECT_FALSE(log.contains("Failed to parse file")) << (log.lines.empty() ? "" : log.lines[0]);
}

TEST_F(DialogPrintTest, APrintHoldsAnEditWhoseRefreshIsNotDueYet)
{
    app = start_app({path("a.md")}, Mode::Editor);
    ASSERT_TRUE(app);
    const size_t opened_before = lines_of(read_file(path("opened.txt"))).size();
    push_text("# NEW HEADING");
    push_key(SDLK_RETURN);
    handle_queued_events(*app);
    ASSERT_NE(app->refresh_at, 0u);
    // No pass of this test reaches the deadline.
    app->refresh_at = SDL_GetTicks() + 3600 * 1000;
    LogCapture log;
    push_key(SDLK_P, SDL_KMOD_LCTRL);
    app->step();
    ASSERT_TRUE(wait_until([&] {
        return lines_of(read_file(path("opened.txt"))).size() == opened_before + 1;
    })) << "the browser was not asked; " << (log.lines.empty() ? "" : log.lines[0]);
    const std::string url = lines_of(read_file(path("opened.txt"))).back();
    ASSERT_EQ(url.rfind("file://", 0), 0u) << url;
    const std::string page = read_file(url.substr(7));
    EXPECT_NE(page.find("<h1>NEW HEADING</h1>"), std::string::npos) << page;
    EXPECT_NE(page.find("<p>first</p>"), std::string::npos) << page;
    EXPECT_EQ(app->renderer.document, app->tabs[0].doc) << "the preview shows what was printed";
}

// Without HOME (and XDG_DATA_HOME) SDL finds no preferences directory.
class NoPreferencesDirectory {
public:
    NoPreferencesDirectory()
    {
        if (const char* home = std::getenv("HOME")) saved_ = home;
        unsetenv("HOME");
        SDL_UnsetEnvironmentVariable(SDL_GetEnvironment(), "HOME");
    }
    ~NoPreferencesDirectory()
    {
        setenv("HOME", saved_.c_str(), 1);
        SDL_SetEnvironmentVariable(SDL_GetEnvironment(), "HOME", saved_.c_str(), true);
    }

private:
    std::string saved_;
};

TEST_F(DialogPrintTest, PrintsWithoutAPreferencesDirectoryShareOnePrivatePage)
{
    app = start_app({path("a.md")});
    ASSERT_TRUE(app);
    const size_t opened_before = lines_of(read_file(path("opened.txt"))).size();
    std::vector<std::string> urls;
    {
        NoPreferencesDirectory no_prefs;
        LogCapture log;
        for (int i = 0; i < 2; ++i) {
            app->print_active_tab();
            ASSERT_TRUE(wait_until([&] {
                return lines_of(read_file(path("opened.txt"))).size() == opened_before + i + 1;
            })) << "the browser was not asked; " << (log.lines.empty() ? "" : log.lines[0]);
        }
        urls = lines_of(read_file(path("opened.txt")));
    }
    const std::string first = urls[opened_before], second = urls[opened_before + 1];
    ASSERT_EQ(first.rfind("file:///tmp/lumra-print-", 0), 0u) << first;
    EXPECT_EQ(second, first) << "the second print made another page";
    unlink(first.substr(7).c_str());
    unlink(second.substr(7).c_str());
}

}  // namespace
}  // namespace lumra
