// Replacing a document's file safely.
#pragma once

#include <sys/types.h>

#include <string>

namespace lumra {

// Writes every byte to fd, retrying short writes and EINTR.
bool write_all(int fd, const std::string& bytes);

// Whether a symbolic link owned by `link_owner`, in a directory owned by
// `dir_owner` with mode `dir_mode`, may be followed for `user`: the kernel's
// rule against links planted in shared (sticky, world-writable) directories.
bool may_follow_link(uid_t link_owner, uid_t dir_owner, mode_t dir_mode, uid_t user);

// Replaces the file at `path` with `bytes` so that a failure at any point
// leaves the old contents whole: the bytes go to a fresh file
// ".NAME.lumra-save-XXXXXX" in the same directory, which is flushed, synced
// and renamed over the old one.  A symbolic link is followed and its target
// replaced, unless may_follow_link forbids it.  The old file's permission
// bits are kept (a new file gets 0666 less the umask).  A file the user may
// not open for writing is refused.  When the directory takes no new file,
// an existing file is overwritten in place instead, with its space reserved
// first.  After a success, leftovers of earlier interrupted saves of the same
// file that belong to this user are removed; a temporary file that a save in
// progress still holds (locked with flock) is not.  False, with a reason in *error,
// when anything fails; the temporary file is then removed.
bool write_file_atomically(const std::string& path, const std::string& bytes,
                           std::string* error);

}  // namespace lumra
