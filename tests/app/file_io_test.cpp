// Replacing a document's file safely, and the print page's file.
#include "app/save/save.h"
#include "app/print_file.h"
#include "app/save/folder.h"
#include "save_support.h"
#include "support/desktop.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace lumra {
namespace {

using test::entries_in;
using test::kNobody;
using test::make_temp_dir;
using test::mode_of;
using test::read_file;
using test::run_unprivileged;
using test::write_file;

TEST(WriteFileAtomically, ReplacesTheFileKeepingItsMode)
{
    const std::string dir = make_temp_dir("atomic-write");
    const std::string path = dir + "/doc.md";
    // The old text is longer than the new, so any stale bytes left after the write would show.
    write_file(path, "old text that is longer\n");
    chmod(path.c_str(), 0640);
    std::string error;
    ASSERT_TRUE(write_file_atomically(path, "new\n", &error)) << error;
    EXPECT_EQ(read_file(path), "new\n");
    EXPECT_EQ(mode_of(path), 0640u);
    // Only doc.md remains in the directory.
    EXPECT_EQ(entries_in(dir), 1) << "no temporary file stays behind";

    // An empty text still creates the file.
    ASSERT_TRUE(write_file_atomically(dir + "/fresh.md", "", &error)) << error;
    EXPECT_EQ(read_file(dir + "/fresh.md"), "");
    // umask is read by setting it and then restoring it. A new file gets 0666 without the mask
    // bits, so umask 022 gives 0644.
    const mode_t mask = umask(022);
    umask(mask);
    EXPECT_EQ(mode_of(dir + "/fresh.md"), 0666u & ~mask);
}

TEST(WriteFileAtomically, WritesThroughSymbolicLinks)
{
    const std::string dir = make_temp_dir("atomic-link");
    mkdir((dir + "/real").c_str(), 0755);
    write_file(dir + "/real/target.md", "old");
    chmod((dir + "/real/target.md").c_str(), 0600);
    // The relative target is resolved against the link's own directory.
    ASSERT_EQ(symlink("real/target.md", (dir + "/link.md").c_str()), 0);
    // link2.md points to link.md, so the write follows a chain of two links.
    ASSERT_EQ(symlink((dir + "/link.md").c_str(), (dir + "/link2.md").c_str()), 0);
    std::string error;
    ASSERT_TRUE(write_file_atomically(dir + "/link2.md", "through two links", &error)) << error;
    struct stat st;
    ASSERT_EQ(lstat((dir + "/link.md").c_str(), &st), 0);
    // lstat shows link.md is still a link, so the new text went to its target.
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link itself stays a link";
    EXPECT_EQ(read_file(dir + "/real/target.md"), "through two links");
    // The target keeps its mode of 0600.
    EXPECT_EQ(mode_of(dir + "/real/target.md"), 0600u);

    // A dangling link creates its target.
    ASSERT_EQ(symlink("real/new.md", (dir + "/dangling.md").c_str()), 0);
    ASSERT_TRUE(write_file_atomically(dir + "/dangling.md", "created", &error)) << error;
    EXPECT_EQ(read_file(dir + "/real/new.md"), "created");
}

TEST(WriteFileAtomically, AFailureLeavesTheOriginalWhole)
{
    const std::string dir = make_temp_dir("atomic-fail");
    // A path whose directory is a file cannot take a temporary file.
    write_file(dir + "/notadir", "x");
    std::string error;
    // A failure always comes with a non-empty reason.
    EXPECT_FALSE(write_file_atomically(dir + "/notadir/doc.md", "text", &error));
    EXPECT_FALSE(error.empty());
    // A directory is never replaced by a file.
    mkdir((dir + "/sub").c_str(), 0755);
    // A directory path is refused and remains a directory.
    EXPECT_FALSE(write_file_atomically(dir + "/sub", "text", &error));
    struct stat st;
    ASSERT_EQ(stat((dir + "/sub").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

// The user's own file and directory, as that user: the file's permission
// decides, and a directory that takes no new file gets the file written in
// place.  The directory lies under /tmp so that nobody can reach it wherever
// the build tree is.
TEST(WriteFileAtomically, TheFilesOwnPermissionDecides)
{
    struct Case {
        mode_t dir_mode;
        mode_t file_mode;
        bool saved;
        std::string text;
    };
    const std::string longer = "a text longer than the original one\n";
    // A read-only file (0444) is never saved. A directory that takes no new file (0555) still lets
    // a writable file be written in place, and the last case checks that such a write can grow the
    // file.
    const Case cases[] = {
        {0755, 0644, true, "new\n"},
        {0755, 0444, false, "new\n"},
        {0555, 0644, true, "new\n"},  // written in place
        {0555, 0444, false, "new\n"},
        {0555, 0666, true, longer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::oct << c.dir_mode << " " << c.file_mode);
        // Each case gets a fresh shared directory.
        const test::SharedTempDir shared("atomic-permission");
        ASSERT_FALSE(shared.path().empty());
        const std::string sub = shared.path() + "/docs";
        const std::string doc = sub + "/doc.md";
        mkdir(sub.c_str(), 0755);
        mkdir((shared.path() + "/state").c_str(), 0700);
        write_file(doc, "original text\n");
        // As root, the state folder, docs directory and document are given to kNobody, so the
        // unprivileged process owns them. Otherwise they already belong to the running user.
        if (geteuid() == 0) {
            ASSERT_EQ(chown((shared.path() + "/state").c_str(), kNobody, kNobody), 0);
            ASSERT_EQ(chown(sub.c_str(), kNobody, kNobody), 0);
            ASSERT_EQ(chown(doc.c_str(), kNobody, kNobody), 0);
        }
        chmod(doc.c_str(), c.file_mode);
        chmod(sub.c_str(), c.dir_mode);
        // The child's status: 4 means the directory could not be reached, 2 a failure without a
        // reason, 1 a refusal with a reason, and 0 saved.
        const int status = run_unprivileged([&] {
            if (access(sub.c_str(), X_OK) != 0) return 4;
            // The in-place write keeps its backup in the user's own state folder.
            setenv("XDG_STATE_HOME", (shared.path() + "/state").c_str(), 1);
            std::string reason;
            const bool ok = write_file_atomically(doc, c.text, &reason);
            if (!ok && reason.empty()) return 2;
            return ok ? 0 : 1;
        });
        // The directory is made writable again before the checks and clean-up.
        chmod(sub.c_str(), 0755);
        ASSERT_NE(status, 4) << "the unprivileged user could not reach " << sub;
        EXPECT_EQ(status, c.saved ? 0 : 1);
        EXPECT_EQ(read_file(doc), c.saved ? c.text : "original text\n");
        EXPECT_EQ(mode_of(doc), c.file_mode);
        // Neither path leaves a temporary file beside the document.
        EXPECT_EQ(entries_in(sub), 1) << "no temporary file stays behind";
        struct stat st;
        ASSERT_EQ(stat(doc.c_str(), &st), 0);
        // The owner is kept: nobody when running as root, otherwise the current user.
        EXPECT_EQ(st.st_uid, geteuid() == 0 ? kNobody : geteuid()) << "the owner is kept";
    }
}

TEST(WriteFileAtomically, FollowsLinksAsTheKernelProtectsSharedDirectories)
{
    struct Case {
        uid_t link_owner, dir_owner;
        mode_t dir_mode;
        uid_t user;
        bool followed;
    };
    // A link is refused only when its directory is sticky and world-writable (01777) and the link
    // belongs neither to the user nor to the directory's owner. Only the first and last rows meet
    // all of these.
    const Case cases[] = {
        {1000, 0, 01777, 0, false},    // another user's link in /tmp
        {0, 0, 01777, 0, true},        // the user's own link
        {1000, 1000, 01777, 0, true},  // the directory's owner's link
        {1000, 0, 0777, 0, true},      // not sticky
        {1000, 0, 01775, 0, true},     // not world-writable
        {1000, 0, 01777, 1000, true},
        {1000, 0, 01777, 1001, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(may_follow_link(c.link_owner, c.dir_owner, c.dir_mode, c.user), c.followed)
            << c.link_owner << " " << c.dir_owner << " " << std::oct << c.dir_mode << " "
            << std::dec << c.user;
    }
}

// Another user replaces the document in a sticky world-writable directory
// with a link to a private file; the save must not write through it.
TEST(WriteFileAtomically, APlantedLinkInASharedDirectoryIsRefused)
{
    // Acting as a second user needs root.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
    const test::SharedTempDir shared("atomic-planted");
    ASSERT_FALSE(shared.path().empty());
    const std::string secret = shared.path() + "/secret.conf";
    write_file(secret, "secret\n");
    chmod(secret.c_str(), 0600);
    const std::string sticky = shared.path() + "/tmp";
    // The directory is created as 0700 and then set to exactly 01777 with chmod, so umask cannot
    // strip the sticky or world-writable bits.
    ASSERT_EQ(mkdir(sticky.c_str(), 0700), 0);
    chmod(sticky.c_str(), 01777);
    const std::string notes = sticky + "/notes.md";
    // The link is made as the unprivileged user, so its owner is neither the directory's owner nor
    // the saving user.
    ASSERT_EQ(run_unprivileged([&] { return symlink(secret.c_str(), notes.c_str()) == 0 ? 0 : 1; }),
              0);
    std::string error;
    EXPECT_FALSE(write_file_atomically(notes, "typed\n", &error));
    EXPECT_FALSE(error.empty());
    // The private file is unchanged, the link is still a link, and no temporary file is left.
    EXPECT_EQ(read_file(secret), "secret\n");
    struct stat st;
    ASSERT_EQ(lstat(notes.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(entries_in(sticky), 1);

    // The same link of the directory's owner is followed.
    ASSERT_EQ(unlink(notes.c_str()), 0);
    // Recreated by root, the directory's owner, the same link is followed.
    ASSERT_EQ(symlink(secret.c_str(), notes.c_str()), 0);
    ASSERT_TRUE(write_file_atomically(notes, "typed\n", &error)) << error;
    EXPECT_EQ(read_file(secret), "typed\n");
}

// Leftovers of interrupted saves of this file, named as the save names its
// temporary files, go with the next save; nothing else is touched.
TEST(WriteFileAtomically, ASaveRemovesItsOwnLeftovers)
{
    const test::SharedTempDir shared("atomic-leftovers");
    ASSERT_FALSE(shared.path().empty());
    const std::string dir = shared.path();
    write_file(dir + "/doc.md", "old\n");
    // The prefix the save uses for this file's temporaries. The removed leftovers add a
    // six-character suffix.
    const std::string leftover = dir + "/.doc.md.lumra-save-";
    write_file(leftover + "Ab3xYz", "interrupted save");
    write_file(leftover + "Q9q9Q9", "another one");
    // Names that differ in length, in characters, in file name, or by a missing part of the prefix
    // are all kept.
    const std::string kept[] = {
        leftover + "Ab3xY",                     // not a name the save makes
        leftover + "Ab3x-z",
        dir + "/.other.md.lumra-save-Ab3xYz",  // another file's
        dir + "/.doc.md.Ab3xYz",
        dir + "/doc.md.lumra-save-Ab3xYz",
    };
    for (const std::string& k : kept) write_file(k, "keep");
    // A directory and a link with matching names are not removed either.
    ASSERT_EQ(mkdir((leftover + "Dir123").c_str(), 0755), 0);
    ASSERT_EQ(symlink("doc.md", (leftover + "Lnk123").c_str()), 0);
    // As root, a matching leftover owned by another user is kept.
    if (geteuid() == 0) {
        write_file(leftover + "Nobody", "another user's");
        ASSERT_EQ(chown((leftover + "Nobody").c_str(), kNobody, kNobody), 0);
    }
    std::string error;
    ASSERT_TRUE(write_file_atomically(dir + "/doc.md", "new\n", &error)) << error;
    EXPECT_EQ(read_file(dir + "/doc.md"), "new\n");
    struct stat st;
    EXPECT_NE(lstat((leftover + "Ab3xYz").c_str(), &st), 0);
    EXPECT_NE(lstat((leftover + "Q9q9Q9").c_str(), &st), 0);
    for (const std::string& k : kept) EXPECT_EQ(read_file(k), "keep") << k;
    EXPECT_EQ(lstat((leftover + "Dir123").c_str(), &st), 0);
    EXPECT_EQ(lstat((leftover + "Lnk123").c_str(), &st), 0);
    if (geteuid() == 0) {
        EXPECT_EQ(read_file(leftover + "Nobody"), "another user's");
    }
}

// Another process's save in progress holds its temporary file locked; this
// save's clean-up must leave it for that save to rename.
TEST(WriteFileAtomically, ASaveLeavesTheTemporaryOfASaveInProgress)
{
    const std::string dir = make_temp_dir("atomic-in-progress");
    write_file(dir + "/doc.md", "old\n");
    const std::string busy = dir + "/.doc.md.lumra-save-Busy01";
    write_file(busy, "being written");
    const int held = open(busy.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    // An exclusive flock on the temporary file marks it as belonging to a save still in progress.
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    std::string error;
    ASSERT_TRUE(write_file_atomically(dir + "/doc.md", "first\n", &error)) << error;
    // The locked temporary file is left untouched by this save's clean-up.
    EXPECT_EQ(read_file(busy), "being written");
    // Its save finishes by renaming it over the file.
    ASSERT_EQ(rename(busy.c_str(), (dir + "/doc.md").c_str()), 0);
    close(held);
    EXPECT_EQ(read_file(dir + "/doc.md"), "being written");

    // Once its holder is gone, a leftover goes with the next save.
    write_file(busy, "interrupted");
    // Locking and then closing the file releases the lock, as a save whose process died would.
    const int died = open(busy.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(died, 0);
    ASSERT_EQ(flock(died, LOCK_EX), 0);
    close(died);
    ASSERT_TRUE(write_file_atomically(dir + "/doc.md", "second\n", &error)) << error;
    struct stat st;
    // The unlocked leftover is removed by the next save.
    EXPECT_NE(lstat(busy.c_str(), &st), 0);
    EXPECT_EQ(read_file(dir + "/doc.md"), "second\n");
}

TEST(PrintPage, WritesIntoThePreferencesDirectory)
{
    // The directory name contains a space, and a trailing slash is appended because the page path
    // is the directory followed by "print.html".
    const std::string dir = make_temp_dir("print page") + "/";
    std::string path;
    // The fallback directory does not exist, so success shows the preferences directory was used.
    ASSERT_EQ(write_print_page("<p>one</p>", dir, "/nonexistent", &path), PrintWrite::Written);
    EXPECT_EQ(path, dir + "print.html");
    // A second print overwrites the same print.html.
    ASSERT_EQ(write_print_page("<p>2</p>", dir, "/nonexistent", &path), PrintWrite::Written);
    EXPECT_EQ(read_file(path), "<p>2</p>");
}

TEST(PrintPage, FallbackFileIsFreshAndPrivate)
{
    const std::string tmp = make_temp_dir("print-fallback");
    std::string first, second;
    // With an empty preferences directory, each print writes a fresh file in the fallback
    // directory.
    ASSERT_EQ(write_print_page("<p>a</p>", "", tmp, &first), PrintWrite::Written);
    ASSERT_EQ(write_print_page("<p>b</p>", "", tmp, &second), PrintWrite::Written);
    EXPECT_NE(first, second);
    EXPECT_EQ(first.rfind(tmp + "/lumra-print-", 0), 0u);
    EXPECT_EQ(first.substr(first.size() - 5), ".html");
    EXPECT_EQ(read_file(first), "<p>a</p>");
    // The fallback page can be read and written by its owner only.
    EXPECT_EQ(mode_of(first), 0600u);
}

TEST(PrintPage, UnwritablePlacesAreReported)
{
    std::string path;
    // Even on failure, path reports where the write was attempted.
    EXPECT_EQ(write_print_page("x", "/nonexistent/dir/", "/tmp", &path), PrintWrite::OpenFailed);
    EXPECT_EQ(path, "/nonexistent/dir/print.html");
    // With no preferences directory and a missing fallback directory, opening fails too.
    EXPECT_EQ(write_print_page("x", "", "/nonexistent", &path), PrintWrite::OpenFailed);
    // /dev/full opens for writing but fails every write, so a print.html linked to it yields
    // WriteFailed. The check runs only where /dev/full is writable.
    if (access("/dev/full", W_OK) == 0) {
        const std::string dir = make_temp_dir("print-full") + "/";
        ASSERT_EQ(symlink("/dev/full", (dir + "print.html").c_str()), 0);
        EXPECT_EQ(write_print_page("x", dir, "/tmp", &path), PrintWrite::WriteFailed);
    }
}

}  // namespace
}  // namespace lumra
