// Replacing a file by a temporary file renamed over it.
#pragma once

#include "app/save/file_identity.h"

#include <sys/stat.h>

#include <string>

namespace lumra {

// Why a save failed whose file's name, once written, reached another file.
inline constexpr char kReplacedWhileSaved[] = "the file was replaced while it was saved";

// A temporary file beside the file it is to replace; fd is -1 when there is none.
struct Temporary {
    int fd = -1;
    std::string name;
};

enum class Replace {
    Done,     // the file now holds the new text
    // No replacing here: no temporary, one that cannot be made what the file
    // was, or a rename the folder refuses; the file is untouched.
    Refused,
    Failed,   // the name reaches what it reached before the replacement
};

// A fresh temporary for the file `name` in the folder `dir`, named
// ".NAME.lumra-save-XXXXXX".  Where that name would exceed the folder's
// limit, NAME is cut to fit and a hash of the whole name follows it
// (".NAM~1a2b3c4d.lumra-save-XXXXXX").  fd -1, with errno set, when the
// folder takes no new file.
Temporary make_temporary(int dir, const std::string& name);

// Whether a temporary in the folder can be renamed over a file or removed:
// false where the folder is append-only or immutable (chattr +a, +i), whose
// refused rename would leave the temporary behind.  True where the flags
// cannot be read.
bool folder_takes_renames(int dir);

// Makes the temporary what the held file `old` is, so that it can take the
// file's place: its owner and group, its extended attributes (POSIX ACLs and
// file capabilities among them) and its permission bits, set-id bits
// included, checked once given, all read from the held descriptor.  Called
// once the text is written, since a write clears set-id bits and
// capabilities.  False when any of them cannot be given.  For a new file
// (none held) it gets 0666 less the umask.
bool fit_temporary(const Temporary& temp, const HeldFile& old);

// Writes `bytes` to the temporary, fits it (fit_temporary), syncs it and puts
// it in the place of `name`: where the file system offers it, by exchanging
// the two names and then checking that `name` reaches the temporary and the
// temporary's name the held file with its text unchanged, else exchanging
// them back; elsewhere by a rename right after both names are looked at
// again.  A new file (none held) never replaces a file made there meanwhile.
// On Failed or Refused *error says why, and `name` reaches what it reached
// before (or, where even the exchange back failed, *error names where that
// file is kept).  After the replacement the save is done even where closing
// the temporary or syncing the folder fails; that failure's reason goes to
// *warning, and *written is the file as the replacement left it.
Replace replace_with_temporary(int dir, const std::string& name, const HeldFile& old, Temporary* temp,
                               const std::string& bytes, std::string* error, std::string* warning,
                               FileIdentity* written);

// Closes a temporary that was not put in place and removes its name where
// that still reaches it; nothing when there is none.
void discard_temporary(int dir, Temporary* temp);

// The value of the access ACL of the open file fd (read through /proc for a
// file open as a path only); empty where it has none or it cannot be read.
std::string access_acl_of(int fd);

// Removes what interrupted saves of `name` left in dir: this user's regular
// files named as make_temporary names them, except those of saves in progress.
void remove_temporary_leftovers(int dir, const std::string& name);

}  // namespace lumra
