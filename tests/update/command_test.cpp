/*
 * Tests the update options through the driver executable run as a child, with FakeTools serving
 * the manifest and install script and logging each download-tool call. --check-update must exit
 * with 0, 10 or 1 and print fixed messages. --update checks first, then downloads the install
 * script in full and runs it with LUMRA_PREFIX derived from where the executable lies, passing its
 * exit status through. Each case gets fresh FakeTools, and the update cases check that no
 * lumra-update- temporary directory is left in the fake root. The last test runs the built program
 * itself to see that it asks the configured origin.
 */
#include "update/harness.h"
#include "update/release_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

namespace lumra {
namespace {

using update_test::EnvChanges;
using update_test::FakeTools;
using update_test::file_text;
using update_test::Outcome;
using update_test::run_child;

const std::string kChecking = "lumra 1.2.1: checking for updates...\n";
const std::string kUnreachable =
    "lumra: could not reach the release server (need curl or wget and a network connection)\n";

// The install script fixture: records LUMRA_PREFIX (or that it is unset) and exits with `code`.
std::string install_script(int code)
{
    // ${LUMRA_PREFIX-<unset>} expands to the value even when it is set but empty, and to the
    // literal <unset> only when unset, so the tests can tell a removed variable from an empty one.
    return "printf '%s' \"${LUMRA_PREFIX-<unset>}\" > \"$FAKE_DIR/prefix\"\n"
           "echo 'installer ran'\n"
           "exit " + std::to_string(code) + "\n";
}

// `extra` is appended after the fake tools' environment; merge is handed to run_child, and the
// ordering test passes true and then reads all output from r.out.
Outcome run_driver(const FakeTools& fakes, const std::string& option, bool merge = false,
                   const std::string& binary = LUMRA_UPDATE_DRIVER, EnvChanges extra = {})
{
    EnvChanges env = fakes.env();
    env.insert(env.end(), extra.begin(), extra.end());
    return run_child({binary, option}, env, 30000, merge);
}

bool leaves_no_temp_dir(const FakeTools& fakes)
{
    // rfind with position 0 matches only at the start, making this a prefix test for
    // lumra-update-.
    for (const auto& entry : std::filesystem::directory_iterator(fakes.root))
        if (entry.path().filename().string().rfind("lumra-update-", 0) == 0) return false;
    return true;
}

struct StatusCase {
    const char* manifest;  // nullptr: the server has none
    int status;
    std::string out;
    std::string err;
};

TEST(CheckUpdate, ReportsStatusZeroTenOrOne)
{
    // 10 means a newer version; 0 means equal (a "v1.2.1" tag_name is accepted) or older ("1.0");
    // 1 means no manifest or no recognized version key.
    const StatusCase cases[] = {
        {R"({"version": "1.3.0"})", 10,
         "An update is available: 1.2.1 -> 1.3.0\nRun:  lumra --update\n", ""},
        {R"({"tag_name": "v1.2.1"})", 0, "lumra 1.2.1 is up to date.\n", ""},
        {R"({"version": "1.0"})", 0, "lumra 1.2.1 is up to date.\n", ""},
        {nullptr, 1, "", "lumra: could not check for updates\n"},
        {R"({"release": "1.3.0"})", 1, "", "lumra: could not check for updates\n"},
    };
    for (const StatusCase& c : cases) {
        FakeTools fakes("check", {"curl"});
        if (c.manifest) fakes.serve("releases/manifest.json", c.manifest);
        Outcome r = run_driver(fakes, "--check-update");
        EXPECT_EQ(r.status, c.status) << (c.manifest ? c.manifest : "none");
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
}

TEST(CheckUpdate, FailsWithoutADownloadTool)
{
    // An empty tool list gives neither curl nor wget, so even a served manifest cannot be fetched.
    FakeTools fakes("check-none", {});
    fakes.serve("releases/manifest.json", R"({"version": "1.3.0"})");
    Outcome r = run_driver(fakes, "--check-update");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "lumra: could not check for updates\n");
}

TEST(SelfUpdate, UpToDateDownloadsNoScript)
{
    FakeTools fakes("uptodate", {"curl"});
    fakes.serve("releases/manifest.json", R"({"version": "1.2.1"})");
    fakes.serve("install.sh", install_script(0));
    Outcome r = run_driver(fakes, "--update");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kChecking + "Already up to date (latest release is 1.2.1).\n");
    // The single run is the manifest fetch; the missing prefix file shows the script did not run
    // either.
    EXPECT_EQ(fakes.runs().size(), 1u);
    EXPECT_FALSE(update_test::exists(fakes.root + "/prefix"));
}

TEST(SelfUpdate, FailsAtTheManifestWithoutATool)
{
    FakeTools fakes("update-none", {});
    fakes.serve("releases/manifest.json", R"({"version": "1.3.0"})");
    Outcome r = run_driver(fakes, "--update");
    EXPECT_EQ(r.status, 1);
    // The checking line still reaches stdout before the failure goes to stderr.
    EXPECT_EQ(r.out, kChecking);
    EXPECT_EQ(r.err, kUnreachable);
}

TEST(SelfUpdate, RunsTheDownloadedScriptAndKeepsMessagesInOrder)
{
    for (const char* tool : {"curl", "wget"}) {
        FakeTools fakes(std::string("install-") + tool, {tool});
        fakes.serve("releases/manifest.json", R"({"version": "1.3.0"})");
        fakes.serve("install.sh", install_script(0));
        Outcome r = run_driver(fakes, "--update", /*merge=*/true);
        EXPECT_EQ(r.status, 0) << tool;
        EXPECT_EQ(r.out, kChecking + "Updating 1.2.1 -> 1.3.0 ...\ninstaller ran\n"
                         "Updated to 1.3.0. Restart lumra to use the new version.\n") << tool;
        auto runs = fakes.runs();
        ASSERT_EQ(runs.size(), 2u) << tool;
        // runs[1] is the script download, whose URL follows " -- " so it is never read as an
        // option.
        EXPECT_NE(runs[1].find(" -- https://updates.invalid/install.sh"), std::string::npos) << runs[1];
        // The tool must write the script to its standard output ("-o -" for curl, "-O -" for wget)
        // rather than to a file.
        EXPECT_NE(runs[1].find(std::string(tool) == "curl" ? " -o - " : " -O - "), std::string::npos)
            << "the program keeps the script until it is complete: " << runs[1];
        EXPECT_TRUE(leaves_no_temp_dir(fakes)) << tool;
    }
}

struct FailureCase {
    const char* name;
    std::optional<std::string> script;  // none: the server has no install script
    std::string exit_file;  // status the fake download tool gives after the body
    int status;
    bool script_runs;
};

TEST(SelfUpdate, ReportsEveryFailureWithItsStatus)
{
    // When the script runs, its own exit status is expected, and a script killed by signal 9 gives
    // 137 (128 + 9). Otherwise the download's status is expected, taken from install.sh.exit for
    // the truncated case. An empty body fails with 1 without running anything.
    const FailureCase cases[] = {
        {"script exits 3", install_script(3), "", 3, true},
        {"script exits 1", install_script(1), "", 1, true},
        {"script killed", "echo 'installer ran'\nkill -9 $$\n", "", 137, true},
        {"no script (HTTP 404)", std::nullopt, "", 22, false},
        {"truncated download", install_script(0), "18", 18, false},
        {"empty download", "", "", 1, false},
    };
    for (const FailureCase& c : cases) {
        FakeTools fakes("install-fail", {"curl"});
        fakes.serve("releases/manifest.json", R"({"version": "1.3.0"})");
        if (c.script) fakes.serve("install.sh", *c.script);
        if (!c.exit_file.empty()) fakes.serve("install.sh.exit", c.exit_file);
        Outcome r = run_driver(fakes, "--update");
        const int expected = c.status;
        EXPECT_EQ(r.status, expected) << c.name;
        // Every failure ends with the same stderr line naming its status, and the success message
        // never appears.
        EXPECT_EQ(r.err, "lumra: update failed (exit " + std::to_string(expected) + ")\n") << c.name;
        EXPECT_EQ(r.out.find("Updated to"), std::string::npos) << c.name;
        EXPECT_EQ(r.out.find("installer ran") != std::string::npos, c.script_runs) << c.name;
        EXPECT_TRUE(leaves_no_temp_dir(fakes)) << c.name;
    }
}

// An install script of exactly `size` bytes that records that it ran.
std::string script_of_size(std::size_t size)
{
    std::string script = install_script(0);
    // Each filler line is 1024 bytes: '#', 1022 dots and a line feed.
    const std::string filler = "#" + std::string(1022, '.') + "\n";
    while (script.size() + filler.size() <= size) script += filler;
    // The loop adds filler only while it fits, leaving under 1024 bytes to pad with '#', so `size`
    // must be at least the length of install_script(0).
    script += std::string(size - script.size(), '#');
    return script;
}

TEST(SelfUpdate, NeverRunsAnInstallScriptPastSixteenMebibytes)
{
    // 16u << 20 is 16777216 bytes, 16 MiB.
    constexpr std::size_t kCap = 16u << 20;
    for (const char* tool : {"curl", "wget"}) {
        FakeTools fakes(std::string("huge-") + tool, {tool});
        fakes.serve("releases/manifest.json", R"({"version": "1.3.0"})");
        fakes.serve("install.sh", script_of_size(kCap + 1));
        Outcome r = run_driver(fakes, "--update");
        EXPECT_EQ(r.status, 1) << tool;
        const std::string tail =
            "lumra: the install script is larger than 16 MiB\nlumra: update failed (exit 1)\n";
        EXPECT_GE(r.err.size(), tail.size()) << tool;
        // Only the tail of stderr is compared, since the tool may print first; std::min keeps
        // substr in range when stderr is shorter than the tail.
        EXPECT_EQ(r.err.substr(r.err.size() - std::min(r.err.size(), tail.size())), tail) << tool;
        EXPECT_EQ(r.out, kChecking + "Updating 1.2.1 -> 1.3.0 ...\n") << tool;
        // No prefix file means the oversized script never ran.
        EXPECT_FALSE(update_test::exists(fakes.root + "/prefix")) << tool << ": the script ran";
        EXPECT_TRUE(leaves_no_temp_dir(fakes)) << tool;
    }
    FakeTools fakes("cap-sized", {"curl"});
    fakes.serve("releases/manifest.json", R"({"version": "1.3.0"})");
    fakes.serve("install.sh", script_of_size(kCap));
    Outcome r = run_driver(fakes, "--update");
    // A script of exactly 16 MiB runs, so only sizes above the cap are refused.
    EXPECT_EQ(r.status, 0) << "a script of exactly the cap runs: " << r.err;
    EXPECT_EQ(file_text(fakes.root + "/prefix"), "<unset>");
}

// Copies the driver to dir/name, keeping it executable.
std::string install_driver(const std::string& dir, const std::string& name = "lumra")
{
    std::filesystem::create_directories(dir);
    std::string path = dir + "/" + name;
    // overwrite_existing lets a later copy to the same path replace the file instead of failing.
    std::filesystem::copy_file(LUMRA_UPDATE_DRIVER, path, std::filesystem::copy_options::overwrite_existing);
    return path;
}

TEST(SelfUpdate, PassesAnAwkwardPrefixUnchanged)
{
    FakeTools fakes("prefix", {"curl"});
    fakes.serve("releases/manifest.json", R"({"version": "1.3.0"})");
    fakes.serve("install.sh", install_script(0));
    // The driver sits at prefix/lib/lumra/lumra, and the script must see the prefix literally,
    // with its apostrophe, space and $(no) left unquoted and unexpanded.
    const std::string prefix = fakes.root + "/o'pt x $(no)";
    std::string binary = install_driver(prefix + "/lib/lumra");
    Outcome r = run_driver(fakes, "--update", false, binary);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(file_text(fakes.root + "/prefix"), prefix);
}

TEST(SelfUpdate, RemovesAnInheritedPrefixWhenNotInstalled)
{
    FakeTools fakes("no-prefix", {"curl"});
    fakes.serve("releases/manifest.json", R"({"version": "1.3.0"})");
    fakes.serve("install.sh", install_script(0));
    std::string binary = install_driver(fakes.root + "/usr/bin");
    // Installed under usr/bin rather than a lib/lumra directory, so the inherited LUMRA_PREFIX
    // must be removed and the script records <unset>.
    Outcome r = run_driver(fakes, "--update", false, binary, {{"LUMRA_PREFIX", "/somewhere/else"}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(file_text(fakes.root + "/prefix"), "<unset>");
}

}  // namespace
}  // namespace lumra

namespace lumra {
namespace {

// The shipped program asks the configured release server and nothing else.
TEST(ProgramOptions, CheckUpdateUsesTheConfiguredOrigin)
{
    const std::string binary = LUMRA_TEST_BINARY;
    // Skipped when the program itself has not been built.
    if (!update_test::exists(binary)) GTEST_SKIP() << "the lumra program is not built";
    FakeTools fakes("program", {"curl"});
    fakes.serve("releases/manifest.json", R"({"version": "1.3.0"})");
    // The trailing file name does not stop --check-update, which exits 10 just as the driver does.
    Outcome r = run_child({binary, "--check-update", "ignored.md"}, fakes.env());
    EXPECT_EQ(r.status, 10) << r.err;
    EXPECT_EQ(r.out, "An update is available: 1.2.1 -> 1.3.0\nRun:  lumra --update\n");
    auto runs = fakes.runs();
    ASSERT_EQ(runs.size(), 1u);
    const std::string url = std::string(configured_update_origin()) + "/releases/manifest.json";
    // The only download's logged command must end with the manifest URL under the configured
    // origin.
    EXPECT_EQ(runs[0].substr(runs[0].size() - url.size()), url);
}

}  // namespace
}  // namespace lumra
