// Which file a name reaches and whether it changed: what a tab records of the
// file it read or last saved, so that a save can tell it still writes that
// file, and where the name reached it.
#pragma once

#include <sys/stat.h>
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
    bool known = false;  // false: no record of where the name led
    dev_t folder_dev = 0;
    ino_t folder_ino = 0;
    std::string name;
    // The file whose text the tab holds; {exists = false} where it holds
    // none (there was no file, or its read failed).
    FileIdentity file;
};

// The file a save replaces, held open from its check to its replacement, so
// that every later step acts on that file whatever its name reaches by then.
struct HeldFile {
    // -1: the name reached no file; else open for reading, or as a path
    // only (O_PATH) where the user may not read it.
    int fd = -1;
    struct stat st{};        // its owner, mode and links as it was held
    FileIdentity identity;   // the file as it was held
};

// How what a name reaches now stands to what a tab recorded.
enum class Reach {
    Same,      // the same file, unchanged, or no file then and now
    Changed,   // replaced, recreated, removed, changed by another program, or another file
    // Reached through another user's link by another way (folder or name)
    // than the recorded one, or with no record of a way.
    Hijacked,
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
// to `then`.  Through such a link anything but the recorded way is Hijacked,
// whatever file it reaches; any other difference is Changed.
Reach compare_reach(const FileRecord& then, const FileRecord& now, bool foreign_link);

// Opens the file `name` in the folder `dir` without following a final link
// and holds it (*held, fd -1 where there is none); anything but a regular
// file, and one the user may not write, is refused with the reason in *error.
bool hold_file(int dir, const std::string& name, HeldFile* held, std::string* error);

// Closes a held file; nothing where none is held.
void release(HeldFile* held);

// The name under /proc that reaches the open file fd itself, whatever its names are now.
std::string fd_path(int fd);

// Whether `name` in `dir` reaches `file` now.
bool name_reaches(int dir, const std::string& name, const FileIdentity& file);

// Whether a and b are one file whose text, by its modification time and
// size, did not change; the change time also moves with a rename.
bool same_text(const FileIdentity& a, const FileIdentity& b);

// The birth time as text, "S.N"; empty where the file system keeps none.
std::string birth_text(const FileIdentity& file);

}  // namespace lumra
