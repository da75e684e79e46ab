#include "document/memory_available.h"

#include "document/file_read.h"

#include <sys/sysinfo.h>

#include <algorithm>
#include <vector>

namespace lumra {

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

// Calls `each` with every line of `text`, without its line feed.
template <typename Each>
void for_each_line(std::string_view text, Each each)
{
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find('\n', at), text.size());
        each(text.substr(at, end - at));
        at = end + 1;
    }
}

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

// A cgroup file's one number of bytes ("123\n"); nothing when the text is
// anything else or the number does not fit 64 bits.
std::optional<std::uint64_t> byte_count(std::string_view text)
{
    while (!text.empty() && (text.back() == '\n' || blank(text.back()))) text.remove_suffix(1);
    if (text.empty() || text.size() > 20) return std::nullopt;
    std::uint64_t n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (n > (UINT64_MAX - digit) / 10) return std::nullopt;
        n = n * 10 + digit;
    }
    return n;
}

// Limits this large are how v1 writes "no limit" (about 2^63, rounded to a page).
constexpr std::uint64_t kNoLimitFrom = std::uint64_t{1} << 60;

// A limit file's limit; nothing for "max", a huge value, a malformed text or
// a missing file.
std::optional<std::uint64_t> limit_in(const std::optional<std::string>& text)
{
    if (!text) return std::nullopt;
    const std::optional<std::uint64_t> n = byte_count(*text);
    if (!n || *n >= kNoLimitFrom) return std::nullopt;
    return n;
}

std::optional<std::uint64_t> lower(std::optional<std::uint64_t> a, std::optional<std::uint64_t> b)
{
    if (!a) return b;
    if (!b) return a;
    return std::min(*a, *b);
}

// What one hierarchy's files are named.
struct Hierarchy {
    const char* limits[2];  // the lower of them counts; null for none
    const char* usage;
    // The memory.stat line of the file pages that the kernel reclaims before
    // it holds the cgroup to its limit: usage counts them, headroom does not.
    std::string_view inactive_file;
    const char* fallback_mount;
    bool v2;
};
constexpr Hierarchy kV2 = {{"memory.max", "memory.high"}, "memory.current", "inactive_file",
                           "/sys/fs/cgroup", true};
constexpr Hierarchy kV1 = {{"memory.limit_in_bytes", nullptr}, "memory.usage_in_bytes",
                           "total_inactive_file", "/sys/fs/cgroup/memory", false};

// The bytes of the line `key` of a memory.stat text ("key 123"); 0 without one.
std::uint64_t stat_bytes(const std::optional<std::string>& stat, std::string_view key)
{
    std::uint64_t bytes = 0;
    if (!stat) return bytes;
    for_each_line(*stat, [&](std::string_view line) {
        if (line.size() > key.size() && line.starts_with(key) && line[key.size()] == ' ')
            bytes = byte_count(line.substr(key.size() + 1)).value_or(0);
    });
    return bytes;
}

// The headroom of the cgroup whose directory is `dir`; nothing without a limit.
std::optional<std::uint64_t> headroom_at(const FileText& text_of, const std::string& dir,
                                         const Hierarchy& h)
{
    std::optional<std::uint64_t> limit;
    for (const char* name : h.limits)
        if (name) limit = lower(limit, limit_in(text_of(dir + "/" + name)));
    if (!limit) return std::nullopt;
    const std::optional<std::string> usage_text = text_of(dir + "/" + h.usage);
    const std::optional<std::uint64_t> usage = usage_text ? byte_count(*usage_text) : std::nullopt;
    if (!usage) return limit;
    const std::uint64_t inactive = stat_bytes(text_of(dir + "/memory.stat"), h.inactive_file);
    const std::uint64_t used = *usage - std::min(*usage, inactive);
    return used >= *limit ? 0 : *limit - used;
}

// Splits `text` at `sep` into its fields.
std::vector<std::string_view> fields(std::string_view text, char sep)
{
    std::vector<std::string_view> out;
    for (size_t at = 0;;) {
        const size_t end = text.find(sep, at);
        out.push_back(text.substr(at, end == std::string_view::npos ? end : end - at));
        if (end == std::string_view::npos) return out;
        at = end + 1;
    }
}

bool has_field(std::string_view list, std::string_view name)
{
    for (std::string_view f : fields(list, ',')) {
        if (f == name) return true;
    }
    return false;
}

// A mountinfo path with its octal escapes ("\\040" for a space) undone.
std::string unescaped(std::string_view text)
{
    const auto octal = [](char c) { return c >= '0' && c <= '7'; };
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && octal(text[i + 1]) && octal(text[i + 2]) &&
            octal(text[i + 3])) {
            out += static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 +
                                     (text[i + 3] - '0'));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

// A mount of a cgroup hierarchy: the cgroup its root shows and where it is.
struct Mount {
    std::string root;
    std::string point;
};

