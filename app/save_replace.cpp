#include "app/save_replace.h"

#include "app/fresh_file.h"
#include "app/save_steps.h"
#include "document/file_write.h"

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace lumra {

namespace {

constexpr char kTempMarker[] = ".lumra-save-";
// The random suffix that make_fresh_file adds.
constexpr size_t kSuffix = 6;
// "~" and eight hex digits of the hash that marks a shortened name.
constexpr size_t kHashMark = 9;

std::string errno_text() { return std::strerror(errno); }

size_t name_limit(int dir)
{
    const long limit = fpathconf(dir, _PC_NAME_MAX);
    return limit > 0 ? static_cast<size_t>(limit) : 255;
}

uint32_t name_hash(const std::string& name)
{
    uint32_t h = 2166136261u;  // FNV-1a
    for (unsigned char c : name) h = (h ^ c) * 16777619u;
    return h;
}

// The temporaries' names for `name` start with this, and then have the suffix.
std::string temp_prefix(const std::string& name, size_t limit)
{
    const size_t fixed = 1 + (sizeof kTempMarker - 1) + kSuffix;
    if (fixed + name.size() <= limit) return "." + name + kTempMarker;
    size_t cut = limit > fixed + kHashMark ? limit - fixed - kHashMark : 0;
    // A shortened name ends on a whole UTF-8 character.
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    char hash[kHashMark + 1];
    std::snprintf(hash, sizeof hash, "~%08x", name_hash(name));
    return "." + name.substr(0, cut) + hash + kTempMarker;
}

mode_t current_umask()
{
    const mode_t m = umask(0);
    umask(m);
    return m;
}

// The value of the attribute `attr` of the file at `path` (not followed).
bool read_attribute(const std::string& path, const char* attr, std::vector<char>* value)
{
    const ssize_t size = lgetxattr(path.c_str(), attr, nullptr, 0);
    if (size < 0) return false;
    value->resize(static_cast<size_t>(size));
    return lgetxattr(path.c_str(), attr, value->data(), value->size()) == size;
}

// Whether the temporary fd now has the attribute with this value, or has been given it.
bool give_attribute(int fd, const char* attr, const std::vector<char>& value)
{
    if (fsetxattr(fd, attr, value.data(), value.size(), 0) == 0) return true;
    // An attribute the system sets itself, such as a security label, may already match.
    std::vector<char> has(value.size() + 1);
    const ssize_t n = fgetxattr(fd, attr, has.data(), has.size());
    return n == static_cast<ssize_t>(value.size()) && std::memcmp(has.data(), value.data(), value.size()) == 0;
}

// The names of the extended attributes of the file at `path` (not followed),
// or of fd when path is empty; false when they cannot be read.
bool attribute_names(const std::string& path, int fd, std::vector<std::string>* names)
{
    const auto list = [&](char* buf, size_t size) {
        return path.empty() ? flistxattr(fd, buf, size) : llistxattr(path.c_str(), buf, size);
    };
    const ssize_t size = list(nullptr, 0);
    if (size < 0) return errno == ENOTSUP;  // a file system without attributes
    std::vector<char> buf(static_cast<size_t>(size));
    if (size > 0 && list(buf.data(), buf.size()) != size) return false;
    for (size_t at = 0; at < buf.size(); at += names->back().size() + 1) names->emplace_back(buf.data() + at);
    return true;
}

// Gives the temporary fd the extended attributes of `name` in dir, and no others.
bool copy_attributes(int dir, const std::string& name, int fd)
{
    // The folder's descriptor names the file without following any link again.
    const std::string path = "/proc/self/fd/" + std::to_string(dir) + "/" + name;
    std::vector<std::string> old_names, new_names;
    if (!attribute_names(path, -1, &old_names) || !attribute_names("", fd, &new_names)) return false;
    std::vector<char> value;
    for (const std::string& attr : old_names)
        if (!read_attribute(path, attr.c_str(), &value) || !give_attribute(fd, attr.c_str(), value)) return false;
    // What the folder gave the new file alone, such as an inherited ACL, goes.
    for (const std::string& attr : new_names)
        if (std::find(old_names.begin(), old_names.end(), attr) == old_names.end() &&
            fremovexattr(fd, attr.c_str()) != 0)
            return false;
    return true;
}

bool sync_folder(int dir)
{
    // A folder reached without read permission cannot be synced.
    if (fcntl(dir, F_GETFL) & O_PATH) return true;
    return save_step(SaveStep::FolderSync) && fsync(dir) == 0;
}

}  // namespace

Temporary make_temporary(int dir, const std::string& name)
{
    Temporary temp;
    temp.fd = make_fresh_file(dir, temp_prefix(name, name_limit(dir)), &temp.name);
    return temp;
}

bool fit_temporary(const Temporary& temp, int dir, const std::string& name, const struct stat* old)
{
    if (!old) return fchmod(temp.fd, 0666 & ~current_umask()) == 0;
    const mode_t mode = old->st_mode & 07777;
    struct stat now;
    // The permission bits go last, since a change of owner clears set-id bits.
    return old->st_nlink == 1 && fchown(temp.fd, old->st_uid, old->st_gid) == 0 &&
           copy_attributes(dir, name, temp.fd) && fchmod(temp.fd, mode) == 0 &&
           fstat(temp.fd, &now) == 0 && now.st_uid == old->st_uid && now.st_gid == old->st_gid &&
           (now.st_mode & 07777) == mode;
}

Replace replace_with_temporary(int dir, const std::string& name, Temporary* temp,
                               const std::string& bytes, std::string* error, std::string* warning)
{
    if (!write_all(temp->fd, bytes) || fsync(temp->fd) != 0) {
        *error = errno_text();
        return Replace::Failed;
    }
    // Renamed before it is closed, while its lock keeps other saves' clean-up away.
    if (!save_step(SaveStep::Rename) || renameat(dir, temp->name.c_str(), dir, name.c_str()) != 0) {
        const int why = errno;
        *error = std::strerror(why);
        return why == EPERM || why == EACCES ? Replace::Refused : Replace::Failed;
    }
    const int fd = temp->fd;
    temp->fd = -1;
    if (close(fd) != 0) *warning = "closing it failed: " + errno_text();
    if (!sync_folder(dir)) *warning = "its folder could not be synced: " + errno_text();
    return Replace::Done;
}

void discard_temporary(int dir, Temporary* temp)
{
    if (temp->fd < 0) return;
    unlinkat(dir, temp->name.c_str(), 0);
    close(temp->fd);
    temp->fd = -1;
}

void remove_temporary_leftovers(int dir, const std::string& name)
{
    remove_leftovers(dir, temp_prefix(name, name_limit(dir)));
}

}  // namespace lumra
