// Reading a document's bytes, replacing its file safely, and the print page's
// file.
#include "app/file_io.h"
#include "app/print_file.h"
#include "support/desktop.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lumra {
namespace {

using test::make_temp_dir;
using test::read_file;
using test::write_file;

mode_t mode_of(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

int entries_in(const std::string& dir)
{
    int n = 0;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") ++n;
        closedir(d);
    }
    return n;
}

TEST(ReadFileBytes, ReadsRawBytesAndReportsFailures)
{
    const std::string dir = make_temp_dir("read-bytes");
    write_file(dir + "/crlf.md", std::string("a\r\nb\0c", 6));
    std::string out, error;
    ASSERT_TRUE(read_file_bytes(dir + "/crlf.md", &out, &error));
    EXPECT_EQ(out, std::string("a\r\nb\0c", 6));
    EXPECT_FALSE(read_file_bytes(dir + "/missing.md", &out, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(read_file_bytes(dir, &out, &error));  // a directory reads as an error
    EXPECT_TRUE(out.empty());
}

TEST(WriteFileAtomically, ReplacesTheFileKeepingItsMode)
{
    const std::string dir = make_temp_dir("atomic-write");
    const std::string path = dir + "/doc.md";
    write_file(path, "old text that is longer\n");
    chmod(path.c_str(), 0640);
    std::string error;
    ASSERT_TRUE(write_file_atomically(path, "new\n", &error)) << error;
    EXPECT_EQ(read_file(path), "new\n");
    EXPECT_EQ(mode_of(path), 0640u);
    EXPECT_EQ(entries_in(dir), 1) << "no temporary file stays behind";

    ASSERT_TRUE(write_file_atomically(dir + "/fresh.md", "", &error)) << error;
    EXPECT_EQ(read_file(dir + "/fresh.md"), "");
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
    ASSERT_EQ(symlink("real/target.md", (dir + "/link.md").c_str()), 0);
    ASSERT_EQ(symlink((dir + "/link.md").c_str(), (dir + "/link2.md").c_str()), 0);
    std::string error;
    ASSERT_TRUE(write_file_atomically(dir + "/link2.md", "through two links", &error)) << error;
    struct stat st;
    ASSERT_EQ(lstat((dir + "/link.md").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link itself stays a link";
    EXPECT_EQ(read_file(dir + "/real/target.md"), "through two links");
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
    EXPECT_FALSE(write_file_atomically(dir + "/notadir/doc.md", "text", &error));
    EXPECT_FALSE(error.empty());
    // A directory is never replaced by a file.
    mkdir((dir + "/sub").c_str(), 0755);
    EXPECT_FALSE(write_file_atomically(dir + "/sub", "text", &error));
    struct stat st;
    ASSERT_EQ(stat((dir + "/sub").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

// Root ignores directory permissions, so the read-only case runs as an
// unprivileged user in a child process when needed.
TEST(WriteFileAtomically, ReadOnlyDirectory)
{
    const std::string dir = make_temp_dir("atomic-readonly");
    const std::string sub = dir + "/ro";
    mkdir(sub.c_str(), 0755);
    write_file(sub + "/doc.md", "original\n");
    chmod((sub + "/doc.md").c_str(), 0666);
    chmod(dir.c_str(), 0755);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(sub.c_str(), 65534, 65534), 0);
    }
    chmod(sub.c_str(), 0555);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
        std::string error;
        const bool ok = write_file_atomically(sub + "/doc.md", "replaced\n", &error);
        _exit(ok ? 1 : (error.empty() ? 2 : 0));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    chmod(sub.c_str(), 0755);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read_file(sub + "/doc.md"), "original\n");
    EXPECT_EQ(entries_in(sub), 1);
}

TEST(PrintPage, WritesIntoThePreferencesDirectory)
{
    const std::string dir = make_temp_dir("print page") + "/";
    std::string path;
    ASSERT_EQ(write_print_page("<p>one</p>", dir, "/nonexistent", &path), PrintWrite::Written);
    EXPECT_EQ(path, dir + "print.html");
    ASSERT_EQ(write_print_page("<p>2</p>", dir, "/nonexistent", &path), PrintWrite::Written);
    EXPECT_EQ(read_file(path), "<p>2</p>");
}

TEST(PrintPage, FallbackFileIsFreshAndPrivate)
{
    const std::string tmp = make_temp_dir("print-fallback");
    std::string first, second;
    ASSERT_EQ(write_print_page("<p>a</p>", "", tmp, &first), PrintWrite::Written);
    ASSERT_EQ(write_print_page("<p>b</p>", "", tmp, &second), PrintWrite::Written);
    EXPECT_NE(first, second);
    EXPECT_EQ(first.rfind(tmp + "/lumra-print-", 0), 0u);
    EXPECT_EQ(first.substr(first.size() - 5), ".html");
    EXPECT_EQ(read_file(first), "<p>a</p>");
    EXPECT_EQ(mode_of(first), 0600u);
}

TEST(PrintPage, UnwritablePlacesAreReported)
{
    std::string path;
    EXPECT_EQ(write_print_page("x", "/nonexistent/dir/", "/tmp", &path), PrintWrite::OpenFailed);
    EXPECT_EQ(path, "/nonexistent/dir/print.html");
    EXPECT_EQ(write_print_page("x", "", "/nonexistent", &path), PrintWrite::OpenFailed);
    if (access("/dev/full", W_OK) == 0) {
        const std::string dir = make_temp_dir("print-full") + "/";
        ASSERT_EQ(symlink("/dev/full", (dir + "print.html").c_str()), 0);
        EXPECT_EQ(write_print_page("x", dir, "/tmp", &path), PrintWrite::WriteFailed);
    }
}

}  // namespace
}  // namespace lumra
