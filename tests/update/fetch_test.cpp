/*
 * Checks fetch_latest_version_from against fake curl and wget shell scripts that answer each URL
 * from a file under a temporary server directory. Each test builds a FakeTools set, places
 * manifest or redirect files with serve, and calls fetch_with, which swaps the process environment
 * so only the fakes are on PATH for one fetch. The fakes append every command line to a log, so
 * runs() shows how many downloads happened and with which arguments. Redirects are exercised only
 * through wget, whose fake prints a Location header and exits 8, leaving the fetcher to resolve
 * the target and issue the next request itself.
 */
#include "update/harness.h"
#include "update/release_server.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

namespace lumra {
namespace {

using update_test::FakeTools;
using update_test::kFakeOrigin;
using update_test::ScopedEnv;

// ScopedEnv puts back PATH and the other changed variables when it is destroyed at return, so the
// fetch sees only this set's fakes and later tests see the test binary's own environment again.
std::string fetch_with(const FakeTools& fakes)
{
    ScopedEnv env(fakes.env());
    return fetch_latest_version_from(kFakeOrigin);
}

// With both tools present exactly one run is logged and it is curl's; the expected line pins the
// argument order, the -- before the URL and the manifest path appended to the origin.
TEST(FetchLatest, PrefersCurlWithHttpsOnlyAndTimeouts)
{
    FakeTools fakes("curl-wget", {"curl", "wget"});
    fakes.serve("releases/manifest.json", R"({"version": "1.3.0"})");
    EXPECT_EQ(fetch_with(fakes), "1.3.0");
    auto runs = fakes.runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0], "curl -fsSL --proto =https --proto-redir =https --connect-timeout 10 "
                       "--max-time 120 -o - -- https://updates.invalid/releases/manifest.json");
}

TEST(FetchLatest, UsesWgetWhenThereIsNoCurl)
{
    // The wget run passes --max-redirect=0 and -S, so a redirect reaches the fetcher as headers on
    // stderr instead of being followed by wget.
    FakeTools fakes("wget", {"wget"});
    fakes.serve("releases/manifest.json", R"({"version": "1.3.0"})");
    EXPECT_EQ(fetch_with(fakes), "1.3.0");
    auto runs = fakes.runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0], "wget -q -S --max-redirect=0 --timeout=10 --tries=2 -O - -- "
                       "https://updates.invalid/releases/manifest.json");
}

TEST(FetchLatest, GivesNothingWithoutATool)
{
    // An empty tool list leaves bin with no scripts, so nothing runs, the log is never created and
    // runs() reads it as no lines.
    FakeTools fakes("no-tool", {});
    fakes.serve("releases/manifest.json", R"({"version": "1.3.0"})");
    EXPECT_EQ(fetch_with(fakes), "");
    EXPECT_TRUE(fakes.runs().empty());
}

TEST(FetchLatest, GivesNothingOnAnHttpError)
{
    // Nothing is served, so the fake curl finds no file and exits 22; the fetch makes one attempt
    // and does not retry.
    FakeTools fakes("http-error", {"curl"});
    EXPECT_EQ(fetch_with(fakes), "");
    EXPECT_EQ(fakes.runs().size(), 1u);
}

struct ManifestCase {
    std::string body;
    std::string expected;
};

