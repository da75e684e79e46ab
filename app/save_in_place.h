// Writing a file over its old text, with a private backup of that text kept
// until the new text is safely on disk.
#pragma once

#include <sys/stat.h>

#include <string>

namespace lumra {

// The user's folder of backups, "lumra" under $XDG_STATE_HOME (when that is
// an absolute path) or else under ~/.local/state, made with mode 0700 when
// `create` is set and it is missing.  Its descriptor, with its path in *path;
// -1, with a reason in *error, when it is missing or cannot be made, or is
// not the user's own.
int open_backup_folder(bool create, std::string* path, std::string* error);

// The start of the names of the backups of the file with this state: its
// device and inode, so that a later save of the same file finds them.
std::string backup_prefix(const struct stat& file);

// Overwrites the file `name` in the folder `dir`, whose state was `old`, with
// `bytes`.  Its old text is first copied to a new private backup (mode 0600)
// in the backup folder and synced; then the new text is written, the file
// cut to its length and synced, and the backup removed.  Where no backup can
// be made the file is not touched.  Where the write fails, the old text is
// copied back from the backup; where that fails too, the backup stays and
// *error ends in "; its old text is kept in BACKUP".  False with a reason in
// *error on any failure; a failing close after the sync goes to *warning.
bool write_in_place(int dir, const std::string& name, const struct stat& old,
                    const std::string& bytes, std::string* error, std::string* warning);

// Removes what interrupted saves of the file with this state left in the
// backup folder, except the backups of saves in progress.
void remove_backups(const struct stat& file);

}  // namespace lumra
