#include "app/file_io.h"

#include "app/save_folder.h"
#include "app/save_in_place.h"
#include "app/save_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace lumra {

namespace {

std::string errno_text() { return std::strerror(errno); }

// Whether `name` in dir may be saved: missing, or a regular file the user
// may write.  *exists and *old tell which.
bool may_save(int dir, const std::string& name, struct stat* old, bool* exists, std::string* error)
{
    *exists = fstatat(dir, name.c_str(), old, AT_SYMLINK_NOFOLLOW) == 0;
    if (!*exists && errno != ENOENT) {
        *error = errno_text();
        return false;
    }
    if (*exists && !S_ISREG(old->st_mode)) {
        *error = "not a regular file";
        return false;
    }
    if (*exists && faccessat(dir, name.c_str(), W_OK, AT_EACCESS) != 0) {
        *error = errno_text();
        return false;
    }
    return true;
}

// Replaces the file (`old` null: creates it) by a temporary renamed over it,
// but only when the temporary can be made what the file was; Refused when it
// cannot, or when the folder takes no temporary or refuses the rename.
Replace replace_if_it_fits(int dir, const std::string& name, const struct stat* old,
                           const std::string& bytes, std::string* error, std::string* warning,
                           FileIdentity* written)
{
    // A rename would leave the file's other links with the old text.
    if (old && old->st_nlink != 1) {
        *error = "the file has other links";
        return Replace::Refused;
    }
    if (!folder_takes_renames(dir)) {
        *error = "its folder is append-only or immutable";
        return Replace::Refused;
    }
    Temporary temp = make_temporary(dir, name);
    Replace how = Replace::Refused;
    if (temp.fd < 0) *error = errno_text();
    else how = replace_with_temporary(dir, name, old, &temp, bytes, error, warning, written);
    discard_temporary(dir, &temp);
    return how;
}

// The file `name` in the folder `dir` as a record; unknown where it cannot be looked at.
FileRecord record_in(int dir, const std::string& name)
{
    FileRecord r;
    struct stat folder;
    if (fstat(dir, &folder) != 0 || !identity_at(dir, name, &r.file)) return FileRecord{};
    r.known = true;
    r.folder_dev = folder.st_dev;
    r.folder_ino = folder.st_ino;
    r.name = name;
    return r;
}

// Why a save that finds `reach` writes nothing.
std::string refusal(Reach reach)
{
    return reach == Reach::Hijacked
               ? "it now reaches another file, through a symbolic link of another user"
               : "it changed since this tab read it";
}

// Whether what the name reaches is what `check` expects; where not, check says what was found.
bool as_expected(int dir, const std::string& name, bool foreign_link, SaveCheck* check, std::string* error)
{
    check->found = record_in(dir, name);
    check->found_path = path_in_folder(dir, name);
    if (!check->found.known) {
        *error = errno_text();
        return false;
    }
    check->reach = compare_reach(*check->expected, check->found, foreign_link);
    if (check->reach == Reach::Same) return true;
    *error = refusal(check->reach);
    return false;
}

bool save_in_folder(int dir, const std::string& name, const std::string& bytes, bool foreign_link,
                    SaveCheck* check, std::string* error, std::string* warning, FileIdentity* written)
{
    struct stat old{};
    bool exists = false;
    if (!may_save(dir, name, &old, &exists, error)) return false;
    if (check->expected && !as_expected(dir, name, foreign_link, check, error)) return false;
    const Replace how =
        replace_if_it_fits(dir, name, exists ? &old : nullptr, bytes, error, warning, written);
    if (how == Replace::Failed || (how == Replace::Refused && !exists)) return false;
    if (how == Replace::Refused && !write_in_place(dir, name, old, bytes, error, warning, written))
        return false;
    error->clear();
    remove_temporary_leftovers(dir, name);
    return true;
}

}  // namespace

bool write_file_atomically(const std::string& path, const std::string& bytes, std::string* error,
                           std::string* warning, SaveCheck* check)
{
    std::string ignored;
    if (!warning) warning = &ignored;
    warning->clear();
    SaveCheck unchecked;
    if (!check) check = &unchecked;
    check->reach = Reach::Same;
    check->found = FileRecord{};
    check->found_path.clear();
    check->touched = false;
    int dir = -1;
    std::string name;
    bool foreign_link = false;
    if (!open_save_folder(path, &dir, &name, error, &foreign_link)) return false;
    FileIdentity written;
    const bool ok = save_in_folder(dir, name, bytes, foreign_link, check, error, warning, &written);
    check->touched = written.exists;
    if (check->touched) {
        // The folder and the name as they are, the file as the save left it.
        check->found = record_in(dir, name);
        check->found.file = written;
        check->found_path = path_in_folder(dir, name);
    }
    close(dir);
    return ok;
}

std::string save_over_question(const std::string& path, const FileRecord& then, const SaveCheck& check)
{
    const FileIdentity& now = check.found.file;
    std::string what;
    if (!now.exists) what = "where there is no file now: the file was removed or moved away.";
    else if (same_file(then.file, now)) what = "the same file, which another program changed.";
    else what = "another file: the file was replaced or made anew, or a link on the way points elsewhere.";
    return path + " changed since this tab read it. It now reaches " + check.found_path + ", " + what +
           "\n\nSave this tab's text there anyway?";
}

FileRecord record_of(const std::string& path, bool* foreign_link)
{
    int dir = -1;
    std::string name, error;
    if (!open_save_folder(path, &dir, &name, &error, foreign_link)) return FileRecord{};
    const FileRecord now = record_in(dir, name);
    close(dir);
    return now;
}

Reach reach_of(const std::string& path, const FileRecord& then)
{
    bool foreign_link = false;
    const FileRecord now = record_of(path, &foreign_link);
    return now.known ? compare_reach(then, now, foreign_link) : Reach::Changed;
}

}  // namespace lumra
