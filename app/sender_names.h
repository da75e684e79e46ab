// A second start's file names made to mean to the running window what they
// mean to the start: the window has its own working folder, its own
// /proc/self and its own descriptors.
#pragma once

#include <string>

namespace lumra {

// A file name as the window must get it, or why it cannot be handed over.
struct SenderName {
    std::string line;    // the name for the window; empty when refused
    std::string reason;  // empty unless refused
};

// The name `name` of a start whose working folder is `cwd` (empty when it
// has none that can be named), for the window:
// - a name under /proc/self, /proc/thread-self or /dev/fd, or /dev/stdin,
//   /dev/stdout and /dev/stderr, goes as the path that the first link of
//   the start's own there points to (its working folder, a file it holds
//   open), followed by the rest of the name; refused where that link names
//   no path to its file (a pipe, a deleted file) or the name reaches no link;
// - a relative name is joined to cwd, and refused without one;
// - any other name, and the rest after a resolved link, goes unchanged, so
//   that the window sees every link on the way.
SenderName name_for_window(const std::string& name, const std::string& cwd);

}  // namespace lumra
