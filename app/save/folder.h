// Reaching the folder a save writes in, following symbolic links only where
// the kernel's rule for shared folders would follow them.
#pragma once

#include <sys/types.h>

#include <string>

namespace lumra {

// Whether a symbolic link owned by `link_owner`, in a folder owned by
// `dir_owner` with mode `dir_mode`, may be followed for `user`: the kernel's
// rule against links planted in shared (sticky, world-writable) folders.
bool may_follow_link(uid_t link_owner, uid_t dir_owner, mode_t dir_mode, uid_t user);

// Opens the folder that holds the file `path` names, walking the path a
// component at a time: each symbolic link met, whether it stands for a folder
// on the way or for the file itself, is followed only where may_follow_link
// allows for the effective user, so that a link another user plants or swaps
// in cannot redirect the save.  Then *folder is an open descriptor of that
// folder, which the caller closes, and *name the file's name in it (the file
// need not exist).  A link under /proc is followed only where its text is a
// path to the file it points to (not for a deleted file's /proc/self/fd/N).
// False, with a reason in *error, when a link is refused,
// a folder on the way is missing or is none, the path names a folder, or
// links nest more than 40 deep.  Where `foreign_link` is given it tells
// whether a link owned by neither the effective user nor root was followed.
bool open_save_folder(const std::string& path, int* folder, std::string* name,
                      std::string* error, bool* foreign_link = nullptr);

// The absolute path of the file `name` in the folder `dir`, through the
// folder's name under /proc; just "/NAME" where /proc is missing.
std::string path_in_folder(int dir, const std::string& name);

}  // namespace lumra
