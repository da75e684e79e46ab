// Ctrl+S in the window: the line a failed save logs, and the mark it keeps.
#include "app_support.h"
#include "save_support.h"
#include "support/desktop.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace lumra {
namespace {

using namespace lumra::test;

int fail_the_write_and_its_undoing(SaveStep step)
{
    return step == SaveStep::MidWrite || step == SaveStep::Restore ? EIO : 0;
}

bool marked(const App& app) { return window_title(app).find(" *") != std::string::npos; }

// The file has a second link, so that it is written in place behind a backup.
TEST(SaveInWindow, AFailedSaveSaysWhyAndWhereTheOldTextIs)
{
    const std::string dir = make_temp_dir("save-window");
    const std::string doc = dir + "/notes.md";
    write_file(doc, "old notes\n");
    ASSERT_EQ(link(doc.c_str(), (dir + "/notes-link.md").c_str()), 0);
    std::unique_ptr<App> app = start_app({doc}, Mode::Editor);
    ASSERT_TRUE(app);
    push_text("x");
    app->step();
    ASSERT_TRUE(marked(*app));

    // No backup can be made: the save is refused and the file left alone.
    {
        const StateHome home(doc);
        LogCapture log;
        push_key(SDLK_S, SDL_KMOD_LCTRL);
        app->step();
        EXPECT_TRUE(log.contains("Could not write " + doc + ": no backup of its old text can be made: "));
        EXPECT_EQ(read_file(doc), "old notes\n");
        EXPECT_TRUE(marked(*app));
    }

    // The write fails and so does putting the old text back: the backup stays, named.
    const std::string state = dir + "/state";
    const StateHome home(state);
    {
        const StepHook hook(fail_the_write_and_its_undoing);
        LogCapture log;
        push_key(SDLK_S, SDL_KMOD_LCTRL);
        app->step();
        const std::vector<std::string> backups = backups_in(state);
        ASSERT_EQ(backups.size(), 1u);
        const std::string backup = backups[0];
        EXPECT_TRUE(log.contains("Could not write " + doc + ": " + std::strerror(EIO) +
                                 "; its old text is kept in " + backup))
            << (log.lines.empty() ? "" : log.lines.back());
        EXPECT_EQ(read_file(backup), "old notes\n");
        EXPECT_TRUE(marked(*app));
    }

    // The next save succeeds and drops the mark; the backup stays for the user.
    LogCapture log;
    push_key(SDLK_S, SDL_KMOD_LCTRL);
    app->step();
    EXPECT_FALSE(marked(*app));
    EXPECT_EQ(read_file(doc), "xold notes\n");
    const std::vector<std::string> kept = backups_in(state);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(read_file(kept[0]), "old notes\n");
    EXPECT_TRUE(log.lines.empty()) << log.lines.front();
}

int fail_the_folder_sync(SaveStep step) { return step == SaveStep::FolderSync ? EIO : 0; }

// A step that fails once the new text is in place is logged, and the save stands.
TEST(SaveInWindow, AFailureAfterTheRenameIsLoggedAndTheSaveStands)
{
    const std::string dir = make_temp_dir("save-window-sync");
    const std::string doc = dir + "/notes.md";
    write_file(doc, "old notes\n");
    std::unique_ptr<App> app = start_app({doc}, Mode::Editor);
    ASSERT_TRUE(app);
    push_text("x");
    app->step();
    const StepHook hook(fail_the_folder_sync);
    LogCapture log;
    push_key(SDLK_S, SDL_KMOD_LCTRL);
    app->step();
    EXPECT_TRUE(log.contains("Saved " + doc + ", but its folder could not be synced: " + std::strerror(EIO)));
    EXPECT_EQ(read_file(doc), "xold notes\n");
    EXPECT_FALSE(marked(*app));
}

std::string g_other;
std::string g_doc;

int rename_other_over_at_folder_sync(SaveStep step)
{
    if (step == SaveStep::FolderSync) rename(g_other.c_str(), g_doc.c_str());
    return 0;
}

// Another program renames its file over the name once the save has put its
// own there: the save failed, says so, keeps the mark, and the next save asks.
TEST(SaveInWindow, ANameThatStopsReachingTheWrittenFileKeepsTheMark)
{
    const std::string dir = make_temp_dir("save-window-replaced");
    g_doc = dir + "/notes.md";
    g_other = dir + "/theirs.md";
    write_file(g_doc, "old notes\n");
    write_file(g_other, "their notes\n");
    std::unique_ptr<App> app = start_app({g_doc}, Mode::Editor);
    ASSERT_TRUE(app);
    int asked = 0;
    app->changed_prompt = [&](const std::string&) {
        ++asked;
        return ChangedAnswer::Keep;
    };
    push_text("x");
    app->step();
    LogCapture log;
    {
        const StepHook hook(rename_other_over_at_folder_sync);
        push_key(SDLK_S, SDL_KMOD_LCTRL);
        app->step();
    }
    EXPECT_TRUE(log.contains("Could not write " + g_doc + ": the file was replaced while it was saved"));
    EXPECT_EQ(read_file(g_doc), "their notes\n");
    EXPECT_TRUE(marked(*app));
    push_key(SDLK_S, SDL_KMOD_LCTRL);
    app->step();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(read_file(g_doc), "their notes\n");
}

// Another program holds the file locked: the save says so and keeps the mark.
TEST(SaveInWindow, ALockedFileKeepsItsMarkAndSaysWhy)
{
    const std::string dir = make_temp_dir("save-window-locked");
    const std::string doc = dir + "/notes.md";
    write_file(doc, "old notes\n");
    ASSERT_EQ(link(doc.c_str(), (dir + "/notes-link.md").c_str()), 0);
    const StateHome home(dir + "/state");
    std::unique_ptr<App> app = start_app({doc}, Mode::Editor);
    ASSERT_TRUE(app);
    push_text("x");
    app->step();
    const int held = open(doc.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    LogCapture log;
    push_key(SDLK_S, SDL_KMOD_LCTRL);
    app->step();
    close(held);
    EXPECT_TRUE(log.contains("Could not write " + doc + ": another program holds the file locked for writing"));
    EXPECT_EQ(read_file(doc), "old notes\n");
    EXPECT_TRUE(marked(*app));
}

}  // namespace
}  // namespace lumra
