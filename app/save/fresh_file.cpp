#include "app/save/fresh_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace lumra {

namespace {

constexpr char kSuffixChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

bool is_suffix_char(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

std::string random_suffix(int attempt)
{
    // O_EXCL makes any name safe; randomness only avoids collisions.
    unsigned char random[kFreshSuffixLength] = {};
    if (getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        for (size_t i = 0; i < kFreshSuffixLength; ++i)
            random[i] = static_cast<unsigned char>((now.tv_nsec >> (i * 5)) + attempt);
    }
    std::string suffix;
    for (unsigned char r : random) suffix.push_back(kSuffixChars[r % (sizeof kSuffixChars - 1)]);
    return suffix;
}

// Locks a fresh file without waiting: false when another save's clean-up
// holds it (and is about to remove it) or has removed it already.  Where the
// file system has no locks, the file is used unlocked.
bool hold_as_in_use(int fd)
{
    int locked;
    while ((locked = flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (locked != 0 && errno == EWOULDBLOCK) return false;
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

// Whether `entry` is a name that make_fresh_file gives for `prefix`.
bool is_fresh_name(const std::string& entry, const std::string& prefix)
{
    if (entry.size() != prefix.size() + kFreshSuffixLength || entry.compare(0, prefix.size(), prefix) != 0)
        return false;
    for (size_t i = prefix.size(); i < entry.size(); ++i)
        if (!is_suffix_char(entry[i])) return false;
    return true;
}

}  // namespace

int make_fresh_file(int dir, const std::string& prefix, std::string* name)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        *name = prefix + random_suffix(attempt);
        const int fd = openat(dir, name->c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0 && errno != EEXIST) return fd;
        if (fd >= 0 && hold_as_in_use(fd)) return fd;
        if (fd >= 0) close(fd);
    }
    errno = EEXIST;
    return -1;
}

std::vector<std::string> fresh_names(int dir, const std::string& prefix)
{
    std::vector<std::string> names;
    const int fd = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return names;
    DIR* d = fdopendir(fd);
    if (!d) {
        close(fd);
        return names;
    }
    while (dirent* e = readdir(d)) {
        struct stat st;
        if (is_fresh_name(e->d_name, prefix) && fstatat(dir, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode) && st.st_uid == geteuid())
            names.emplace_back(e->d_name);
    }
    closedir(d);
    return names;
}

void remove_leftovers(int dir, const std::string& prefix)
{
    for (const std::string& name : fresh_names(dir, prefix)) remove_if_unused(dir, name.c_str());
}

uint32_t name_hash(const std::string& text)
{
    uint32_t h = 2166136261u;
    for (unsigned char c : text) h = (h ^ c) * 16777619u;
    return h;
}

}  // namespace lumra
