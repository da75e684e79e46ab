#include "app/sender_names.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <vector>

namespace lumra {

namespace {

constexpr char kNoFolder[] =
    "the working folder has no name, so a relative name means nothing to the running window";
constexpr char kNothing[] = "it names nothing here";
constexpr char kOwnOnly[] = "it names what only a running process holds, which no path reaches";

// The kernel gives up on a path after this many links.
constexpr int kMaxLinks = 40;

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

// The names in /dev of a start's own descriptors, and where in /proc each stands.
const char* own_in_dev(const std::string& name)
{
    static constexpr std::array<std::array<const char*, 2>, 4> places = {{
        {"fd", "/proc/self/fd"},
        {"stdin", "/proc/self/fd/0"},
        {"stdout", "/proc/self/fd/1"},
        {"stderr", "/proc/self/fd/2"},
    }};
    for (const auto& [dev_name, in_proc] : places)
        if (name == dev_name) return in_proc;
    return nullptr;
}

// Whether the link `link` and the path `target` reach one file.
bool same_file(const std::string& link, const std::string& target)
{
    struct stat pointed, named;
    return stat(link.c_str(), &pointed) == 0 && stat(target.c_str(), &named) == 0 &&
           pointed.st_dev == named.st_dev && pointed.st_ino == named.st_ino;
}

std::string absolute(const std::vector<std::string>& parts)
{
    std::string out;
    for (const std::string& part : parts) out += "/" + part;
    return out.empty() ? "/" : out;
}

bool all_digits(const std::string& s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A path taken as the kernel takes it: `at` holds the folders reached, every
// link on them resolved, and `ahead` the components still to take, the next
// one last.
struct Walk {
    std::vector<std::string> at;
    std::vector<std::string> ahead;
    int links = 0;

    bool in_proc() const { return !at.empty() && at[0] == "proc"; }

    void push_ahead(const std::string& path)
    {
        const std::vector<std::string> parts = components(path);
        ahead.insert(ahead.end(), parts.rbegin(), parts.rend());
    }

    std::string reached() const { return absolute(at); }

    // The folders reached followed by the components still to take.
    std::string path() const
    {
        std::vector<std::string> all = at;
        all.insert(all.end(), ahead.rbegin(), ahead.rend());
        return absolute(all);
    }
};

enum class Step { Went, Stuck, OwnOnly };

// Follows the link at `link`, the last folder of w->at, into w->ahead.  Under
// /proc the link must name a path that reaches its file; "pipe:[N]" and
// "NAME (deleted)" name none.
Step follow_link(const std::string& link, Walk* w)
{
    char buf[PATH_MAX];
    const ssize_t n = readlink(link.c_str(), buf, sizeof buf);
    if (n <= 0 || n >= static_cast<ssize_t>(sizeof buf) || ++w->links > kMaxLinks) return Step::Stuck;
    const std::string target(buf, static_cast<size_t>(n));
    w->at.pop_back();
    if (w->in_proc()) {
        struct stat st;
        const bool points = stat(link.c_str(), &st) == 0;
        if (target.front() == '/' ? !same_file(link, target)
                                  : points && lstat((w->reached() + "/" + target).c_str(), &st) != 0)
            return Step::OwnOnly;
    }
    if (target.front() == '/') w->at.clear();
    w->push_ahead(target);
    return Step::Went;
}

// Takes the next component of w->ahead.
Step take_one(Walk* w)
{
    const std::string part = std::move(w->ahead.back());
    w->ahead.pop_back();
    if (part == "..") {
        if (!w->at.empty()) w->at.pop_back();
        return Step::Went;
    }
    if (const char* in_proc = w->at.size() == 1 && w->at[0] == "dev" ? own_in_dev(part) : nullptr) {
        w->at.clear();
        w->push_ahead(in_proc);
        return Step::Went;
    }
    w->at.push_back(part);
    const std::string here = w->reached();
    struct stat st;
    if (lstat(here.c_str(), &st) != 0) return Step::Stuck;
    return S_ISLNK(st.st_mode) ? follow_link(here, w) : Step::Went;
}

// The absolute `whole` as the window must get it: unchanged while the walk
// stays out of /proc; else, from where the walk last came out of /proc, the
// folder reached there followed by the rest as written.
SenderName through_proc(const std::string& whole)
{
    Walk w;
    w.push_ahead(whole);
    bool entered = false;
    std::string line;
    while (!w.ahead.empty()) {
        const bool was_in = w.in_proc();
        const Step step = take_one(&w);
        if (step == Step::OwnOnly) return {"", kOwnOnly};
        if (step == Step::Stuck) {
            if (was_in || w.in_proc()) return {"", kNothing};
            break;
        }
        if (w.in_proc()) entered = true;
        else if (was_in) line = w.path();
    }
    // A process's own folder under /proc goes with the process.
    if (w.in_proc()) {
        if (w.at.size() > 1 && all_digits(w.at[1])) return {"", kOwnOnly};
        return {w.reached(), ""};
    }
    return {entered ? line : whole, ""};
}

}  // namespace

SenderName name_for_window(const std::string& name, const std::string& cwd)
{
    if (name.empty()) return {name, ""};
    if (name.front() != '/' && cwd.empty()) return {"", kNoFolder};
    return through_proc(name.front() == '/' ? name : cwd + "/" + name);
}

}  // namespace lumra
