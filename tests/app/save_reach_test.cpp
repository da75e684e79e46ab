// What a save in the window reaches: only the file its tab read, never a
// file another user's link leads to, never a folder in another user's home,
// and never the one copy of the old text an interrupted save left behind.
// Each case prepares files, opens one in the window (directly or handed over
// through the socket), types and saves, and checks what was written.
#include "app_support.h"
#include "save_support.h"

#include "app/save/save.h"
#include "app/ipc.h"
#include "support/desktop.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>

namespace lumra {
namespace {

using namespace lumra::test;

constexpr uid_t kPlanter = kSaver;
constexpr uid_t kVictim = kMember;

class SaveReachTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (geteuid() != 0) GTEST_SKIP() << "needs root to act for other users";
        // Before a case points HOME elsewhere, since the first window's start would undo that.
        isolate_environment();
        // Under /tmp: the other users of these tests must reach it wherever the build lies.
        shared = std::make_unique<SharedTempDir>("save-reach");
        dir = shared->path();
        ASSERT_FALSE(dir.empty());
    }
    std::string path(const std::string& name) const { return dir + "/" + name; }

    // Opens `name` in a fresh window, directly or handed over to it; true when
    // it opened as the active tab.
    bool open(const std::string& name, bool hand_over)
    {
        app = start_app(hand_over ? std::vector<std::string>{} : std::vector<std::string>{name},
                        Mode::Editor);
        if (!app) return false;
        if (hand_over) {
            const HandoffMessage m = build_handoff({name}, true);
            if (!send_handoff(App::socket_path(), m.text)) return false;
            const bool settled = wait_until([&] {
                app->step();
                return !app->tabs.empty() || log.contains("Failed to parse file: ");
            });
            if (!settled) return false;
        }
        return !app->tabs.empty();
    }
    void type_and_save(const char* text)
    {
        push_text(text);
        push_key(SDLK_S, SDL_KMOD_LCTRL);
        app->step();
    }
    bool dirty() const { return app->tabs[static_cast<size_t>(app->active_tab)].edit.dirty; }

    std::unique_ptr<SharedTempDir> shared;
    std::string dir;
    LogCapture log;
    std::unique_ptr<App> app;
};

