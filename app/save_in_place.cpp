#include "app/save_in_place.h"

#include "app/fresh_file.h"
#include "app/save_steps.h"
#include "document/file_write.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace lumra {

namespace {

constexpr char kNoBackup[] = "no backup of its old text can be made: ";

std::string errno_text() { return std::strerror(errno); }

// The base of the user's state files, or empty when no home is known.
std::string state_home()
{
    const char* xdg = std::getenv("XDG_STATE_HOME");
    if (xdg && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    if (!(home && home[0] == '/')) {
        const passwd* pw = getpwuid(geteuid());
        home = pw ? pw->pw_dir : nullptr;
    }
    return home && home[0] == '/' ? std::string(home) + "/.local/state" : std::string();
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
bool make_backup(int fd, const struct stat& old, Backup* backup, std::string* error)
{
    std::string why;
    backup->dir = open_backup_folder(true, &backup->path, &why);
    if (backup->dir < 0) {
        *error = kNoBackup + why;
        return false;
    }
    backup->fd = make_fresh_file(backup->dir, backup_prefix(old), &backup->name);
    if (backup->fd < 0) {
        *error = kNoBackup + errno_text();
        return false;
    }
    backup->path += "/" + backup->name;
    backup->size = copy_all(fd, backup->fd);
    if (backup->size < 0 || !save_step(SaveStep::BackupSync) || fsync(backup->fd) != 0 ||
        fsync(backup->dir) != 0) {
        *error = kNoBackup + errno_text();
        return false;
    }
    return true;
}

// Removes the backup unless it is kept, and closes it.
void finish_backup(Backup* backup)
{
    if (backup->fd >= 0 && !backup->keep) unlinkat(backup->dir, backup->name.c_str(), 0);
    if (backup->fd >= 0) close(backup->fd);
    if (backup->dir >= 0) close(backup->dir);
}

// Opens the file for reading and writing, if it is still the one that was checked.
int open_same_file(int dir, const std::string& name, const struct stat& old, std::string* error)
{
    const int fd = openat(dir, name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // Write permission was checked, so it is reading that was refused.
        *error = errno == EACCES ? kNoBackup + errno_text() : errno_text();
        return -1;
    }
    struct stat now;
    if (fstat(fd, &now) != 0 || fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        *error = errno_text();
    } else if (!S_ISREG(now.st_mode) || now.st_dev != old.st_dev || now.st_ino != old.st_ino) {
        *error = "the file was replaced while it was saved";
    } else {
        return fd;
    }
    close(fd);
    return -1;
}

// Writes the new text over the file, cuts it to length and syncs it.
bool overwrite(int fd, const std::string& bytes, off_t old_size)
{
    const off_t size = static_cast<off_t>(bytes.size());
    const std::string_view text(bytes);
    const size_t half = bytes.size() / 2;
    // Space first, so that a full disk is found before any old byte is overwritten.
    if (size > old_size && fallocate(fd, 0, 0, size) != 0 && errno != EOPNOTSUPP && errno != ENOSYS)
        return false;
    return write_all(fd, text.substr(0, half)) && save_step(SaveStep::MidWrite) &&
           write_all(fd, text.substr(half)) && save_step(SaveStep::Truncate) &&
           ftruncate(fd, size) == 0 && save_step(SaveStep::FileSync) && fsync(fd) == 0;
}

// Puts the backup's text back into the file.
bool restore(int fd, const Backup& backup)
{
    return save_step(SaveStep::Restore) && lseek(fd, 0, SEEK_SET) == 0 &&
           copy_all(backup.fd, fd) == backup.size && ftruncate(fd, backup.size) == 0 && fsync(fd) == 0;
}

}  // namespace

int open_backup_folder(bool create, std::string* path, std::string* error)
{
    const std::string base = state_home();
    if (base.empty()) {
        *error = "no home folder is known";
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

std::string backup_prefix(const struct stat& file)
{
    char prefix[64];
    std::snprintf(prefix, sizeof prefix, "%llx-%llx-", static_cast<unsigned long long>(file.st_dev),
                  static_cast<unsigned long long>(file.st_ino));
    return prefix;
}

bool write_in_place(int dir, const std::string& name, const struct stat& old,
                    const std::string& bytes, std::string* error, std::string* warning)
{
    const int fd = open_same_file(dir, name, old, error);
    if (fd < 0) return false;
    Backup backup;
    bool ok = make_backup(fd, old, &backup, error);
    if (ok && !overwrite(fd, bytes, backup.size)) {
        *error = errno_text();
        backup.keep = !restore(fd, backup);
        if (backup.keep) *error += "; its old text is kept in " + backup.path;
        ok = false;
    }
    if (close(fd) != 0 && ok) *warning = "closing it failed: " + errno_text();
    finish_backup(&backup);
    return ok;
}

void remove_backups(const struct stat& file)
{
    std::string path, error;
    const int dir = open_backup_folder(false, &path, &error);
    if (dir < 0) return;
    remove_leftovers(dir, backup_prefix(file));
    close(dir);
}

}  // namespace lumra
