// The hand-off message as the sender shapes it for a listener that reads at
// most kHandoffMessageMax bytes, the socket path the listener may take, and
// the real program's second start and restart.
#include "app/ipc.h"
#include "support/desktop.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

namespace lumra {
namespace {

using test::make_temp_dir;
using test::read_file;
using test::lines_of;
using test::write_file;

std::size_t count_of(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Absolute names no file has, so that the message carries them as given.
std::vector<std::string> missing_names(int count, std::size_t length)
{
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        std::string name = "/no-such-dir-" + std::to_string(i) + "-";
        name.resize(length - 3, 'p');
        names.push_back(name + ".md");
    }
    return names;
}

std::string current_directory()
{
    char* cwd = getcwd(nullptr, 0);
    const std::string dir = cwd ? cwd : "";
    std::free(cwd);
    return dir;
}

// Runs a part of a test in another working directory.
class ScopedWorkingDirectory {
public:
    explicit ScopedWorkingDirectory(const std::string& dir) : saved_(current_directory())
    {
        EXPECT_EQ(chdir(dir.c_str()), 0) << dir;
    }
    ~ScopedWorkingDirectory() { EXPECT_EQ(chdir(saved_.c_str()), 0) << saved_; }

private:
    std::string saved_;
};

// A working directory that has no name any more, as after another shell removed it.
class RemovedWorkingDirectory {
public:
    explicit RemovedWorkingDirectory(const std::string& dir) : in_(dir) { EXPECT_EQ(rmdir(dir.c_str()), 0); }

private:
    ScopedWorkingDirectory in_;
};

// --- the message --------------------------------------------------------------

struct FileLineCase {
    const char* what;
    std::string name;
    std::string line;  // "@" stands for the working directory
};

TEST(HandoffMessage, NamesArriveAbsoluteWithTheirLinksKept)
{
    const std::string made = make_temp_dir("handoff-links");
    ASSERT_FALSE(made.empty());
    ASSERT_EQ(mkdir((made + "/victim").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((made + "/shared").c_str(), 0755), 0);
    write_file(made + "/victim/doc.md", "# private\n");
    ASSERT_EQ(symlink((made + "/victim/doc.md").c_str(), (made + "/shared/doc.md").c_str()), 0);
    ASSERT_EQ(symlink((made + "/victim").c_str(), (made + "/shared/dir").c_str()), 0);
    ScopedWorkingDirectory in(made);
    const std::string cwd = current_directory();
    ASSERT_FALSE(cwd.empty());

    const FileLineCase cases[] = {
        {"a relative name through a link", "shared/doc.md", "@/shared/doc.md"},
        {"a relative name through a linked folder", "shared/dir/doc.md", "@/shared/dir/doc.md"},
        {"an absolute link", made + "/shared/doc.md", made + "/shared/doc.md"},
        {"\"..\" after a link is not cut away", "shared/dir/../doc.md", "@/shared/dir/../doc.md"},
        {"\"./\" and \"//\" stay", ".//victim/doc.md", "@/.//victim/doc.md"},
        {"a missing relative name", "missing.md", "@/missing.md"},
        {"a missing absolute name", "/no/such/missing.md", "/no/such/missing.md"},
        {"a name that reads as a command when relative", "RAISE", "@/RAISE"},
    };
    for (const FileLineCase& c : cases) {
        std::string line = c.line;
        if (line.front() == '@') line = cwd + line.substr(1);
        EXPECT_EQ(build_handoff({c.name}, false).text, "RAISE\n" + line + "\nMODE viewer\n") << c.what;
    }

}

// Without a named working directory a relative name would be read in the
// window's own, so it is not handed over, and standard error says why.
TEST(HandoffMessage, ARelativeNameWithoutAWorkingDirectoryIsNotHandedOver)
{
    const std::string made = make_temp_dir("handoff-gone");
    ASSERT_FALSE(made.empty());
    RemovedWorkingDirectory gone(made);
    ASSERT_TRUE(current_directory().empty()) << "the removed directory still has a name";
    const HandoffMessage m = build_handoff({"notes.md", "/abs/a.md", "RAISE", "./b.md"}, true);
    EXPECT_EQ(m.text, "RAISE\n/abs/a.md\nMODE editor\n");
    const std::string why = "the working folder has no name, so a relative name means nothing to the running window";
    EXPECT_EQ(m.unresolved, (std::vector<UnsentName>{{"notes.md", why}, {"RAISE", why}, {"./b.md", why}}));
    EXPECT_TRUE(m.refused.empty());
    const std::vector<std::string> lines = lines_of(handoff_report(m));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "lumra: not handed over, " + why + ": notes.md");
}

std::string real_path(const std::string& path)
{
    char* real = realpath(path.c_str(), nullptr);
    const std::string out = real ? real : "";
    std::free(real);
    return out;
}

struct OwnNameCase {
    std::string name;
    std::string line;  // empty: not handed over
    std::string in;    // the working directory; empty: the test's
};

// Names of the sender's own things under /proc and /dev mean its working
// directory and its descriptors: they go as the paths those reach in the
// sender, or not at all where no path reaches them.
TEST(HandoffMessage, NamesOfTheSendersOwnAreResolvedInIt)
{
    const std::string made = make_temp_dir("handoff-own");
    ASSERT_FALSE(made.empty());
    const std::string dir = real_path(made);
    write_file(dir + "/held.md", "# held\n");
    write_file(dir + "/gone.md", "# gone\n");
    const int held = open((dir + "/held.md").c_str(), O_RDONLY | O_CLOEXEC);
    const int gone = open((dir + "/gone.md").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_GE(gone, 0);
    ASSERT_EQ(unlink((dir + "/gone.md").c_str()), 0);
    int pipe_fds[2];
    ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
    // Standard input is the held file for the while.
    const int saved_stdin = dup(0);
    ASSERT_GE(dup2(held, 0), 0);
    ASSERT_EQ(symlink("/proc/self", (dir + "/self").c_str()), 0);
    ASSERT_EQ(symlink("/dev/stdin", (dir + "/input").c_str()), 0);
    ASSERT_EQ(symlink("held.md", (dir + "/link.md").c_str()), 0);
    ScopedWorkingDirectory in(dir);
    const std::string h = std::to_string(held);
    const std::string pid = std::to_string(getpid());
    std::string up;  // from the working directory up to the root
    for (std::size_t at = dir.find('/'); at != std::string::npos; at = dir.find('/', at + 1)) up += "../";
    const OwnNameCase cases[] = {
        {"/proc/self/cwd/notes.md", dir + "/notes.md"},
        {"/proc/thread-self/cwd/notes.md", dir + "/notes.md"},
        {"/proc//self/./cwd/sub/../notes.md", dir + "/sub/../notes.md"},
        {"/proc/self/root" + dir + "/notes.md", dir + "/notes.md"},
        {"/dev/fd/" + h, dir + "/held.md"},
        {"/proc/self/fd/" + h, dir + "/held.md"},
        {"/dev/stdin", dir + "/held.md"},
        {"/dev/fd/" + std::to_string(gone), ""},
        {"/dev/fd/" + std::to_string(pipe_fds[0]), ""},
        {"/proc/self/status", ""},
        {"/proc/self/fd/999999", ""},
        {"/dev/fd", ""},
        // Relative names mean what they mean joined to the working directory.
        {"stdin", dir + "/held.md", "/dev"},
        {"./fd/" + h, dir + "/held.md", "/dev"},
        {"fd/" + std::to_string(pipe_fds[0]), "", "/dev"},
        {h, dir + "/held.md", "/proc/self/fd"},
        {up + "proc/self/cwd/notes.md", dir + "/notes.md"},
        // "..", and links on the way, reach /proc as well as its name does.
        {"/dev/../proc/self/cwd/notes.md", dir + "/notes.md"},
        {"/dev/fd/../cwd/notes.md", dir + "/notes.md"},
        {"self/cwd/notes.md", dir + "/notes.md"},
        {dir + "/self/fd/" + h, dir + "/held.md"},
        {"input", dir + "/held.md"},
        {"/proc/self/cwd/self/cwd/notes.md", dir + "/notes.md"},
        {"/proc/self/cwd/self/status", ""},
        {"/proc/self/cwd/../" + up + "proc/self/cwd/notes.md", dir + "/notes.md"},
        // A process's folder under /proc goes with the process.
        {"/proc/" + pid + "/cwd/notes.md", dir + "/notes.md"},
        {"/proc/" + pid + "/status", ""},
        // Past /proc, links and ".." stay as written.
        {"/proc/self/cwd/link.md", dir + "/link.md"},
        {"/proc/self/cwd/./link.md/../held.md", dir + "/link.md/../held.md"},
    };
    for (const OwnNameCase& c : cases) {
        SCOPED_TRACE(c.name + " in " + (c.in.empty() ? dir : c.in));
        std::optional<ScopedWorkingDirectory> elsewhere;
        if (!c.in.empty()) elsewhere.emplace(c.in);
        const HandoffMessage m = build_handoff({c.name}, false);
        if (c.line.empty()) {
            EXPECT_EQ(m.text, "RAISE\nMODE viewer\n");
            EXPECT_EQ(m.unresolved.size(), 1u);
            if (!m.unresolved.empty()) EXPECT_EQ(m.unresolved[0].name, c.name);
        } else {
            EXPECT_EQ(m.text, "RAISE\n" + c.line + "\nMODE viewer\n");
            EXPECT_TRUE(m.unresolved.empty());
        }
    }
    dup2(saved_stdin, 0);
    for (int fd : {saved_stdin, held, gone, pipe_fds[0], pipe_fds[1]}) close(fd);
}

TEST(HandoffMessage, FillsTheListenersReadWithWholeLinesAndKeepsTheModeLine)
{
    // "RAISE\n" and "MODE editor\n" leave 4077 bytes: three lines of 1359.
    const std::vector<std::string> three = missing_names(3, 1358);
    std::vector<std::string> files = three;
    files.push_back("x.md");
    files.push_back(std::string(5000, 'y'));
    files.push_back("z.md");

    const HandoffMessage m = build_handoff(files, true);
    EXPECT_EQ(m.text.size(), kHandoffMessageMax);
    EXPECT_EQ(m.text, "RAISE\n" + three[0] + "\n" + three[1] + "\n" + three[2] + "\nMODE editor\n");
    EXPECT_EQ(m.left_out, (std::vector<std::string>{"x.md", std::string(5000, 'y'), "z.md"}))
        << "the files after the first that does not fit stay out too, in order";
    EXPECT_TRUE(m.refused.empty());

    const HandoffMessage alone = build_handoff({std::string(5000, 'y'), "later.md"}, false);
    EXPECT_EQ(alone.text, "RAISE\nMODE viewer\n");
    EXPECT_EQ(alone.left_out.size(), 2u);
}

TEST(HandoffMessage, RefusesNamesThatWouldArriveAsOtherLines)
{
    const std::string dir = make_temp_dir("handoff-names");
    ASSERT_FALSE(dir.empty());
    const std::string real_lf = dir + "/real\nname.md";
    write_file(real_lf, "# real\n");

    const std::vector<std::string> files = {"/d/kept.md", "/d/two\nlines.md", real_lf, "", "/d/MODE viewer\r",
                                            "/d/last.md"};
    const HandoffMessage m = build_handoff(files, false);
    EXPECT_EQ(m.text, "RAISE\n/d/kept.md\n/d/MODE viewer\r\n/d/last.md\nMODE viewer\n");
    EXPECT_EQ(m.refused, (std::vector<std::string>{"/d/two\nlines.md", real_lf, ""}));
    EXPECT_TRUE(m.left_out.empty());
    EXPECT_TRUE(m.unresolved.empty());
    EXPECT_EQ(parse_handoff_message(m.text, false),
              (std::vector<IpcCommand>{{IpcCommand::Kind::Raise, {}},
                                       {IpcCommand::Kind::Open, "/d/kept.md"},
                                       {IpcCommand::Kind::Open, "/d/MODE viewer\r"},
                                       {IpcCommand::Kind::Open, "/d/last.md"},
                                       {IpcCommand::Kind::ModeViewer, {}}}));
}

TEST(HandoffMessage, ReportNamesEveryFileLeftOutOnALineOfItsOwn)
{
    HandoffMessage m;
    m.refused = {"two\nlines.md", "RAISE"};
    m.left_out = {"/d/late.md"};
    const std::string report = handoff_report(m);
    const std::vector<std::string> lines = lines_of(report);
    ASSERT_EQ(lines.size(), 3u) << report;
    EXPECT_NE(lines[0].find("two\\nlines.md"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("RAISE"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("/d/late.md"), std::string::npos) << lines[2];
    for (const std::string& line : lines) EXPECT_EQ(line.rfind("lumra: ", 0), 0u) << line;
    EXPECT_EQ(handoff_report(build_handoff({"a.md"}, true)), "") << "nothing left out, nothing said";
}

// --- the socket path ------------------------------------------------------------

bool exists(const std::string& path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

TEST(HandoffSocketPath, AFileThatIsNoSocketIsNeverRemoved)
{
    const std::string dir = make_temp_dir("handoff-path");
    ASSERT_FALSE(dir.empty());
    const std::string cut = dir + "/" + std::string(200, 's') + ".sock";
    ASSERT_NE(ipc_address_path(cut), cut);
    ASSERT_EQ(ipc_address_path(cut).rfind(dir + "/", 0), 0u) << "the cut must fall inside the test directory";
    const std::string target = dir + "/target";
    write_file(target, "target");

    for (const std::string& path : {cut, dir + "/lumra.sock"}) {
        const std::string at = ipc_address_path(path);
        for (bool link : {false, true}) {
            if (link) {
                ASSERT_EQ(symlink(target.c_str(), at.c_str()), 0);
            } else {
                write_file(at, "unrelated");
            }
            {
                IpcListener listener;
                EXPECT_FALSE(listener.setup(path)) << at;
                EXPECT_EQ(listener.fd, -1);
                EXPECT_FALSE(send_handoff(path, "RAISE\n")) << "no instance listens there";
            }
            struct stat st {};
            ASSERT_EQ(lstat(at.c_str(), &st), 0) << at << " was removed";
            EXPECT_TRUE(link ? S_ISLNK(st.st_mode) : S_ISREG(st.st_mode));
            EXPECT_EQ(read_file(at), link ? "target" : "unrelated");
            ASSERT_EQ(unlink(at.c_str()), 0);
        }
        IpcListener listener;
        ASSERT_TRUE(listener.setup(path)) << "with the path free the listener binds";
        listener.cleanup();
        EXPECT_FALSE(exists(at));
    }
    EXPECT_EQ(read_file(target), "target");
}

// --- the real program -------------------------------------------------------------

// One connection as a listener saw it: at most kHandoffMessageMax bytes,
// and whether the peer sent more than that.
struct Received {
    std::string bytes;
    bool more = false;
};

// A listener that takes at most kHandoffMessageMax bytes from a connection
// and then closes it, as the running window does, on a thread of its own.
class ReadingListener {
public:
    explicit ReadingListener(const std::string& path)
    {
        unlink(path.c_str());
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        path.copy(addr.sun_path, sizeof(addr.sun_path) - 1);
        if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || listen(fd_, 5) != 0) {
            close(fd_);
            fd_ = -1;
            return;
        }
        thread_ = std::thread([this] { loop(); });
    }
    ~ReadingListener() { stop(); }

    bool ok() const { return fd_ >= 0; }

    // Stops serving after the connections already waiting.
    std::vector<Received> stop()
    {
        if (thread_.joinable()) {
            stopping_ = true;
            thread_.join();
            while (serve_one()) {}
        }
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
        std::lock_guard<std::mutex> lock(mutex_);
        return received_;
    }

private:
    void loop()
    {
        while (!stopping_) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 20) > 0) serve_one();
        }
    }

    bool serve_one()
    {
        const int conn = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (conn < 0) return false;
        Received r;
        char buf[kHandoffMessageMax + 1];
        std::size_t got = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (got < sizeof(buf) && std::chrono::steady_clock::now() < deadline) {
            pollfd p{conn, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            const ssize_t n = read(conn, buf + got, sizeof(buf) - got);
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        r.more = got > kHandoffMessageMax;
        r.bytes.assign(buf, std::min(got, kHandoffMessageMax));
        close(conn);
        std::lock_guard<std::mutex> lock(mutex_);
        received_.push_back(std::move(r));
        return true;
    }

    int fd_ = -1;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<Received> received_;
};

class HandoffStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (access(test::lumra_binary().c_str(), X_OK) != 0) GTEST_SKIP() << "no lumra executable in this build";
        dir = make_temp_dir("handoff-start");
        ASSERT_FALSE(dir.empty());
        ASSERT_EQ(mkdir((dir + "/run").c_str(), 0700), 0);
        ASSERT_EQ(mkdir((dir + "/cache").c_str(), 0700), 0);
    }

    // A start that finds a window must hand over and end; without one it
    // fails at once, since no video driver of that name exists.
    test::EnvList env(const test::EnvList& extra = {}) const
    {
        test::EnvList e = {{"XDG_RUNTIME_DIR", dir + "/run"},
                           {"XDG_CACHE_HOME", dir + "/cache"},
                           {"HOME", dir},
                           {"SDL_VIDEO_DRIVER", "no-such-video-driver"}};
        e.insert(e.end(), extra.begin(), extra.end());
        return e;
    }

    // Runs a second start with these arguments against a reading listener;
    // returns its exit status (-1 when it did not end) and what arrived.
    int second_start(const std::vector<std::string>& args, std::vector<Received>* received)
    {
        std::vector<std::string> argv = {test::lumra_binary()};
        argv.insert(argv.end(), args.begin(), args.end());
        return run_against_listener(argv, received);
    }

    // Runs `argv`, which starts lumra, against a reading listener, as second_start does.
    int run_against_listener(const std::vector<std::string>& argv, std::vector<Received>* received)
    {
        ReadingListener listener(dir + "/run/lumra.sock");
        EXPECT_TRUE(listener.ok());
        test::Child child;
        int status = -1;
        if (!child.start(argv, env(), dir + "/start.log") || !child.wait(60000, &status)) status = -1;
        *received = listener.stop();
        return status;
    }

    std::string dir;
};

TEST_F(HandoffStart, ALongListArrivesAsWholeLinesWithTheModeLineAndTheRestIsNamed)
{
    for (int count : {300, 20000}) {
        SCOPED_TRACE(count);
        const std::vector<std::string> files = missing_names(count, 60);
        std::vector<std::string> args = {"-e"};
        args.insert(args.end(), files.begin(), files.end());
        std::vector<Received> received;
        const int status = second_start(args, &received);
        const std::string log = read_file(dir + "/start.log");
        EXPECT_EQ(status, 0) << log.substr(0, 2000);
        ASSERT_EQ(received.size(), 1u) << "one hand-off, never repeated by the restarted start";
        const Received& r = received[0];
        EXPECT_FALSE(r.more) << "the sender sent more than the listener reads";
        const std::vector<std::string> lines = lines_of(r.bytes);
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(r.bytes.back(), '\n') << "whole lines only";
        EXPECT_EQ(lines.front(), "RAISE");
        EXPECT_EQ(lines.back(), "MODE editor");
        const std::size_t handed = lines.size() - 2;
        EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end() - 1),
                  std::vector<std::string>(files.begin(), files.begin() + static_cast<long>(handed)));
        EXPECT_EQ(count_of(log, "not handed over"), files.size() - handed);
        EXPECT_NE(log.find(files[handed]), std::string::npos);
        EXPECT_NE(log.find(files.back()), std::string::npos);
        EXPECT_EQ(log.find(files[handed - 1]), std::string::npos) << "a file handed over is not named";
    }
}

