#include "app/save/replace.h"

#include "app/save/fresh_file.h"
#include "app/save/folder.h"
#include "app/save/steps.h"
#include "document/file_write.h"

#include <fcntl.h>
#include <stdio.h>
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
constexpr char kAccessAcl[] = "system.posix_acl_access";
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
// file held as a path only) the name under /proc that reaches that very file.
struct AttributeSource {
    int fd = -1;
    std::string path;

    ssize_t list(char* buf, size_t size) const
    {
        return fd >= 0 ? flistxattr(fd, buf, size) : listxattr(path.c_str(), buf, size);
    }
    ssize_t get(const char* attr, void* value, size_t size) const
    {
        return fd >= 0 ? fgetxattr(fd, attr, value, size) : getxattr(path.c_str(), attr, value, size);
    }
};

AttributeSource attributes_of(const HeldFile& file)
{
    AttributeSource source;
    if (fcntl(file.fd, F_GETFL) & O_PATH) source.path = fd_path(file.fd);
    else source.fd = file.fd;
    return source;
}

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

// Gives the temporary fd the extended attributes of the held file, and no others.
bool copy_attributes(const HeldFile& old, int fd)
{
    const AttributeSource old_file = attributes_of(old);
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
    return ok;
}

bool sync_folder(int dir)
{
    // A folder reached without read permission cannot be synced.
    if (fcntl(dir, F_GETFL) & O_PATH) return true;
    return save_step(SaveStep::FolderSync) && fsync(dir) == 0;
}

constexpr char kChangedWhileSaved[] = "another program changed it while it was saved, so its text is kept";

// Whether the file system refused a renameat2 for its flags, not for the names.
bool no_such_rename(int why) { return why == EINVAL || why == ENOSYS || why == EOPNOTSUPP; }

// Why a refused rename or exchange leaves the file untouched: Refused where a
// write in place may still go on, as for a file that is a mount point of its own (EBUSY).
Replace refused_rename(int why, std::string* error)
{
    *error = std::strerror(why);
    return why == EPERM || why == EACCES || why == EBUSY ? Replace::Refused : Replace::Failed;
}

// Whether the held file is still the checked one, unchanged, and `name` still reaches it.
bool still_held(int dir, const std::string& name, const HeldFile& old)
{
    return unchanged(identity_of(old.fd), old.identity) && name_reaches(dir, name, old.identity);
}

// After an exchange: `name` reaches the temporary `mine` and the temporary's
// name the held file with its text as checked; otherwise the names are
// exchanged back, so that another program's file keeps its name.
Replace check_exchange(int dir, const std::string& name, const HeldFile& old, const Temporary& temp,
                       const FileIdentity& mine, std::string* error)
{
    FileIdentity there;
    const bool reaches_mine = name_reaches(dir, name, mine);
    if (reaches_mine && identity_at(dir, temp.name, &there) && same_text(there, old.identity)) {
        unlinkat(dir, temp.name.c_str(), 0);
        return Replace::Done;
    }
    *error = reaches_mine ? kChangedWhileSaved : kReplacedWhileSaved;
    if (renameat2(dir, temp.name.c_str(), dir, name.c_str(), RENAME_EXCHANGE) != 0)
        *error += "; the file that held its name is kept as " + path_in_folder(dir, temp.name);
    return Replace::Failed;
}

// Renames the temporary over the file after looking at both names again,
// where the file system offers no exchange; where there was no file, a file
// made there meanwhile is not replaced.
Replace rename_after_look(int dir, const std::string& name, const HeldFile& old, const Temporary& temp,
                          const FileIdentity& mine, std::string* error)
{
    FileIdentity there;
    const bool as_held = old.fd >= 0 ? still_held(dir, name, old) : identity_at(dir, name, &there) && !there.exists;
    if (!as_held || !name_reaches(dir, temp.name, mine)) {
        *error = kChangedWhileSaved;
        return Replace::Failed;
    }
    if (renameat(dir, temp.name.c_str(), dir, name.c_str()) != 0) return refused_rename(errno, error);
    if (name_reaches(dir, name, mine)) return Replace::Done;
    *error = kReplacedWhileSaved;
    return Replace::Failed;
}

