#include "document/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

namespace lumra {

namespace {

constexpr std::uint64_t kUnknownMemory = std::numeric_limits<std::uint64_t>::max();

std::uint64_t unknown_memory() { return kUnknownMemory; }

// The most bytes that may be read: the ceiling, or less when memory is short.
size_t read_limit(std::uint64_t available)
{
    return static_cast<size_t>(std::min(kMaxFileBytes, available / kPeakBytesPerFileByte));
}

// Why `size` bytes are more than may be read, in tenths of a GB rounded up so
// that the figure is never 0.
std::string too_large(std::uint64_t size)
{
    if (size > kMaxFileBytes) return "larger than 1 GiB";
    const std::uint64_t tenths = (size * kPeakBytesPerFileByte + 99'999'999) / 100'000'000;
    char text[96];
    std::snprintf(text, sizeof text, "too large for the memory available (needs about %llu.%llu GB)",
                  static_cast<unsigned long long>(tenths / 10),
                  static_cast<unsigned long long>(tenths % 10));
    return text;
}

// Why a file of this kind is not read, or empty when it may be.
std::string refusal(const struct stat& st, size_t limit)
{
    if (S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
    if (!S_ISREG(st.st_mode)) return "not a regular file";
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (size > limit) return too_large(size);
    return "";
}

// Reads to the end of fd; the size is only a hint, since files such as those
// under /proc report 0 and files may grow while they are read.
bool read_to_end(int fd, size_t size_hint, size_t limit, std::string* out, std::string* error)
{
    std::string data(std::min(size_hint, limit) + 1, '\0');
    size_t got = 0;
    for (;;) {
        if (got == data.size()) {
            if (got > limit) {
                *error = too_large(got);
                return false;
            }
            data.resize(std::min(limit + 1, got + std::max<size_t>(got / 2, 65536)));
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

bool blank(char c) { return c == ' ' || c == '\t'; }

// Reads "  12345 kB" as 12345; at most 15 digits, so the bytes fit 64 bits.
bool kilobytes(std::string_view text, std::uint64_t* kb)
{
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    size_t digits = 0;
    *kb = 0;
    for (; digits < std::min<size_t>(text.size(), 16) && text[digits] >= '0' && text[digits] <= '9';
         ++digits) {
        *kb = *kb * 10 + static_cast<std::uint64_t>(text[digits] - '0');
    }
    if (digits == 0 || digits > 15) return false;
    text.remove_prefix(digits);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    if (text.empty() || !blank(text.front())) return false;
    while (blank(text.front())) text.remove_prefix(1);
    return text == "kB";
}

}  // namespace

std::uint64_t mem_available_from(std::string_view meminfo, std::uint64_t fallback)
{
    constexpr std::string_view kKey = "MemAvailable:";
    for (size_t at = 0; at < meminfo.size();) {
        const size_t end = std::min(meminfo.find('\n', at), meminfo.size());
        std::string_view line = meminfo.substr(at, end - at);
        at = end + 1;
        if (!line.starts_with(kKey)) continue;
        line.remove_prefix(kKey.size());
        std::uint64_t kb = 0;
        return kilobytes(line, &kb) ? kb * 1024 : fallback;
    }
    return fallback;
}

std::uint64_t system_available_memory()
{
    struct sysinfo info;
    std::uint64_t fallback = kUnknownMemory;
    if (sysinfo(&info) == 0) {
        fallback = (static_cast<std::uint64_t>(info.freeram) + info.bufferram) * info.mem_unit;
    }
    std::string meminfo, error;
    if (!read_regular_file("/proc/meminfo", &meminfo, &error, unknown_memory)) return fallback;
    return mem_available_from(meminfo, fallback);
}

bool read_regular_file(const std::string& path, std::string* out, std::string* error,
                       MemoryReader available_memory)
{
    out->clear();
    // Checking before the open spares devices whose open alone acts.
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        *error = std::strerror(errno);
        return false;
    }
    // Asked once the path is known to name something, for the whole read.
    const size_t limit = read_limit(available_memory());
    if (std::string why = refusal(st, limit); !why.empty()) {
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
        *error = refusal(st, limit);
        ok = error->empty();
    }
    if (ok && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        *error = std::strerror(errno);
        ok = false;
    }
    if (ok) ok = read_to_end(fd, static_cast<size_t>(st.st_size), limit, out, error);
    close(fd);
    return ok;
}

}  // namespace lumra
