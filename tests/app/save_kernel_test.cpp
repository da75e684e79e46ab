// A save against what the kernel does of its own accord: a write clears
// set-id bits and file capabilities, a link under /proc may name no path,
// and an append-only folder refuses renames and removals.
#include "app/save/save.h"
#include "save_support.h"
#include "support/desktop.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace lumra {
namespace {

using test::entries_of;
using test::Identity;
using test::inode_of;
using test::mode_of;
using test::read_file;
using test::run_as;
using test::SharedTempDir;
using test::StateHome;
using test::write_file;

// A document in a folder the saver may write, and the saver's state folder.
struct PrivilegedDoc {
    SharedTempDir dir{"save-setid"};
    std::string sub = dir.path() + "/docs";
    std::string doc = sub + "/doc.md";
    std::string state = dir.path() + "/state";

    PrivilegedDoc(uid_t owner, gid_t group, mode_t mode, const Identity& saver, bool linked)
    {
        EXPECT_EQ(mkdir(sub.c_str(), 0777), 0);
        EXPECT_EQ(chmod(sub.c_str(), 0777), 0);
        EXPECT_EQ(mkdir(state.c_str(), 0700), 0);
        EXPECT_EQ(chown(state.c_str(), saver.uid, saver.gid), 0);
        write_file(doc, "old\n");
        EXPECT_EQ(chown(doc.c_str(), owner, group), 0);
        EXPECT_EQ(chmod(doc.c_str(), mode), 0);
        if (linked) {
            EXPECT_EQ(link(doc.c_str(), (sub + "/link.md").c_str()), 0);
        }
    }

    // Saves "new\n" as `saver`: 0 when saved with this warning, 1 when not saved, 2 for another warning.
    int save_as(const Identity& saver, const std::string& expected) const
    {
        return run_as(saver, [&] {
            setenv("XDG_STATE_HOME", state.c_str(), 1);
            std::string error, warning;
            if (!write_file_atomically(doc, "new\n", &error, &warning)) return 1;
            return warning == expected ? 0 : 2;
        });
    }
};

// Set-id bits survive a save by rename and, where the saver owns the file,
// one in place; where the saver may not set them again, the warning says so.
TEST(SavePrivileges, SetIdBitsAreKeptOrTheWarningSaysSo)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as the file's owner";
    const Identity owner{4201, 4201, {}};
    const Identity member{4201, 4201, {4300}};
    const std::string lost = "the write cleared its set-id bits, which could not be set again";
    struct Case {
        const char* what;
        uid_t uid;
        gid_t gid;
        mode_t mode;
        Identity saver;
        bool linked;
        mode_t after;
        std::string warning;
    };
    const Case cases[] = {
        {"set-user-ID, by rename", 4201, 4201, 04755, owner, false, 04755, ""},
        {"set-group-ID, by rename", 4201, 4201, 02755, owner, false, 02755, ""},
        {"set-user-ID, in place", 4201, 4201, 04755, owner, true, 04755, ""},
        {"set-group-ID, in place", 4201, 4201, 02775, owner, true, 02775, ""},
        {"another user's file, in place", 4202, 4300, 06775, member, true, 0775, lost},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PrivilegedDoc d(c.uid, c.gid, c.mode, c.saver, c.linked);
        const ino_t before = inode_of(d.doc);
        EXPECT_EQ(d.save_as(c.saver, c.warning), 0);
        EXPECT_EQ(read_file(d.doc), "new\n");
        EXPECT_EQ(mode_of(d.doc), c.after);
        EXPECT_EQ(inode_of(d.doc) == before, c.linked);
    }
}

// A version 2 capability set of cap_net_raw, permitted and effective, as the
// kernel keeps it in security.capability.
std::string net_raw_capability()
{
    const uint32_t blob[5] = {0x02000000u | 1u, 1u << 13, 0, 0, 0};
    return std::string(reinterpret_cast<const char*>(blob), sizeof blob);
}

std::string capability_of(const std::string& path)
{
    char value[64];
    const ssize_t n = getxattr(path.c_str(), "security.capability", value, sizeof value);
    return n < 0 ? "<none>" : std::string(value, static_cast<size_t>(n));
}

