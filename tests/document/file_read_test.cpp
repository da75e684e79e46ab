// Reading document files whole, and refusing what is not an ordinary file.
#include "document/file_read.h"
#include "document/markdown_parser.h"
#include "document/peak_estimate.h"
#include "support/desktop.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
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

// The memory the stand-in reports, set by each case.
std::uint64_t g_available = 0;
std::uint64_t stand_in_memory() { return g_available; }

constexpr std::uint64_t kNoLimitKnown = std::numeric_limits<std::uint64_t>::max();

// A file of `size` bytes that costs no disk space.
std::string sparse_file(const std::string& dir, const std::string& name, std::uint64_t size)
{
    const std::string path = dir + "/" + name;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
    close(fd);
    return path;
}

// The reason given for a file whose editor-mode need is `bytes`, told as `how`.
std::string needs(const char* how, std::uint64_t bytes)
{
    const std::uint64_t tenths = std::max<std::uint64_t>(1, (bytes + 99'999'999) / 100'000'000);
    return std::string("too large for the memory available (needs ") + how + " " +
           std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " GB)";
}

// Refused while it is read: the estimate of the whole file.
std::string needs_about(std::uint64_t bytes) { return needs("about", bytes); }

// Refused before a byte is read: only the least estimate of its size is known.
std::string needs_at_least(std::uint64_t bytes) { return needs("at least", bytes); }

TEST(ReadRegularFile, AdmitsByTheEditorEstimate)
{
    const std::string dir = make_temp_dir("read-memory");
    std::string text;
    for (int i = 0; i < 20; ++i) text += "# Title\n\nSome *words*, `code` and a | b.\n- item\n\n";
    write_file(dir + "/small.md", text);
    const std::string small = dir + "/small.md";
    const std::uint64_t need = estimate_peak(text).editor;
    ASSERT_GT(need, least_peak(text.size()).editor) << "the text's shape costs more than its size";
    constexpr std::uint64_t kBig = 100'000'000;
    const std::string big = sparse_file(dir, "big.md", kBig);
    const std::string huge = sparse_file(dir, "huge.md", kMaxFileBytes + 1);
    struct Case {
        std::string path;
        std::uint64_t available;
        std::string error;  // empty: read
    };
    const Case cases[] = {
        {small, need, ""},
        {small, need - 1, needs_about(need)},
        {small, least_peak(text.size()).editor, needs_about(need)},
        {small, 0, needs_at_least(least_peak(text.size()).editor)},
        // Refused by its size alone: the need is the least of that size.
        {big, least_peak(kBig).editor - 1, needs_at_least(least_peak(kBig).editor)},
        {big, 1000, needs_at_least(least_peak(kBig).editor)},
        {huge, kNoLimitKnown, "larger than 1 GiB"},
        {huge, 1000, "larger than 1 GiB"},
        // Files under /proc report a size of 0: the read itself is counted.
        {"/proc/self/status", least_peak(0).editor, needs_about(1)},
        {"/proc/self/status", least_peak(0).editor - 1, needs_at_least(least_peak(0).editor)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " with " + std::to_string(c.available) + " bytes available");
        g_available = c.available;
        std::string out = "stale", error;
        const bool ok = read_regular_file(c.path, &out, &error, stand_in_memory);
        EXPECT_EQ(ok, c.error.empty());
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(out, ok ? text : "");
    }
    struct stat st;
    ASSERT_EQ(stat(big.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, static_cast<off_t>(kBig)) << "a refused file is left as it was";
}

// Bytes this process has read so far, by /proc/self/io.
std::uint64_t bytes_read_so_far()
{
    std::string io, error;
    EXPECT_TRUE(read_regular_file("/proc/self/io", &io, &error)) << error;
    const size_t at = io.find("rchar: ");
    return at == std::string::npos ? 0 : std::stoull(io.substr(at + 7));
}

TEST(ReadRegularFile, StopsReadingOnceWhatItReadIsTooMuch)
{
    // Line ends cost far more than bytes: admitted by its size, the file is
    // refused after its first part.
    const std::string dir = make_temp_dir("read-part");
    const std::string text(32 << 20, '\n');
    write_file(dir + "/lines.md", text);
    g_available = least_peak(text.size()).editor;
    std::string out = "stale", error;
    const std::uint64_t before = bytes_read_so_far();
    EXPECT_FALSE(read_regular_file(dir + "/lines.md", &out, &error, stand_in_memory));
    const std::uint64_t read = bytes_read_so_far() - before;
    EXPECT_EQ(out, "");
    EXPECT_LT(read, text.size() / 2);
    // The need given is that of the whole file, from the part read.
    const std::string prefix = "too large for the memory available (needs about ";
    ASSERT_EQ(error.substr(0, prefix.size()), prefix) << error;
    const double need_gb = std::stod(error.substr(prefix.size()));
    const double whole_gb = static_cast<double>(estimate_peak(text).editor) / 1e9;
    EXPECT_NEAR(need_gb, whole_gb, whole_gb * 0.05 + 0.1);
}

TEST(ReadRegularFile, TheAdmissionScalesTheEstimateAndGivesTheBudget)
{
    const std::string dir = make_temp_dir("read-budget");
    const std::string text(1 << 20, '\n');
    write_file(dir + "/lines.md", text);
    const std::uint64_t need = estimate_peak(text).editor;
    g_available = need / 2;
    std::string out, error;
    MemoryBudget budget{12345};
    EXPECT_FALSE(read_regular_file(dir + "/lines.md", &out, &error, Admission{stand_in_memory}, &budget));
    EXPECT_TRUE(error.starts_with(kTooLargeForMemory)) << error;
    // Standing for a shape the estimate under-counts, a test halves it and more.
    const std::uint64_t before = resident_memory();
    ASSERT_TRUE(read_regular_file(dir + "/lines.md", &out, &error,
                                  Admission{stand_in_memory, 0.25}, &budget))
        << error;
    EXPECT_EQ(out, text);
    // The budget is what was available on top of what the process held then.
    EXPECT_GE(budget.ceiling, before / 2 + g_available);
    EXPECT_LE(budget.ceiling, resident_memory() + g_available);
    g_available = kNoLimitKnown;
    ASSERT_TRUE(read_regular_file(dir + "/lines.md", &out, &error, Admission{stand_in_memory},
                                  &budget));
    EXPECT_EQ(budget.ceiling, kUnknownMemory);
}

TEST(ReadRegularFile, ReadsASystemFileIntoASmallBuffer)
{
    // Files under /proc and /sys report a size of 0 or one page, whatever they hold.
    for (const char* path : {"/proc/self/status", "/proc/meminfo", "/proc/self/mountinfo"}) {
        SCOPED_TRACE(path);
        std::string out, error;
        ASSERT_TRUE(read_regular_file(path, &out, &error)) << error;
        EXPECT_FALSE(out.empty());
        EXPECT_LT(out.capacity(), 4 * out.size() + 8192);
    }
    const std::string dir = make_temp_dir("read-small");
    const std::string text(10000, 'a');
    write_file(dir + "/page.md", text);
    std::string out, error;
    ASSERT_TRUE(read_regular_file(dir + "/page.md", &out, &error)) << error;
    EXPECT_EQ(out, text);
    EXPECT_LT(out.capacity(), 2 * text.size());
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
    sparse_file(dir, "huge.md", kMaxFileBytes + 1);  // refused by its size alone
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