TEST(FetchLatest, ReadsVersionThenTagName)
{
    // A leading v or V is stripped from tag_name, version wins over tag_name wherever it appears,
    // and an empty version falls back to tag_name. A version of 64 characters is accepted and 65
    // rejected. The object {"version": "1.3.0"} is 20 bytes, so 60000 leading spaces keep it
    // inside 65536 bytes while 70000 push it past the limit.
    const ManifestCase cases[] = {
        {R"({"tag_name": "v1.3.0"})", "1.3.0"},
        {R"({"tag_name": "V1.3.0"})", "1.3.0"},
        {R"({"version": "1.3.0", "tag_name": "v9.0.0"})", "1.3.0"},
        {R"({"tag_name": "v9.0.0", "version": "1.3.0"})", "1.3.0"},
        {R"({"version": "", "tag_name": "v1.4.0"})", "1.4.0"},
        {R"({"version": 7, "1.4.0": true})", "1.4.0"},
        {R"({"version":"2.0.0"})", "2.0.0"},
        {R"({"name": "lumra"})", ""},
        {"", ""},
        {R"({"version": "1.3.0)", ""},
        {"not json at all", ""},
        // A version that could not be shown safely is no version at all.
        {R"({"version": "1.3.0; rm -rf ~"})", ""},
        {R"({"version": "1.3.0\u001b[2J"})", ""},
        {"{\"version\": \"1.3.0\x1b[2J\"}", ""},
        {"{\"version\": \"" + std::string(65, '1') + "\"}", ""},
        {"{\"version\": \"" + std::string(64, '1') + "\"}", std::string(64, '1')},
        // The manifest is read only to 64 KiB.
        {std::string(60000, ' ') + R"({"version": "1.3.0"})", "1.3.0"},
        {std::string(70000, ' ') + R"({"version": "1.3.0"})", ""},
    };
    // One FakeTools set serves every case; serve overwrites the manifest each round while the log
    // keeps growing, which these cases do not check.
    FakeTools fakes("manifests", {"curl"});
    for (const ManifestCase& c : cases) {
        fakes.serve("releases/manifest.json", c.body);
        // Only the first 80 bytes label a failure, since some bodies are tens of thousands of
        // characters long.
        EXPECT_EQ(fetch_with(fakes), c.expected) << c.body.substr(0, 80);
    }
}

TEST(FetchLatest, WgetFollowsOnlyHttpsRedirects)
{
    FakeTools fakes("wget-redirect", {"wget"});
    // The first hop goes to another host; the fake ignores the host and maps only the path, so
    // mirror.invalid still reads from the same srv tree.
    fakes.serve("releases/manifest.json.redirect", "https://mirror.invalid/m/manifest.json");
    ::mkdir((fakes.srv + "/m").c_str(), 0755);
    ::mkdir((fakes.srv + "/final").c_str(), 0755);
    // A root-relative target, resolved against the mirror's URL rather than the original origin.
    fakes.serve("m/manifest.json.redirect", "/final/manifest.json");
    fakes.serve("final/manifest.json", R"({"version": "1.5.0"})");
    EXPECT_EQ(fetch_with(fakes), "1.5.0");
    auto runs = fakes.runs();
    // Three separate wget runs: the original URL, the mirror and the final path.
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_NE(runs[1].find(" -- https://mirror.invalid/m/manifest.json"), std::string::npos);
    EXPECT_NE(runs[2].find(" -- https://mirror.invalid/final/manifest.json"), std::string::npos);
}

TEST(FetchLatest, WgetRefusesARedirectToAnotherScheme)
{
    // Each target is another scheme or a reference that does not resolve to an https URL with a
    // host, such as // with an empty authority; the fetch must stop after the first run without
    // requesting plain.json.
    for (const char* target : {"http://updates.invalid/plain.json", "ftp://updates.invalid/plain.json",
                               "//", "https:plain.json", "HTTP:/plain.json"}) {
        // A fresh set per target so the run count is not carried over from the previous target.
        FakeTools fakes("wget-plain", {"wget"});
        fakes.serve("releases/manifest.json.redirect", target);
        fakes.serve("plain.json", R"({"version": "9.9.9"})");
        EXPECT_EQ(fetch_with(fakes), "") << target;
        EXPECT_EQ(fakes.runs().size(), 1u) << target;
    }
}

TEST(FetchLatest, WgetResolvesRelativeRedirects)
{
    FakeTools fakes("wget-relative", {"wget"});
    fakes.serve("releases/manifest.json.redirect", "m2.json");
    // Against /releases/m2.json the base directory is /releases/, ./ stays there, ../ climbs to
    // the root and the inner ./ is dropped, giving /final/manifest.json.
    fakes.serve("releases/m2.json.redirect", "./../final/./manifest.json");
    ::mkdir((fakes.srv + "/final").c_str(), 0755);
    fakes.serve("final/manifest.json", R"({"version": "1.5.0"})");
    EXPECT_EQ(fetch_with(fakes), "1.5.0");
    auto runs = fakes.runs();
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_NE(runs[1].find(" -- https://updates.invalid/releases/m2.json"), std::string::npos) << runs[1];
    EXPECT_NE(runs[2].find(" -- https://updates.invalid/final/manifest.json"), std::string::npos) << runs[2];
}

TEST(FetchLatest, WgetRedirectLoopsAreBounded)
{
    FakeTools fakes("wget-loop", {"wget"});
    // The redirect points back at the same URL, so every run redirects again; six logged runs in
    // all means the fetch stops there and returns nothing.
    fakes.serve("releases/manifest.json.redirect", "/releases/manifest.json");
    EXPECT_EQ(fetch_with(fakes), "");
    EXPECT_EQ(fakes.runs().size(), 6u);
}

}  // namespace
}  // namespace lumra