// The mounts of the v2 hierarchy (`v2`) or of v1's memory hierarchy in a
// mountinfo text.
std::vector<Mount> cgroup_mounts(std::string_view mountinfo, bool v2)
{
    std::vector<Mount> out;
    for_each_line(mountinfo, [&](std::string_view line) {
        // ID PARENT MAJOR:MINOR ROOT MOUNT-POINT OPTIONS [OPTIONAL...] - TYPE SOURCE SUPER-OPTIONS
        const std::vector<std::string_view> f = fields(line, ' ');
        size_t dash = 6;
        while (dash < f.size() && f[dash] != "-") ++dash;
        if (dash + 1 >= f.size()) return;
        const std::string_view type = f[dash + 1];
        const bool v1_memory =
            type == "cgroup" && dash + 3 < f.size() && has_field(f[dash + 3], "memory");
        const bool match = v2 ? type == "cgroup2" : v1_memory;
        if (!match) return;
        std::string point = unescaped(f[4]);
        // "/" as "", so that a cgroup's directory is the point and its path.
        if (point.ends_with('/')) point.pop_back();
        out.push_back({unescaped(f[3]), std::move(point)});
    });
    return out;
}

// The directory of cgroup `path` under `mount`, or nothing when the mount
// does not reach it.
std::optional<std::string> directory_of(const std::string& path, const Mount& mount)
{
    if (mount.root == "/") return path == "/" ? mount.point : mount.point + path;
    if (path == mount.root) return mount.point;
    if (path.size() > mount.root.size() && path.starts_with(mount.root) &&
        path[mount.root.size()] == '/')
        return mount.point + path.substr(mount.root.size());
    return std::nullopt;
}

// The least headroom of cgroup `path` and its ancestors in one hierarchy.
std::optional<std::uint64_t> hierarchy_headroom(const FileText& text_of, const std::string& path,
                                                const std::optional<std::string>& mountinfo,
                                                const Hierarchy& h)
{
    if (path.empty() || path.front() != '/') return std::nullopt;
    std::vector<Mount> mounts;
    if (mountinfo) mounts = cgroup_mounts(*mountinfo, h.v2);
    if (mounts.empty()) mounts.push_back({"/", h.fallback_mount});
    std::optional<std::string> dir;
    const Mount* mount = nullptr;
    for (const Mount& m : mounts) {
        if ((dir = directory_of(path, m))) {
            mount = &m;
            break;
        }
    }
    if (!mount) return std::nullopt;
    // From the cgroup up to the mount's root, one level at a time.
    std::optional<std::uint64_t> least;
    for (std::string at = *dir;;) {
        least = lower(least, headroom_at(text_of, at, h));
        if (at.size() <= mount->point.size()) break;
        at.resize(at.rfind('/'));
        if (at.size() < mount->point.size()) break;
    }
    return least;
}

std::uint64_t no_memory_limit() { return kUnknownMemory; }

std::optional<std::string> file_text(const std::string& path)
{
    std::string text, error;
    if (!read_regular_file(path, &text, &error, no_memory_limit)) return std::nullopt;
    return text;
}

}  // namespace

std::uint64_t mem_available_from(std::string_view meminfo, std::uint64_t fallback)
{
    constexpr std::string_view kKey = "MemAvailable:";
    std::optional<std::uint64_t> bytes;
    bool found = false;
    for_each_line(meminfo, [&](std::string_view line) {
        if (found || !line.starts_with(kKey)) return;
        found = true;
        line.remove_prefix(kKey.size());
        std::uint64_t kb = 0;
        if (kilobytes(line, &kb)) bytes = kb * 1024;
    });
    return bytes.value_or(fallback);
}

std::uint64_t cgroup_headroom(const FileText& text_of)
{
    const std::optional<std::string> cgroups = text_of("/proc/self/cgroup");
    if (!cgroups) return kUnknownMemory;
    const std::optional<std::string> mountinfo = text_of("/proc/self/mountinfo");
    std::optional<std::uint64_t> least;
    for_each_line(*cgroups, [&](std::string_view line) {
        // ID:CONTROLLERS:PATH, the path possibly holding colons itself.
        const size_t first = line.find(':');
        const size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos) return;
        const std::string_view id = line.substr(0, first);
        const std::string_view controllers = line.substr(first + 1, second - first - 1);
        const std::string path(line.substr(second + 1));
        if (id == "0" && controllers.empty())
            least = lower(least, hierarchy_headroom(text_of, path, mountinfo, kV2));
        else if (has_field(controllers, "memory"))
            least = lower(least, hierarchy_headroom(text_of, path, mountinfo, kV1));
    });
    return least.value_or(kUnknownMemory);
}

std::uint64_t available_memory_from(const FileText& text_of, std::uint64_t fallback)
{
    const std::optional<std::string> meminfo = text_of("/proc/meminfo");
    const std::uint64_t machine = meminfo ? mem_available_from(*meminfo, fallback) : fallback;
    return std::min(machine, cgroup_headroom(text_of));
}

std::uint64_t system_available_memory()
{
    struct sysinfo info;
    std::uint64_t fallback = kUnknownMemory;
    if (sysinfo(&info) == 0) {
        fallback = (static_cast<std::uint64_t>(info.freeram) + info.bufferram) * info.mem_unit;
    }
    return available_memory_from(file_text, fallback);
}

}  // namespace lumra
