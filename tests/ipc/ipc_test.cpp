/*
 * Tests the Unix-socket hand-off from a second start to a running window: how the socket path is
 * chosen and cut to fit, how the message is built, sent, read and parsed, and how both sides treat
 * files and peers of another user. Each Ipc test gets a fresh temporary directory with lumra.sock
 * in it, while IpcAsRoot moves that into a shared directory under /tmp and is skipped unless run
 * as root. The raw helpers go around send_handoff so that stale files, odd bytes or silent peers
 * reach the listener directly. Cross-user tests fork a child that switches to another uid and
 * reports its own set-up failures through exit statuses 100 and 101. serve_next polls serve()
 * because the listener socket is non-blocking and a pass with nothing waiting returns empty.
 */
#include "app/ipc.h"
#include "support/desktop.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <thread>

namespace lumra {
namespace {

using test::make_temp_dir;
using test::write_file;
using Kind = IpcCommand::Kind;

// The uid that cross-user children switch to; become() passes the same number to setgid as the
// group id.
constexpr uid_t kNobody = 65534;
// Exit statuses of a child running as the other user that tell its set-up
// apart from the behaviour under test.
constexpr int kCouldNotSwitch = 100;
constexpr int kCouldNotReach = 101;

// Returns an empty string when getcwd fails. Expected absolute names are built from it because the
// tests expect build_handoff to join relative names to the sender's working directory.
std::string working_directory()
{
    char* cwd = getcwd(nullptr, 0);
    const std::string dir = cwd ? cwd : "";
    std::free(cwd);
    return dir;
}

// Builders for expected command lists. Only Open carries a path, and the other kinds pass an empty
// one so that equality compares cleanly.
IpcCommand raise_cmd() { return {Kind::Raise, {}}; }
IpcCommand open_cmd(std::string path) { return {Kind::Open, std::move(path)}; }
IpcCommand editor_cmd() { return {Kind::ModeEditor, {}}; }
IpcCommand viewer_cmd() { return {Kind::ModeViewer, {}}; }

}  // namespace

// Sits in lumra itself, outside the anonymous namespace, so googletest can find it for IpcCommand
// and print failures as Raise or Open("...") instead of raw bytes.
void PrintTo(const IpcCommand& c, std::ostream* os)
{
    switch (c.kind) {
    case Kind::Raise: *os << "Raise"; break;
    case Kind::Open: *os << "Open(\"" << c.path << "\")"; break;
    case Kind::ModeEditor: *os << "Mode(editor)"; break;
    case Kind::ModeViewer: *os << "Mode(viewer)"; break;
    }
}

namespace {

// Copies at most sizeof(sun_path) - 1 bytes, so the zeroed last byte stays a terminator. A longer
// path is cut silently here, which the sender-side cut has to match.
sockaddr_un address(const std::string& path)
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    path.copy(addr.sun_path, sizeof(addr.sun_path) - 1);
    return addr;
}

// A client that talks to the listener directly, bypassing the sender's checks.
int connect_raw(const std::string& path, bool nonblocking = false)
{
    int fd = socket(AF_UNIX, SOCK_STREAM | (nonblocking ? SOCK_NONBLOCK : 0), 0);
    sockaddr_un addr = address(path);
    // With nonblocking set, a full listen queue makes connect fail at once instead of waiting, so
    // SenderGivesUpOnAFullListenQueue can count how many connections fit.
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void send_raw(const std::string& path, std::string_view bytes)
{
    int fd = connect_raw(path);
    ASSERT_GE(fd, 0);
    // A failed ASSERT here returns only from this helper, and the calling test then sees the
    // failure recorded.
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
}

// A socket file that nobody listens on, as a crashed instance leaves it.
void make_stale_socket(const std::string& path)
{
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr = address(path);
    // bind creates the socket file. Closing without unlink leaves that file with nobody listening,
    // so a later connect is refused.
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    close(fd);
}

bool exists(const std::string& path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// In a forked child: becomes `uid` and checks that it may use `path` as
// `access_mode` asks, ending with kCouldNotSwitch or kCouldNotReach if not.
void become(uid_t uid, const std::string& path, int access_mode)
{
    // If the child hangs, SIGALRM ends it, and run_as then reports -1 instead of blocking in
    // waitpid forever.
    alarm(60);
    // The order matters: groups and gid have to be dropped while still privileged, because after
    // setuid the process can no longer change them.
    if (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0) _exit(kCouldNotSwitch);
    // access checks against the real uid, which is now the new one. A set-up fault therefore shows
    // up as 101 and is not mistaken for a test result.
    if (access(path.c_str(), access_mode) != 0) _exit(kCouldNotReach);
}

// Runs `body` in a forked child under `uid` once it can use `path`; returns
// its exit status, or -1 when it could not run or was ended by a signal.
int run_as(uid_t uid, const std::string& path, int access_mode, const std::function<int()>& body)
{
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        become(uid, path, access_mode);
        // body's return value becomes the exit status, so only its low eight bits reach the
        // parent.
        _exit(body());
    }
    int status = 0;
    // A child killed by a signal, such as the alarm, gives -1, which child_status_text reports as
    // a plain status.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// Why a child running as the other user ended, for failure messages.
std::string child_status_text(int status, const std::string& path)
{
    if (status == kCouldNotSwitch) return "the child could not switch to the other user";
    if (status == kCouldNotReach) return "the other user could not reach " + path + " (a set-up fault)";
    return "the child ended with status " + std::to_string(status);
}

class Ipc : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = make_temp_dir("ipc");
        ASSERT_FALSE(dir.empty());
        // A per-test path, so listeners of different tests never meet.
        sock = dir + "/lumra.sock";
    }

    // Serves until a connection brings commands, for a bounded number of passes.
    std::vector<IpcCommand> serve_next(IpcListener& listener)
    {
        // Bounded at 200 passes of about 5 ms, roughly one second. After that it returns empty, so
        // a lost message fails the comparison instead of hanging the test.
        for (int i = 0; i < 200; ++i) {
            std::vector<IpcCommand> got = listener.serve();
            if (!got.empty()) return got;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return {};
    }

    std::string dir;
    std::string sock;
};

// Everything the other user touches lives in a directory under /tmp made
// for it, wherever the build tree is.
class IpcAsRoot : public Ipc {
protected:
    void SetUp() override
    {
        if (getuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
        // The other user needs a directory it can reach. shared.path() supplies one under /tmp,
        // and an empty path means it could not be made.
        ASSERT_FALSE(shared.path().empty());
        dir = shared.path();
        sock = dir + "/lumra.sock";
    }

    test::SharedTempDir shared{"ipc"};
};

// --- socket path and address ----------------------------------------------

class EnvGuard {
public:
    // Keeps the variable's value at construction. An empty optional records that it was unset, so
    // the destructor unsets it instead of setting it to an empty string.
    explicit EnvGuard(const char* name) : name_(name)
    {
        if (const char* v = std::getenv(name)) saved_ = v;
    }
    ~EnvGuard()
    {
        if (saved_) setenv(name_, saved_->c_str(), 1);
        else unsetenv(name_);
    }

private:
    // Must outlive the guard; every caller here passes a string literal.
    const char* name_;
    std::optional<std::string> saved_;
};

TEST(IpcPath, FollowsTheRuntimeDirectoryOrFallsBackToTmp)
{
    EnvGuard guard("XDG_RUNTIME_DIR");
    setenv("XDG_RUNTIME_DIR", "/run/user/42", 1);
    EXPECT_EQ(ipc_socket_path(), "/run/user/42/lumra.sock");
    // An empty value still counts as set and is joined as is, giving "/lumra.sock" instead of the
    // fallback.
    setenv("XDG_RUNTIME_DIR", "", 1);
    EXPECT_EQ(ipc_socket_path(), "/lumra.sock");
    unsetenv("XDG_RUNTIME_DIR");
    // Only an unset variable falls back to /tmp with the uid in the name, for example
    // /tmp/lumra-1000.sock for uid 1000.
    EXPECT_EQ(ipc_socket_path(), "/tmp/lumra-" + std::to_string(getuid()) + ".sock");
}

TEST(IpcPath, AddressPathIsCutToFitTheSocketAddress)
{
    std::string longer(300, 'a');
    // On Linux sun_path holds 108 bytes, so the 300 'a's are cut to 107, which leaves room for the
    // terminator.
    EXPECT_EQ(ipc_address_path(longer), std::string(sizeof(sockaddr_un::sun_path) - 1, 'a'));
    EXPECT_EQ(ipc_address_path("/run/x/lumra.sock"), "/run/x/lumra.sock");
}

TEST_F(Ipc, OverLongPathIsCutAlikeBySenderListenerAndCleanup)
{
    // Far longer than sun_path, so the bound name is the cut prefix. The assertion below keeps
    // that prefix inside the test directory.
    std::string path = dir + "/" + std::string(200, 'x') + ".sock";
    std::string bound = ipc_address_path(path);
    ASSERT_EQ(bound.rfind(dir + "/", 0), 0u) << "the cut must fall inside the test directory";
    {
        IpcListener listener;
        ASSERT_TRUE(listener.setup(path));
        EXPECT_TRUE(exists(bound));
        EXPECT_TRUE(send_handoff(path, "RAISE\n"));
        EXPECT_EQ(serve_next(listener), std::vector<IpcCommand>{raise_cmd()});
    }
    // The destructor removes the cut name that was bound, not the full name given to setup.
    EXPECT_FALSE(exists(bound));
}

// --- message ----------------------------------------------------------------

TEST_F(Ipc, MessageCarriesAbsoluteNamesWithTheirLinksAndTheModeLine)
{
    write_file(dir + "/a.md", "# A\n");
    ASSERT_EQ(symlink((dir + "/a.md").c_str(), (dir + "/link.md").c_str()), 0);

    EXPECT_EQ(build_handoff({}, false).text, "RAISE\nMODE viewer\n");
    EXPECT_EQ(build_handoff({}, true).text, "RAISE\nMODE editor\n");
    // The link is kept as named, not resolved to a.md. The missing relative name is joined to the
    // working directory even though no such file exists.
    EXPECT_EQ(build_handoff({dir + "/link.md", "missing.md", dir + "/a.md"}, true).text,
              "RAISE\n" + dir + "/link.md\n" + working_directory() + "/missing.md\n" + dir +
                  "/a.md\nMODE editor\n");
}

struct ParseCase {
    const char* name;
    std::string bytes;
    // True when the peer closed, so an unterminated last line is whole. False when the read was
    // cut, so that line is dropped.
    bool complete;
    std::vector<IpcCommand> expected;
};

TEST(IpcParse, TableOfMessages)
{
    using namespace std::string_literals;
    // Matching is exact: a CR before the LF, a different case or extra spaces turn a would-be
    // command into an Open of the whole line.
    const ParseCase cases[] = {
        {"plain second start", "RAISE\nMODE viewer\n", true, {raise_cmd(), viewer_cmd()}},
        {"files in order, mode last", "RAISE\n/d/a.md\nrel.md\nMODE editor\n", true,
         {raise_cmd(), open_cmd("/d/a.md"), open_cmd("rel.md"), editor_cmd()}},
        {"empty lines skipped", "\n\nRAISE\n\n\n/d/a.md\n\n", true, {raise_cmd(), open_cmd("/d/a.md")}},
        {"CR before LF stays in the line", "RAISE\r\n/d/a.md\r\nMODE viewer\r\n", true,
         {open_cmd("RAISE\r"), open_cmd("/d/a.md\r"), open_cmd("MODE viewer\r")}},
        {"NUL ends the text", "RAISE\n/d/a.md\0/d/b.md\nMODE editor\n"s, false,
         {raise_cmd(), open_cmd("/d/a.md")}},
        {"NUL first", "\0RAISE\n"s, true, {}},
        {"unterminated last line of a closed peer", "RAISE\n/d/a.md", true,
         {raise_cmd(), open_cmd("/d/a.md")}},
        {"unterminated last line of a cut message", "RAISE\n/d/a.md\n/d/b.m", false,
         {raise_cmd(), open_cmd("/d/a.md")}},
        {"compared byte for byte", "raise\nMODE  editor\nMODE editor \nMODE Viewer\n", true,
         {open_cmd("raise"), open_cmd("MODE  editor"), open_cmd("MODE editor "), open_cmd("MODE Viewer")}},
        {"nothing", "", true, {}},
    };
    for (const ParseCase& c : cases)
        EXPECT_EQ(parse_handoff_message(c.bytes, c.complete), c.expected) << c.name;
}

// --- sender without a listener ------------------------------------------------

TEST_F(Ipc, NoListenerMeansNoInstance)
{
    // Four ways that no instance is listening: no file, no directory, a stale socket and a regular
    // file. Each must report failure so that the caller starts a window itself.
    EXPECT_FALSE(send_handoff(sock, "RAISE\nMODE viewer\n")) << "no file";
    EXPECT_FALSE(send_handoff(dir + "/no/such/dir/lumra.sock", "RAISE\n")) << "no directory";
    make_stale_socket(sock);
    EXPECT_FALSE(send_handoff(sock, "RAISE\n")) << "stale socket";
    std::string plain = dir + "/plain";
    write_file(plain, "not a socket");
    EXPECT_FALSE(send_handoff(plain, "RAISE\n")) << "regular file";
}

TEST_F(Ipc, SecondStartHandsOverThroughTheRuntimeDirectory)
{
    EnvGuard guard("XDG_RUNTIME_DIR");
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    // Before any listener exists the hand-off fails, which is the signal for a first start.
    EXPECT_FALSE(try_send_handoff({}, true));
    IpcListener listener;
    ASSERT_TRUE(listener.setup(ipc_socket_path()));
    EXPECT_TRUE(try_send_handoff({"missing.md"}, true));
    EXPECT_EQ(serve_next(listener),
              (std::vector<IpcCommand>{raise_cmd(), open_cmd(working_directory() + "/missing.md"), editor_cmd()}));
}

// --- listener -----------------------------------------------------------------

TEST_F(Ipc, ListenerSocketIsPrivateCloseOnExecAndNonBlocking)
{
    // A umask of 0 proves that setup sets 0600 itself instead of relying on the caller's mask. The
    // second umask call returns the mask that was in force after setup and restores the old one.
    mode_t old = umask(0);
    IpcListener listener;
    bool ok = listener.setup(sock);
    mode_t during = umask(old);
    ASSERT_TRUE(ok);
    EXPECT_EQ(during, 0u) << "umask must be restored";
    struct stat st {};
    ASSERT_EQ(lstat(sock.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_uid, getuid());
    EXPECT_TRUE(fcntl(listener.fd, F_GETFD) & FD_CLOEXEC);
    EXPECT_TRUE(fcntl(listener.fd, F_GETFL) & O_NONBLOCK);
    // Non-blocking: with nobody connected, serve returns empty at once instead of waiting.
    EXPECT_TRUE(listener.serve().empty()) << "nothing waiting";
}

TEST_F(Ipc, RoundTripOfAMessage)
{
    write_file(dir + "/b.md", "b\n");
    IpcListener listener;
    ASSERT_TRUE(listener.setup(sock));
    ASSERT_TRUE(send_handoff(sock, build_handoff({dir + "/b.md", "missing.md"}, true).text));
    std::vector<IpcCommand> got = serve_next(listener);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0], raise_cmd());
    EXPECT_EQ(got[1], open_cmd(dir + "/b.md"));
    EXPECT_EQ(got[2], open_cmd(working_directory() + "/missing.md"));
    EXPECT_EQ(got[3], editor_cmd());
    // Each connection carries one message, so a second serve with nothing queued returns empty.
    EXPECT_TRUE(listener.serve().empty()) << "one message per connection";
}

TEST_F(Ipc, ConnectionsWaitingInTheQueueAreServedOnePerPass)
{
    IpcListener listener;
    ASSERT_TRUE(listener.setup(sock));
    // Both connections are queued before any serve. Each pass accepts only one, and the first
    // comes out first.
    ASSERT_TRUE(send_handoff(sock, "RAISE\n/one\n"));
    ASSERT_TRUE(send_handoff(sock, "/two\nMODE editor\n"));
    EXPECT_EQ(listener.serve(), (std::vector<IpcCommand>{raise_cmd(), open_cmd("/one")}));
    EXPECT_EQ(listener.serve(), (std::vector<IpcCommand>{open_cmd("/two"), editor_cmd()}));
}

TEST_F(Ipc, StaleSocketIsReplaced)
{
    make_stale_socket(sock);
    write_file(dir + "/other", "");
    IpcListener listener;
    ASSERT_TRUE(listener.setup(sock));
    EXPECT_TRUE(send_handoff(sock, "RAISE\nMODE viewer\n"));
    EXPECT_EQ(serve_next(listener), (std::vector<IpcCommand>{raise_cmd(), viewer_cmd()}));
}

TEST_F(Ipc, NewerListenerTakesThePath)
{
    // The newer setup replaces the path while the older listener is still open, so sends reach
    // only the newer one.
    IpcListener older;
    ASSERT_TRUE(older.setup(sock));
    IpcListener newer;
    ASSERT_TRUE(newer.setup(sock));
    ASSERT_TRUE(send_handoff(sock, "RAISE\n"));
    EXPECT_EQ(serve_next(newer), std::vector<IpcCommand>{raise_cmd()});
    EXPECT_TRUE(older.serve().empty());
    older.cleanup();
    EXPECT_TRUE(exists(sock)) << "the older instance must not remove the newer socket";
    newer.cleanup();
    EXPECT_FALSE(exists(sock));
}

TEST_F(Ipc, CleanupRemovesOnlyItsOwnSocket)
{
    {
        IpcListener listener;
        ASSERT_TRUE(listener.setup(sock));
        listener.cleanup();
        EXPECT_EQ(listener.fd, -1);
        EXPECT_FALSE(exists(sock));
        // A second cleanup after fd became -1 does nothing harmful.
        listener.cleanup();
    }
    {
        IpcListener listener;
        ASSERT_TRUE(listener.setup(sock));
        ASSERT_EQ(unlink(sock.c_str()), 0);
        // The socket file was swapped for another file, and cleanup must leave that file
        // untouched.
        write_file(sock, "someone else's");
        listener.cleanup();
        EXPECT_EQ(test::read_file(sock), "someone else's");
    }
    ASSERT_EQ(unlink(sock.c_str()), 0);
    {
        IpcListener listener;
        ASSERT_TRUE(listener.setup(sock));
    }
    EXPECT_FALSE(exists(sock)) << "the destructor cleans up";
}

TEST_F(Ipc, FailedSetupLeavesNoListener)
{
    IpcListener listener;
    // A missing directory fails setup, and serve and cleanup on that failed listener still return
    // quietly.
    EXPECT_FALSE(listener.setup(dir + "/no/such/dir/lumra.sock"));
    EXPECT_EQ(listener.fd, -1);
    EXPECT_TRUE(listener.serve().empty());
    listener.cleanup();
}

// --- received bytes -------------------------------------------------------------

TEST_F(Ipc, OverLongMessageIsCutWithoutItsCutLastLine)
{
    IpcListener listener;
    ASSERT_TRUE(listener.setup(sock));
    std::vector<std::string> files;
    std::string message = "RAISE\n";
    // Each file line is about 98 bytes, for example "/d/0" plus 90 'f' plus ".md" is 97 bytes plus
    // LF. The loop stops once the message passes 6000 bytes.
    for (int i = 0; message.size() < 6000; ++i) {
        files.push_back("/d/" + std::to_string(i) + std::string(90, 'f') + ".md");
        message += files.back() + "\n";
    }
    message += "MODE editor\n";
    // Byte 4094 is the last of the first 4095, the most the listener reads. Landing inside a line
    // makes the cut drop a partial path.
    ASSERT_NE(message[4094], '\n') << "the cut must fall inside a line";
    ASSERT_TRUE(send_handoff(sock, message));

    std::vector<IpcCommand> got = serve_next(listener);
    // Index of the last LF within the kept 4095 bytes: every line ending at or before it arrives
    // whole.
    std::size_t whole_lines = message.substr(0, 4095).rfind('\n');
    std::vector<IpcCommand> expected{raise_cmd()};
    // at starts at 6, the length of "RAISE\n". A file is expected when its LF lies at or before
    // whole_lines. For example, the first 97-byte name spans 6 to 102 with its LF at 103, so it is
    // kept when 103 <= whole_lines.
    for (std::size_t i = 0, at = 6; at + files[i].size() <= whole_lines; at += files[i++].size() + 1)
        expected.push_back(open_cmd(files[i]));
    EXPECT_EQ(got, expected);
    // About 4095 / 98, roughly 41 lines fit, so more than 30 shows that the cut did not drop
    // everything.
    EXPECT_GT(expected.size(), 30u);
}

TEST_F(Ipc, AwkwardBytesArriveAsTheParserTakesThem)
{
    using namespace std::string_literals;
    IpcListener listener;
    ASSERT_TRUE(listener.setup(sock));
    // Sent raw because the sender refuses such names. A NUL ends the text, so /d/b.md and the mode
    // line are lost.
    send_raw(sock, "RAISE\n/d/a.md\0/d/b.md\nMODE editor\n"s);
    EXPECT_EQ(serve_next(listener), (std::vector<IpcCommand>{raise_cmd(), open_cmd("/d/a.md")}));
    send_raw(sock, "RAISE\r\n\n\n/d/a.md\nMODE viewer\r\n");
    EXPECT_EQ(serve_next(listener),
              (std::vector<IpcCommand>{open_cmd("RAISE\r"), open_cmd("/d/a.md"), open_cmd("MODE viewer\r")}));
    // The peer closes right after writing, so the read is complete and the unterminated line
    // counts.
    send_raw(sock, "RAISE\n/d/unterminated.md");
    EXPECT_EQ(serve_next(listener), (std::vector<IpcCommand>{raise_cmd(), open_cmd("/d/unterminated.md")}))
        << "a peer that closed sent its whole last line";
}

TEST_F(Ipc, SilentPeerIsDroppedAfterTheTimeOut)
{
    IpcListener listener;
    listener.read_timeout_ms = 100;
    ASSERT_TRUE(listener.setup(sock));
    // A peer that connects and says nothing: serve gives up after read_timeout_ms, and read
    // returning 0 shows the listener closed its end.
    int silent = connect_raw(sock);
    ASSERT_GE(silent, 0);
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(listener.serve().empty());
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_LT(waited, std::chrono::seconds(5)) << "bounded by the time-out, not by the peer";
    char byte = 0;
    EXPECT_EQ(read(silent, &byte, 1), 0) << "the listener closed the connection";
    close(silent);

    int slow = connect_raw(sock);
    ASSERT_GE(slow, 0);
    // Thirteen bytes, with the peer kept open. At the time-out the message is incomplete, so the
    // half line /d/half is dropped.
    ASSERT_EQ(write(slow, "RAISE\n/d/half", 13), 13);
    EXPECT_EQ(listener.serve(), std::vector<IpcCommand>{raise_cmd()})
        << "a line still open at the time-out may be cut";
    close(slow);

    // The listener keeps working after dropping slow peers.
    ASSERT_TRUE(send_handoff(sock, "RAISE\n"));
    EXPECT_EQ(serve_next(listener), std::vector<IpcCommand>{raise_cmd()});
}

TEST_F(Ipc, SenderSurvivesAListenerThatStopsReading)
{
    IpcListener listener;
    ASSERT_TRUE(listener.setup(sock));
    // 8 MiB is far more than the listener reads or socket buffers hold. The sender thread blocks
    // until the listener closes, and it then has to return false instead of hanging.
    std::string huge = "RAISE\n" + std::string(8 << 20, 'x') + "\n";
    bool sent = true;
    std::thread sender([&] { sent = send_handoff(sock, huge); });
    std::vector<IpcCommand> got = serve_next(listener);
    sender.join();
    EXPECT_EQ(got, std::vector<IpcCommand>{raise_cmd()});
    EXPECT_FALSE(sent) << "a message not written whole is a failed hand-off";
}

TEST_F(Ipc, SenderGivesUpOnAFullListenQueue)
{
    IpcListener listener;
    ASSERT_TRUE(listener.setup(sock));
    std::vector<int> queued;
    // Fills the listen queue with non-blocking connects until one is refused. send_handoff must
    // then fail rather than wait.
    for (int i = 0; i < 64; ++i) {
        int fd = connect_raw(sock, true);
        if (fd < 0) break;
        queued.push_back(fd);
    }
    ASSERT_LT(queued.size(), 64u) << "the queue should fill";
    EXPECT_FALSE(send_handoff(sock, "RAISE\n"));
    for (int fd : queued) close(fd);
}

// --- other users ------------------------------------------------------------------

TEST_F(Ipc, ForeignFileAtThePathIsNeitherTrustedNorReplaced)
{
    uid_t someone_else = getuid() + 1;
    write_file(sock, "planted");
    IpcListener listener;
    // owner is set to a uid that is not the test's own, so the planted file, owned by the test
    // user, counts as foreign and must be neither used nor unlinked.
    listener.owner = someone_else;
    EXPECT_FALSE(listener.setup(sock));
    EXPECT_EQ(listener.fd, -1);
    EXPECT_EQ(test::read_file(sock), "planted");

    ASSERT_EQ(unlink(sock.c_str()), 0);
    IpcListener mine;
    ASSERT_TRUE(mine.setup(sock));
    // The third argument names the owner expected of the socket file. Ours belongs to getuid(), so
    // the sender refuses before writing.
    EXPECT_FALSE(send_handoff(sock, "RAISE\n", someone_else)) << "socket file of another owner";
}

TEST_F(Ipc, PeerOfAnotherUserIsDroppedUnread)
{
    IpcListener listener;
    ASSERT_TRUE(listener.setup(sock));
    // owner is changed after setup. The connecting peer is the test process, whose uid now
    // differs, so its message is dropped unread.
    listener.owner = getuid() + 1;
    ASSERT_TRUE(send_handoff(sock, "RAISE\n/d/a.md\n"));
    EXPECT_TRUE(listener.serve().empty());
    listener.owner = getuid();
    ASSERT_TRUE(send_handoff(sock, "RAISE\n"));
    EXPECT_EQ(serve_next(listener), std::vector<IpcCommand>{raise_cmd()});
}

TEST_F(IpcAsRoot, ListenerDropsAConnectionFromAnotherUser)
{
    IpcListener listener;
    ASSERT_TRUE(listener.setup(sock));
    // Opening the mode lets the other user connect at all, so any drop comes from the peer check
    // and not from permissions.
    ASSERT_EQ(chmod(sock.c_str(), 0666), 0) << "let the other user reach the socket at all";
    // The expected owner 0 matches the root-owned socket file, so the sender writes and status 0
    // proves the bytes were sent.
    int status =
        run_as(kNobody, sock, W_OK, [&] { return send_handoff(sock, "RAISE\n/d/a.md\n", 0) ? 0 : 1; });
    ASSERT_NE(status, kCouldNotReach) << child_status_text(status, sock);
    ASSERT_EQ(status, 0) << "the other user's message was written: " << child_status_text(status, sock);
    EXPECT_TRUE(listener.serve().empty());
}

TEST_F(IpcAsRoot, SenderRefusesAListenerOfAnotherUser)
{
    // The other user listens on a socket file that still looks like ours.
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        alarm(60);
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr = address(sock);
        // Binding before switching users leaves a socket file owned by root, while the process
        // that accepts runs as the other user.
        if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) _exit(1);
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
        if (listen(fd, 5) != 0) _exit(3);
        char ready = 'r';
        // The pipe byte tells the parent that listen has run, so the send below does not race the
        // child's start-up.
        if (write(pipe_fds[1], &ready, 1) != 1) _exit(4);
        int conn = accept(fd, nullptr, nullptr);
        char buf[64];
        // Exits 10 if any byte arrived, so status 0 means the sender refused after connecting or
        // never connected.
        _exit(conn >= 0 && read(conn, buf, sizeof(buf)) > 0 ? 10 : 0);
    }
    close(pipe_fds[1]);
    char ready = 0;
    ASSERT_EQ(read(pipe_fds[0], &ready, 1), 1);
    close(pipe_fds[0]);
    struct stat st {};
    ASSERT_EQ(lstat(sock.c_str(), &st), 0);
    // The file passes an owner check by its uid alone, so refusal has to come from the listening
    // peer's identity.
    ASSERT_EQ(st.st_uid, 0u);
    EXPECT_FALSE(send_handoff(sock, "RAISE\n/d/a.md\n"));
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the other user received nothing";
}

