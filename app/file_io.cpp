#include "app/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace lumra {

namespace {

std::string errno_text() { return std::strerror(errno); }

std::string dir_of(const std::string& path)
{
    const size_t sep = path.rfind('/');
    if (sep == std::string::npos) return ".";
    if (sep == 0) return "/";
    return path.substr(0, sep);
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

}  // namespace

bool write_all(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool read_file_bytes(const std::string& path, std::string* out, std::string* error)
{
    out->clear();
    std::FILE* f = std::fopen(path.c_str(), "rbe");  // close-on-exec
    if (!f) {
        *error = errno_text();
        return false;
    }
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out->append(buf, n);
    const bool failed = std::ferror(f) != 0;
    if (failed) *error = errno_text();
    std::fclose(f);
    if (failed) out->clear();
    return !failed;
}

bool write_file_atomically(const std::string& path, const std::string& bytes,
                           std::string* error)
{
    std::string target;
    if (!resolve_link_target(path, &target, error)) return false;
    struct stat st;
    const bool exists = stat(target.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        *error = "not a regular file";
        return false;
    }
    const size_t sep = target.rfind('/');
    const std::string base = sep == std::string::npos ? target : target.substr(sep + 1);
    std::string temp = dir_of(target) + "/." + base + ".XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        *error = errno_text();
        return false;
    }
    const mode_t mode = exists ? (st.st_mode & 07777) : (0666 & ~current_umask());
    bool ok = true;
    if (exists && fchown(fd, st.st_uid, st.st_gid) != 0) {
        // Only the owner or root may give the file away; keeping our own
        // ownership is then the best that can be done.
    }
    if (fchmod(fd, mode) != 0 || !write_all(fd, bytes) || fsync(fd) != 0) {
        *error = errno_text();
        ok = false;
    }
    if (close(fd) != 0 && ok) {
        *error = errno_text();
        ok = false;
    }
    if (ok && rename(temp.c_str(), target.c_str()) != 0) {
        *error = errno_text();
        ok = false;
    }
    if (!ok) {
        unlink(temp.c_str());
        return false;
    }
    const int dir_fd = open(dir_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd >= 0) {
        fsync(dir_fd);
        close(dir_fd);
    }
    return true;
}

}  // namespace lumra
