// Which file a name reaches and whether it changed: what a tab records of the
// file it read or last saved, so that a save can tell it still writes that
// file, and where the name reached it.
#pragma once

#include <sys/types.h>
#include <time.h>

#include <cstdint>
#include <string>

namespace lumra {

// One file as the kernel describes it.  The birth time tells a file from a
// later one that reuses its inode; it is {0, 0} where the file system keeps
// none.  The change time, the modification time and the size are its change
// marker: any write, rename, chmod or link changes the change time.
struct FileIdentity {
    bool exists = false;  // false: the name reached no file; the rest is 0
    dev_t dev = 0;
    ino_t ino = 0;
    timespec birth{};
    timespec change{};
    timespec modify{};
    uint64_t size = 0;
};

// Where a save of a name lands: the folder that holds the file (its device
// and inode) and the file's name in it, and the file found there.
struct FileRecord {
    bool known = false;  // false: the tab holds no file's text (nothing was read)
    dev_t folder_dev = 0;
    ino_t folder_ino = 0;
    std::string name;
    FileIdentity file;
};

// How what a name reaches now stands to what a tab recorded.
enum class Reach {
    Same,      // the same file, unchanged, or no file then and now
    Changed,   // replaced, recreated, removed, changed by another program, or another file
    Hijacked,  // another file, reached by another way through another user's link
};

// The file `name` in the folder `dir`, not following a final link; one that
// does not exist is {exists = false}.  False with errno set when it cannot be
// looked at.
bool identity_at(int dir, const std::string& name, FileIdentity* out);

// The open file fd; exists is false when it cannot be looked at.
FileIdentity identity_of(int fd);

// The file `path` reaches, following its links as the kernel does; exists is
// false when it reaches none or cannot be looked at.
FileIdentity identity_of_path(const std::string& path);

// Whether a and b are one file: device, inode and, where both have one, birth time.
bool same_file(const FileIdentity& a, const FileIdentity& b);

// Whether a and b are one file with the same change marker, or both no file.
bool unchanged(const FileIdentity& a, const FileIdentity& b);

// How `now`, reached through another user's link where `foreign_link`, stands
// to `then`.  Another file reached by another way (folder or name) through
// such a link is Hijacked; any other difference is Changed.
Reach compare_reach(const FileRecord& then, const FileRecord& now, bool foreign_link);

// The birth time as text, "S.N"; empty where the file system keeps none.
std::string birth_text(const FileIdentity& file);

}  // namespace lumra