// Puts the temporary in the place of the held file (none: a new name) so
// that nothing another program put at either name in the meantime is lost:
// by an exchange of the names, checked afterwards, where the file system
// offers one, else by a rename checked before.
Replace put_in_place(int dir, const std::string& name, const HeldFile& old, const Temporary& temp,
                     std::string* error)
{
    const FileIdentity mine = identity_of(temp.fd);
    if (!save_step(SaveStep::Rename)) return refused_rename(errno, error);
    if (old.fd >= 0 && !still_held(dir, name, old)) {
        *error = kChangedWhileSaved;
        return Replace::Failed;
    }
    const unsigned flags = old.fd >= 0 ? RENAME_EXCHANGE : RENAME_NOREPLACE;
    if (save_step(SaveStep::Exchange) && renameat2(dir, temp.name.c_str(), dir, name.c_str(), flags) == 0) {
        if (old.fd >= 0) return check_exchange(dir, name, old, temp, mine, error);
        if (name_reaches(dir, name, mine)) return Replace::Done;
        *error = kReplacedWhileSaved;
        return Replace::Failed;
    }
    if (errno == EEXIST) {
        *error = "another program made a file of that name while it was saved";
        return Replace::Failed;
    }
    if (!no_such_rename(errno)) return refused_rename(errno, error);
    return rename_after_look(dir, name, old, temp, mine, error);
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

bool fit_temporary(const Temporary& temp, const HeldFile& old)
{
    if (old.fd < 0) return fchmod(temp.fd, 0666 & ~current_umask()) == 0;
    const mode_t mode = old.st.st_mode & 07777;
    struct stat now;
    // The attributes follow the owner and the permission bits go last, since
    // a change of owner clears capabilities and set-id bits.
    return fchown(temp.fd, old.st.st_uid, old.st.st_gid) == 0 && copy_attributes(old, temp.fd) &&
           fchmod(temp.fd, mode) == 0 && fstat(temp.fd, &now) == 0 && now.st_uid == old.st.st_uid &&
           now.st_gid == old.st.st_gid && (now.st_mode & 07777) == mode;
}

Replace replace_with_temporary(int dir, const std::string& name, const HeldFile& old, Temporary* temp,
                               const std::string& bytes, std::string* error, std::string* warning,
                               FileIdentity* written)
{
    if (!save_step(SaveStep::Temporary) || !write_all(temp->fd, bytes)) {
        *error = errno_text();
        return Replace::Failed;
    }
    if (!fit_temporary(*temp, old)) {
        *error = "the file cannot be kept as it was";
        return Replace::Refused;
    }
    if (fsync(temp->fd) != 0) {
        *error = errno_text();
        return Replace::Failed;
    }
    // Put in place before it is closed, while its lock keeps other saves' clean-up away.
    const Replace how = put_in_place(dir, name, old, *temp, error);
    if (how != Replace::Done) return how;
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
    // Its name is left alone where another program put another file there.
    if (name_reaches(dir, temp->name, identity_of(temp->fd))) unlinkat(dir, temp->name.c_str(), 0);
    close(temp->fd);
    temp->fd = -1;
}
std::string access_acl_of(int fd)
{
    HeldFile file;
    file.fd = fd;
    std::vector<char> value;
    return read_attribute(attributes_of(file), kAccessAcl, &value) ? std::string(value.begin(), value.end())
                                                                    : std::string();
}

void remove_temporary_leftovers(int dir, const std::string& name)
{
    remove_leftovers(dir, temp_prefix(name, name_limit(dir)));
}

}  // namespace lumra
