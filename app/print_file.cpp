#include "app/print_file.h"

#include "document/file_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace lumra {

namespace {

// The remembered page opened and emptied, or -1 when it is gone or was
// replaced by anything else (a link, a special file, another user's file).
int reopen_fallback(const std::string& page)
{
    if (page.empty()) return -1;
    // O_NONBLOCK: a planted FIFO must not stall the window.
    int fd = open(page.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    const bool ours = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
                      st.st_nlink == 1 && (st.st_mode & 077) == 0;
    if (!ours || ftruncate(fd, 0) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// A fresh private page in `dir`, kept in *page when there is one.
int create_fallback(const std::string& dir, std::string* path, std::string* page)
{
    std::string name = dir + "/lumra-print-XXXXXX.html";
    const int fd = mkostemps(name.data(), 5, O_CLOEXEC);
    *path = fd >= 0 ? name : dir + "/lumra-print-*.html";
    if (fd >= 0 && page) *page = name;
    return fd;
}

}  // namespace

PrintWrite write_print_page(const std::string& html, const std::string& pref_dir,
                            const std::string& fallback_dir, std::string* path,
                            std::string* fallback_page)
{
    int fd = -1;
    if (!pref_dir.empty()) {
        *path = pref_dir + "print.html";
        fd = open(path->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    } else if (fallback_page && (fd = reopen_fallback(*fallback_page)) >= 0) {
        *path = *fallback_page;
    } else {
        fd = create_fallback(fallback_dir, path, fallback_page);
    }
    if (fd < 0) return PrintWrite::OpenFailed;
    const bool written = write_all(fd, html);
    const bool closed = close(fd) == 0;
    return written && closed ? PrintWrite::Written : PrintWrite::WriteFailed;
}

}  // namespace lumra