// Root's save keeps a file's capabilities, by rename and in place; a user,
// who may not set them again, is warned of their loss.
TEST(SavePrivileges, FileCapabilitiesAreKeptOrTheWarningSaysSo)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs root to set file capabilities";
    const std::string caps = net_raw_capability();
    const Identity root{0, 0, {}};
    const Identity user{4201, 4201, {}};
    struct Case {
        const char* what;
        Identity saver;
        bool linked;
        std::string after;
        std::string warning;
    };
    const Case cases[] = {
        {"root, by rename", root, false, caps, ""},
        {"root, in place", root, true, caps, ""},
        {"the user's own file", user, false, "<none>",
         "the write cleared its file capabilities, which could not be set again"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PrivilegedDoc d(c.saver.uid, c.saver.gid, 0755, c.saver, c.linked);
        if (setxattr(d.doc.c_str(), "security.capability", caps.data(), caps.size(), 0) != 0)
            GTEST_SKIP() << "file capabilities cannot be set here: " << std::strerror(errno);
        const ino_t before = inode_of(d.doc);
        EXPECT_EQ(d.save_as(c.saver, c.warning), 0);
        EXPECT_EQ(read_file(d.doc), "new\n");
        EXPECT_EQ(capability_of(d.doc), c.after);
        EXPECT_EQ(inode_of(d.doc) == before, c.linked || c.saver.uid != 0) << "in place where not root";
    }
}

// A /proc/self/fd/N or /dev/fd/N name of a deleted file is refused, where it
// once made a file "NAME (deleted)"; that of a live file saves the file.
TEST(SaveFolders, ALinkUnderProcToADeletedFileIsRefused)
{
    const SharedTempDir dir("save-proc-link");
    const std::string doc = dir.path() + "/doc.md";
    write_file(doc, "old\n");
    const int fd = open(doc.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const std::string number = std::to_string(fd);
    std::string error;
    ASSERT_TRUE(write_file_atomically("/proc/self/fd/" + number, "live\n", &error)) << error;
    EXPECT_EQ(read_file(doc), "live\n");

    ASSERT_EQ(unlink(doc.c_str()), 0);
    const std::string fd_dirs[] = {"/proc/self/fd/", "/dev/fd/"};
    for (const std::string& fd_dir : fd_dirs) {
        SCOPED_TRACE(fd_dir);
        error.clear();
        EXPECT_FALSE(write_file_atomically(fd_dir + number, "typed\n", &error));
        EXPECT_NE(error.find("/proc"), std::string::npos) << error;
        EXPECT_TRUE(entries_of(dir.path()).empty()) << entries_of(dir.path()).front();
    }
    close(fd);
}

// Sets the inode flags `flags` of the folder while it lives, and clears them after.
class FolderFlags {
public:
    FolderFlags(const std::string& dir, int flags)
        : fd_(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)), flags_(flags)
    {
        int now = 0;
        if (fd_ < 0 || ioctl(fd_, FS_IOC_GETFLAGS, &now) != 0) return;
        now |= flags;
        set_ = ioctl(fd_, FS_IOC_SETFLAGS, &now) == 0;
    }
    ~FolderFlags()
    {
        int now = 0;
        if (set_ && ioctl(fd_, FS_IOC_GETFLAGS, &now) == 0) {
            now &= ~flags_;
            ioctl(fd_, FS_IOC_SETFLAGS, &now);
        }
        if (fd_ >= 0) close(fd_);
    }
    FolderFlags(const FolderFlags&) = delete;
    FolderFlags& operator=(const FolderFlags&) = delete;
    bool set() const { return set_; }

private:
    int fd_;
    int flags_;
    bool set_ = false;
};

// An append-only folder cannot take a rename nor lose a temporary: the file
// is written in place and nothing is left in the folder.
TEST(SaveFolders, AnAppendOnlyFolderIsWrittenInPlace)
{
    const SharedTempDir dir("save-append-only");
    const std::string docs = dir.path() + "/docs";
    ASSERT_EQ(mkdir(docs.c_str(), 0755), 0);
    const std::string doc = docs + "/doc.md";
    write_file(doc, "old\n");
    const StateHome home(dir.path() + "/state");
    const FolderFlags append_only(docs, FS_APPEND_FL);
    if (!append_only.set()) GTEST_SKIP() << "the folder cannot be made append-only: " << std::strerror(errno);
    const ino_t before = inode_of(doc);
    std::string error;
    ASSERT_TRUE(write_file_atomically(doc, "new\n", &error)) << error;
    EXPECT_EQ(read_file(doc), "new\n");
    EXPECT_EQ(inode_of(doc), before);
    EXPECT_EQ(entries_of(docs), std::vector<std::string>{"doc.md"});
    // A new file there cannot be made by a rename either: refused, and nothing made.
    EXPECT_FALSE(write_file_atomically(docs + "/new.md", "text\n", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(entries_of(docs), std::vector<std::string>{"doc.md"});
}

}  // namespace
}  // namespace lumra
