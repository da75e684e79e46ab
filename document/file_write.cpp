/*
 * Writes a whole buffer to a descriptor, looping past short writes and EINTR, and reports a write
 * of zero bytes as EIO.
 */
#include "document/file_write.h"

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace lumra {

bool write_all(int fd, std::string_view bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = EIO;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace lumra
