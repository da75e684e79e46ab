#include "document/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace lumra {

namespace {

constexpr size_t kLimit = static_cast<size_t>(kMaxFileBytes);

// Why a file of this kind is not read, or empty when it may be.
std::string refusal(const struct stat& st)
{
    if (S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
    if (!S_ISREG(st.st_mode)) return "not a regular file";
    if (static_cast<std::uint64_t>(st.st_size) > kMaxFileBytes) return "larger than 1 GiB";
    return "";
}

// Reads to the end of fd; the size is only a hint, since files such as those
// under /proc report 0 and files may grow while they are read.
bool read_to_end(int fd, size_t size_hint, std::string* out, std::string* error)
{
    std::string data(std::min(size_hint, kLimit) + 1, '\0');
    size_t got = 0;
    for (;;) {
        if (got == data.size()) {
            if (got > kLimit) {
                *error = "larger than 1 GiB";
                return false;
            }
            data.resize(std::min(kLimit + 1, got + std::max<size_t>(got / 2, 65536)));
        }
        const ssize_t n = read(fd, data.data() + got, data.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *error = std::strerror(errno);
            return false;
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    data.resize(got);
    *out = std::move(data);
    return true;
}

}  // namespace

bool read_regular_file(const std::string& path, std::string* out, std::string* error)
{
    out->clear();
    // Checking before the open spares devices whose open alone acts.
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        *error = std::strerror(errno);
        return false;
    }
    if (std::string why = refusal(st); !why.empty()) {
        *error = why;
        return false;
    }
    // Non-blocking, so a file swapped for a FIFO since the check cannot hang
    // the open; the descriptor's own kind is what counts.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *error = std::strerror(errno);
        return false;
    }
    bool ok = fstat(fd, &st) == 0;
    if (!ok) *error = std::strerror(errno);
    if (ok) {
        *error = refusal(st);
        ok = error->empty();
    }
    if (ok && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        *error = std::strerror(errno);
        ok = false;
    }
    if (ok) ok = read_to_end(fd, static_cast<size_t>(st.st_size), out, error);
    close(fd);
    return ok;
}

}  // namespace lumra
