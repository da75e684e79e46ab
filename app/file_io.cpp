#include "app/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace lumra {

namespace {

constexpr char kTempMarker[] = ".lumra-save-";
constexpr size_t kTempSuffix = 6;
constexpr char kSuffixChars[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::string errno_text() { return std::strerror(errno); }

std::string dir_of(const std::string& path)
{
    const size_t sep = path.rfind('/');
    if (sep == std::string::npos) return ".";
    if (sep == 0) return "/";
    return path.substr(0, sep);
}

std::string base_of(const std::string& path)
{
    const size_t sep = path.rfind('/');
    return sep == std::string::npos ? path : path.substr(sep + 1);
}

// Follows a chain of symbolic links to the path that is finally written,
// also when the last target does not exist yet.
bool resolve_link_target(const std::string& path, std::string* target, std::string* error)
{
    std::string current = path;
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st;
        if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            *target = current;
            return true;
        }
        struct stat dir;
        if (stat(dir_of(current).c_str(), &dir) != 0) {
            *error = errno_text();
            return false;
        }
        if (!may_follow_link(st.st_uid, dir.st_uid, dir.st_mode, geteuid())) {
            *error = "a symbolic link of another user in a shared directory is not followed";
            return false;
        }
        std::vector<char> buf(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 2);
        const ssize_t n = readlink(current.c_str(), buf.data(), buf.size() - 1);
        if (n < 0) {
            *error = errno_text();
            return false;
        }
        std::string link(buf.data(), static_cast<size_t>(n));
        current = (!link.empty() && link[0] == '/') ? link : dir_of(current) + "/" + link;
    }
    *error = "too many levels of symbolic links";
    return false;
}

mode_t current_umask()
{
    const mode_t m = umask(0);
    umask(m);
    return m;
}

std::string temp_prefix(const std::string& name) { return "." + name + kTempMarker; }

