// Single-instance hand-off: a second start of the program passes its file
// names and its mode to the running window over a Unix-domain stream socket.
//
// The message, one per connection and never answered, is "RAISE", one line
// per file name (as name_for_window in app/sender_names.h makes it: a
// relative name joined to the sender's working directory, with its links
// and ".." kept; a name that reaches /proc, /dev/fd or /dev/std* resolved
// in the sender) and
// "MODE editor" or "MODE viewer", every line ended by a line feed; the end of
// the message is the end of the connection.  The listener reads at most
// kHandoffMessageMax bytes, so the sender never sends more.  Only a peer
// running under the same user id is trusted on either side.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace lumra {

// The most bytes a listener reads from one connection.
inline constexpr std::size_t kHandoffMessageMax = 4095;

// One effect of a received message; a message yields them in its own order.
struct IpcCommand {
    enum class Kind { Raise, Open, ModeEditor, ModeViewer };
    Kind kind = Kind::Raise;
    std::string path;  // the file to open, for Kind::Open only

    bool operator==(const IpcCommand&) const = default;
};

// A file name the sender does not hand over, since the window would take it
// for another file or for none.
struct UnsentName {
    std::string name;
    std::string reason;

    bool operator==(const UnsentName&) const = default;
};

// A message as the sender builds it, with the file names it cannot carry.
struct HandoffMessage {
    std::string text;                   // whole lines, at most kHandoffMessageMax bytes
    std::vector<UnsentName> unresolved; // names that mean nothing, or another file, to the window
    std::vector<std::string> refused;   // names that would arrive as other lines
    std::vector<std::string> left_out;  // the names from the first one that did not fit on
};

// The listening end, owned by the window; not copyable, since it removes its
// socket file when cleaned up.
struct IpcListener {
    int fd = -1;               // the listening socket, -1 when there is none
    std::string path;          // the socket file as bound (see ipc_address_path)
    dev_t dev = 0;             // identity of the socket file right after bind,
    ino_t ino = 0;             //   so that cleanup never removes a newer one
    uid_t owner = getuid();    // the only user whose files and peers are trusted
    int read_timeout_ms = 200; // the longest a connection may keep the loop waiting

    IpcListener() = default;
    IpcListener(const IpcListener&) = delete;
    IpcListener& operator=(const IpcListener&) = delete;
    ~IpcListener() { cleanup(); }

    // Binds and listens on `socket_path` (mode 0600, close-on-exec,
    // non-blocking, backlog 5), replacing a file left there only when it is
    // a socket owned by `owner`.  Returns false, with fd at -1, on any failure.
    bool setup(const std::string& socket_path);

    // Serves at most one waiting connection and returns at once when none is
    // waiting.  A peer of another user is closed unread; otherwise at most
    // 4095 bytes are read within read_timeout_ms and parsed with
    // parse_handoff_message.
    std::vector<IpcCommand> serve();

    // Closes the socket and removes the socket file, but only while the path
    // still names the socket that setup bound.  Safe to call more than once.
    void cleanup();
};

// "$XDG_RUNTIME_DIR/lumra.sock" when the variable is set (even when empty),
// else "/tmp/lumra-<uid>.sock"; computed anew at every call.
std::string ipc_socket_path();

// The path as it fits into a socket address: cut to the size of sun_path less
// one byte, so that sender, listener and cleanup all name the same file.
std::string ipc_address_path(const std::string& socket_path);

// The hand-off message for these file names, asking for editor mode when
// `editor` is set and for viewer mode otherwise.  "RAISE" and the mode line
// are always there; a name that name_for_window refuses is unresolved, one
// whose line would hold a line feed or read as "RAISE" or a mode line is
// refused, and the file lines stop at the first one that would take the
// message past kHandoffMessageMax bytes.
HandoffMessage build_handoff(const std::vector<std::string>& files, bool editor);

// The lines for standard error that name every file the message leaves out
// and why; empty when it carries them all.
std::string handoff_report(const HandoffMessage& message);

// Parses received bytes.  The text ends at the first zero byte.  Empty lines
// are skipped and every other line that is not "RAISE", "MODE editor" or
// "MODE viewer" is a path, unchanged (a carriage return stays part of it).
// A last piece without a line feed counts only when `complete` (the peer
// closed, or a zero byte ended the text), since otherwise it may be cut.
std::vector<IpcCommand> parse_handoff_message(std::string_view bytes, bool complete);

// Connects to the listener at `socket_path` and writes the whole message.
// Returns false, without a message, when there is no listener, when the
// socket file or the listening process belongs to a user other than `owner`,
// or when not every byte could be written.  Never raises SIGPIPE.
bool send_handoff(const std::string& socket_path, const std::string& message,
                  uid_t owner = getuid());

// The hand-off of a second start, at ipc_socket_path(): true when a running
// instance of this user took the message, after which the files it left out
// are named on standard error.
bool try_send_handoff(const std::vector<std::string>& files, bool editor);

}  // namespace lumra
