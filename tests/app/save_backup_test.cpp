// The backups of saves written in place: which stay, how they are found
// again, where they are kept, and the lock that keeps two saves apart.
#include "app/save/save.h"
#include "app/save/in_place.h"
#include "save_support.h"
#include "support/desktop.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace lumra {
namespace {

using test::backups_in;
using test::entries_of;
using test::read_file;
using test::ScopedEnv;
using test::SharedTempDir;
using test::StateHome;
using test::StepHook;
using test::write_file;

int fail_the_write_and_its_undoing(SaveStep step)
{
    return step == SaveStep::MidWrite || step == SaveStep::Restore ? EIO : 0;
}

// A document with a second link, so that it is written in place, and a
// state folder for its backups, under a fresh folder in /tmp.
struct InPlaceDoc {
    SharedTempDir dir{"save-backup"};
    std::string doc = dir.path() + "/doc.md";
    std::string state = dir.path() + "/state";

    explicit InPlaceDoc(const std::string& text)
    {
        write_file(doc, text);
        EXPECT_EQ(link(doc.c_str(), (dir.path() + "/link.md").c_str()), 0);
    }
};

// A save whose write and undoing fail; the backup it keeps, named in its reason.
std::string failed_save(const std::string& doc, const std::string& text)
{
    const StepHook hook(fail_the_write_and_its_undoing);
    std::string error;
    EXPECT_FALSE(write_file_atomically(doc, text, &error));
    const std::string mark = "; its old text is kept in ";
    const size_t at = error.find(mark);
    return at == std::string::npos ? error : error.substr(at + mark.size());
}

void set_mtime(const std::string& path, time_t seconds)
{
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Backups of failed saves stay through later saves and are found by the
// file's device, inode and birth time, oldest first, under any name of the
// file: another hard link, the file moved, its folder renamed.  A later file
// that reuses the inode does not find them.
TEST(SaveBackups, AFailedSavesBackupStaysAndIsFoundByItsFile)
{
    InPlaceDoc d("first text\n");
    const StateHome home(d.state);
    const std::string first = failed_save(d.doc, "lost\n");
    EXPECT_EQ(read_file(first), "first text\n");
    std::string error;
    ASSERT_TRUE(write_file_atomically(d.doc, "second text\n", &error)) << error;
    EXPECT_EQ(read_file(first), "first text\n") << "a successful save leaves the kept backup";
    const std::string second = failed_save(d.doc, "lost again\n");
    EXPECT_EQ(read_file(second), "second text\n");
    set_mtime(first, 2000000000);
    set_mtime(second, 1000000000);
    const std::vector<std::string> both = {second, first};
    EXPECT_EQ(kept_backups(d.doc), both);
    EXPECT_EQ(kept_backups(d.dir.path() + "/./doc.md"), both);
    if (!test::keeps_birth_times(d.doc)) GTEST_SKIP() << "no birth times here, so only the path finds a backup";
    EXPECT_EQ(kept_backups(d.dir.path() + "/link.md"), both) << "another hard link of the file";

    const std::string moved = d.dir.path() + "/moved.md";
    ASSERT_EQ(rename(d.doc.c_str(), moved.c_str()), 0);
    EXPECT_EQ(kept_backups(moved), both);
    EXPECT_TRUE(kept_backups(d.doc).empty()) << "no file is at the old path";
    const std::string folder = d.dir.path() + "/folder";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(rename(moved.c_str(), (folder + "/doc.md").c_str()), 0);
    const std::string renamed = d.dir.path() + "/renamed";
    ASSERT_EQ(rename(folder.c_str(), renamed.c_str()), 0);
    EXPECT_EQ(kept_backups(renamed + "/doc.md"), both);
    ASSERT_TRUE(write_file_atomically(renamed + "/doc.md", "third text\n", &error)) << error;
    EXPECT_EQ(backups_in(d.state).size(), 2u);
    EXPECT_EQ(read_file(first), "first text\n");
    EXPECT_EQ(read_file(second), "second text\n");

    // The file's names gone, a new file at its first path is made until it
    // gets the same inode, as ext4 gives at once.
    struct stat st;
    ASSERT_EQ(stat((renamed + "/doc.md").c_str(), &st), 0);
    const ino_t inode = st.st_ino;
    ASSERT_EQ(unlink((renamed + "/doc.md").c_str()), 0);
    ASSERT_EQ(unlink((d.dir.path() + "/link.md").c_str()), 0);
    const std::string& reused = d.doc;
    bool same_inode = false;
    for (int i = 0; i < 100 && !same_inode; ++i) {
        unlink(reused.c_str());
        write_file(reused, "a new file\n");
        same_inode = stat(reused.c_str(), &st) == 0 && st.st_ino == inode;
    }
    EXPECT_TRUE(kept_backups(reused).empty()) << (same_inode ? "with the old inode" : "with another inode");
}

// Looking for backups makes no backup folder.
TEST(SaveBackups, LookingForBackupsMakesNoFolder)
{
    InPlaceDoc d("text\n");
    const StateHome home(d.state + "/deeper");
    EXPECT_TRUE(kept_backups(d.doc).empty());
    EXPECT_TRUE(entries_of(d.dir.path()) == (std::vector<std::string>{"doc.md", "link.md"}) ||
                entries_of(d.dir.path()) == (std::vector<std::string>{"link.md", "doc.md"}));
    EXPECT_TRUE(kept_backups(d.dir.path() + "/missing.md").empty());
}

std::string g_own_home;
std::string own_home_for_test() { return g_own_home; }

// Root running with a user's HOME, or a state folder in that user's tree,
// makes nothing there: the backup goes under root's own home, the one the
// password database names (here a stand-in).
TEST(SaveBackups, NoFolderIsMadeInAnotherUsersHome)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs root to own a home apart from a user's";
    const SharedTempDir homes("save-homes");
    const std::string user_home = homes.path() + "/user";
    g_own_home = homes.path() + "/root";
    ASSERT_EQ(mkdir(user_home.c_str(), 0755), 0);
    ASSERT_EQ(chown(user_home.c_str(), 4201, 4201), 0);
    ASSERT_EQ(mkdir(g_own_home.c_str(), 0700), 0);
    const std::string user_state = user_home + "/.local/state";
    struct Case {
        const char* what;
        const char* xdg;
    };
    const Case cases[] = {{"HOME alone", nullptr}, {"a state folder in the user's home", user_state.c_str()}};
    const test::HomeHook lookup(own_home_for_test);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InPlaceDoc d("old\n");
        const ScopedEnv home("HOME", user_home.c_str());
        const ScopedEnv xdg("XDG_STATE_HOME", c.xdg);
        std::string error;
        EXPECT_TRUE(write_file_atomically(d.doc, "new\n", &error)) << error;
        EXPECT_EQ(read_file(d.doc), "new\n");
        EXPECT_TRUE(entries_of(user_home).empty()) << "nothing is made in the user's home";
        struct stat home_st;
        ASSERT_EQ(stat(user_home.c_str(), &home_st), 0);
        EXPECT_EQ(home_st.st_uid, 4201u);
        EXPECT_EQ(home_st.st_mode & 07777, 0755u);
        struct stat st;
        ASSERT_EQ(stat((g_own_home + "/.local/state/lumra").c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
    }

    // Where root's own home is the user's too, no backup can be made and the file stays.
    g_own_home = user_home;
    InPlaceDoc d("old\n");
    const ScopedEnv env_home("HOME", user_home.c_str());
    const ScopedEnv xdg("XDG_STATE_HOME", nullptr);
    std::string error;
    EXPECT_FALSE(write_file_atomically(d.doc, "new\n", &error));
    EXPECT_EQ(error,
              "no backup of its old text can be made: " + user_state + " lies in another user's folder");
    EXPECT_EQ(read_file(d.doc), "old\n");
    EXPECT_TRUE(entries_of(user_home).empty());
}

// A save in place waits only briefly for another save's lock, then is
// refused with the file untouched and no backup left.
TEST(SaveInPlace, AFileLockedByAnotherSaveIsRefusedUntouched)
{
    InPlaceDoc d("old text\n");
    const StateHome home(d.state);
    const int held = open(d.doc.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    std::string error;
    EXPECT_FALSE(write_file_atomically(d.doc, "new text\n", &error));
    EXPECT_EQ(error, "another program holds the file locked for writing");
    EXPECT_EQ(read_file(d.doc), "old text\n");
    EXPECT_TRUE(backups_in(d.state).empty());
    close(held);
    ASSERT_TRUE(write_file_atomically(d.doc, "new text\n", &error)) << error;
    EXPECT_EQ(read_file(d.doc), "new text\n");
}

}  // namespace
}  // namespace lumra
