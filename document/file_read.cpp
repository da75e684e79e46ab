#include "document/file_read.h"

#include "document/peak_estimate.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace lumra {

namespace {

// The most bytes asked of one read, and counted, before the estimate is checked again.
constexpr size_t kReadStep = size_t{4} << 20;
// The least: a file that reports no size, or a page, as those under /proc and
// /sys do, is read in steps that grow from this with what it holds (one read
// call each, and each call on /proc makes its text anew).
constexpr size_t kFirstReadStep = 4096;

constexpr char kTooLarge[] = "larger than 1 GiB";

// How the need of a file is told: before a byte is read only its least
// estimate is known.
enum class Need : bool { AtLeast, About };

// Why a file of `size` bytes, whose editor-mode peak is estimated at
// `needed`, is more than may be read; the need in tenths of a GB rounded up,
// so that the figure is never 0.
std::string too_large(std::uint64_t size, std::uint64_t needed, Need need)
{
    if (size > kMaxFileBytes) return kTooLarge;
    const std::uint64_t tenths = std::max<std::uint64_t>(1, needed / 100'000'000 +
                                                                 (needed % 100'000'000 != 0));
    char text[96];
    std::snprintf(text, sizeof text, "%s (needs %s %llu.%llu GB)", kTooLargeForMemory,
                  need == Need::AtLeast ? "at least" : "about", static_cast<unsigned long long>(tenths / 10),
                  static_cast<unsigned long long>(tenths % 10));
    return text;
}

// An estimate times the admission's scale.
std::uint64_t scaled(std::uint64_t estimate, double scale)
{
    return static_cast<std::uint64_t>(static_cast<double>(estimate) * scale);
}

// Why a file of this kind and size is not read, or empty when it may be.
std::string refusal(const struct stat& st, std::uint64_t available, double scale)
{
    if (S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
    if (!S_ISREG(st.st_mode)) return "not a regular file";
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (size > kMaxFileBytes) return too_large(size, 0, Need::AtLeast);
    const std::uint64_t least = scaled(least_peak(size).editor, scale);
    if (least > available) return too_large(size, least, Need::AtLeast);
    return "";
}

// The estimate `needed` of the `got` bytes read so far, scaled to the whole
// file when its size says there is more.
std::uint64_t whole_file_need(std::uint64_t needed, size_t got, size_t size)
{
    if (size <= got || got == 0) return needed;
    return static_cast<std::uint64_t>(static_cast<double>(needed) / static_cast<double>(got) *
                                      static_cast<double>(size));
}

// Reads to the end of fd, counting the shape of what it reads and stopping
// as soon as its estimate exceeds `available`.  The size is only a hint,
// since files such as those under /proc report 0 and files may grow while
// they are read; the room reserved for it costs memory only as it is read into.
bool read_to_end(int fd, size_t size_hint, std::uint64_t available, double scale,
                 std::string* out, std::string* error)
{
    std::string data;
    data.reserve(std::min<std::uint64_t>(size_hint, kMaxFileBytes) + 1);
    TextShape shape;
    // Against no known limit the shape decides nothing, so it is not counted.
    const bool measured = available != kUnknownMemory;
    size_t got = 0;
    for (;;) {
        if (got == data.size()) {
            size_t step = std::clamp(got, kFirstReadStep, kReadStep);
            // Within the room reserved while there is some, so that nothing is moved.
            if (got < data.capacity()) step = std::min(kReadStep, data.capacity() - got);
            data.resize(std::min<std::uint64_t>(kMaxFileBytes + 1, got + step));
        }
        const ssize_t n = read(fd, data.data() + got, data.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *error = std::strerror(errno);
            return false;
        }
        if (n == 0) break;
        if (measured) shape.add(std::string_view(data.data() + got, static_cast<size_t>(n)));
        got += static_cast<size_t>(n);
        if (got > kMaxFileBytes) {
            *error = too_large(got, 0, Need::About);
            return false;
        }
        if (const std::uint64_t needed = measured ? scaled(estimate_peak(shape).editor, scale) : 0;
            needed > available) {
            *error = too_large(got, whole_file_need(needed, got, size_hint), Need::About);
            return false;
        }
    }
    data.resize(got);
    *out = std::move(data);
    return true;
}

}  // namespace

bool is_size_refusal(std::string_view reason)
{
    return reason.starts_with(kTooLarge) || reason.starts_with(kTooLargeForMemory);
}

bool read_regular_file(const std::string& path, std::string* out, std::string* error,
                       const Admission& admission, MemoryBudget* budget)
{
    out->clear();
    // Checking before the open spares devices whose open alone acts.
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        *error = std::strerror(errno);
        return false;
    }
    // Asked once the path is known to name something, for the whole read.
    const std::uint64_t available = admission.available_memory();
    if (budget) *budget = admit_budget(available);
    const double scale = admission.estimate_scale;
    if (std::string why = refusal(st, available, scale); !why.empty()) {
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
        *error = refusal(st, available, scale);
        ok = error->empty();
    }
    if (ok && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        *error = std::strerror(errno);
        ok = false;
    }
    if (ok) ok = read_to_end(fd, static_cast<size_t>(st.st_size), available, scale, out, error);
    close(fd);
    return ok;
}

bool read_regular_file(const std::string& path, std::string* out, std::string* error,
                       MemoryReader available_memory)
{
    return read_regular_file(path, out, error, Admission{available_memory});
}

}  // namespace lumra
