// Writing a whole text to a descriptor while signals interrupt the writes.
#include "document/file_write.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>

namespace lumra {
namespace {

std::atomic<int> g_interrupts{0};

void count_interrupt(int) { g_interrupts.fetch_add(1); }

// The scheduler state of one of this process's threads ('S' while it sleeps
// in a call such as a blocked write).
char thread_state(pid_t tid)
{
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
}

// Fills the pipe until a write would block; returns the bytes it took.
size_t fill_pipe(int fd)
{
    const int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    const std::string block(4096, 'f');
    size_t filled = 0;
    for (;;) {
        const ssize_t n = write(fd, block.data(), block.size());
        if (n <= 0) break;
        filled += static_cast<size_t>(n);
    }
    fcntl(fd, F_SETFL, flags);
    return filled;
}

TEST(WriteAll, GoesOnAfterSignalsInterruptABlockedWrite)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const size_t filled = fill_pipe(fds[1]);
    struct sigaction action{};
    struct sigaction previous{};
    action.sa_handler = count_interrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocked write returns EINTR
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);

    std::string text(200 * 1024, '\0');
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
    std::atomic<pid_t> writer_tid{0};
    bool written = false;
    std::atomic<bool> finished{false};
    std::thread writer([&] {
        writer_tid = static_cast<pid_t>(syscall(SYS_gettid));
        written = write_all(fds[1], text);
        // The reader below then ends at the end of the pipe, whether or not all was written.
        close(fds[1]);
        finished = true;
    });
    const pthread_t writer_handle = writer.native_handle();
    while (writer_tid.load() == 0) std::this_thread::yield();
    // Each signal lands while the writer sleeps in its write to the full pipe.
    for (int i = 0; i < 3 && !finished; ++i) {
        while (!finished && thread_state(writer_tid) != 'S') std::this_thread::yield();
        if (finished) break;
        const int before = g_interrupts.load();
        pthread_kill(writer_handle, SIGUSR1);
        while (g_interrupts.load() == before) std::this_thread::yield();
    }
    EXPECT_FALSE(finished) << "the writer gave up while the pipe was full";
    std::string got;
    std::string chunk(65536, '\0');
    while (got.size() < filled + text.size()) {
        const ssize_t n = read(fds[0], chunk.data(), chunk.size());
        if (n <= 0) break;
        got.append(chunk.data(), static_cast<size_t>(n));
    }
    writer.join();
    sigaction(SIGUSR1, &previous, nullptr);
    close(fds[0]);
    EXPECT_TRUE(written);
    ASSERT_EQ(got.size(), filled + text.size());
    EXPECT_TRUE(got.compare(filled, text.size(), text) == 0);
}

TEST(WriteAll, AFailedWriteIsReportedAsFailed)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    struct sigaction ignore{};
    struct sigaction previous{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ASSERT_EQ(sigaction(SIGPIPE, &ignore, &previous), 0);
    EXPECT_FALSE(write_all(fds[1], "text with no reader"));
    sigaction(SIGPIPE, &previous, nullptr);
    close(fds[1]);
    const int bad = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(bad, 0);
    EXPECT_FALSE(write_all(bad, "read-only descriptor"));
    close(bad);
    EXPECT_TRUE(write_all(-1, "")) << "nothing to write is no failure";
}

}  // namespace
}  // namespace lumra
