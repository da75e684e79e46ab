#include "app/print_file.h"

#include "app/file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace lumra {

PrintWrite write_print_page(const std::string& html, const std::string& pref_dir,
                            const std::string& fallback_dir, std::string* path)
{
    int fd = -1;
    if (!pref_dir.empty()) {
        *path = pref_dir + "print.html";
        fd = open(path->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    } else {
        std::string name = fallback_dir + "/lumra-print-XXXXXX.html";
        fd = mkostemps(name.data(), 5, O_CLOEXEC);
        *path = fd >= 0 ? name : fallback_dir + "/lumra-print-*.html";
    }
    if (fd < 0) return PrintWrite::OpenFailed;
    const bool written = write_all(fd, html);
    const bool closed = close(fd) == 0;
    return written && closed ? PrintWrite::Written : PrintWrite::WriteFailed;
}

}  // namespace lumra
