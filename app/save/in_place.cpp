#include "app/save/in_place.h"
#include "app/save/save.h"

#include "app/save/fresh_file.h"
#include "app/save/folder.h"
#include "app/save/replace.h"
#include "app/save/steps.h"
#include "document/file_write.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <tuple>
#include <utility>

namespace lumra {

namespace {

constexpr char kNoBackup[] = "no backup of its old text can be made: ";
constexpr char kChangedMeanwhile[] = "another program changed it while it was saved, so its text is kept";
constexpr char kWrittenMeanwhile[] = "another program wrote to it while it was saved, so its text is kept";
constexpr char kPathSuffix[] = ".path";
constexpr char kCapability[] = "security.capability";
// How often, 20 ms apart, a save tries to lock a file that another save holds.
constexpr int kLockTries = 75;

std::string errno_text() { return std::strerror(errno); }

// Whether a folder of the effective user's may be made at or below `path`:
// the nearest of it and its parents that exists is that user's own.
bool in_own_tree(std::string path)
{
    struct stat st;
    while (stat(path.c_str(), &st) != 0) {
        if ((errno != ENOENT && errno != ENOTDIR) || path == "/") return false;
        const size_t sep = path.find_last_of('/');
        path.resize(sep == 0 ? 1 : sep);
    }
    return st.st_uid == geteuid();
}

// Where a home keeps state files, or empty for a home that is no absolute path.
std::string state_under(const std::string& home)
{
    return home[0] == '/' ? home + "/.local/state" : std::string();
}

// The base of the user's state files, or empty when none of the user's own
// is known, with the first base refused for lying in another's tree in *refused.
std::string state_home(std::string* refused)
{
    const char* xdg = std::getenv("XDG_STATE_HOME");
    const char* home = std::getenv("HOME");
    for (int i = 0; i < 3; ++i) {
        // The password database is asked only where the environment names
        // no base of the user's own.
        const std::string base = i == 0   ? std::string(xdg ? xdg : "")
                                 : i == 1 ? state_under(home ? home : "")
                                          : state_under(own_home());
        if (base[0] != '/') continue;
        if (in_own_tree(base)) return base;
        if (refused->empty()) *refused = base;
    }
    return std::string();
}

// Makes each missing folder on the way to `path`, as private folders.
void make_folders(const std::string& path)
{
    for (size_t sep = path.find('/', 1); sep != std::string::npos; sep = path.find('/', sep + 1))
        mkdir(path.substr(0, sep).c_str(), 0700);
    mkdir(path.c_str(), 0700);
}

// Copies all of `from` (read from its start) to `to` at its offset; the
// number of bytes copied, or -1 with errno set.
off_t copy_all(int from, int to)
{
    std::vector<char> buf(1 << 20);
    off_t done = 0;
    for (;;) {
        const ssize_t n = pread(from, buf.data(), buf.size(), done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) return done;
        if (!write_all(to, std::string_view(buf.data(), static_cast<size_t>(n)))) return -1;
        done += n;
    }
}

// The first line of a backup's note where its file has a birth time.
std::string birth_line(const FileIdentity& file)
{
    const std::string birth = birth_text(file);
    return birth.empty() ? birth : "birth " + birth + "\n";
}

// The start of the names of the backups of `file` at the absolute path `path`.
std::string backup_prefix(const FileIdentity& file, const std::string& path)
{
    const std::string birth = birth_line(file);
    char prefix[64];
    std::snprintf(prefix, sizeof prefix, "%llx-%llx-%08x-", static_cast<unsigned long long>(file.dev),
                  static_cast<unsigned long long>(file.ino), name_hash(birth.empty() ? path : birth));
    return prefix;
}

// Writes the note that names the backup's file beside its backup `backup` in dir, synced.
bool note_file(int dir, const std::string& backup, const FileIdentity& file, const std::string& path)
{
    const std::string side = backup + kPathSuffix;
    const int fd = openat(dir, side.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    const bool ok = write_all(fd, birth_line(file) + path + "\n") && fsync(fd) == 0;
    close(fd);
    return ok;
}

// The text of the small file `name` in dir, or empty.
std::string read_note(int dir, const std::string& name)
{
    const int fd = openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::string();
    char buf[PATH_MAX + 2];
    const ssize_t n = pread(fd, buf, sizeof buf, 0);
    close(fd);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// Orders backups by their modification time, then by path.
struct OldestFirst {
    bool operator()(const std::pair<timespec, std::string>& a, const std::pair<timespec, std::string>& b) const
    {
        return std::tie(a.first.tv_sec, a.first.tv_nsec, a.second) <
               std::tie(b.first.tv_sec, b.first.tv_nsec, b.second);
    }
};

// A backup of a file's old text, in the backup folder.
struct Backup {
    int dir = -1;
    int fd = -1;
    std::string path;
    std::string name;
    off_t size = 0;
    bool keep = false;
};

// Copies the file's text to a new synced backup; false with the reason when none can be made.
bool make_backup(int fd, const std::string& file_path, Backup* backup, std::string* error)
{
    const FileIdentity file = identity_of(fd);
    std::string why;
    backup->dir = open_backup_folder(true, &backup->path, &why);
    if (backup->dir < 0) {
        *error = kNoBackup + why;
        return false;
    }
    backup->fd = make_fresh_file(backup->dir, backup_prefix(file, file_path), &backup->name);
    if (backup->fd < 0) {
        *error = kNoBackup + errno_text();
        return false;
    }
    backup->path += "/" + backup->name;
    backup->size = copy_all(fd, backup->fd);
    // The path is noted once the copy is whole and before the file is
    // touched, so a backup that names its file holds all of the old text.
    if (backup->size < 0 || !save_step(SaveStep::BackupSync) || fsync(backup->fd) != 0 ||
        !note_file(backup->dir, backup->name, file, file_path) || fsync(backup->dir) != 0) {
        *error = kNoBackup + errno_text();
        return false;
    }
    return true;
}

// Removes the backup unless it is kept, and closes it.
void finish_backup(Backup* backup)
{
    if (backup->fd >= 0 && !backup->keep) {
        unlinkat(backup->dir, backup->name.c_str(), 0);
        unlinkat(backup->dir, (backup->name + kPathSuffix).c_str(), 0);
    }
    if (backup->fd >= 0) close(backup->fd);
    if (backup->dir >= 0) close(backup->dir);
}

// Opens the held file again for reading and writing, through /proc where
// there is one, else by its name where that still reaches it.
int open_held_for_writing(int dir, const std::string& name, const HeldFile& old, std::string* error)
{
    constexpr int kFlags = O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    int fd = open(fd_path(old.fd).c_str(), kFlags);
    if (fd < 0 && errno == ENOENT) fd = openat(dir, name.c_str(), kFlags | O_NOFOLLOW);
    if (fd < 0) {
        // Write permission was checked, so it is reading that was refused.
        *error = errno == EACCES ? kNoBackup + errno_text() : errno_text();
        return -1;
    }
    if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        *error = errno_text();
    } else if (!same_file(identity_of(fd), old.identity)) {
        *error = kReplacedWhileSaved;
    } else {
        return fd;
    }
    close(fd);
    return -1;
}

// Locks the file against another save's write in place, waiting a little for
// one in progress; a file system without locks leaves the file unlocked.
bool lock_for_writing(int fd, std::string* error)
{
    for (int tries = 1;; ++tries) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return true;
        if (tries == kLockTries) break;
        const timespec pause{0, 20 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    *error = "another program holds the file locked for writing";
    return false;
}

// What a write clears: the set-id bits, with the mode they are part of, and the file capabilities.
struct Privileges {
    mode_t mode = 0;
    std::vector<char> capabilities;
    bool has_capabilities = false;
};

Privileges privileges_of(int fd, const struct stat& old)
{
    Privileges p;
    p.mode = old.st_mode & 07777;
    const ssize_t size = fgetxattr(fd, kCapability, nullptr, 0);
    if (size <= 0) return p;
    p.capabilities.resize(static_cast<size_t>(size));
    p.has_capabilities = fgetxattr(fd, kCapability, p.capabilities.data(), p.capabilities.size()) == size;
    return p;
}

// Gives back what the write cleared of `was`, synced; the warning naming what could not be.
std::string give_back(int fd, const Privileges& was)
{
    std::string lost;
    struct stat now;
    bool changed = false;
    if (fstat(fd, &now) == 0 && (now.st_mode & 07777) != was.mode) {
        changed = fchmod(fd, was.mode) == 0;
        if (fstat(fd, &now) != 0 || (now.st_mode & 07777) != was.mode) lost = "set-id bits";
    }
    if (was.has_capabilities && fgetxattr(fd, kCapability, nullptr, 0) < 0) {
        const bool given =
            fsetxattr(fd, kCapability, was.capabilities.data(), was.capabilities.size(), 0) == 0;
        changed = changed || given;
        if (!given) lost += lost.empty() ? "file capabilities" : " and file capabilities";
    }
    if (changed && fsync(fd) != 0) return "it could not be synced again: " + errno_text();
    return lost.empty() ? lost : "the write cleared its " + lost + ", which could not be set again";
}

// Whether the locked file is the held one with its text as held; a program
// that writes without locking may have written it since the check.
bool as_held(int fd, const HeldFile& old, std::string* error)
{
    if (unchanged(identity_of(fd), old.identity)) return true;
    *error = kChangedMeanwhile;
    return false;
}

// What another program wrote past the end of the file's text while it was
// written (`end`: the length this save's writes gave it): empty where nothing.
std::string written_past(int fd, off_t end)
{
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_size <= end) return std::string();
    std::string tail(static_cast<size_t>(st.st_size - end), '\0');
    const ssize_t n = pread(fd, tail.data(), tail.size(), end);
    tail.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return tail;
}

// Writes the new text over the file, cuts it to length and syncs it; false
// with *theirs holding what another program appended meanwhile, which the
// cut would lose.
bool overwrite(int fd, const std::string& bytes, off_t old_size, std::string* theirs)
{
    const off_t size = static_cast<off_t>(bytes.size());
    const std::string_view text(bytes);
    const size_t half = bytes.size() / 2;
    // Space first, so that a full disk is found before any old byte is overwritten.
    if (size > old_size && fallocate(fd, 0, 0, size) != 0 && errno != EOPNOTSUPP && errno != ENOSYS)
        return false;
    if (!write_all(fd, text.substr(0, half)) || !save_step(SaveStep::MidWrite) ||
        !write_all(fd, text.substr(half)) || !save_step(SaveStep::Truncate))
        return false;
    *theirs = written_past(fd, std::max(size, old_size));
    return theirs->empty() && ftruncate(fd, size) == 0 && save_step(SaveStep::FileSync) && fsync(fd) == 0;
}

// Puts the backup's text back into the file, followed by what another
// program appended to it meanwhile.
bool restore(int fd, const Backup& backup, const std::string& theirs)
{
    return save_step(SaveStep::Restore) && lseek(fd, 0, SEEK_SET) == 0 &&
           copy_all(backup.fd, fd) == backup.size && write_all(fd, theirs) &&
           ftruncate(fd, backup.size + static_cast<off_t>(theirs.size())) == 0 && fsync(fd) == 0;
}

}  // namespace

int open_backup_folder(bool create, std::string* path, std::string* error)
{
    std::string refused;
    const std::string base = state_home(&refused);
    if (base.empty()) {
        *error = refused.empty() ? "no home folder is known" : refused + " lies in another user's folder";
        return -1;
    }
    *path = base + "/lumra";
    if (create) make_folders(*path);
    const int fd = open(path->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        *error = *path + ": " + errno_text();
    } else if (st.st_uid != geteuid()) {
        *error = *path + " is not the user's own folder";
    } else if ((st.st_mode & 077) != 0 && fchmod(fd, 0700) != 0) {
        *error = *path + ": " + errno_text();
    } else {
        return fd;
    }
    if (fd >= 0) close(fd);
    return -1;
}

std::vector<std::string> kept_backups(const std::string& path)
{
    int dir = -1;
    std::string name, folder, error;
    if (!open_save_folder(path, &dir, &name, &error)) return {};
    struct stat st;
    FileIdentity file;
    const bool exists = fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
                        identity_at(dir, name, &file) && file.exists;
    const std::string at = path_in_folder(dir, name);
    close(dir);
    const int backups = exists ? open_backup_folder(false, &folder, &error) : -1;
    if (backups < 0) return {};
    // By birth time where there is one; by path as well, as backups without one were named.
    FileIdentity unborn = file;
    unborn.birth = timespec{};
    std::set<std::pair<std::string, std::string>> ways = {{backup_prefix(unborn, at), at + "\n"}};
    if (const std::string birth = birth_line(file); !birth.empty())
        ways.emplace(backup_prefix(file, at), birth);
    std::set<std::pair<timespec, std::string>, OldestFirst> found;
    for (const auto& [prefix, note] : ways) {
        for (const std::string& backup : fresh_names(backups, prefix)) {
            const std::string text = read_note(backups, backup + kPathSuffix);
            const bool matches = note.starts_with("birth ") ? text.starts_with(note) : text == note;
            if (matches && fstatat(backups, backup.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
                found.emplace(st.st_mtim, folder + "/" + backup);
        }
    }
    close(backups);
    std::vector<std::string> paths;
    for (const auto& f : found) paths.push_back(f.second);
    return paths;
}

bool write_in_place(int dir, const std::string& name, const HeldFile& old, const std::string& bytes,
                    std::string* error, std::string* warning, FileIdentity* written)
{
    const int fd = open_held_for_writing(dir, name, old, error);
    if (fd < 0) return false;
    Backup backup;
    const Privileges privileges = privileges_of(fd, old.st);
    const bool stepped = save_step(SaveStep::Lock);
    if (!stepped) *error = errno_text();
    bool ok = stepped && lock_for_writing(fd, error) && as_held(fd, old, error) &&
              make_backup(fd, path_in_folder(dir, name), &backup, error);
    bool touched = ok;
    std::string theirs;
    if (ok && !overwrite(fd, bytes, backup.size, &theirs)) {
        *error = theirs.empty() ? errno_text() : kWrittenMeanwhile;
        backup.keep = !restore(fd, backup, theirs);
        if (backup.keep) *error += "; its old text is kept in " + backup.path;
        // The file holds another program's text now, which the next save asks about.
        touched = backup.keep || theirs.empty();
        ok = false;
    }
    if (ok && !name_reaches(dir, name, identity_of(fd))) {
        *error = std::string(kReplacedWhileSaved) + "; its old text is kept in " + backup.path;
        backup.keep = true;
        ok = false;
    }
    // Restored old text lost the bits as new text would, so both get them back.
    const std::string lost = backup.fd >= 0 && !backup.keep ? give_back(fd, privileges) : std::string();
    if (ok) *warning = lost;
    if (touched) *written = identity_of(fd);
    if (close(fd) != 0 && ok) *warning = "closing it failed: " + errno_text();
    finish_backup(&backup);
    return ok;
}

}  // namespace lumra
