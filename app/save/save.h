// Saving a document's file so that it always holds its old text or its new
// text whole, and stays what it was (owner, group, mode, links, attributes).
// This is the save's one header for the rest of the program: the records of
// what a name reached (app/save/file_identity.h) and of a save's check come
// first, then the calls.  The other headers of app/save/ are its steps.
#pragma once

#include "app/save/file_identity.h"

#include <string>
#include <vector>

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
// (app/save/folder.h), and the file found there is held open (hold_file) from
// its check to its replacement; anything but a regular file, and a file the
// user may not write, is refused.  The file is replaced by a temporary put in
// its place (app/save/replace.h) when that temporary can be made what the
// held file is; otherwise, or where the folder takes no temporary, is
// append-only or refuses the rename, the file is written in place behind a
// private backup of its old text (app/save/in_place.h).  A new file gets
// 0666 less the umask.  The save succeeds only where, as it returns, the
// name reaches the written file holding exactly `bytes`, with permission
// bits and access ACL no wider than the held file's.  After a success, the
// temporaries that earlier interrupted saves of the same file left in its
// folder are removed; the backups that failed or interrupted saves kept stay
// (kept_backups finds them).  True with *error empty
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

// The full paths of the backups kept for the file that `path` names now:
// those of saves that failed or were interrupted, which stay until the user
// removes them.  A backup is matched by the file's device, inode and birth
// time, so that any name of the file finds it and a later file that reuses
// the inode does not; where the file system keeps no birth time, by device,
// inode and the same absolute path.  Oldest first; empty when there are none
// or there is no backup folder, which this never makes.
//
// A backup NAME is named for its file's device, inode and a hash of its
// birth time (else of its path); once NAME holds the whole old text, and
// before the file is written, a file NAME.path beside it gets the line
// "birth S.N" where there is a birth time, then the path and a line feed.
std::vector<std::string> kept_backups(const std::string& path);

}  // namespace lumra
