/*
 * Carries a second start's file names and mode to the running window over a Unix stream socket
 * that both ends accept only from the same user. The sender builds the message with build_handoff,
 * checks the socket file's type and owner, connects with a send timeout, checks the listener's
 * credentials and writes every byte. The listener binds under a 0177 umask, serves one connection
 * per serve call, checks the peer's uid, reads under a deadline and parses the lines into
 * commands. Both ends derive the address through ipc_address_path, and cleanup unlinks only the
 * socket file whose device and inode setup recorded.
 */
#include "app/ipc.h"

#include "app/sender_names.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace lumra {

namespace {

constexpr int kListenBacklog = 5;
// A frozen window with a full listen queue must not hang a second start.
constexpr int kSendTimeoutSeconds = 2;

// The address is zero-filled and at most sun_path less one byte is copied, so sun_path always ends
// in a zero byte.
sockaddr_un make_address(const std::string& address_path)
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    address_path.copy(addr.sun_path, sizeof(addr.sun_path) - 1);
    return addr;
}

// SO_PEERCRED gives the credentials of the process at the other end; an answer of another length
// counts as failure.
bool peer_uid(int fd, uid_t* uid)
{
    ucred cred{};
    socklen_t len = sizeof(cred);
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof(cred))
        return false;
    *uid = cred.uid;
    return true;
}

