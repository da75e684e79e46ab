// The Debian package step and md4c's fetch of scripts/deps.sh, run with
// stand-ins for dpkg-query, apt-get, sudo, id and curl on a PATH that
// otherwise holds only the plain tools the script uses, so the machine's own
// packages, sudo and network never take part.
#include "support/desktop.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace lumra::test {
namespace {

const char* const kTools[] = {"bash", "env", "dirname", "grep", "awk", "sort", "nproc", "mktemp", "tail",
                              "rm", "cat", "mkdir", "tr", "sed", "sha256sum", "pkg-config", "flock"};

// Answers -W queries from a status file of "package status" lines; a line
// "*" marks every package installed.  Unknown packages fail as dpkg's do.
const char* const kDpkgQuery = R"(#!/bin/sh
set -- $(printf '%s\n' "$@" | grep -v '^-')
echo "dpkg-query $*" >> "$FAKE_LOG"
rc=0
for p in "$@"; do
  if grep -qx '\*' "$FAKE_STATUS"; then echo "$p ii "
  elif line=$(grep "^$p " "$FAKE_STATUS"); then echo "$line "
  else echo "dpkg-query: no packages found matching $p" >&2; rc=1
  fi
done
exit $rc
)";

// Logs its arguments together with the DEBIAN_FRONTEND it received, so the log shows which calls
// set it. It fails with status 100, printing FAKE_APT_MESSAGE to stderr, when its first argument
// equals FAKE_APT_FAILS, e.g. "update" or "install".
const char* const kAptGet = R"(#!/bin/sh
echo "apt-get $* [frontend=$DEBIAN_FRONTEND]" >> "$FAKE_LOG"
echo "Reading package lists..."
if [ "$1" = "$FAKE_APT_FAILS" ]; then echo "$FAKE_APT_MESSAGE" >&2; exit 100; fi
exit 0
)";

// Logs the command and then runs it in its own place, so every call through sudo shows up twice in
// the log: once here and once from the command it runs.
const char* const kSudo = R"(#!/bin/sh
echo "sudo $*" >> "$FAKE_LOG"
exec "$@"
)";

// Prints FAKE_UID for "id -u", so a case can pose as root (0) or as an ordinary user (1000). Any
// other use prints nothing.
const char* const kId = R"(#!/bin/sh
[ "$1" = -u ] && echo "$FAKE_UID"
)";

// Serves the source index of the suite its sources file names: an update
// fails for the suites in FAKE_NO_INDEX, and the suites in FAKE_HAS list
// md4c's tarball.
const char* const kSourceAptGet = R"(#!/bin/sh
for a in "$@"; do
  case $a in Dir::Etc::sourcelist=*) list=${a#Dir::Etc::sourcelist=} ;; esac
done
suite=$(sed -n 's/^Suites: //p' "$list")
case " $* " in
  *" update "*)
    echo "update $suite" >> "$FAKE_LOG"
    case " $FAKE_NO_INDEX " in *" $suite "*) echo "E: no index for $suite" >&2; exit 100 ;; esac ;;
  *" --print-uris "*)
    echo "print-uris $suite" >> "$FAKE_LOG"
    case " $FAKE_HAS " in
      *" $suite "*) echo "'http://deb.example/$suite/md4c_0.5.3.orig.tar.gz' md4c_0.5.3.orig.tar.gz 244637 SHA256:0" ;;
    esac ;;
esac
exit 0
)";

// Writes bytes that are not md4c's where -o names.
const char* const kCurl = R"(#!/bin/sh
while [ $# -gt 1 ]; do
  [ "$1" = -o ] && out=$2
  shift
done
echo "curl $1" >> "$FAKE_LOG"
echo "not md4c" > "$out"
)";

// Walks the test process's PATH, or /usr/bin:/bin when PATH is unset, and returns the first
// executable dir/tool. Empty entries are skipped, and the result is an empty string when nothing
// matches.
std::string find_in_path(const std::string& tool)
{
    std::istringstream dirs(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        const std::string path = dir + "/" + tool;
        if (!dir.empty() && access(path.c_str(), X_OK) == 0) return path;
    }
    return "";
}


