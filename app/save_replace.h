// Replacing a file by a temporary file renamed over it.
#pragma once

#include "app/file_identity.h"

#include <sys/stat.h>

#include <string>

namespace lumra {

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
    Failed,   // the file is untouched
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

// Makes the temporary what the file `name` in dir is (its state `old`), so
// that it can take the file's place: its owner and group, its extended
// attributes (POSIX ACLs and file capabilities among them) and its
// permission bits, set-id bits included, checked once given.  Called once
// the text is written, since a write clears set-id bits and capabilities.
// False when any of them cannot be given.  For a new file (old null) it
// gets 0666 less the umask.
bool fit_temporary(const Temporary& temp, int dir, const std::string& name, const struct stat* old);

// Writes `bytes` to the temporary, fits it (fit_temporary), syncs it and
// renames it over `name`.  On Failed or Refused *error says why.  After the
// rename the save is done even where closing the temporary or syncing the
// folder fails; that failure's reason goes to *warning, and *written is the
// file as the rename left it.
Replace replace_with_temporary(int dir, const std::string& name, const struct stat* old,
                               Temporary* temp, const std::string& bytes, std::string* error,
                               std::string* warning, FileIdentity* written);

// Closes and removes a temporary that was not renamed; nothing when there is none.
void discard_temporary(int dir, Temporary* temp);

// Removes what interrupted saves of `name` left in dir: this user's regular
// files named as make_temporary names them, except those of saves in progress.
void remove_temporary_leftovers(int dir, const std::string& name);

}  // namespace lumra