TEST_F(HandoffStart, NamesThatWouldReadAsOtherLinesAreRefusedAndTheRestHandedOver)
{
    const std::vector<std::string> args = {"MODE editor", "first.md", "bad\nname.md", "RAISE"};
    std::vector<Received> received;
    int status = -1;
    ASSERT_EQ(mkdir((dir + "/gone").c_str(), 0700), 0);
    {
        RemovedWorkingDirectory nameless(dir + "/gone");
        status = second_start(args, &received);
    }
    // Without a named working directory no relative name goes.
    std::string log = read_file(dir + "/start.log");
    EXPECT_EQ(status, 0) << log;
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].bytes, "RAISE\nMODE viewer\n");
    EXPECT_EQ(count_of(log, "not handed over, the working folder has no name"), 4u) << log;
    EXPECT_NE(log.find("bad\\nname.md"), std::string::npos) << log;
    EXPECT_NE(log.find("first.md"), std::string::npos) << log;

    // From a named working directory only the line feed keeps a name out.
    std::string cwd;
    {
        ScopedWorkingDirectory in(dir);
        cwd = current_directory() + "/";
        status = second_start(args, &received);
    }
    log = read_file(dir + "/start.log");
    EXPECT_EQ(status, 0) << log;
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].bytes, "RAISE\n" + cwd + "MODE editor\n" + cwd + "first.md\n" + cwd + "RAISE\nMODE viewer\n");
    EXPECT_EQ(count_of(log, "not handed over"), 1u) << log;
}

