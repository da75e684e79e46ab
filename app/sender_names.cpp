#include "app/sender_names.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace lumra {

namespace {

constexpr char kNoFolder[] =
    "the working folder has no name, so a relative name means nothing to the running window";
constexpr char kNothing[] = "it names nothing here";
constexpr char kOwnOnly[] = "it names what only this start holds, which no path reaches";

// The names of a start's own things and the place under /proc that each stands for.
struct OwnPlace {
    std::vector<std::string> name;
    std::vector<std::string> in_proc;
};

const std::vector<OwnPlace>& own_places()
{
    static const std::vector<OwnPlace> places = {
        {{"dev", "stdin"}, {"proc", "self", "fd", "0"}},
        {{"dev", "stdout"}, {"proc", "self", "fd", "1"}},
        {{"dev", "stderr"}, {"proc", "self", "fd", "2"}},
        {{"dev", "fd"}, {"proc", "self", "fd"}},
        {{"proc", "self"}, {"proc", "self"}},
        {{"proc", "thread-self"}, {"proc", "thread-self"}},
    };
    return places;
}

// The components of `path`, without empty ones and ".".
std::vector<std::string> components(const std::string& path)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (end > start && path.compare(start, end - start, ".") != 0)
            parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// The components of the absolute `name` under /proc where it names a start's
// own thing, else none.
std::vector<std::string> own_in_proc(const std::string& name)
{
    if (name.empty() || name.front() != '/') return {};
    const std::vector<std::string> parts = components(name);
    for (const OwnPlace& place : own_places()) {
        if (parts.size() < place.name.size() ||
            !std::equal(place.name.begin(), place.name.end(), parts.begin()))
            continue;
        std::vector<std::string> in_proc = place.in_proc;
        in_proc.insert(in_proc.end(), parts.begin() + static_cast<long>(place.name.size()), parts.end());
        return in_proc;
    }
    return {};
}

// Whether the link `link` and the path `target` reach one file.
bool same_file(const std::string& link, const std::string& target)
{
    struct stat pointed, named;
    return stat(link.c_str(), &pointed) == 0 && stat(target.c_str(), &named) == 0 &&
           pointed.st_dev == named.st_dev && pointed.st_ino == named.st_ino;
}

// The path that the first link under /proc/self (or thread-self) on the
// way points to, followed by the rest of `parts`.
SenderName through_own_link(const std::vector<std::string>& parts)
{
    std::string at = "/" + parts[0] + "/" + parts[1];
    for (size_t i = 2; i < parts.size(); ++i) {
        at += "/" + parts[i];
        struct stat st;
        if (lstat(at.c_str(), &st) != 0) return {"", kNothing};
        if (!S_ISLNK(st.st_mode)) continue;
        char buf[PATH_MAX];
        const ssize_t n = readlink(at.c_str(), buf, sizeof buf);
        const std::string target = n > 0 && n < static_cast<ssize_t>(sizeof buf) ? std::string(buf, n) : "";
        // "pipe:[N]", "socket:[N]" and "NAME (deleted)" name no path to the file.
        if (target.empty() || target.front() != '/' || !same_file(at, target)) return {"", kOwnOnly};
        std::string line = target;
        for (size_t j = i + 1; j < parts.size(); ++j) line += (line.back() == '/' ? "" : "/") + parts[j];
        return {line, ""};
    }
    return {"", kOwnOnly};
}

}  // namespace

SenderName name_for_window(const std::string& name, const std::string& cwd)
{
    if (const std::vector<std::string> own = own_in_proc(name); !own.empty()) return through_own_link(own);
    if (name.empty() || name.front() == '/') return {name, ""};
    if (cwd.empty()) return {"", kNoFolder};
    return {cwd + "/" + name, ""};
}

}  // namespace lumra
