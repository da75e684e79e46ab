// Saving a document's file so that it always holds its old text or its new
// text whole, and stays what it was (owner, group, mode, links, attributes).
#pragma once

#include "app/file_identity.h"

#include <string>

namespace lumra {

// What a save expects its name to reach, and what it found there.
struct SaveCheck {
    // The file the tab read or last saved; null: the save writes whatever
    // file the name reaches, except through another user's link.
    const FileRecord* expected = nullptr;
    // Not Same when the save was refused for reaching something else than expected.
    Reach reach = Reach::Same;
    // What the name reached: the file found there when refused, the file as
    // the save left it once it wrote to it; unknown when the walk failed.
    FileRecord found;
    std::string found_path;  // the absolute path of that file, through its folder
    // The save wrote to the file, even where it then failed, so that found
    // is the file as this save left it.
    bool touched = false;
};

// Saves `bytes` as the file at `path`, as one transaction on the file it
// checked.  The path is followed as open_save_folder follows it
// (app/save_folder.h), and the file found there is held open (hold_file) from
// its check to its replacement; anything but a regular file, and a file the
// user may not write, is refused.  The file is replaced by a temporary put in
// its place (app/save_replace.h) when that temporary can be made what the
// held file is; otherwise, or where the folder takes no temporary, is
// append-only or refuses the rename, the file is written in place behind a
// private backup of its old text (app/save_in_place.h).  A new file gets
// 0666 less the umask.  The save succeeds only where, as it returns, the
// name reaches the written file holding exactly `bytes`, with permission
// bits and access ACL no wider than the held file's.  After a success, the
// temporaries that earlier interrupted saves of the same file left in its
// folder are removed; the backups that failed or interrupted saves kept stay
// (kept_backups in app/save_in_place.h finds them).  True with *error empty
// when the file holds the new text, though *warning may then name a later
// step that failed (a close, a folder's sync); false with the reason in
// *error.  With `check`, the file is written only where what the name
// reaches stands to check->expected as Reach::Same (compare_reach);
// otherwise nothing is touched, and check->reach and check->found say what
// was found instead.  Where the way passes a symbolic link of another user,
// a save without `check` is refused as Hijacked, since it has no record of
// where its name led.
bool write_file_atomically(const std::string& path, const std::string& bytes, std::string* error,
                           std::string* warning = nullptr, SaveCheck* check = nullptr);

// The question put before a save of `path` writes over what check found
// instead of `then`: it names the path, what it reaches now and that it
// changed since the tab read it.
std::string save_over_question(const std::string& path, const FileRecord& then, const SaveCheck& check);

// What `path` reaches now, found as a save finds it; unknown where the walk
// fails.  *foreign_link, where given, tells whether the walk followed a link
// of another user (open_save_folder).
FileRecord record_of(const std::string& path, bool* foreign_link = nullptr);

// How what `path` reaches now stands to `then`; Changed where the walk fails.
Reach reach_of(const std::string& path, const FileRecord& then);

}  // namespace lumra
