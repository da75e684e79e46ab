/*
 * Describes a file by device, inode, birth, change and modification times and size, through statx
 * or fstatat, and compares such records. The comparisons decide whether a name still reaches the
 * file a tab read and whether that file changed. hold_file opens and vets the file a save will
 * replace, and takes its identity from the open descriptor; release closes it.
 */
#include "app/save/file_identity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace lumra {

namespace {

timespec time_of(const struct statx_timestamp& t) { return timespec{t.tv_sec, t.tv_nsec}; }

bool equal(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// An all-zero birth time means none was given, and from_stat never fills one.
bool has_birth(const FileIdentity& f) { return f.birth.tv_sec != 0 || f.birth.tv_nsec != 0; }

FileIdentity from_statx(const struct statx& s)
{
    FileIdentity f;
    f.exists = true;
    f.dev = makedev(s.stx_dev_major, s.stx_dev_minor);
    f.ino = s.stx_ino;
    // Birth is copied only when the kernel sets STATX_BTIME in the mask; otherwise it stays {0,
    // 0}.
    if (s.stx_mask & STATX_BTIME) f.birth = time_of(s.stx_btime);
    f.change = time_of(s.stx_ctime);
    f.modify = time_of(s.stx_mtime);
    f.size = s.stx_size;
    return f;
}

FileIdentity from_stat(const struct stat& s)
{
    FileIdentity f;
    f.exists = true;
    f.dev = s.st_dev;
    f.ino = s.st_ino;
    f.change = s.st_ctim;
    f.modify = s.st_mtim;
    f.size = static_cast<uint64_t>(s.st_size);
    return f;
}

// statx where the kernel has it, else fstatat without a birth time.
bool look(int dir, const char* name, int flags, FileIdentity* out)
{
    struct statx s;
    if (statx(dir, name, flags | AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &s) == 0) {
        *out = from_statx(s);
        return true;
    }
    // Only a kernel without statx falls back to fstatat; any other failure returns false with
    // errno kept for the caller.
    if (errno != ENOSYS) return false;
    struct stat st;
    if (fstatat(dir, name, &st, flags) != 0) return false;
    *out = from_stat(st);
    return true;
}

bool same_route(const FileRecord& a, const FileRecord& b)
{
    return a.folder_dev == b.folder_dev && a.folder_ino == b.folder_ino && a.name == b.name;
}

}  // namespace

bool identity_at(int dir, const std::string& name, FileIdentity* out)
{
    *out = FileIdentity{};
    if (look(dir, name.c_str(), AT_SYMLINK_NOFOLLOW, out)) return true;
    // A missing file counts as a successful look: the call returns true and *out stays {exists =
    // false}.
    return errno == ENOENT;
}

FileIdentity identity_of(int fd)
{
    FileIdentity f;
    // An empty name with AT_EMPTY_PATH looks at fd itself rather than at a path.
    if (!look(fd, "", AT_EMPTY_PATH, &f)) return FileIdentity{};
    return f;
}

FileIdentity identity_of_path(const std::string& path)
{
    FileIdentity f;
    if (!look(AT_FDCWD, path.c_str(), 0, &f)) return FileIdentity{};
    return f;
}

bool same_file(const FileIdentity& a, const FileIdentity& b)
{
    if (!a.exists || !b.exists) return false;
    if (a.dev != b.dev || a.ino != b.ino) return false;
    // When either side lacks a birth time, device and inode decide alone.
    return !has_birth(a) || !has_birth(b) || equal(a.birth, b.birth);
}

bool unchanged(const FileIdentity& a, const FileIdentity& b)
{
    // Two missing files count as unchanged, so a name that reached nothing then and now is Same.
    if (!a.exists && !b.exists) return true;
    return same_file(a, b) && equal(a.change, b.change) && equal(a.modify, b.modify) && a.size == b.size;
}

Reach compare_reach(const FileRecord& then, const FileRecord& now, bool foreign_link)
{
    // Through another user's link, a missing record or a different folder or name is Hijacked even
    // when the file matches. Otherwise only the change marker decides.
    if (foreign_link && (!then.known || !same_route(then, now))) return Reach::Hijacked;
    return unchanged(then.file, now.file) ? Reach::Same : Reach::Changed;
}

bool hold_file(int dir, const std::string& name, HeldFile* held, std::string* error)
{
    *held = HeldFile{};
    struct stat st;
    // Looked at before it is opened, since opening a device or a pipe acts on it.
    const bool seen = fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    // No file at the name is not an error: the call succeeds with fd -1.
    if (!seen && errno == ENOENT) return true;
    if (seen && !S_ISREG(st.st_mode)) {
        *error = "not a regular file";
        return false;
    }
    constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    int fd = openat(dir, name.c_str(), O_RDONLY | kFlags);
    // A file the user may not read is held as O_PATH, so its identity can still be checked; the
    // write test decides whether it is refused.
    if (fd < 0 && errno == EACCES) fd = openat(dir, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    // The name may vanish between the look and the open, which also counts as no file.
    if (fd < 0 && errno == ENOENT) return true;
    if (fd < 0) {
        *error = errno == ELOOP ? "not a regular file" : std::strerror(errno);
        return false;
    }
    held->fd = fd;
    // The descriptor is checked again, since the name may have reached a different file by the
    // time it was opened.
    if (fstat(fd, &held->st) != 0) {
        *error = std::strerror(errno);
    } else if (!S_ISREG(held->st.st_mode)) {
        *error = "not a regular file";
    } else if (faccessat(AT_FDCWD, fd_path(fd).c_str(), W_OK, AT_EACCESS) != 0 &&
               (errno != ENOENT || faccessat(dir, name.c_str(), W_OK, AT_EACCESS) != 0)) {
        *error = std::strerror(errno);
    } else {
        // The identity comes from the descriptor, so it describes exactly the held file.
        held->identity = identity_of(fd);
        if (held->identity.exists) return true;
        *error = std::strerror(errno);
    }
    // Every refusal closes the descriptor, leaving fd at -1.
    release(held);
    return false;
}

void release(HeldFile* held)
{
    if (held->fd >= 0) close(held->fd);
    held->fd = -1;
}

std::string fd_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

bool name_reaches(int dir, const std::string& name, const FileIdentity& file)
{
    FileIdentity now;
    return identity_at(dir, name, &now) && same_file(now, file);
}

bool same_text(const FileIdentity& a, const FileIdentity& b)
{
    // Unlike unchanged, this ignores the change time, so a renamed but unwritten file still has
    // the same text.
    return same_file(a, b) && equal(a.modify, b.modify) && a.size == b.size;
}

std::string birth_text(const FileIdentity& file)
{
    // For example, seconds 1700 and nanoseconds 5 give "1700.000000005".
    if (!has_birth(file)) return std::string();
    char text[48];
    std::snprintf(text, sizeof text, "%lld.%09ld", static_cast<long long>(file.birth.tv_sec),
                  static_cast<long>(file.birth.tv_nsec));
    return text;
}

}  // namespace lumra
