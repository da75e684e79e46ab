#include "update/update.h"

#include "document/file_write.h"
#include "update/release_server.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace lumra {

namespace {

constexpr long long kCheckInterval = 86400;
// Far more than any valid version with surrounding white space.
constexpr std::size_t kCacheFileCap = 1024;

std::string user_cache_dir()
{
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg && *xdg) return xdg;
    const char* home = std::getenv("HOME");
    if (home && *home) return std::string(home) + "/.cache";
    return {};
}

// The cache directory, created when needed; empty when there is none or it
// is not a real directory of this user (someone else's directory could feed
// the window a notice or swallow the stamp).
std::string cache_dir()
{
    std::string base = user_cache_dir();
    if (base.empty()) return {};
    ::mkdir(base.c_str(), 0700);
    std::string dir = base + "/lumra";
    ::mkdir(dir.c_str(), 0700);
    struct stat st{};
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return {};
    return dir;
}

// Replaces the file whole, so a reader never sees half of it and a symlink
// planted at its name is replaced rather than followed.
void write_cache_file(const std::string& dir, const char* name, const std::string& text)
{
    std::string temp = dir + "/." + name + ".XXXXXX";
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return;
    bool ok = write_all(fd, text);
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(temp.c_str(), (dir + "/" + name).c_str()) != 0) ::unlink(temp.c_str());
}

// The file's content, or empty when it cannot be opened, is no regular file or is too long.
std::string read_cache_file(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return {};
    std::string text;
    struct stat st{};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        char buf[1024];
        ssize_t n;
        while (text.size() <= kCacheFileCap && (n = ::read(fd, buf, sizeof buf)) > 0)
            text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text.size() <= kCacheFileCap ? text : std::string();
}

void stamp_last_check(const std::string& dir)
{
    write_cache_file(dir, "last-check", std::to_string(static_cast<long long>(std::time(nullptr))));
}

bool checked_recently(const std::string& dir)
{
    struct stat st{};
    if (::lstat((dir + "/last-check").c_str(), &st) != 0) return false;
    return static_cast<long long>(std::time(nullptr)) - static_cast<long long>(st.st_mtime) < kCheckInterval;
}

std::string trim_blank(const std::string& s)
{
    std::size_t b = s.find_first_not_of(" \t\n\r");
    if (b == std::string::npos) return {};
    std::size_t e = s.find_last_not_of(" \t\n\r");
    return s.substr(b, e - b + 1);
}

}  // namespace

void maybe_spawn_update_check()
{
    std::string dir = cache_dir();
    if (dir.empty() || checked_recently(dir)) return;
    stamp_last_check(dir);
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return;
    std::string command = "setsid " + shell_word(std::string_view(buf, static_cast<std::size_t>(n))) +
                          " --bg-update-check >/dev/null 2>&1 &";
    std::fflush(stdout);
    std::fflush(stderr);
    [[maybe_unused]] int ignored = std::system(command.c_str());
}

int run_background_check_from(std::string_view origin)
{
    std::string dir = cache_dir();
    if (!dir.empty()) stamp_last_check(dir);
    std::string latest = fetch_latest_version_from(origin);
    if (latest.empty() || dir.empty()) return 0;
    if (version_compare(latest, version()) < 1) ::unlink((dir + "/update-available").c_str());
    else write_cache_file(dir, "update-available", latest);
    return 0;
}

int run_background_check()
{
    return run_background_check_from(configured_update_origin());
}

std::string cached_update_version()
{
    std::string dir = cache_dir();
    if (dir.empty()) return {};
    std::string cached = trim_blank(read_cache_file(dir + "/update-available"));
    if (!is_release_version(cached) || version_compare(cached, version()) != 1) return {};
    return cached;
}

}  // namespace lumra