// Splits on whitespace. Used to take a logged dpkg-query line apart into the command name and the
// packages it was asked about.
std::vector<std::string> words_of(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// Joins with single spaces, and an empty list gives an empty string. Builds the expected install
// arguments and the call dump shown on failure.
std::string joined(const std::vector<std::string>& words)
{
    std::string out;
    for (const std::string& w : words) out += (out.empty() ? "" : " ") + w;
    return out;
}

// One scenario for the package step. The cases below fill it positionally, so the field order is
// part of their meaning.
struct PackageCase {
    const char* name;
    std::string status;       // the dpkg-query stand-in's "package status" lines
    bool root = true;
    bool sudo = false;        // a sudo stand-in is on PATH
    bool dpkg = true;         // a dpkg-query stand-in is on PATH
    std::string apt_fails;    // the apt-get command that fails: "update" or "install"
    // Whether deps.sh must exit 0.
    bool succeeds = true;
    // Substrings that must each appear somewhere in the combined stdout and stderr.
    std::vector<std::string> output_has;
};

struct StepRun {
    // Stays -1 if the child could not be started or did not exit within the wait.
    int status = -1;
    std::string output;
    std::vector<std::string> calls;  // the stand-ins' command lines, in order
};

class DepsPackages : public ::testing::Test {
protected:
    // Builds the shared tools directory once per test, with one symlink per kTools entry pointing
    // at the real binary.
    void SetUp() override
    {
        dir = make_temp_dir("deps-packages");
        ASSERT_FALSE(dir.empty());
        mkdir((dir + "/tools").c_str(), 0755);
        for (const char* tool : kTools) {
            const std::string real = find_in_path(tool);
            ASSERT_FALSE(real.empty()) << tool << " is not on PATH";
            ASSERT_EQ(symlink(real.c_str(), (dir + "/tools/" + tool).c_str()), 0) << tool;
        }
    }

    StepRun run(const PackageCase& c, int index)
    {
        const std::string root = dir + "/" + std::to_string(index);
        const std::string bin = root + "/bin";
        mkdir(root.c_str(), 0755);
        mkdir(bin.c_str(), 0755);
        write_executable(bin + "/apt-get", kAptGet);
        write_executable(bin + "/id", kId);
        // With no dpkg-query the system poses as non-Debian, and with no sudo a non-root user has
        // no way to install.
        if (c.dpkg) write_executable(bin + "/dpkg-query", kDpkgQuery);
        if (c.sudo) write_executable(bin + "/sudo", kSudo);
        write_file(root + "/status", c.status);
        // An empty value removes a name from the child's environment. DEBIAN_FRONTEND is therefore
        // absent, and any frontend apt-get logs was set by deps.sh itself. HOME and TMPDIR stay
        // inside the case directory.
        const EnvList env = {{"PATH", bin + ":" + dir + "/tools"},
                             {"FAKE_LOG", root + "/calls"},
                             {"FAKE_STATUS", root + "/status"},
                             {"FAKE_UID", c.root ? "0" : "1000"},
                             {"FAKE_APT_FAILS", c.apt_fails},
                             {"FAKE_APT_MESSAGE", "E: stand-in refuses to " + c.apt_fails},
                             {"TMPDIR", root},
                             {"HOME", root},
                             {"DEBIAN_FRONTEND", ""}};
        StepRun r;
        Child child;
        // If the start fails, r keeps status -1 with no output and no calls.
        if (!child.start({std::string(LUMRA_SOURCE_DIR) + "/scripts/deps.sh", "--packages-only"}, env,
                         root + "/output"))
            return r;
        // Waits up to 60 s. On a timeout the status becomes -1, and the Child destructor kills the
        // script.
        if (!child.wait(60000, &r.status)) r.status = -1;
        r.output = read_file(root + "/output");
        r.calls = lines_of(read_file(root + "/calls"));
        return r;
    }

    // Per-test temp directory that holds tools/ and one subdirectory per case.
    std::string dir;
};

// The packages that should be installed: those asked about, less the ones
// the status marks "ii".
std::vector<std::string> expected_missing(const std::vector<std::string>& asked, const std::string& status)
{
    std::vector<std::string> out;
    for (const std::string& p : asked) {
        // A status of exactly "*" means every package is installed. Otherwise a package is
        // installed only with an exact "name ii\n" line, so the last line needs its newline. In
        // "some installed", cmake and git are dropped, while curl ("rc") and wget ("un") stay
        // missing.
        const bool installed = status == "*" || status.find(p + " ii\n") != std::string::npos;
        if (!installed) out.push_back(p);
    }
    return out;
}

TEST_F(DepsPackages, InstallsExactlyTheMissingPackagesOrSaysWhyNot)
{
    // Positional PackageCase fields: name, status, root, sudo, dpkg, apt_fails, succeeds,
    // output_has.
    const PackageCase cases[] = {
        {"nothing known", "", true, false, true, "", true, {"deps: installing "}},
        {"some installed", "cmake ii\ngit ii\ncurl rc\nwget un\n", true, false, true, "", true, {}},
        {"all installed, not root, no sudo", "*", false, false, true, "", true, {}},
        {"not root, through sudo", "", false, true, true, "", true, {}},
        {"not root without sudo", "", false, false, true, "", false,
         {"installing them needs root or sudo: ", "cmake"}},
        {"apt-get install fails", "", true, false, true, "install", false,
         {"E: stand-in refuses to install",
          "failed (status 100): env DEBIAN_FRONTEND=noninteractive apt-get install -y"}},
        {"apt-get update fails through sudo", "", false, true, true, "update", false,
         {"E: stand-in refuses to update", "failed (status 100): sudo apt-get update -qq"}},
        {"no dpkg: not Debian", "", true, false, false, "", true, {}},
    };
    int index = 0;
    for (const PackageCase& c : cases) {
        SCOPED_TRACE(c.name);
        const StepRun r = run(c, index++);
        // Attached to every failure so the script's output and the call log can be read together.
        const std::string shown = r.output + "--- calls:\n" + joined(r.calls);
        EXPECT_EQ(r.status == 0, c.succeeds) << "status " << r.status << "\n" << shown;
        if (c.succeeds) {
            // A successful run must not print "failed" anywhere, even after installing packages.
            EXPECT_EQ(r.output.find("failed"), std::string::npos) << shown;
        }
        for (const std::string& text : c.output_has)
            EXPECT_NE(r.output.find(text), std::string::npos) << text << "\n" << shown;
        if (!c.dpkg) {
            EXPECT_TRUE(r.calls.empty()) << shown;
            continue;
        }
        ASSERT_FALSE(r.calls.empty()) << shown;
        const std::vector<std::string> query = words_of(r.calls[0]);
        ASSERT_EQ(query[0], "dpkg-query") << shown;
        const std::vector<std::string> asked(query.begin() + 1, query.end());
        // A sample that must be among the packages asked about. The rest of the list is taken as
        // logged.
        for (const char* p : {"cmake", "git", "curl", "xvfb", "libclang-rt-dev"})
            EXPECT_NE(std::find(asked.begin(), asked.end(), p), asked.end()) << p << " not asked about";
        const std::vector<std::string> missing = expected_missing(asked, c.status);

        // Rebuilds the whole expected log. It holds the query alone when nothing is missing or
        // neither root nor sudo is available. In that second case, "not root without sudo" must
        // fail and name the missing packages without running apt-get.
        std::vector<std::string> expected = {r.calls[0]};
        const bool can_install = c.root || c.sudo;
        if (!missing.empty() && can_install) {
            const std::string install = "env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "
                                        "--no-install-recommends " + joined(missing);
            // Through sudo, each apt-get command is logged first by sudo and then by apt-get
            // itself.
            if (!c.root) expected.push_back("sudo apt-get update -qq");
            expected.push_back("apt-get update -qq [frontend=]");
            if (c.apt_fails != "update") {
                if (!c.root) expected.push_back("sudo " + install);
                expected.push_back("apt-get install -y -qq --no-install-recommends " + joined(missing) +
                                   " [frontend=noninteractive]");
            }
        }
        EXPECT_EQ(r.calls, expected) << shown;
    }
}

// md4c comes from testing, else from unstable, and only bytes with the
// pinned SHA256 are taken: a stand-in's tarball never has it.
TEST_F(DepsPackages, FetchesMd4cFromTestingElseUnstableAndChecksItsSha256)
{
    // has lists the suites whose index names the tarball. no_index lists the suites whose update
    // fails. calls is the exact log expected.
    const struct {
        const char* name;
        std::string has, no_index;
        std::vector<std::string> calls;
        std::vector<std::string> output_has;
    } cases[] = {
        {"testing has it", "testing unstable", "",
         {"update testing", "print-uris testing", "curl http://deb.example/testing/md4c_0.5.3.orig.tar.gz"},
         {"md4c_0.5.3.orig.tar.gz from http://deb.example/testing/", "does not have the pinned SHA256"}},
        {"only unstable has it", "unstable", "",
         {"update testing", "print-uris testing", "update unstable", "print-uris unstable",
          "curl http://deb.example/unstable/md4c_0.5.3.orig.tar.gz"},
         {"md4c 0.5.3 is not in testing's source index", "does not have the pinned SHA256"}},
        {"testing's index cannot be read", "testing unstable", "testing",
         {"update testing", "update unstable", "print-uris unstable",
          "curl http://deb.example/unstable/md4c_0.5.3.orig.tar.gz"},
         {"could not read testing's source index", "does not have the pinned SHA256"}},
        {"no suite has it", "", "",
         {"update testing", "print-uris testing", "update unstable", "print-uris unstable"},
         {"md4c 0.5.3 is in none of the suites: testing unstable"}},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string root = dir + "/fetch" + std::to_string(index++);
        const std::string bin = root + "/bin";
        mkdir(root.c_str(), 0755);
        mkdir(bin.c_str(), 0755);
        write_executable(bin + "/apt-get", kSourceAptGet);
        write_executable(bin + "/curl", kCurl);
        const EnvList env = {{"PATH", bin + ":" + dir + "/tools"}, {"FAKE_LOG", root + "/calls"},
                             {"FAKE_HAS", c.has},                  {"FAKE_NO_INDEX", c.no_index},
                             {"TMPDIR", root},                     {"HOME", root}};
        Child child;
        ASSERT_TRUE(child.start({std::string(LUMRA_SOURCE_DIR) + "/scripts/deps.sh", "--fetch-md4c",
                                 root + "/out"},
                                env, root + "/output"));
        int status = -1;
        ASSERT_TRUE(child.wait(60000, &status));
        const std::string output = read_file(root + "/output");
        EXPECT_NE(status, 0) << output;
        // The order shows the fallback. testing is tried first, and unstable only once testing
        // lacks the tarball or cannot update. print-uris never runs for a suite whose update
        // failed.
        EXPECT_EQ(lines_of(read_file(root + "/calls")), c.calls) << output;
        for (const std::string& text : c.output_has)
            EXPECT_NE(output.find(text), std::string::npos) << text << "\n" << output;
    }
}

// A system whose SDL3, SDL3_ttf and md4c are each at least as new as
// lumra needs is used as it is; any one older or missing, and deps.sh goes
// on to build its own prefix, here stopped at once by an apt-get that fails.
TEST_F(DepsPackages, UsesTheSystemsLibrariesOnlyWhereEachIsNewEnough)
{
    // modules become .pc files. system says whether deps.sh should accept them rather than build.
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> modules;  // the system's pkg-config modules
        bool system;
    } cases[] = {
        {"all new enough", {{"sdl3", "3.2.10"}, {"sdl3-ttf", "3.2.2"}, {"md4c", "0.5.3"}}, true},
        {"a later md4c", {{"sdl3", "3.4.0"}, {"sdl3-ttf", "3.2.2"}, {"md4c", "0.6.1"}}, true},
        {"md4c 0.5.2", {{"sdl3", "3.2.10"}, {"sdl3-ttf", "3.2.2"}, {"md4c", "0.5.2"}}, false},
        {"md4c 0.5.0", {{"sdl3", "3.2.10"}, {"sdl3-ttf", "3.2.2"}, {"md4c", "0.5.0"}}, false},
        {"md4c 0.4.8", {{"sdl3", "3.2.10"}, {"sdl3-ttf", "3.2.2"}, {"md4c", "0.4.8"}}, false},
        {"no md4c", {{"sdl3", "3.2.10"}, {"sdl3-ttf", "3.2.2"}}, false},
        {"an old SDL3", {{"sdl3", "3.1.6"}, {"sdl3-ttf", "3.2.2"}, {"md4c", "0.5.3"}}, false},
        {"nothing", {}, false},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string root = dir + "/system" + std::to_string(index++);
        const std::string bin = root + "/bin";
        const std::string pc = root + "/pkgconfig";
        for (const std::string& d : {root, bin, pc}) mkdir(d.c_str(), 0755);
        // Refuses every command, so a build of the prefix stops at its first apt-get call.
        write_executable(bin + "/apt-get", "#!/bin/sh\necho \"E: stand-in refuses $*\" >&2\nexit 100\n");
        // Name, Description and Version are all these .pc files hold, which is enough for
        // pkg-config version checks.
        for (const auto& [module, version] : c.modules)
            write_file(pc + "/" + module + ".pc",
                       "Name: " + module + "\nDescription: stand-in\nVersion: " + version + "\n");
        // Without dpkg-query the Debian package step is passed over.
        const EnvList env = {{"PATH", bin + ":" + dir + "/tools"},   {"PKG_CONFIG_LIBDIR", pc},
                             {"PKG_CONFIG_PATH", ""},                {"LUMRA_BUILD_DEPS", ""},
                             {"LUMRA_DEPS_CACHE", root + "/cache"}, {"TMPDIR", root},
                             {"HOME", root}};
        Child child;
        ASSERT_TRUE(child.start({std::string(LUMRA_SOURCE_DIR) + "/scripts/deps.sh"}, env, root + "/output"));
        int status = -1;
        ASSERT_TRUE(child.wait(60000, &status));
        const std::string output = read_file(root + "/output");
        // True only when deps.sh announces a build into this case's cache directory.
        const bool builds = output.find("deps: building SDL3, SDL3_ttf and md4c into " + root + "/cache/") !=
                            std::string::npos;
        if (c.system) {
            EXPECT_EQ(status, 0) << output;
            // Using the system's libraries must print nothing but one newline: no build message
            // and no apt-get error.
            EXPECT_EQ(output, "\n");
        } else {
            EXPECT_TRUE(builds) << output;
            EXPECT_NE(status, 0) << output;
            EXPECT_NE(output.find("E: stand-in refuses"), std::string::npos) << output;
        }
    }
}

}  // namespace
}  // namespace lumra::test