// Another user plants a link to the victim's private notes in a shared
// sticky folder: the window that is handed the link must not write through it.
TEST_F(SaveReachTest, AHandedOverLinkPlantedByAnotherUserIsNotSavedThrough)
{
    const std::string shared = path("shared"), notes = path("victim/notes/doc.md");
    ASSERT_EQ(mkdir(shared.c_str(), 01777), 0);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    ASSERT_EQ(mkdir(path("victim").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(path("victim/notes").c_str(), 0700), 0);
    write_file(notes, "PRIVATE victim notes\n");
    ASSERT_EQ(chown(path("victim/notes").c_str(), kVictim, kVictim), 0);
    ASSERT_EQ(chown(notes.c_str(), kVictim, kVictim), 0);
    const std::string link = shared + "/doc.md";
    ASSERT_EQ(symlink(notes.c_str(), link.c_str()), 0);
    ASSERT_EQ(lchown(link.c_str(), kPlanter, kPlanter), 0);

    // Where the kernel refuses to follow such links, the file does not even open.
    if (open(link, true)) {
        ASSERT_EQ(app->tabs[0].path, link) << "the window was handed the link's target";
        type_and_save("overwritten ");
        EXPECT_TRUE(log.contains("Could not write " + link));
        EXPECT_TRUE(dirty());
    }
    EXPECT_EQ(read_file(notes), "PRIVATE victim notes\n");
}

// A tab is the file it read: opening the file a link points to now does not
// activate the link's tab, whose text is another file's.
TEST_F(SaveReachTest, ALinkPointedElsewhereDoesNotMakeAnotherFileItsTab)
{
    write_file(path("a.md"), "# alpha\n");
    write_file(path("c.md"), "# gamma\n");
    ASSERT_EQ(symlink("a.md", path("link.md").c_str()), 0);
    ASSERT_TRUE(open(path("link.md"), false));
    ASSERT_EQ(unlink(path("link.md").c_str()), 0);
    ASSERT_EQ(symlink("c.md", path("link.md").c_str()), 0);

    app->open_tab(path("c.md"));
    ASSERT_EQ(app->tabs.size(), 2u) << "c.md was taken for the tab that read a.md";
    EXPECT_EQ(app->active_tab, 1);
    type_and_save("more ");
    EXPECT_EQ(read_file(path("c.md")), "more # gamma\n");
    EXPECT_EQ(read_file(path("a.md")), "# alpha\n");

    // The link tab's save would reach c.md now, so a.md is not that tab either.
    app->open_tab(path("a.md"));
    EXPECT_EQ(app->tabs.size(), 3u) << "a.md activated a tab whose save reaches c.md";
}

// A save killed midway leaves the file mixed and the old text in a backup:
// opening the file names that backup, and the next save leaves it.
TEST_F(SaveReachTest, ABackupLeftByAKilledSaveIsNamedAndKept)
{
    const StateHome state(path("state"));
    std::string old_text, new_text;
    for (int i = 0; i < 100000; ++i) old_text += "old line " + std::to_string(i) + "\n";
    for (int i = 0; i < 100000; ++i) new_text += "new line " + std::to_string(i) + "\n";
    write_file(path("doc.md"), old_text);
    // A second link makes the save write in place, behind a backup.
    ASSERT_EQ(link(path("doc.md").c_str(), path("doc-link.md").c_str()), 0);
    const int status = run_child_as(Identity{0, 0, {}}, [&] {
        g_kill_step = SaveStep::MidWrite;
        set_save_step_hook(kill_at_step);
        std::string error;
        return write_file_atomically(path("doc.md"), new_text, &error) ? 0 : 1;
    });
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    const std::vector<std::string> backups = backups_in(path("state"));
    ASSERT_EQ(backups.size(), 1u);
    ASSERT_EQ(read_file(backups[0]), old_text);

    ASSERT_TRUE(open(path("doc.md"), false));
    EXPECT_TRUE(log.contains(path("doc.md") + " has the old text of a save that did not finish in " +
                             backups[0]));
    type_and_save("edited ");
    EXPECT_FALSE(dirty());
    EXPECT_EQ(read_file(path("doc.md")).substr(0, 7), "edited ");
    EXPECT_EQ(backups_in(path("state")), backups) << "the save deleted the only whole old text";
    EXPECT_EQ(read_file(backups[0]), old_text);

    // Any name of the file finds the backup: another hard link, and the file
    // moved to another folder.
    if (!keeps_birth_times(path("doc.md"))) GTEST_SKIP() << "no birth times here, so only the path finds a backup";
    ASSERT_EQ(mkdir(path("moved").c_str(), 0755), 0);
    ASSERT_EQ(rename(path("doc.md").c_str(), path("moved/doc.md").c_str()), 0);
    for (const std::string& name : {path("doc-link.md"), path("moved/doc.md")}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(open(name, false));
        EXPECT_TRUE(log.contains(name + " has the old text of a save that did not finish in " + backups[0]));
    }
}

struct SwapCase {
    const char* what;
    const char* opened;   // the name the saver opens, in the shared folder
    const char* swapped;  // the name the member replaces there with a link
    const char* target;   // where that link points, in the saver's home
};

// A member of the saver's group swaps a link of theirs into a shared folder
// that is not sticky, where links are followed: the save that would write
// the saver's private file, or make a new file in the saver's .ssh, is
// refused with its reason and never asked about.
TEST_F(SaveReachTest, AGroupMembersSwappedLinkIsRefused)
{
    const Identity saver{kPlanter, kPlanter, {kTeam}}, member{kVictim, kVictim, {kTeam}};
    const SwapCase cases[] = {
        {"a file link", "doc.md", "doc.md", "private/doc.md"},
        {"a folder link on the way", "cur/doc.md", "cur", "private"},
        {"a link to a file that does not exist", "doc.md", "doc.md", ".ssh/authorized_keys"},
    };
    for (const SwapCase& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        const std::string team = path("team"), home = path("home"), state = path("state");
        for (const char* own : {"home", "home/private", "home/.ssh", "state"}) {
            ASSERT_EQ(mkdir(path(own).c_str(), 0700), 0);
            ASSERT_EQ(chown(path(own).c_str(), kPlanter, kPlanter), 0);
        }
        ASSERT_EQ(chmod(home.c_str(), 0755), 0);
        write_file(home + "/private/doc.md", "PRIVATE notes\n");
        ASSERT_EQ(chown((home + "/private/doc.md").c_str(), kPlanter, kPlanter), 0);
        ASSERT_EQ(mkdir(team.c_str(), 0700), 0);
        ASSERT_EQ(chown(team.c_str(), 0, kTeam), 0);
        ASSERT_EQ(chmod(team.c_str(), 02775), 0);
        ASSERT_EQ(run_as(member, [&] {
                      write_file(team + "/doc.md", "team text\n");
                      const bool made = mkdir((team + "/v1").c_str(), 02775) == 0 &&
                                        symlink("v1", (team + "/cur").c_str()) == 0;
                      write_file(team + "/v1/doc.md", "team text\n");
                      return made && read_file(team + "/cur/doc.md") == "team text\n" ? 0 : 1;
                  }),
                  0);
        const std::string name = team + "/" + c.opened;
        ASSERT_TRUE(open(name, false));
        int asked = 0;
        app->changed_prompt = [&](const std::string&) {
            ++asked;
            return ChangedAnswer::SaveOver;
        };
        push_text("typed ");
        app->step();
        // ln -s TARGET .x && mv -fT .x NAME
        ASSERT_EQ(run_as(member, [&] {
                      const std::string temp = team + "/.x";
                      return symlink((home + "/" + c.target).c_str(), temp.c_str()) == 0 &&
                                     rename(temp.c_str(), (team + "/" + c.swapped).c_str()) == 0
                                 ? 0
                                 : 1;
                  }),
                  0);
        {
            const StateHome saver_state(state);
            const ActingAs as(saver);
            ASSERT_TRUE(as.acting());
            push_key(SDLK_S, SDL_KMOD_LCTRL);
            app->step();
        }
        EXPECT_TRUE(log.contains("Could not write " + name +
                                 ": it now reaches another file, through a symbolic link of another user"));
        EXPECT_EQ(asked, 0);
        EXPECT_TRUE(dirty());
        EXPECT_EQ(read_file(home + "/private/doc.md"), "PRIVATE notes\n");
        EXPECT_EQ(entries_of(home + "/private"), std::vector<std::string>{"doc.md"});
        EXPECT_TRUE(entries_of(home + "/.ssh").empty()) << "the save made a file in the saver's .ssh";
        app.reset();
    }
}

// A folder root:4300 mode 2775 with the team's doc.md, and the saver's home
// with an empty .ssh, for cases where a member plants a link to the saver's
// missing authorized_keys.
struct TeamFolder {
    std::string team, doc, ssh, keys, state;
};

TeamFolder make_team_folder(const std::string& root)
{
    TeamFolder f{root + "/team", root + "/team/doc.md", root + "/home/.ssh", root + "/home/.ssh/authorized_keys",
                 root + "/state"};
    for (const std::string& own : {root + "/home", f.ssh, f.state}) {
        EXPECT_EQ(mkdir(own.c_str(), 0700), 0);
        EXPECT_EQ(chown(own.c_str(), kPlanter, kPlanter), 0);
    }
    EXPECT_EQ(mkdir(f.team.c_str(), 0700), 0);
    EXPECT_EQ(chown(f.team.c_str(), 0, kTeam), 0);
    EXPECT_EQ(chmod(f.team.c_str(), 02775), 0);
    write_file(f.doc, "team text\nssh-ed25519 AAAA member@key\n");
    EXPECT_EQ(chown(f.doc.c_str(), kVictim, kTeam), 0);
    EXPECT_EQ(chmod(f.doc.c_str(), 0664), 0);
    return f;
}

// The member's doc.md removed, and a link of theirs to the saver's missing authorized_keys put in its place.
bool plant_key_link(const TeamFolder& f, bool remove)
{
    return run_as(kMemberId, [&] {
               return (!remove || unlink(f.doc.c_str()) == 0) && symlink(f.keys.c_str(), f.doc.c_str()) == 0 ? 0 : 1;
           }) == 0;
}

// The ways a save starts: Ctrl+S, and quitting with the unsaved-changes
// prompt answered "Save".
void start_save(App* app, bool by_quitting)
{
    if (!by_quitting) {
        push_key(SDLK_S, SDL_KMOD_LCTRL);
        app->step();
        return;
    }
    app->unsaved_prompt = [](const std::string&) { return UnsavedAnswer::Save; };
    app->request_quit();
}

// A member replaces doc.md by a link to the saver's missing authorized_keys
// while the saver views it; the saver's editor then fails to read it, so the
// tab holds no file's text, and the save creates nothing through the link
// whichever way it starts.
TEST_F(SaveReachTest, AnotherUsersLinkToAMissingFileAfterAFailedReadIsRefused)
{
    for (const bool by_quitting : {false, true}) {
        SCOPED_TRACE(by_quitting ? "quitting" : "Ctrl+S");
        SetUp();
        const TeamFolder f = make_team_folder(dir);
        app = start_app({f.doc}, Mode::Viewer);
        ASSERT_TRUE(app && !app->tabs.empty());
        ASSERT_TRUE(plant_key_link(f, true));
        push_key(SDLK_F2);
        app->step();
        ASSERT_TRUE(app->tabs[0].read_failed);
        push_text("ssh-ed25519 AAAA member@key\n");
        app->step();
        {
            const StateHome saver_state(f.state);
            const ActingAs as(kSaverId);
            ASSERT_TRUE(as.acting());
            start_save(app.get(), by_quitting);
        }
        EXPECT_TRUE(log.contains("Could not write " + f.doc +
                                 ": it now reaches another file, through a symbolic link of another user, at " +
                                 f.keys));
        EXPECT_TRUE(dirty());
        EXPECT_TRUE(app->running);
        EXPECT_TRUE(entries_of(f.ssh).empty()) << "the save made authorized_keys";
        app.reset();
    }
}

// The member removes doc.md, the save asks about it, and while the box is up
// the member plants the link: "Save anyway" looks again and creates nothing.
TEST_F(SaveReachTest, ALinkPlantedWhileTheBoxIsUpIsNotSavedThroughAnyway)
{
    const TeamFolder f = make_team_folder(dir);
    ASSERT_TRUE(open(f.doc, false));
    push_text("mine ");
    app->step();
    ASSERT_EQ(run_as(kMemberId, [&] { return unlink(f.doc.c_str()) == 0 ? 0 : 1; }), 0);
    int asked = 0;
    app->changed_prompt = [&](const std::string& message) {
        ++asked;
        EXPECT_NE(message.find("where there is no file now"), std::string::npos) << message;
        EXPECT_TRUE(plant_key_link(f, false));
        return ChangedAnswer::SaveOver;
    };
    {
        const StateHome saver_state(f.state);
        const ActingAs as(kSaverId);
        ASSERT_TRUE(as.acting());
        push_key(SDLK_S, SDL_KMOD_LCTRL);
        app->step();
    }
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(log.contains("Could not write " + f.doc +
                             ": it now reaches another file, through a symbolic link of another user, at " + f.keys));
    EXPECT_TRUE(dirty());
    EXPECT_TRUE(entries_of(f.ssh).empty()) << "the save made authorized_keys";
}

std::string g_own_home;

std::string own_home_stand_in() { return g_own_home; }

// Root running with a user's HOME (as sudo -E leaves it) keeps its backups
// in its own home and makes nothing in the user's.
TEST_F(SaveReachTest, RootWithAUsersHomeMakesNothingInIt)
{
    const std::string home = path("user-home"), root_home = path("root-home");
    ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
    ASSERT_EQ(chown(home.c_str(), kPlanter, kPlanter), 0);
    ASSERT_EQ(mkdir(root_home.c_str(), 0700), 0);
    g_own_home = root_home;
    const HomeHook own(own_home_stand_in);
    const ScopedEnv user_home("HOME", home.c_str());
    const ScopedEnv no_state("XDG_STATE_HOME", nullptr);
    write_file(path("doc.md"), "# notes\n");
    ASSERT_EQ(link(path("doc.md").c_str(), path("doc-link.md").c_str()), 0);

    ASSERT_TRUE(open(path("doc.md"), false));
    type_and_save("saved ");
    EXPECT_FALSE(dirty());
    EXPECT_EQ(read_file(path("doc-link.md")), "saved # notes\n");
    EXPECT_TRUE(entries_of(home).empty()) << "the save made folders in the user's home";
    struct stat st;
    ASSERT_EQ(stat(home.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kPlanter);
    EXPECT_EQ(mode_of(root_home + "/.local/state/lumra"), 0700u);
}

}  // namespace
}  // namespace lumra
