// Saving a document's file so that it always holds its old text or its new
// text whole, and stays what it was (owner, group, mode, links, attributes).
#pragma once

#include <string>

namespace lumra {

// Saves `bytes` as the file at `path`.  The path is followed as
// open_save_folder follows it (app/save_folder.h).  Anything but a regular
// file, and a file the user may not write, is refused.  The file is replaced
// by a temporary renamed over it (app/save_replace.h) when that temporary
// can be made what the file was; otherwise, or where the folder takes no
// temporary, is append-only or refuses the rename, the file is written in place behind a
// private backup of its old text (app/save_in_place.h).  A new file gets
// 0666 less the umask.  After a success, the temporaries that earlier
// interrupted saves of the same file left in its folder are removed; the
// backups that failed or interrupted saves kept stay (kept_backups in
// app/save_in_place.h finds them).  True with *error empty when the file
// holds the new text, though *warning may then name a later step that
// failed (a close, a folder's sync); false with the reason in *error.
bool write_file_atomically(const std::string& path, const std::string& bytes, std::string* error,
                           std::string* warning = nullptr);

}  // namespace lumra
