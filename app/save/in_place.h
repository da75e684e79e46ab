// Writing a file over its old text, with a private backup of that text kept
// until the new text is safely on disk.
#pragma once

#include "app/save/file_identity.h"

#include <sys/stat.h>

#include <string>
#include <vector>

namespace lumra {

// The user's folder of backups, "lumra" under $XDG_STATE_HOME or else under
// the home's .local/state, the home being $HOME or else the password
// database's home of the effective user.  A base counts only when it is an
// absolute path whose nearest existing part is the effective user's own, so
// that no folder of this user's is made in another user's tree (as a root
// running with a user's HOME would).  Made with mode 0700 when `create` is
// set and it is missing.  Its descriptor, with its path in *path; -1, with a
// reason in *error, when it is missing or cannot be made, or is not the
// user's own.
int open_backup_folder(bool create, std::string* path, std::string* error);

// Overwrites the held file `old`, named `name` in the folder `dir`, with
// `bytes`.  The file is opened again for writing through its descriptor and
// held locked (flock) against another save writing it in place; where one
// holds it past about a second and a half, the save is refused with the file
// untouched, and so it is where the locked file's change marker is no longer
// the held one's.  Its old text is first copied to a new private backup
// (mode 0600) in the backup folder and synced; then the new text is written,
// the file cut to its length and synced, and the backup removed.  Where no
// backup can be made the file is not touched.  Where the write fails, the old
// text is copied back from the backup, followed by whatever another program
// appended meanwhile; where that fails too, the backup stays and *error ends
// in "; its old text is kept in BACKUP".  Where `name` no longer reaches the
// written file, the save failed and the backup stays.  The set-id bits and
// file capabilities that the kernel clears on a write are put back where the
// user may set them; where not, *warning says which were lost.  False with
// a reason in *error on any failure; a failing close after the sync goes to
// *warning.  Once the file was written to, failed or not, *written is the
// file as the save left it, except where it holds another program's text.
bool write_in_place(int dir, const std::string& name, const HeldFile& old, const std::string& bytes,
                    std::string* error, std::string* warning, FileIdentity* written);

}  // namespace lumra
