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
                           const std::string& bytes, std::string* error, std::string* warning)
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
    else how = replace_with_temporary(dir, name, old, &temp, bytes, error, warning);
    discard_temporary(dir, &temp);
    return how;
}

bool save_in_folder(int dir, const std::string& name, const std::string& bytes, std::string* error,
                    std::string* warning)
{
    struct stat old{};
    bool exists = false;
    if (!may_save(dir, name, &old, &exists, error)) return false;
    const Replace how = replace_if_it_fits(dir, name, exists ? &old : nullptr, bytes, error, warning);
    if (how == Replace::Failed || (how == Replace::Refused && !exists)) return false;
    if (how == Replace::Refused && !write_in_place(dir, name, old, bytes, error, warning)) return false;
    error->clear();
    remove_temporary_leftovers(dir, name);
    return true;
}

}  // namespace

bool write_file_atomically(const std::string& path, const std::string& bytes, std::string* error,
                           std::string* warning)
{
    std::string ignored;
    if (!warning) warning = &ignored;
    warning->clear();
    int dir = -1;
    std::string name;
    if (!open_save_folder(path, &dir, &name, error)) return false;
    const bool ok = save_in_folder(dir, name, bytes, error, warning);
    close(dir);
    return ok;
}

}  // namespace lumra