// Clamped to 0 because poll waits forever on a negative timeout; past the deadline poll then
// returns at once.
int remaining_ms(std::chrono::steady_clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Reads up to kHandoffMessageMax bytes until the peer closes or the time is up;
// returns true when the peer closed, so that the bytes are the whole message.
bool read_bounded(int fd, int timeout_ms, std::string* out)
{
    char buf[kHandoffMessageMax];
    std::size_t got = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    bool closed = false;
    // Reaching kHandoffMessageMax ends the loop with closed still false, so a last line without
    // its line feed is later dropped as possibly cut.
    while (got < kHandoffMessageMax) {
        pollfd p{fd, POLLIN, 0};
        int ready = poll(&p, 1, remaining_ms(deadline));
        if (ready < 0 && errno == EINTR) continue;
        // A timeout (0) or a poll error ends the read as incomplete.
        if (ready <= 0) break;
        ssize_t n = read(fd, buf + got, kHandoffMessageMax - got);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) {
            // Only a zero-byte read means the peer closed; any other read error leaves closed
            // false.
            closed = n == 0;
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    out->assign(buf, got);
    return closed;
}

bool send_all(int fd, const std::string& message)
{
    std::size_t sent = 0;
    while (sent < message.size()) {
        // MSG_NOSIGNAL turns a listener that closed early into EPIPE instead of SIGPIPE; a
        // zero-byte send also counts as failure, so the loop cannot spin.
        ssize_t n = send(fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// The command a line other than a path stands for.
std::optional<IpcCommand::Kind> command_line_kind(std::string_view line)
{
    if (line == "RAISE") return IpcCommand::Kind::Raise;
    if (line == "MODE editor") return IpcCommand::Kind::ModeEditor;
    if (line == "MODE viewer") return IpcCommand::Kind::ModeViewer;
    return std::nullopt;
}

void add_command(std::string_view line, std::vector<IpcCommand>* out)
{
    if (line.empty()) return;
    if (std::optional<IpcCommand::Kind> kind = command_line_kind(line))
        out->push_back({*kind, {}});
    else
        out->push_back({IpcCommand::Kind::Open, std::string(line)});
}

// Empty when the working directory cannot be named, as when it was removed.
std::string working_directory()
{
    char* cwd = getcwd(nullptr, 0);
    if (!cwd) return {};
    std::string dir = cwd;
    std::free(cwd);
    return dir;
}

// The listener would take this line as something other than the one file it names.
bool arrives_as_other_lines(std::string_view line)
{
    // An empty line is skipped by the parser, a line feed splits the name into two lines, and
    // "RAISE" or a mode line would become a command.
    return line.empty() || line.find('\n') != std::string_view::npos || command_line_kind(line);
}

// The name on one line of standard error.
std::string printable(const std::string& name)
{
    std::string out;
    for (char c : name) {
        if (c == '\n') out += "\\n";
        else out += c;
    }
    return out;
}

}  // namespace

std::string ipc_socket_path()
{
    // An empty but set variable gives "/lumra.sock".
    if (const char* dir = std::getenv("XDG_RUNTIME_DIR")) return std::string(dir) + "/lumra.sock";
    return "/tmp/lumra-" + std::to_string(getuid()) + ".sock";
}

std::string ipc_address_path(const std::string& socket_path)
{
    // The path stops at its first zero byte and is cut to fit, e.g. to 107 bytes with Linux's
    // 108-byte sun_path.
    std::string path = socket_path.substr(0, socket_path.find('\0'));
    if (path.size() > sizeof(sockaddr_un::sun_path) - 1) path.resize(sizeof(sockaddr_un::sun_path) - 1);
    return path;
}

HandoffMessage build_handoff(const std::vector<std::string>& files, bool editor)
{
    const std::string_view mode_line = editor ? "MODE editor\n" : "MODE viewer\n";
    HandoffMessage message;
    message.text = "RAISE\n";
    // The working directory is looked up only when there are names to resolve.
    const std::string cwd = files.empty() ? std::string() : working_directory();
    for (const std::string& name : files) {
        const SenderName resolved = name_for_window(name, cwd);
        const std::string& line = resolved.line;
        if (!resolved.reason.empty()) {
            message.unresolved.push_back({name, resolved.reason});
        } else if (arrives_as_other_lines(line)) {
            message.refused.push_back(name);
        } else if (!message.left_out.empty() ||
                   message.text.size() + line.size() + 1 + mode_line.size() > kHandoffMessageMax) {
            message.left_out.push_back(name);
        } else {
            message.text += line;
            message.text += '\n';
        }
    }
    message.text += mode_line;
    return message;
}

std::string handoff_report(const HandoffMessage& message)
{
    std::string report;
    for (const UnsentName& unsent : message.unresolved)
        report += "lumra: not handed over, " + unsent.reason + ": " + printable(unsent.name) + "\n";
    for (const std::string& name : message.refused)
        report += "lumra: not handed over, the name would not arrive as one file name: " + printable(name) + "\n";
    for (const std::string& name : message.left_out)
        report += "lumra: not handed over, the message to the running window is full: " + printable(name) + "\n";
    return report;
}

std::vector<IpcCommand> parse_handoff_message(std::string_view bytes, bool complete)
{
    // A zero byte ends the text and makes the piece before it count as whole.
    std::size_t nul = bytes.find('\0');
    if (nul != std::string_view::npos) {
        bytes = bytes.substr(0, nul);
        complete = true;
    }
    std::vector<IpcCommand> out;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t lf = bytes.find('\n', start);
        if (lf == std::string_view::npos) {
            // Without `complete`, a trailing piece with no line feed is dropped.
            if (complete) add_command(bytes.substr(start), &out);
            break;
        }
        add_command(bytes.substr(start, lf - start), &out);
        start = lf + 1;
    }
    return out;
}

bool send_handoff(const std::string& socket_path, const std::string& message, uid_t owner)
{
    std::string path = ipc_address_path(socket_path);
    struct stat st {};
    // lstat, so a symbolic link at the path is refused rather than followed; the socket file must
    // belong to `owner`.
    if (lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != owner) return false;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    timeval timeout{kSendTimeoutSeconds, 0};
    // The timeout's result is not checked; without it a send blocks as long as the listener is
    // frozen.
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
    sockaddr_un addr = make_address(path);
    uid_t listener_uid = 0;
    // The listener's uid is checked after connect, so a socket file of the right owner served by
    // another user's process still gets no message.
    bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0 &&
              peer_uid(fd, &listener_uid) && listener_uid == owner && send_all(fd, message);
    close(fd);
    return ok;
}

bool try_send_handoff(const std::vector<std::string>& files, bool editor)
{
    const HandoffMessage message = build_handoff(files, editor);
    // The report of left-out names is printed only once the running window took the message.
    if (!send_handoff(ipc_socket_path(), message.text)) return false;
    std::fputs(handoff_report(message).c_str(), stderr);
    return true;
}

bool IpcListener::setup(const std::string& socket_path)
{
    cleanup();
    std::string bound = ipc_address_path(socket_path);
    struct stat st {};
    // A leftover file is unlinked only when it is a socket of `owner`; anything else makes setup
    // fail and stays.
    if (lstat(bound.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode) || st.st_uid != owner) return false;
        unlink(bound.c_str());
    }
    int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (s < 0) return false;
    sockaddr_un addr = make_address(bound);
    // The umask gives the socket file mode 0600; it is process-wide, so it is restored right after
    // bind.
    mode_t old_mask = umask(0177);
    int rc = bind(s, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr));
    umask(old_mask);
    if (rc != 0 || lstat(bound.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) {
        close(s);
        return false;
    }
    // A failed listen also unlinks the file this call just bound.
    if (listen(s, kListenBacklog) != 0) {
        close(s);
        unlink(bound.c_str());
        return false;
    }
    fd = s;
    path = bound;
    dev = st.st_dev;
    ino = st.st_ino;
    return true;
}

std::vector<IpcCommand> IpcListener::serve()
{
    if (fd < 0) return {};
    // The listening socket is non-blocking, so accept4 fails at once when no connection waits.
    int conn = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (conn < 0) return {};
    uid_t uid = 0;
    if (!peer_uid(conn, &uid) || uid != owner) {
        close(conn);
        return {};
    }
    std::string bytes;
    // False when the deadline or the byte limit came before the peer closed.
    bool complete = read_bounded(conn, read_timeout_ms, &bytes);
    close(conn);
    return parse_handoff_message(bytes, complete);
}

void IpcListener::cleanup()
{
    if (fd < 0) return;
    close(fd);
    fd = -1;
    struct stat st {};
    // The device and inode recorded at setup keep cleanup from unlinking a socket another window
    // bound later at the same path.
    if (lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_dev == dev && st.st_ino == ino)
        unlink(path.c_str());
}

}  // namespace lumra