bool is_temp_of(const std::string& entry, const std::string& prefix)
{
    if (entry.size() != prefix.size() + kTempSuffix || entry.compare(0, prefix.size(), prefix) != 0)
        return false;
    for (size_t i = prefix.size(); i < entry.size(); ++i) {
        const char c = entry[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

// Locks a fresh temporary file for as long as it stays open, so that another
// save's clean-up leaves it alone; false when that clean-up removed it first.
bool hold_as_in_use(int fd)
{
    while (flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) return true;  // without locks there is nothing to wait for
    }
    struct stat st;
    return fstat(fd, &st) != 0 || st.st_nlink > 0;
}

// Removes the leftover `entry` in dir unless a running save still holds it.
void remove_if_unused(int dir, const char* entry)
{
    const int fd = openat(dir, entry, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return;
    struct stat held, named;
    const bool ours = fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == geteuid();
    const bool unused = flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
    // The name must still be the file that was checked and locked.
    if (ours && unused && fstatat(dir, entry, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == held.st_dev && named.st_ino == held.st_ino)
        unlinkat(dir, entry, 0);
    close(fd);
}

// Creates a fresh temporary file for `name` in dir; -1 with errno set when
// none can be made.
int make_temp(int dir, const std::string& name, std::string* temp)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        // O_EXCL makes any name safe; randomness only avoids collisions.
        unsigned char random[kTempSuffix] = {};
        if (getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
            timespec now{};
            clock_gettime(CLOCK_REALTIME, &now);
            for (size_t i = 0; i < kTempSuffix; ++i)
                random[i] = static_cast<unsigned char>((now.tv_nsec >> (i * 5)) + attempt);
        }
        *temp = temp_prefix(name);
        for (unsigned char r : random) temp->push_back(kSuffixChars[r % (sizeof kSuffixChars - 1)]);
        const int fd = openat(dir, temp->c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0 && errno != EEXIST) return fd;
        if (fd >= 0 && hold_as_in_use(fd)) return fd;
        if (fd >= 0) close(fd);
    }
    errno = EEXIST;
    return -1;
}

// Removes what interrupted saves of `name` left in dir: only this user's
// regular files named as this program names them, and none that a save in
// progress holds.
void remove_leftovers(int dir, const std::string& name)
{
    const int fd = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    DIR* d = fdopendir(fd);
    if (!d) {
        close(fd);
        return;
    }
    const std::string prefix = temp_prefix(name);
    while (dirent* e = readdir(d)) {
        struct stat st;
        if (is_temp_of(e->d_name, prefix) && fstatat(dir, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode) && st.st_uid == geteuid())
            remove_if_unused(dir, e->d_name);
    }
    closedir(d);
}

// Writes the temporary file fd and renames it over `name`; `old` is the file
// it replaces, or null for a new file.  *rename_refused tells a failure of
// the rename alone for want of permission, as a sticky directory gives.
bool replace_with_temp(int dir, const std::string& name, int fd, const std::string& temp,
                       const struct stat* old, const std::string& bytes, std::string* error,
                       bool* rename_refused)
{
    const mode_t mode = old ? (old->st_mode & 07777) : (0666 & ~current_umask());
    if (old && fchown(fd, old->st_uid, old->st_gid) != 0) {
        // Only the owner or root may give the file away; keeping our own
        // ownership is then the best that can be done.
    }
    bool ok = true;
    if (fchmod(fd, mode) != 0 || !write_all(fd, bytes) || fsync(fd) != 0) {
        *error = errno_text();
        ok = false;
    }
    // Renamed before it is closed, while its lock keeps other saves' clean-up away.
    if (ok && renameat(dir, temp.c_str(), dir, name.c_str()) != 0) {
        *error = errno_text();
        *rename_refused = errno == EPERM || errno == EACCES;
        ok = false;
    }
    if (!ok) unlinkat(dir, temp.c_str(), 0);
    if (close(fd) != 0 && ok) {
        *error = errno_text();
        return false;
    }
    if (!ok) return false;
    fsync(dir);
    return true;
}

// Overwrites the existing file `name` (whose state was `old`) with bytes.
bool write_in_place(int dir, const std::string& name, const struct stat& old,
                    const std::string& bytes, std::string* error)
{
    const int fd = openat(dir, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *error = errno_text();
        return false;
    }
    struct stat now;
    bool ok = fstat(fd, &now) == 0;
    if (!ok) *error = errno_text();
    if (ok && (!S_ISREG(now.st_mode) || now.st_dev != old.st_dev || now.st_ino != old.st_ino)) {
        *error = "the file was replaced while it was saved";
        ok = false;
    }
    const off_t size = static_cast<off_t>(bytes.size());
    // Space first, so that a full disk is found before any old byte is overwritten.
    if (ok && size > now.st_size && fallocate(fd, 0, 0, size) != 0 && errno != EOPNOTSUPP &&
        errno != ENOSYS) {
        *error = errno_text();
        ok = false;
    }
    if (ok && (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0 || !write_all(fd, bytes) ||
               ftruncate(fd, size) != 0 || fsync(fd) != 0)) {
        *error = errno_text();
        ok = false;
    }
    if (close(fd) != 0 && ok) {
        *error = errno_text();
        ok = false;
    }
    return ok;
}

bool save_in_dir(int dir, const std::string& name, const std::string& bytes, std::string* error)
{
    struct stat st;
    const bool exists = fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && errno != ENOENT) {
        *error = errno_text();
        return false;
    }
    if (exists && !S_ISREG(st.st_mode)) {
        *error = "not a regular file";
        return false;
    }
    if (exists && faccessat(dir, name.c_str(), W_OK, AT_EACCESS) != 0) {
        *error = errno_text();
        return false;
    }
    // A file the user may write but not replace is overwritten in place.
    std::string temp;
    const int fd = make_temp(dir, name, &temp);
    bool ok = false, in_place = false;
    if (fd >= 0) {
        ok = replace_with_temp(dir, name, fd, temp, exists ? &st : nullptr, bytes, error, &in_place);
        in_place = in_place && exists;
    } else if (exists && (errno == EACCES || errno == EPERM || errno == ENAMETOOLONG)) {
        in_place = true;
    } else {
        *error = errno_text();
        return false;
    }
    if (in_place) ok = write_in_place(dir, name, st, bytes, error);
    if (ok) remove_leftovers(dir, name);
    return ok;
}

}  // namespace

bool write_all(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = EIO;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool may_follow_link(uid_t link_owner, uid_t dir_owner, mode_t dir_mode, uid_t user)
{
    const bool shared = (dir_mode & S_ISVTX) && (dir_mode & S_IWOTH);
    return link_owner == user || !shared || link_owner == dir_owner;
}

bool write_file_atomically(const std::string& path, const std::string& bytes,
                           std::string* error)
{
    std::string target;
    if (!resolve_link_target(path, &target, error)) return false;
    const int dir = open(dir_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        *error = errno_text();
        return false;
    }
    const bool ok = save_in_dir(dir, base_of(target), bytes, error);
    close(dir);
    return ok;
}

}  // namespace lumra
