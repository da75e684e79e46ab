// A save keeps the file what it was and never leaves it without its old or
// its new text whole: long names, other owners, links, attributes, backups,
// interrupted writes and swapped folders.
#include "app/save/save.h"
#include "app/save/in_place.h"
#include "save_support.h"
#include "support/desktop.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>

namespace lumra {
namespace {

using test::backups_in;
using test::entries_in;
using test::entries_of;
using test::Identity;
using test::g_kill_step;
using test::inode_of;
using test::kill_at_step;
using test::kNobody;
using test::mode_of;
using test::read_file;
using test::run_as;
using test::run_child_as;
using test::SharedTempDir;
using test::StateHome;
using test::StepHook;
using test::write_file;

// The steps a hook fails, with the errno value each fails with.
SaveStep g_fail_step = SaveStep::Rename;
int g_fail_errno = 0;
SaveStep g_fail_step2 = SaveStep::Rename;
int g_fail_errno2 = 0;

int fail_named_steps(SaveStep step)
{
    if (g_fail_errno != 0 && step == g_fail_step) return g_fail_errno;
    if (g_fail_errno2 != 0 && step == g_fail_step2) return g_fail_errno2;
    return 0;
}

// Under a fresh folder in /tmp: "docs" holding the document, and "state",
// the saver's own folder for backups.
struct SharedDoc {
    SharedTempDir shared;
    std::string sub = shared.path() + "/docs";
    std::string doc = sub + "/doc.md";
    std::string state = shared.path() + "/state";

    SharedDoc(const std::string& tag, const Identity& saver) : shared(tag)
    {
        EXPECT_EQ(mkdir(sub.c_str(), 0755), 0);
        EXPECT_EQ(mkdir(state.c_str(), 0700), 0);
        if (geteuid() == 0) {
            EXPECT_EQ(chown(state.c_str(), saver.uid, saver.gid), 0);
        }
    }
};

// A folder under /tmp with a document, a backup state folder of its own and,
// in place writes forced by a second link to the document.
struct LinkedDoc {
    SharedTempDir dir{"save-linked"};
    std::string doc = dir.path() + "/doc.md";
    std::string link = dir.path() + "/link.md";
    std::string state = dir.path() + "/state";