TEST_F(IpcAsRoot, SocketFileOfAnotherUserIsNotTrustedOrReplaced)
{
    // World-writable with the sticky bit, so the other user can create its socket here and ours
    // cannot remove it.
    ASSERT_EQ(chmod(dir.c_str(), 01777), 0) << "shared like /tmp";
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(pipe_fds[0]);
        become(kNobody, dir, W_OK | X_OK);
        IpcListener listener;
        if (!listener.setup(sock)) _exit(2);
        // Lets our process connect, so a failed send comes from the ownership check and not from
        // permissions.
        chmod(sock.c_str(), 0666);
        char ready = 'r';
        if (write(pipe_fds[1], &ready, 1) != 1) _exit(3);
        // Keeps the other user's listener open until the test ends the child.
        pause();
        _exit(0);
    }
    test::Child other;
    other.adopt(pid);
    close(pipe_fds[1]);
    char ready = 0;
    const bool listening = read(pipe_fds[0], &ready, 1) == 1;
    close(pipe_fds[0]);
    int status = -1;
    // If the ready byte never came, the child's exit status explains why, for example 100 when it
    // could not switch users.
    if (!listening && other.wait(60000, &status))
        FAIL() << "the other user's listener did not start: " << child_status_text(status, dir);
    ASSERT_TRUE(listening);
    struct stat st {};
    ASSERT_EQ(lstat(sock.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kNobody);
    EXPECT_FALSE(send_handoff(sock, "RAISE\n"));
    IpcListener mine;
    // Setup must not replace another user's socket, and the file's uid afterwards shows that it
    // stayed.
    EXPECT_FALSE(mine.setup(sock));
    EXPECT_EQ(lstat(sock.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kNobody) << "the other user's socket stays";
}

}  // namespace
}  // namespace lumra
