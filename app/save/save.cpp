#include "app/save/save.h"

#include "app/save/folder.h"
#include "app/save/in_place.h"
#include "app/save/replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace lumra {

namespace {

constexpr size_t kCompareChunk = 1 << 20;

std::string errno_text() { return std::strerror(errno); }

// Replaces the held file (none: creates it) by a temporary put in its place,
// but only when the temporary can be made what the file was; Refused when it
// cannot, or when the folder takes no temporary or refuses the rename.
Replace replace_if_it_fits(int dir, const std::string& name, const HeldFile& old, const std::string& bytes,
                           std::string* error, std::string* warning, FileIdentity* written)
{
    // A rename would leave the file's other links with the old text.
    if (old.fd >= 0 && old.st.st_nlink != 1) {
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

// The file `file` under `name` in the folder `dir` as a record; unknown where the folder cannot be looked at.
FileRecord record_with(int dir, const std::string& name, const FileIdentity& file)
{
    FileRecord r;
    struct stat folder;
    if (fstat(dir, &folder) != 0) return FileRecord{};
    r.known = true;
    r.folder_dev = folder.st_dev;
    r.folder_ino = folder.st_ino;
    r.name = name;
    r.file = file;
    return r;
}

// The file `name` in the folder `dir` as a record; unknown where it cannot be looked at.
FileRecord record_in(int dir, const std::string& name)
{
    FileIdentity file;
    return identity_at(dir, name, &file) ? record_with(dir, name, file) : FileRecord{};
}

// Why a save that finds what check holds writes nothing.
std::string refusal(const SaveCheck& check)
{
    return check.reach == Reach::Hijacked
               ? "it now reaches another file, through a symbolic link of another user, at " + check.found_path
               : "it changed since this tab read it";
}

// Whether the held file is what `check` expects; where not, check says what
// was found.  Through another user's link, a save without an expectation has
// no record of where its name led, and goes nowhere.
bool as_expected(int dir, const std::string& name, const HeldFile& held, bool foreign_link, SaveCheck* check,
                 std::string* error)
{
    if (!check->expected && !foreign_link) return true;
    check->found = record_with(dir, name, held.identity);
    check->found_path = path_in_folder(dir, name);
    if (!check->found.known) {
        *error = errno_text();
        return false;
    }
    const FileRecord nothing;
    check->reach = compare_reach(check->expected ? *check->expected : nothing, check->found, foreign_link);
    if (check->reach == Reach::Same) return true;
    *error = refusal(*check);
    return false;
}

// Whether the open file fd holds exactly `bytes`.
bool holds_text(int fd, const std::string& bytes)
{
    std::vector<char> buf(std::min(bytes.size(), kCompareChunk) + 1);
    size_t at = 0;
    for (;;) {
        const ssize_t n = pread(fd, buf.data(), buf.size(), static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n == 0 && at == bytes.size();
        if (at + static_cast<size_t>(n) > bytes.size() ||
            bytes.compare(at, static_cast<size_t>(n), buf.data(), static_cast<size_t>(n)) != 0)
            return false;
        at += static_cast<size_t>(n);
    }
}

// Whether `name` in dir reaches the file `written` as the save returns,
// holding exactly `bytes` (where the user may read it; else of that size),
// with permission bits and ACL no wider than those of the held file `old`
// as it was held (`old_acl`; a new file's bits: 0666).
bool holds_exactly(int dir, const std::string& name, const FileIdentity& written, const HeldFile& old,
                   const std::string& old_acl, const std::string& bytes, std::string* error)
{
    HeldFile now;
    now.fd = openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    const bool readable = now.fd >= 0;
    if (!readable) now.fd = openat(dir, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    now.identity = now.fd >= 0 ? identity_of(now.fd) : FileIdentity{};
    if (!same_file(now.identity, written) || fstat(now.fd, &now.st) != 0) {
        release(&now);
        *error = kReplacedWhileSaved;
        return false;
    }
    const mode_t allowed = old.fd >= 0 ? old.st.st_mode & 07777 : 0666;
    if (now.identity.size != bytes.size() || (readable && !holds_text(now.fd, bytes)))
        *error = "it does not hold this tab's text once saved";
    else if ((now.st.st_mode & 07777 & ~allowed) != 0 || (old.fd >= 0 && access_acl_of(now.fd) != old_acl))
        *error = "it was left with wider permissions than it had";
    release(&now);
    return error->empty();
}

bool save_in_folder(int dir, const std::string& name, const std::string& bytes, const HeldFile& held,
                    bool foreign_link, SaveCheck* check, std::string* error, std::string* warning,
                    FileIdentity* written)
{
    if (!as_expected(dir, name, held, foreign_link, check, error)) return false;
    const std::string acl = held.fd >= 0 ? access_acl_of(held.fd) : std::string();
    const Replace how = replace_if_it_fits(dir, name, held, bytes, error, warning, written);
    if (how == Replace::Failed || (how == Replace::Refused && held.fd < 0)) return false;
    if (how == Replace::Refused && !write_in_place(dir, name, held, bytes, error, warning, written))
        return false;
    error->clear();
    if (!holds_exactly(dir, name, *written, held, acl, bytes, error)) return false;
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
    HeldFile held;
    const bool ok = hold_file(dir, name, &held, error) &&
                    save_in_folder(dir, name, bytes, held, foreign_link, check, error, warning, &written);
    release(&held);
    check->touched = written.exists;
    if (check->touched) {
        // The folder and the name as they are, the file as the save left it.
        check->found = record_with(dir, name, written);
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