    explicit LinkedDoc(const std::string& text)
    {
        write_file(doc, text);
        link_doc();
    }
    void link_doc() const { ::link(doc.c_str(), link.c_str()); }
};

// A name of 236 bytes or more no longer fits a temporary name made by adding
// to it; the temporary's name is cut instead, and the file is replaced by a
// rename as any other.
TEST(SaveNames, ALongNameIsReplacedByRename)
{
    std::string cjk;
    for (int i = 0; i < 85; ++i) cjk += "\xe6\x96\x87";  // 255 bytes
    const std::string names[] = {std::string(236, 'a'), std::string(240, 'b') + ".md",
                                 std::string(255, 'c'), cjk};
    for (const std::string& name : names) {
        SCOPED_TRACE(name.size());
        const SharedTempDir dir("save-long");
        const std::string path = dir.path() + "/" + name;
        write_file(path, "old\n");
        ASSERT_EQ(read_file(path), "old\n");
        const ino_t before = inode_of(path);
        std::string error;
        ASSERT_TRUE(write_file_atomically(path, "new\n", &error)) << error;
        EXPECT_TRUE(error.empty());
        EXPECT_EQ(read_file(path), "new\n");
        EXPECT_NE(inode_of(path), before) << "replaced by a new file";
        EXPECT_EQ(entries_in(dir.path()), 1) << "no temporary file stays behind";
    }
    // Such a file that is gone when it is saved is made anew.
    const SharedTempDir dir("save-long-gone");
    const std::string gone = dir.path() + "/" + std::string(250, 'd');
    std::string error;
    ASSERT_TRUE(write_file_atomically(gone, "made\n", &error)) << error;
    EXPECT_EQ(read_file(gone), "made\n");
}

std::string g_watched_dir;
std::vector<std::string> g_seen;

int note_folder_at_rename(SaveStep step)
{
    if (step == SaveStep::Rename) g_seen = entries_of(g_watched_dir);
    return 0;
}

// The clean-up after a save finds the leftovers of the cut temporary names.
TEST(SaveNames, LeftoversOfCutNamesGoWithTheNextSave)
{
    const SharedTempDir dir("save-long-leftover");
    const std::string name(250, 'e');
    const std::string path = dir.path() + "/" + name;
    const std::string other = dir.path() + "/" + std::string(249, 'e') + "f";
    write_file(path, "old\n");
    write_file(other, "other\n");
    g_watched_dir = dir.path();
    std::string error;
    {
        const StepHook hook(note_folder_at_rename);
        ASSERT_TRUE(write_file_atomically(path, "first\n", &error)) << error;
    }
    std::string temp;
    for (const std::string& seen : g_seen)
        if (seen != name && seen != std::string(249, 'e') + "f") temp = seen;
    ASSERT_FALSE(temp.empty());
    EXPECT_LE(temp.size(), 255u);
    EXPECT_EQ(temp.rfind("." + std::string(10, 'e'), 0), 0u);
    EXPECT_NE(temp.find(".lumra-save-"), std::string::npos);
    // Left behind by an interrupted save, it goes with the next one...
    write_file(dir.path() + "/" + temp, "interrupted");
    // ...while a save of the other file, whose name starts alike, leaves it.
    ASSERT_TRUE(write_file_atomically(other, "other 2\n", &error)) << error;
    EXPECT_EQ(read_file(dir.path() + "/" + temp), "interrupted");
    ASSERT_TRUE(write_file_atomically(path, "second\n", &error)) << error;
    EXPECT_EQ(entries_in(dir.path()), 2);
    EXPECT_EQ(read_file(path), "second\n");
}

// A file that a rename would give to the saver, or whose group the saver
// cannot give back, is written in place and keeps its owner, group and mode.
TEST(SaveOwnership, TheFileKeepsItsOwnerGroupAndMode)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as other users";
    struct Case {
        const char* what;
        uid_t owner;
        gid_t group;
        Identity saver;
        bool replaced;
    };
    const Case cases[] = {
        {"the saver's own file", 4201, 4201, {4201, 4201, {}}, true},
        {"another user's file, group writable", 4202, 4300, {4201, 4201, {4300}}, false},
        {"the saver's file in a group not the saver's primary", 4201, 4300, {4201, 4201, {4300}}, true},
        {"the saver's file in a group the saver left", 4201, 4300, {4201, 4201, {}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SharedDoc d("save-owner", c.saver);
        const std::string& doc = d.doc;
        ASSERT_EQ(chmod(d.sub.c_str(), 0777), 0);
        write_file(doc, "the owner's text\n");
        ASSERT_EQ(chown(doc.c_str(), c.owner, c.group), 0);
        ASSERT_EQ(chmod(doc.c_str(), 0660), 0);
        const ino_t before = inode_of(doc);
        const int status = run_as(c.saver, [&] {
            setenv("XDG_STATE_HOME", d.state.c_str(), 1);
            std::string error;
            return write_file_atomically(doc, "the member's text\n", &error) && error.empty() ? 0 : 1;
        });
        EXPECT_EQ(status, 0);
        EXPECT_EQ(read_file(doc), "the member's text\n");
        struct stat st;
        ASSERT_EQ(stat(doc.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, c.owner);
        EXPECT_EQ(st.st_gid, c.group);
        EXPECT_EQ(st.st_mode & 07777, 0660u);
        EXPECT_EQ(st.st_ino != before, c.replaced);
        EXPECT_EQ(entries_in(d.sub), 1);
        EXPECT_TRUE(backups_in(d.state).empty()) << "the backup is gone after the save";
    }
}

// A rename would leave a second link with the old text.
TEST(SaveLinks, AHardLinkSeesTheNewText)
{
    LinkedDoc d("old text\n");
    const StateHome home(d.state);
    const ino_t before = inode_of(d.doc);
    std::string error = "stale";
    ASSERT_TRUE(write_file_atomically(d.doc, "new text\n", &error)) << error;
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(read_file(d.link), "new text\n");
    EXPECT_EQ(read_file(d.doc), "new text\n");
    EXPECT_EQ(inode_of(d.doc), before);
    EXPECT_EQ(entries_in(d.dir.path()), 3) << "the two names and the state folder";
    EXPECT_TRUE(backups_in(d.state).empty());
}

std::string attribute_of(const std::string& path, const char* name)
{
    char value[256];
    const ssize_t n = lgetxattr(path.c_str(), name, value, sizeof value);
    return n < 0 ? "<none>" : std::string(value, static_cast<size_t>(n));
}

// An access ACL granting user 4202 read and write: the raw form the kernel
// keeps in system.posix_acl_access (a version, then tag, permission, id).
std::string acl_granting_a_user()
{
    const uint32_t version = 2;
    const struct { uint16_t tag, perm; uint32_t id; } entries[] = {
        {0x01, 6, 0xffffffff},  // owner
        {0x02, 6, 4202},        // user 4202
        {0x04, 4, 0xffffffff},  // group
        {0x10, 6, 0xffffffff},  // mask
        {0x20, 4, 0xffffffff},  // others
    };
    std::string acl(reinterpret_cast<const char*>(&version), sizeof version);
    acl.append(reinterpret_cast<const char*>(entries), sizeof entries);
    return acl;
}

// Extended attributes and an ACL go to the file that takes the old one's place.
TEST(SaveAttributes, UserAttributesAndTheAclSurvive)
{
    const SharedTempDir dir("save-xattr");
    const std::string doc = dir.path() + "/doc.md";
    write_file(doc, "old\n");
    if (lsetxattr(doc.c_str(), "user.lumra.note", "kept", 4, 0) != 0)
        GTEST_SKIP() << "the file system under /tmp refuses user attributes: " << std::strerror(errno);
    const std::string acl = acl_granting_a_user();
    const bool has_acl = lsetxattr(doc.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
    const mode_t mode = mode_of(doc);
    const ino_t before = inode_of(doc);
    std::string error;
    ASSERT_TRUE(write_file_atomically(doc, "new\n", &error)) << error;
    EXPECT_EQ(read_file(doc), "new\n");
    EXPECT_NE(inode_of(doc), before) << "replaced by rename, the attributes copied";
    EXPECT_EQ(attribute_of(doc, "user.lumra.note"), "kept");
    if (has_acl) {
        EXPECT_EQ(attribute_of(doc, "system.posix_acl_access"), acl);
        EXPECT_EQ(mode_of(doc), mode);
    }
}

// A folder's default ACL reaches the temporary, which must not bring it to
// a file that had none.
TEST(SaveAttributes, AnAclTheFolderWouldGiveIsNotAdded)
{
    const SharedTempDir dir("save-default-acl");
    const std::string doc = dir.path() + "/doc.md";
    write_file(doc, "old\n");
    const mode_t mode = mode_of(doc);
    const std::string acl = acl_granting_a_user();
    if (lsetxattr(dir.path().c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0) != 0)
        GTEST_SKIP() << "the file system under /tmp refuses ACLs: " << std::strerror(errno);
    std::string error;
    ASSERT_TRUE(write_file_atomically(doc, "new\n", &error)) << error;
    EXPECT_EQ(read_file(doc), "new\n");
    EXPECT_EQ(attribute_of(doc, "system.posix_acl_access"), "<none>");
    EXPECT_EQ(mode_of(doc), mode);
}

std::string lines(const char* word, size_t bytes)
{
    std::string text;
    for (size_t i = 0; text.size() < bytes; ++i) text += std::string(word) + " line " + std::to_string(i) + "\n";
    return text;
}

// A save in a folder that takes no new file is killed at each of its steps:
// the file then holds its old or its new text whole, or the backup holds the
// old text whole; the next save leaves the new text and that backup, the
// only whole copy of the old text where the file was left mixed.
TEST(SaveInterrupted, AKillAtAnyStepLosesNoText)
{
    struct Sizes {
        size_t old_bytes, new_bytes;
    };
    const Sizes sizes[] = {{4u << 20, 1u << 20}, {1u << 20, 3u << 20}};
    const SaveStep steps[] = {SaveStep::BackupSync, SaveStep::MidWrite, SaveStep::Truncate,
                              SaveStep::FileSync};
    for (const Sizes& size : sizes) {
        const std::string old_text = lines("old", size.old_bytes);
        const std::string new_text = lines("new", size.new_bytes);
        for (SaveStep step : steps) {
            SCOPED_TRACE(testing::Message() << "step " << static_cast<int>(step) << ", old "
                                            << size.old_bytes << ", new " << size.new_bytes);
            const SharedDoc d("save-killed", Identity{});
            const std::string &sub = d.sub, &doc = d.doc, &state = d.state;
            write_file(doc, old_text);
            if (geteuid() == 0) {
                ASSERT_EQ(chown(sub.c_str(), kNobody, kNobody), 0);
                ASSERT_EQ(chown(doc.c_str(), kNobody, kNobody), 0);
            }
            ASSERT_EQ(chmod(sub.c_str(), 0555), 0);
            auto save = [&](bool killed) {
                return run_child_as(Identity{}, [&] {
                    setenv("XDG_STATE_HOME", state.c_str(), 1);
                    g_kill_step = step;
                    if (killed) set_save_step_hook(kill_at_step);
                    std::string error;
                    return write_file_atomically(doc, new_text, &error) ? 0 : 1;
                });
            };
            const int status = save(true);
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
            const std::string now = read_file(doc);
            const std::vector<std::string> backups = backups_in(state);
            ASSERT_EQ(backups.size(), 1u) << "the killed save's backup stays";
            const bool whole = now == old_text || now == new_text;
            EXPECT_TRUE(whole || read_file(backups[0]) == old_text) << "the backup holds the old text";
            EXPECT_EQ(mode_of(backups[0]), 0600u);
            EXPECT_EQ(mode_of(state + "/lumra"), 0700u);
            // Once the file was touched, its backup is found for it.
            const std::vector<std::string> expected =
                step == SaveStep::BackupSync ? std::vector<std::string>{} : backups;
            auto found = [&] {
                return run_as(Identity{}, [&] {
                    setenv("XDG_STATE_HOME", state.c_str(), 1);
                    return kept_backups(doc) == expected ? 0 : 1;
                });
            };
            EXPECT_EQ(found(), 0);

            const int again = save(false);
            ASSERT_TRUE(WIFEXITED(again) && WEXITSTATUS(again) == 0) << again;
            EXPECT_TRUE(read_file(doc) == new_text);
            const std::vector<std::string> after = backups_in(state);
            EXPECT_EQ(after, backups) << "the next save leaves the killed save's backup";
            EXPECT_EQ(found(), 0);
            if (!whole) {
                EXPECT_TRUE(read_file(backups[0]) == old_text);
            }
            chmod(sub.c_str(), 0755);
        }
    }
}

// A failing write is undone from the backup; where that fails too, the
// backup stays and the reason names it.
TEST(SaveInPlace, AFailedWriteRestoresTheOldTextOrNamesTheBackup)
{
    struct Case {
        bool restore_fails;
    };
    for (const Case c : {Case{false}, Case{true}}) {
        SCOPED_TRACE(c.restore_fails);
        LinkedDoc d("the old text, longer than the new one\n");
        const StateHome home(d.state);
        g_fail_step = SaveStep::MidWrite;
        g_fail_errno = EIO;
        g_fail_step2 = SaveStep::Restore;
        g_fail_errno2 = c.restore_fails ? ENOSPC : 0;
        std::string error;
        bool saved;
        {
            const StepHook hook(fail_named_steps);
            saved = write_file_atomically(d.doc, "new\n", &error);
        }
        EXPECT_FALSE(saved);
        const std::vector<std::string> backups = backups_in(d.state);
        if (c.restore_fails) {
            ASSERT_EQ(backups.size(), 1u);
            EXPECT_EQ(error, std::string(std::strerror(EIO)) + "; its old text is kept in " + backups[0]);
            EXPECT_EQ(read_file(backups[0]), "the old text, longer than the new one\n");
        } else {
            EXPECT_EQ(error, std::strerror(EIO));
            EXPECT_EQ(read_file(d.doc), "the old text, longer than the new one\n");
            EXPECT_TRUE(backups.empty());
        }
    }
}

// Where no backup can be made, the save is refused and the file untouched.
TEST(SaveInPlace, NoBackupNoWrite)
{
    struct Case {
        const char* what;
        bool needs_root;
        std::function<void(const std::string& state)> spoil;
    };
    const Case cases[] = {
        {"the state folder is a file", false, [](const std::string& state) { write_file(state, "x"); }},
        {"the backup folder is another user's", true,
         [](const std::string& state) {
             mkdir(state.c_str(), 0700);
             mkdir((state + "/lumra").c_str(), 0700);
             EXPECT_EQ(chown((state + "/lumra").c_str(), kNobody, kNobody), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needs_root && geteuid() != 0) continue;
        LinkedDoc d("old text\n");
        c.spoil(d.state);
        const StateHome home(d.state);
        std::string error;
        EXPECT_FALSE(write_file_atomically(d.doc, "new text\n", &error));
        EXPECT_EQ(error.rfind("no backup of its old text can be made: ", 0), 0u) << error;
        EXPECT_EQ(read_file(d.doc), "old text\n");
        EXPECT_EQ(read_file(d.link), "old text\n");
    }
}

// A refused rename is followed by a write in place, whose success leaves no
// reason behind; a failing folder sync after the rename is a warning.
TEST(SaveResult, ASuccessCarriesNoReason)
{
    const SharedTempDir dir("save-result");
    const std::string doc = dir.path() + "/doc.md";
    const StateHome home(dir.path() + "/state");
    write_file(doc, "old\n");
    const ino_t before = inode_of(doc);
    g_fail_step = SaveStep::Rename;
    g_fail_errno = EPERM;
    g_fail_errno2 = 0;
    std::string error = "stale", warning = "stale";
    {
        const StepHook hook(fail_named_steps);
        ASSERT_TRUE(write_file_atomically(doc, "new\n", &error, &warning)) << error;
    }
    EXPECT_EQ(error, "");
    EXPECT_EQ(warning, "");
    EXPECT_EQ(read_file(doc), "new\n");
    EXPECT_EQ(inode_of(doc), before) << "written in place";
    EXPECT_EQ(entries_in(dir.path()), 2) << "the file and the state folder";

    g_fail_step = SaveStep::FolderSync;
    g_fail_errno = EIO;
    {
        const StepHook hook(fail_named_steps);
        ASSERT_TRUE(write_file_atomically(doc, "newer\n", &error, &warning)) << error;
    }
    EXPECT_EQ(error, "");
    EXPECT_EQ(warning, std::string("its folder could not be synced: ") + std::strerror(EIO));
    EXPECT_EQ(read_file(doc), "newer\n");
}

// A save that expects the file its tab read touches nothing where the name
// reaches a changed file: no temporary, no backup, the other text whole.
// Once the change is accepted it saves, and what it records as written is
// what the name reaches afterwards, by rename and in place alike.
TEST(SaveCheck, AChangedFileIsLeftWholeAndTheWrittenOneIsRecorded)
{
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "written in place" : "replaced by rename");
        LinkedDoc d("old text\n");
        if (!linked) {
            ASSERT_EQ(unlink(d.link.c_str()), 0);
        }
        const StateHome home(d.state);
        FileRecord then = record_of(d.doc);
        ASSERT_TRUE(then.known);
        write_file(d.doc, "their text\n");
        SaveCheck check;
        check.expected = &then;
        std::string error;
        EXPECT_FALSE(write_file_atomically(d.doc, "new text\n", &error, nullptr, &check));
        EXPECT_EQ(check.reach, Reach::Changed);
        EXPECT_EQ(error, "it changed since this tab read it");
        EXPECT_FALSE(check.touched);
        EXPECT_EQ(read_file(d.doc), "their text\n");
        EXPECT_EQ(entries_in(d.dir.path()), linked ? 2 : 1) << "a temporary or the state folder was made";

        then = check.found;
        ASSERT_TRUE(write_file_atomically(d.doc, "new text\n", &error, nullptr, &check)) << error;
        EXPECT_TRUE(check.touched);
        EXPECT_EQ(read_file(d.doc), "new text\n");
        EXPECT_EQ(reach_of(d.doc, check.found), Reach::Same);
        EXPECT_EQ(inode_of(d.doc) == then.file.ino, linked);
    }
}

// In a sticky world-writable folder another user swaps a folder on the
// file's path for a link into the saver's private folder: the save is
// refused and the private file untouched.  The folder owner's link is
// followed, as the kernel follows it.
TEST(SaveFolders, ASwappedFolderIsRefused)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
    const SharedTempDir shared("save-swapped");
    const std::string secret_dir = shared.path() + "/private";
    ASSERT_EQ(mkdir(secret_dir.c_str(), 0700), 0);
    const std::string victim = secret_dir + "/notes.md";
    write_file(victim, "PRECIOUS victim notes\n");
    const std::string sticky = shared.path() + "/tmp";
    ASSERT_EQ(mkdir(sticky.c_str(), 0700), 0);
    ASSERT_EQ(chmod(sticky.c_str(), 01777), 0);
    // The attacker's folder, in which the saver keeps a file.
    const std::string project = sticky + "/project";
    const std::string path = project + "/notes.md";
    ASSERT_EQ(run_as(Identity{}, [&] { return mkdir(project.c_str(), 0777) == 0 && chmod(project.c_str(), 0777) == 0 ? 0 : 1; }),
              0);
    write_file(path, "the saver's notes\n");
    ASSERT_EQ(run_as(Identity{}, [&] {
                  const bool swapped = rename(project.c_str(), (sticky + "/gone").c_str()) == 0 &&
                                       symlink(secret_dir.c_str(), project.c_str()) == 0;
                  return swapped ? 0 : 1;
              }),
              0);
    std::string error;
    EXPECT_FALSE(write_file_atomically(path, "typed\n", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(read_file(victim), "PRECIOUS victim notes\n");
    EXPECT_EQ(entries_in(secret_dir), 1);
    // Deeper on the path, and through a link to the link, alike.
    const std::string deeper = shared.path() + "/via";
    ASSERT_EQ(symlink(project.c_str(), deeper.c_str()), 0);
    EXPECT_FALSE(write_file_atomically(deeper + "/notes.md", "typed\n", &error));
    EXPECT_EQ(read_file(victim), "PRECIOUS victim notes\n");

    // The same link made by the folder's owner is followed.
    ASSERT_EQ(unlink(project.c_str()), 0);
    ASSERT_EQ(symlink(secret_dir.c_str(), project.c_str()), 0);
    ASSERT_TRUE(write_file_atomically(path, "typed\n", &error)) << error;
    EXPECT_EQ(read_file(victim), "typed\n");
}

}  // namespace
}  // namespace lumra
