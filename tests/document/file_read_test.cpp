// Reading document files whole, and refusing what is not an ordinary file.
#include "document/file_read.h"
#include "document/markdown_parser.h"
#include "support/desktop.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace lumra {
namespace {

using test::make_temp_dir;
using test::write_file;

// Runs `body` in a child process and returns its exit status, or -1 when it
// has not ended by the deadline (it is then killed): a read that blocks or
// never ends fails the test instead of hanging it.
int run_with_deadline(bool (*body)(const std::string&), const std::string& path)
{
    const pid_t pid = fork();
    if (pid == 0) _exit(body(path) ? 0 : 1);
    if (pid < 0) return -2;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
}

// True when the file is refused with a reason and nothing read.
bool refused(const std::string& path)
{
    std::string out = "stale", error;
    return !read_regular_file(path, &out, &error) && out.empty() && !error.empty();
}

bool parse_refused(const std::string& path)
{
    MarkdownParser parser;
    Document doc;
    doc.blocks.emplace_back();
    std::string error;
    return !parser.parse_file(path, doc, &error) && doc.blocks.size() == 1 && !error.empty();
}

TEST(ReadRegularFile, ReadsRawBytes)
{
    const std::string dir = make_temp_dir("read-bytes");
    const std::string bytes("a\r\nb\0c\rd", 8);
    write_file(dir + "/raw.md", bytes);
    std::string out, error;
    ASSERT_TRUE(read_regular_file(dir + "/raw.md", &out, &error)) << error;
    EXPECT_EQ(out, bytes);
    write_file(dir + "/empty.md", "");
    ASSERT_TRUE(read_regular_file(dir + "/empty.md", &out, &error)) << error;
    EXPECT_EQ(out, "");
    // Its size is reported as 0, so the size is not trusted to find the end.
    ASSERT_TRUE(read_regular_file("/proc/self/status", &out, &error)) << error;
    EXPECT_NE(out.find("Pid:"), std::string::npos);
}

TEST(ReadRegularFile, RefusesWhatIsNoOrdinaryFileWithoutBlocking)
{
    const std::string dir = make_temp_dir("read-refused");
    ASSERT_EQ(mkfifo((dir + "/fifo.md").c_str(), 0600), 0);
    // Sparse, so it costs no disk space; refused by its size alone.
    const int fd = open((dir + "/huge.md").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(kMaxFileBytes) + 1), 0);
    close(fd);
    const std::string paths[] = {
        dir + "/missing.md", dir, dir + "/fifo.md", "/dev/zero", "/dev/null",
        dir + "/huge.md",    "/proc/self/mem", "",
    };
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        EXPECT_EQ(run_with_deadline(refused, path), 0);
        EXPECT_EQ(run_with_deadline(parse_refused, path), 0) << "the parser reads the same way";
    }
}

TEST(ReadRegularFile, GivesTheReason)
{
    const std::string dir = make_temp_dir("read-reason");
    std::string out, error;
    EXPECT_FALSE(read_regular_file(dir + "/missing.md", &out, &error));
    EXPECT_EQ(error, "No such file or directory");
    EXPECT_FALSE(read_regular_file(dir, &out, &error));
    EXPECT_EQ(error, "Is a directory");
    EXPECT_FALSE(read_regular_file("/dev/null", &out, &error));
    EXPECT_EQ(error, "not a regular file");
}

}  // namespace
}  // namespace lumra
