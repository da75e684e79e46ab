// The Debian package step of scripts/deps.sh, run with stand-ins for
// dpkg-query, apt-get, sudo and id on a PATH that otherwise holds only the
// plain tools the script uses, so the machine's own packages and sudo never
// take part.
#include "support/desktop.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace lumra::test {
namespace {

const char* const kTools[] = {"bash", "env", "dirname", "grep", "awk", "sort", "nproc",
                              "mktemp", "tail", "rm", "cat"};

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

const char* const kAptGet = R"(#!/bin/sh
echo "apt-get $* [frontend=$DEBIAN_FRONTEND]" >> "$FAKE_LOG"
echo "Reading package lists..."
if [ "$1" = "$FAKE_APT_FAILS" ]; then echo "$FAKE_APT_MESSAGE" >&2; exit 100; fi
exit 0
)";

const char* const kSudo = R"(#!/bin/sh
echo "sudo $*" >> "$FAKE_LOG"
exec "$@"
)";

const char* const kId = R"(#!/bin/sh
[ "$1" = -u ] && echo "$FAKE_UID"
)";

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


std::vector<std::string> words_of(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

std::string joined(const std::vector<std::string>& words)
{
    std::string out;
    for (const std::string& w : words) out += (out.empty() ? "" : " ") + w;
    return out;
}

struct PackageCase {
    const char* name;
    std::string status;       // the dpkg-query stand-in's "package status" lines
    bool root = true;
    bool sudo = false;        // a sudo stand-in is on PATH
    bool dpkg = true;         // a dpkg-query stand-in is on PATH
    std::string apt_fails;    // the apt-get command that fails: "update" or "install"
    bool succeeds = true;
    std::vector<std::string> output_has;
};

struct StepRun {
    int status = -1;
    std::string output;
    std::vector<std::string> calls;  // the stand-ins' command lines, in order
};

class DepsPackages : public ::testing::Test {
protected:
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
        if (c.dpkg) write_executable(bin + "/dpkg-query", kDpkgQuery);
        if (c.sudo) write_executable(bin + "/sudo", kSudo);
        write_file(root + "/status", c.status);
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
        if (!child.start({std::string(LUMRA_SOURCE_DIR) + "/scripts/deps.sh", "--packages-only"}, env,
                         root + "/output"))
            return r;
        if (!child.wait(60000, &r.status)) r.status = -1;
        r.output = read_file(root + "/output");
        r.calls = lines_of(read_file(root + "/calls"));
        return r;
    }

    std::string dir;
};

// The packages that should be installed: those asked about, less the ones
// the status marks "ii".
std::vector<std::string> expected_missing(const std::vector<std::string>& asked, const std::string& status)
{
    std::vector<std::string> out;
    for (const std::string& p : asked) {
        const bool installed = status == "*" || status.find(p + " ii\n") != std::string::npos;
        if (!installed) out.push_back(p);
    }
    return out;
}

TEST_F(DepsPackages, InstallsExactlyTheMissingPackagesOrSaysWhyNot)
{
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
        const std::string shown = r.output + "--- calls:\n" + joined(r.calls);
        EXPECT_EQ(r.status == 0, c.succeeds) << "status " << r.status << "\n" << shown;
        if (c.succeeds) {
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
        for (const char* p : {"cmake", "git", "curl", "xvfb"})
            EXPECT_NE(std::find(asked.begin(), asked.end(), p), asked.end()) << p << " not asked about";
        const std::vector<std::string> missing = expected_missing(asked, c.status);

        std::vector<std::string> expected = {r.calls[0]};
        const bool can_install = c.root || c.sudo;
        if (!missing.empty() && can_install) {
            const std::string install = "env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "
                                        "--no-install-recommends " + joined(missing);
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

}  // namespace
}  // namespace lumra::test
