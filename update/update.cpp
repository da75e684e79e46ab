#include "update/update.h"

#include "document/file_write.h"
#include "update/process.h"
#include "update/release_server.h"
#include "update/url.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#ifndef LUMRA_UPDATE_ORIGIN
#error "LUMRA_UPDATE_ORIGIN must name the release server"
#endif

namespace lumra {

namespace {

constexpr std::size_t kManifestCap = 64 * 1024;
constexpr std::size_t kScriptCap = 16 * 1024 * 1024;
constexpr int kMaxRedirects = 5;
// The tools' own time-outs end a transfer first; this only stops a child that ignores them.
constexpr int kDownloadDeadline = 180;

bool have_tool(const char* name)
{
    std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
    std::fflush(stdout);
    return std::system(command.c_str()) == 0;
}

// The download command writing the body at a URL to standard output; empty
// when neither curl nor wget exists.
std::vector<std::string> fetch_cmd(const std::string& url)
{
    if (have_tool("curl"))
        return {"curl", "-fsSL", "--proto", "=https", "--proto-redir", "=https",
                "--connect-timeout", "10", "--max-time", "120", "-o", "-", "--", url};
    // wget follows redirects to any scheme, so it follows none and the caller checks each hop.
    if (have_tool("wget"))
        return {"wget", "-q", "-S", "--max-redirect=0", "--timeout=10", "--tries=2",
                "-O", "-", "--", url};
    return {};
}

bool starts_with_nocase(std::string_view s, std::string_view prefix)
{
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

std::string trim_blank(std::string_view s)
{
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n')) --e;
    return std::string(s.substr(b, e - b));
}

// The HTTPS URL a redirect leads to, from the response headers wget printed,
// or nothing when the last response was no redirect or leads elsewhere.
std::optional<std::string> redirect_target(const std::string& url, const std::string& headers)
{
    int code = 0;
    std::string location;
    std::size_t pos = 0;
    while (pos < headers.size()) {
        std::size_t end = headers.find('\n', pos);
        if (end == std::string::npos) end = headers.size();
        std::string line = trim_blank(std::string_view(headers).substr(pos, end - pos));
        pos = end + 1;
        if (starts_with_nocase(line, "http/")) {
            std::size_t sp = line.find(' ');
            code = sp == std::string::npos ? 0 : std::atoi(line.c_str() + sp + 1);
            location.clear();
        } else if (starts_with_nocase(line, "location:")) {
            location = trim_blank(std::string_view(line).substr(9));
        }
    }
    if (code < 300 || code > 399 || location.empty()) return std::nullopt;
    std::string target = resolve_reference(url, location);
    if (!is_https_url(target)) return std::nullopt;
    return target;
}

struct Download {
    bool ok = false;      // the tool ran and reported success
    bool no_tool = false;
    int status = 1;       // the tool's exit status when it failed
    std::string body;     // the first `cap` bytes of the body
};

// Downloads a URL with curl or wget, HTTPS only, keeping at most `cap` bytes;
// a longer body is cut off there, which also ends the tool.
Download download(const std::string& url, std::size_t cap)
{
    Download result;
    std::string current = url;
    for (int hop = 0; hop <= kMaxRedirects; ++hop) {
        std::vector<std::string> argv = fetch_cmd(current);
        if (argv.empty()) {
            result.no_tool = true;
            return result;
        }
        const bool wget = argv[0] == "wget";
        ProcessRequest request;
        request.argv = std::move(argv);
        request.capture_stdout = true;
        request.capture_stderr = wget;
        request.capture_cap = cap;
        request.timeout_seconds = kDownloadDeadline;
        ProcessResult run = run_process(request);
        result.body = std::move(run.out);
        result.status = run.started ? run.status : 1;
        result.ok = run.started && !run.timed_out && run.status == 0;
        if (result.ok || !wget || !run.started || run.timed_out) return result;
        std::optional<std::string> next = redirect_target(current, run.err);
        if (!next) return result;
        current = *next;
    }
    return result;
}

// The string value of a field, found by plain text search, without a leading "v".
std::string parse_string_field(const std::string& text, const std::string& name)
{
    std::size_t key = text.find("\"" + name + "\"");
    if (key == std::string::npos) return {};
    std::size_t colon = text.find(':', key + name.size() + 2);
    if (colon == std::string::npos) return {};
    std::size_t open = text.find('"', colon);
    if (open == std::string::npos) return {};
    std::size_t close = text.find('"', open + 1);
    if (close == std::string::npos) return {};
    std::string value = text.substr(open + 1, close - open - 1);
    if (!value.empty() && (value[0] == 'v' || value[0] == 'V')) value.erase(0, 1);
    return value;
}

// The installation prefix of the running executable, or empty when there is none.
std::string install_prefix()
{
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    return install_prefix_for(std::string_view(buf, static_cast<std::size_t>(n)));
}

const char* temp_root()
{
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}

// Fails an update with the one failure message and a non-zero status.
int update_failed(int status)
{
    if (status == 0) status = 1;
    std::fflush(stdout);
    std::fprintf(stderr, "lumra: update failed (exit %d)\n", status);
    return status;
}

// Writes the whole script as a new file; false when any part of it failed.
bool write_new_file(const std::string& path, const std::string& text)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool written = write_all(fd, text);
    return ::close(fd) == 0 && written;
}

// Runs the saved script under sh with the installation prefix, if any, in LUMRA_PREFIX.
int run_install_script(const std::string& script, const std::string& latest)
{
    ProcessRequest request;
    request.argv = {"/bin/sh", script};
    std::string prefix = install_prefix();
    if (prefix.empty()) request.env.push_back({"LUMRA_PREFIX", std::nullopt});
    else request.env.push_back({"LUMRA_PREFIX", prefix});
    ProcessResult run = run_process(request);
    if (!run.started || run.status != 0) return update_failed(run.started ? run.status : 1);
    std::printf("Updated to %s. Restart lumra to use the new version.\n", latest.c_str());
    return 0;
}

// Downloads the install script completely, saves it in a private directory, then runs it.
int install_release(std::string_view origin, const std::string& latest)
{
    // One byte over the cap tells a script of exactly the cap from a longer one.
    Download got = download(std::string(origin) + "/install.sh", kScriptCap + 1);
    if (got.no_tool) {
        std::fflush(stdout);
        std::fprintf(stderr, "lumra: need curl or wget to update\n");
        return 1;
    }
    if (got.body.size() > kScriptCap) {
        std::fflush(stdout);
        std::fprintf(stderr, "lumra: the install script is larger than %zu MiB\n", kScriptCap >> 20);
        return update_failed(1);
    }
    if (!got.ok || got.body.empty()) return update_failed(got.ok ? 1 : got.status);
    std::string dir = std::string(temp_root()) + "/lumra-update-XXXXXX";
    if (!::mkdtemp(dir.data())) return update_failed(1);
    const std::string script = dir + "/install.sh";
    int status = write_new_file(script, got.body) ? run_install_script(script, latest) : update_failed(1);
    ::unlink(script.c_str());
    ::rmdir(dir.c_str());
    return status;
}

}  // namespace

bool is_release_version(std::string_view v)
{
    if (v.empty() || v.size() > 64) return false;
    for (char c : v) {
        bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                  c == '.' || c == '+' || c == '~' || c == '-';
        if (!ok) return false;
    }
    return true;
}

std::string install_prefix_for(std::string_view exe_path)
{
    std::size_t slash = exe_path.rfind('/');
    if (slash == std::string_view::npos) return {};
    std::string_view dir = exe_path.substr(0, slash);
    constexpr std::string_view tail = "/lib/lumra";
    if (dir.size() < tail.size() || dir.substr(dir.size() - tail.size()) != tail) return {};
    return std::string(dir.substr(0, dir.size() - tail.size()));
}

const char* configured_update_origin()
{
    return LUMRA_UPDATE_ORIGIN;
}

std::string fetch_latest_version_from(std::string_view origin)
{
    Download got = download(std::string(origin) + "/releases/manifest.json", kManifestCap);
    if (got.no_tool) return {};
    std::string latest = parse_string_field(got.body, "version");
    if (latest.empty()) latest = parse_string_field(got.body, "tag_name");
    return is_release_version(latest) ? latest : std::string();
}

int run_self_update_from(std::string_view origin)
{
    std::printf("lumra %s: checking for updates...\n", version());
    std::string latest = fetch_latest_version_from(origin);
    if (latest.empty()) {
        std::fflush(stdout);
        std::fprintf(stderr, "lumra: could not reach the release server (need curl or wget and a network connection)\n");
        return 1;
    }
    if (version_compare(latest, version()) < 1) {
        std::printf("Already up to date (latest release is %s).\n", latest.c_str());
        return 0;
    }
    std::printf("Updating %s -> %s ...\n", version(), latest.c_str());
    return install_release(origin, latest);
}

int print_update_status_from(std::string_view origin)
{
    std::string latest = fetch_latest_version_from(origin);
    if (latest.empty()) {
        std::fflush(stdout);
        std::fprintf(stderr, "lumra: could not check for updates\n");
        return 1;
    }
    if (version_compare(latest, version()) < 1) {
        std::printf("lumra %s is up to date.\n", version());
        return 0;
    }
    std::printf("An update is available: %s -> %s\n", version(), latest.c_str());
    std::printf("Run:  lumra --update\n");
    return 10;
}

std::string fetch_latest_version()
{
    return fetch_latest_version_from(configured_update_origin());
}

int run_self_update()
{
    return run_self_update_from(configured_update_origin());
}

int print_update_status()
{
    return print_update_status_from(configured_update_origin());
}

}  // namespace lumra