// A second start's /proc/self and standard output are its own, not the
// window's: it hands over the paths they reach in it.
TEST_F(HandoffStart, NamesOfTheStartsOwnAreResolvedByIt)
{
    std::vector<Received> received;
    int status = -1;
    std::string cwd;
    {
        ScopedWorkingDirectory in(dir);
        cwd = current_directory();
        status = second_start({"/proc/self/cwd/notes.md", "/dev/stdout", "/proc/self/status"}, &received);
    }
    const std::string log = read_file(dir + "/start.log");
    EXPECT_EQ(status, 0) << log;
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].bytes, "RAISE\n" + cwd + "/notes.md\n" + cwd + "/start.log\nMODE viewer\n");
    EXPECT_EQ(count_of(log, "not handed over"), 1u) << log;
    EXPECT_NE(log.find("/proc/self/status"), std::string::npos) << log;
}

struct ShellStartCase {
    std::string command;  // run by sh in /dev, with $0 the program and $1 B.md
    std::string line;     // the file line that arrives; empty: none, and standard error says why
};

// Started from /dev with a relative name of its standard input, as a user
// types it in a shell, a second start hands over the file its input is.
TEST_F(HandoffStart, ARelativeNameOfItsOwnInputIsResolvedByIt)
{
    write_file(dir + "/B.md", "# B\n");
    const std::string b = real_path(dir + "/B.md");
    ASSERT_FALSE(b.empty());
    const ShellStartCase cases[] = {
        {"cd /dev && exec \"$0\" stdin < \"$1\"", b},
        {"cd /dev && exec \"$0\" ../proc/self/fd/0 < \"$1\"", b},
        {"cd /dev && echo '# piped' | exec \"$0\" stdin", ""},
    };
    for (const ShellStartCase& c : cases) {
        SCOPED_TRACE(c.command);
        std::vector<Received> received;
        const int status =
            run_against_listener({"sh", "-c", c.command, test::lumra_binary(), dir + "/B.md"}, &received);
        const std::string log = read_file(dir + "/start.log");
        EXPECT_EQ(status, 0) << log;
        ASSERT_EQ(received.size(), 1u) << log;
        EXPECT_EQ(received[0].bytes, "RAISE\n" + (c.line.empty() ? "" : c.line + "\n") + "MODE viewer\n");
        EXPECT_EQ(count_of(log, "not handed over"), c.line.empty() ? 1u : 0u) << log;
        if (c.line.empty()) {
            EXPECT_NE(log.find("lumra: not handed over, it names what only a running process holds, which no path "
                               "reaches: stdin"),
                      std::string::npos)
                << log;
        }
    }
}

