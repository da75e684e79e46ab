#include "app/save/folder.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>

namespace lumra {

namespace {

constexpr int kMaxLinks = 40;
constexpr int kWalkFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The path's components, in front of those still to walk; a final "/" becomes
// a final "." so that the path is known to name a folder.
void push_components(std::deque<std::string>* pending, const std::string& path)
{
    std::deque<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (end > start) parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    if (!path.empty() && path.back() == '/') parts.push_back(".");
    pending->insert(pending->begin(), parts.begin(), parts.end());
}

bool fail(int fd, int error_number, std::string* error)
{
    *error = std::strerror(error_number);
    if (fd >= 0) close(fd);
    return false;
}

// Whether the link `name` in `folder`, with this target, may be walked as a
// path: a link under /proc, such as /proc/self/fd/N, is the kernel's pointer
// to a file and its text may name no path to it ("NAME (deleted)",
// "pipe:[N]"), so it is walked only where that text reaches the very file it
// points to.
bool names_its_file(int folder, const std::string& name, const std::string& target)
{
    struct statfs fs;
    if (fstatfs(folder, &fs) != 0 || fs.f_type != PROC_SUPER_MAGIC) return true;
    struct stat pointed, named;
    return fstatat(folder, name.c_str(), &pointed, 0) == 0 &&
           fstatat(folder, target.c_str(), &named, 0) == 0 && pointed.st_dev == named.st_dev &&
           pointed.st_ino == named.st_ino;
}

// Reads the link `name` in `folder` into *target, if the rule lets it be followed.
bool read_allowed_link(int folder, const std::string& name, const struct stat& link,
                       std::string* target, std::string* error)
{
    struct stat dir;
    if (fstat(folder, &dir) != 0) {
        *error = std::strerror(errno);
        return false;
    }
    if (!may_follow_link(link.st_uid, dir.st_uid, dir.st_mode, geteuid())) {
        *error = "a symbolic link of another user in a shared folder is not followed";
        return false;
    }
    char buf[PATH_MAX];
    const ssize_t n = readlinkat(folder, name.c_str(), buf, sizeof buf);
    if (n < 0 || n == static_cast<ssize_t>(sizeof buf)) {
        *error = std::strerror(n < 0 ? errno : ENAMETOOLONG);
        return false;
    }
    if (n == 0) {
        *error = std::strerror(ENOENT);
        return false;
    }
    target->assign(buf, static_cast<size_t>(n));
    if (!names_its_file(folder, name, *target)) {
        *error = "a link under /proc to a file that no path names, such as a deleted one, is not followed";
        return false;
    }
    return true;
}

// Takes the link `name` in *fd into the walk: its target's components go
// first, from the root when the target is absolute.
bool follow_link(int* fd, const std::string& name, const struct stat& link, int* links,
                 std::deque<std::string>* pending, std::string* error, bool* foreign_link)
{
    if (++*links > kMaxLinks) return fail(-1, ELOOP, error);
    std::string target;
    if (!read_allowed_link(*fd, name, link, &target, error)) return false;
    if (link.st_uid != geteuid() && link.st_uid != 0) *foreign_link = true;
    if (target[0] == '/') {
        const int root = open("/", kWalkFlags);
        if (root < 0) return fail(-1, errno, error);
        close(*fd);
        *fd = root;
    }
    push_components(pending, target);
    return true;
}

// Whether `name` in folder is a symbolic link, with its state in *st.
bool is_link(int folder, const std::string& name, struct stat* st)
{
    return fstatat(folder, name.c_str(), st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st->st_mode);
}

// The walk's folder opened for reading where that is allowed (to list it and
// sync it), else as it is.
int readable(int fd)
{
    const int opened = openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (opened < 0) return fd;
    close(fd);
    return opened;
}

}  // namespace

bool may_follow_link(uid_t link_owner, uid_t dir_owner, mode_t dir_mode, uid_t user)
{
    const bool shared = (dir_mode & S_ISVTX) && (dir_mode & S_IWOTH);
    return link_owner == user || !shared || link_owner == dir_owner;
}

bool open_save_folder(const std::string& path, int* folder, std::string* name,
                      std::string* error, bool* foreign_link)
{
    bool ignored = false;
    if (!foreign_link) foreign_link = &ignored;
    *foreign_link = false;
    if (path.empty()) return fail(-1, ENOENT, error);
    int fd = open(path[0] == '/' ? "/" : ".", kWalkFlags);
    if (fd < 0) return fail(-1, errno, error);
    std::deque<std::string> pending;
    push_components(&pending, path);
    int links = 0;
    while (!pending.empty()) {
        const std::string part = pending.front();
        pending.pop_front();
        struct stat st;
        if (pending.empty()) {
            if (part == "." || part == "..") return fail(fd, EISDIR, error);
            if (!is_link(fd, part, &st)) {
                *folder = readable(fd);
                *name = part;
                return true;
            }
        } else if (part == ".") {
            continue;
        } else if (const int next = openat(fd, part.c_str(), kWalkFlags); next >= 0) {
            close(fd);
            fd = next;
            continue;
        } else if (const int why = errno; (why != ENOTDIR && why != ELOOP) || !is_link(fd, part, &st)) {
            return fail(fd, why, error);
        }
        if (!follow_link(&fd, part, st, &links, &pending, error, foreign_link)) {
            close(fd);
            return false;
        }
    }
    return fail(fd, ENOENT, error);
}

std::string path_in_folder(int dir, const std::string& name)
{
    char buf[PATH_MAX];
    const ssize_t n = readlink(("/proc/self/fd/" + std::to_string(dir)).c_str(), buf, sizeof buf);
    const std::string folder = n > 0 && n < static_cast<ssize_t>(sizeof buf) ? std::string(buf, n) : "";
    return (folder == "/" ? "" : folder) + "/" + name;
}

}  // namespace lumra
