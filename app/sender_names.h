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
// has none that can be named), for the window.  A relative name is first
// joined to cwd, and refused without one.  Then, where the path reaches
// /proc on its way (written so, through "..", through a link, or as
// /dev/fd, /dev/stdin, /dev/stdout or /dev/stderr, which stand for the
// start's /proc/self/fd), it goes as the folder that the walk reaches where
// it last comes out of /proc, followed by the rest of the path as written;
// it is refused where it ends in a process's folder under /proc, reaches
// nothing there, or a link there names no path to its file (a pipe, a
// deleted file).  Any other name goes unchanged, so that the window sees
// every link on the way.
SenderName name_for_window(const std::string& name, const std::string& cwd);

}  // namespace lumra