// The environment of a child the window starts, through a stand-in for the
// setsid that launches the background update check.
TEST_F(HandoffStart, ChildrenOfTheRestartedWindowGetTheUsersEnvironment)
{
    const std::string bin = dir + "/bin";
    ASSERT_EQ(mkdir(bin.c_str(), 0700), 0);
    const std::string report = dir + "/child-env";
    write_file(bin + "/setsid", "#!/bin/sh\nenv > '" + report + ".tmp' && mv '" + report + ".tmp' '" + report + "'\n");
    ASSERT_EQ(chmod((bin + "/setsid").c_str(), 0700), 0);
    const char* path = std::getenv("PATH");

    for (const std::string user_value : {"", "glibc.malloc.arena_max=2"}) {  // empty: unset
        SCOPED_TRACE(user_value);
        unlink(report.c_str());
        unlink((dir + "/cache/lumra/last-check").c_str());  // the check is due
        test::Child window;
        ASSERT_TRUE(window.start({test::lumra_binary()},
                                 env({{"SDL_VIDEO_DRIVER", "offscreen"},
                                      {"PATH", bin + ":" + (path ? path : "/usr/bin:/bin")},
                                      {"GLIBC_TUNABLES", user_value},
                                      {"LUMRA_HEAP_RESTART", ""}}),
                                 dir + "/window.log"));
        std::string seen;
        for (int i = 0; i < 600 && seen.empty(); ++i) {
            seen = read_file(report);
            if (seen.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_FALSE(seen.empty()) << "no child started: " << read_file(dir + "/window.log");
        const std::string at_exec = read_file("/proc/" + std::to_string(window.pid()) + "/environ");
        // glibc may cut the value at its colons in that copy, so only the pieces are sought.
        EXPECT_NE(at_exec.find("GLIBC_TUNABLES="), std::string::npos) << "the window runs as the restarted process";
        EXPECT_NE(at_exec.find("glibc.malloc.hugetlb=1"), std::string::npos);
        window.kill_now();

        const std::vector<std::string> lines = lines_of(seen);
        std::vector<std::string> tunables;
        for (const std::string& line : lines) {
            if (line.rfind("GLIBC_TUNABLES=", 0) == 0) tunables.push_back(line);
            EXPECT_NE(line.rfind("LUMRA_HEAP_RESTART=", 0), 0u) << line;
        }
        const std::vector<std::string> expected =
            user_value.empty() ? std::vector<std::string>{} : std::vector<std::string>{"GLIBC_TUNABLES=" + user_value};
        EXPECT_EQ(tunables, expected);
    }
}

}  // namespace
}  // namespace lumra
