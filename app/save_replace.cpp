#include "app/save_replace.h"

#include "app/fresh_file.h"
#include "app/save_steps.h"
#include "document/file_write.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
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
// "~" and eight hex digits of the hash that marks a shortened name.
constexpr size_t kHashMark = 9;

std::string errno_text() { return std::strerror(errno); }

size_t name_limit(int dir)
{
    const long limit = fpathconf(dir, _PC_NAME_MAX);
    return limit > 0 ? static_cast<size_t>(limit) : 255;
}

// The temporaries' names for `name` start with this, and then have the suffix.
std::string temp_prefix(const std::string& name, size_t limit)
{
    const size_t fixed = 1 + (sizeof kTempMarker - 1) + kFreshSuffixLength;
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

// Where a file's extended attributes are read: its descriptor, or else (a
// file the user may not read) its name under /proc, which follows no link.
struct AttributeSource {
    int fd = -1;
    std::string path;

    ssize_t list(char* buf, size_t size) const
    {
        return fd >= 0 ? flistxattr(fd, buf, size) : llistxattr(path.c_str(), buf, size);
    }
    ssize_t get(const char* attr, void* value, size_t size) const
    {
        return fd >= 0 ? fgetxattr(fd, attr, value, size) : lgetxattr(path.c_str(), attr, value, size);
    }
};

// The value of the attribute `attr` of the file.
bool read_attribute(const AttributeSource& file, const char* attr, std::vector<char>* value)
{
    const ssize_t size = file.get(attr, nullptr, 0);
    if (size < 0) return false;
    value->resize(static_cast<size_t>(size));
    return file.get(attr, value->data(), value->size()) == size;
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

// The names of the file's extended attributes; false when they cannot be read.
bool attribute_names(const AttributeSource& file, std::vector<std::string>* names)
{
    const ssize_t size = file.list(nullptr, 0);
    if (size < 0) return errno == ENOTSUP;  // a file system without attributes
    std::vector<char> buf(static_cast<size_t>(size));
    if (size > 0 && file.list(buf.data(), buf.size()) != size) return false;
    for (size_t at = 0; at < buf.size(); at += names->back().size() + 1) names->emplace_back(buf.data() + at);
    return true;
}

// Gives the temporary fd the extended attributes of `name` in dir, and no others.
bool copy_attributes(int dir, const std::string& name, int fd)
{
    AttributeSource old_file;
    old_file.fd = openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (old_file.fd < 0) old_file.path = "/proc/self/fd/" + std::to_string(dir) + "/" + name;
    AttributeSource temp;
    temp.fd = fd;
    std::vector<std::string> old_names, new_names;
    std::vector<char> value;
    bool ok = attribute_names(old_file, &old_names) && attribute_names(temp, &new_names);
    for (size_t i = 0; ok && i < old_names.size(); ++i)
        ok = read_attribute(old_file, old_names[i].c_str(), &value) &&
             give_attribute(fd, old_names[i].c_str(), value);
    // What the folder gave the new file alone, such as an inherited ACL, goes.
    for (size_t i = 0; ok && i < new_names.size(); ++i)
        ok = std::find(old_names.begin(), old_names.end(), new_names[i]) != old_names.end() ||
             fremovexattr(fd, new_names[i].c_str()) == 0;
    if (old_file.fd >= 0) close(old_file.fd);
    return ok;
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

bool folder_takes_renames(int dir)
{
    int flags = 0;
    if (ioctl(dir, FS_IOC_GETFLAGS, &flags) != 0) return true;
    return (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) == 0;
}

bool fit_temporary(const Temporary& temp, int dir, const std::string& name, const struct stat* old)
{
    if (!old) return fchmod(temp.fd, 0666 & ~current_umask()) == 0;
    const mode_t mode = old->st_mode & 07777;
    struct stat now;
    // The attributes follow the owner and the permission bits go last, since
    // a change of owner clears capabilities and set-id bits.
    return fchown(temp.fd, old->st_uid, old->st_gid) == 0 &&
           copy_attributes(dir, name, temp.fd) && fchmod(temp.fd, mode) == 0 &&
           fstat(temp.fd, &now) == 0 && now.st_uid == old->st_uid && now.st_gid == old->st_gid &&
           (now.st_mode & 07777) == mode;
}

Replace replace_with_temporary(int dir, const std::string& name, const struct stat* old,
                               Temporary* temp, const std::string& bytes, std::string* error,
                               std::string* warning, FileIdentity* written)
{
    if (!write_all(temp->fd, bytes)) {
        *error = errno_text();
        return Replace::Failed;
    }
    if (!fit_temporary(*temp, dir, name, old)) {
        *error = "the file cannot be kept as it was";
        return Replace::Refused;
    }
    if (fsync(temp->fd) != 0) {
        *error = errno_text();
        return Replace::Failed;
    }
    // Renamed before it is closed, while its lock keeps other saves' clean-up away.
    if (!save_step(SaveStep::Rename) || renameat(dir, temp->name.c_str(), dir, name.c_str()) != 0) {
        const int why = errno;
        *error = std::strerror(why);
        // A file that is a mount point of its own (EBUSY) can still be written in place.
        return why == EPERM || why == EACCES || why == EBUSY ? Replace::Refused : Replace::Failed;
    }
    const int fd = temp->fd;
    temp->fd = -1;
    // Read through the descriptor, so that it is this save's file whatever the name holds by now.
    *written = identity_of(fd);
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
