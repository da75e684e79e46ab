// The real curl and wget against a local HTTPS server with a self-signed
// certificate; nothing leaves 127.0.0.1.
#include "update/harness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

namespace lumra {
namespace {

using update_test::EnvChanges;
using update_test::file_text;
using update_test::Outcome;
using update_test::run_child;

// The whole suite shares one self-signed certificate and one local server; each test then runs the
// update driver with one real tool linked alone into a private bin directory.
class RealTools : public ::testing::Test {
protected:
    // Every early return leaves https_port_ at 0, which SetUp turns into a failure, while a
    // missing tool leaves a path empty and SetUp skips instead.
    static void SetUpTestSuite()
    {
        python_ = update_test::find_on_path("python3");
        openssl_ = update_test::find_on_path("openssl");
        curl_ = update_test::find_on_path("curl");
        wget_ = update_test::find_on_path("wget");
        if (python_.empty() || openssl_.empty() || curl_.empty() || wget_.empty()) return;
        root_ = update_test::fresh_dir("https");
        Outcome made = run_child({openssl_, "req", "-x509", "-newkey", "ec", "-pkeyopt",
                                  "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", root_ + "/key.pem",
                                  "-out", root_ + "/cert.pem", "-days", "2", "-subj", "/CN=127.0.0.1",
                                  "-addext", "subjectAltName=IP:127.0.0.1"},
                                 {}, 30000);
        if (made.status != 0) return;
        // wget reads the certificate as its trust anchor through this rc file named by WGETRC,
        // while curl gets it through CURL_CA_BUNDLE.
        update_test::put_file(root_ + "/wgetrc", "ca_certificate = " + root_ + "/cert.pem\n");
        // Held by a static raw pointer so the server lives for the whole suite; TearDownTestSuite
        // deletes it, which kills and reaps the process.
        server_ = new update_test::Background;
        if (!server_->start({python_, LUMRA_SOURCE_DIR "/tests/update/https_server.py", root_ + "/cert.pem",
                             root_ + "/key.pem", root_ + "/ports"},
                            root_ + "/server.log"))
            return;
        // Waits up to 15 seconds for the server to write its port to the ports file, then reads
        // the number from it.
        if (!update_test::wait_for_file(root_ + "/ports", 15000)) return;
        std::istringstream(file_text(root_ + "/ports")) >> https_port_;
    }

    static void TearDownTestSuite()
    {
        delete server_;
        server_ = nullptr;
    }

    void SetUp() override
    {
        if (python_.empty() || openssl_.empty() || curl_.empty() || wget_.empty())
            GTEST_SKIP() << "needs python3, openssl, curl and wget";
        // Reached only when all tools exist, so a server that failed to start is reported as a
        // failure pointing at its log.
        ASSERT_GT(https_port_, 0) << "the local HTTPS server did not start; see " << root_ << "/server.log";
    }

    // Runs the driver with only `tool` on PATH against one scenario of the server.
    Outcome run(const std::string& tool, const std::string& scenario, const std::string& option)
    {
        // A fresh directory per run, so HOME, TMPDIR and the marker never carry state from an
        // earlier run.
        std::string dir = update_test::fresh_dir("https-" + tool);
        std::filesystem::create_directories(dir + "/bin");
        // With only the chosen tool on PATH the driver cannot fall back to the other one.
        std::filesystem::create_symlink(tool == "curl" ? curl_ : wget_, dir + "/bin/" + tool);
        marker_ = dir + "/installed";
        // The scenario becomes the first path segment of the origin. no_proxy is * and the proxy
        // variables are removed, so no proxy can sit between the tool and 127.0.0.1.
        EnvChanges env = {
            {"PATH", dir + "/bin"},
            {"HOME", dir},
            {"TMPDIR", dir},
            {"CURL_CA_BUNDLE", root_ + "/cert.pem"},
            {"WGETRC", root_ + "/wgetrc"},
            {"INSTALL_MARKER", marker_},
            {"LUMRA_TEST_ORIGIN", "https://127.0.0.1:" + std::to_string(https_port_) + "/" + scenario},
            {"LUMRA_PREFIX", std::nullopt},
            {"http_proxy", std::nullopt},
            {"https_proxy", std::nullopt},
            {"HTTPS_PROXY", std::nullopt},
            {"ALL_PROXY", std::nullopt},
            {"all_proxy", std::nullopt},
            {"no_proxy", "*"},
        };
        // 60 seconds instead of run_child's default of 30.
        return run_child({LUMRA_UPDATE_DRIVER, option}, env, 60000);
    }

    // Static members are defined below the class; https_port_ starts at 0, meaning no server yet.
    static std::string python_, openssl_, curl_, wget_, root_;
    static int https_port_;
    static update_test::Background* server_;
    std::string marker_;
};

std::string RealTools::python_, RealTools::openssl_, RealTools::curl_, RealTools::wget_, RealTools::root_;
int RealTools::https_port_ = 0;
update_test::Background* RealTools::server_ = nullptr;

const char* const kTools[] = {"curl", "wget"};

TEST_F(RealTools, ReadsVersionOrTagName)
{
    for (const char* tool : kTools) {
        Outcome r = run(tool, "version", "--check-update");
        // Status 10 goes with the update-available message; both scenarios are checked with each
        // tool.
        EXPECT_EQ(r.status, 10) << tool << ": " << r.err;
        EXPECT_EQ(r.out, "An update is available: 1.2.1 -> 1.3.0\nRun:  lumra --update\n") << tool;
        r = run(tool, "tag", "--check-update");
        EXPECT_EQ(r.status, 10) << tool << ": " << r.err;
        EXPECT_EQ(r.out, "An update is available: 1.2.1 -> 1.4.0\nRun:  lumra --update\n") << tool;
    }
}

TEST_F(RealTools, FollowsHttpsRedirectsOnly)
{
    for (const char* tool : kTools) {
        Outcome r = run(tool, "hop", "--check-update");
        EXPECT_EQ(r.status, 10) << tool << ": " << r.err;
        EXPECT_NE(r.out.find("-> 1.4.0"), std::string::npos) << tool;
        r = run(tool, "relative", "--check-update");
        EXPECT_EQ(r.status, 10) << tool << " follows a relative Location: " << r.err;
        EXPECT_NE(r.out.find("-> 1.4.0"), std::string::npos) << tool;
        // The plain scenario must fail with status 1, print nothing on stdout and leave only the
        // error line on stderr.
        r = run(tool, "plain", "--check-update");
        EXPECT_EQ(r.status, 1) << tool;
        EXPECT_EQ(r.out, "") << tool;
        EXPECT_NE(r.err.find("lumra: could not check for updates\n"), std::string::npos) << tool;
    }
}

TEST_F(RealTools, InstallsTheWholeScript)
{
    for (const char* tool : kTools) {
        Outcome r = run(tool, "version", "--update");
        EXPECT_EQ(r.status, 0) << tool << ": " << r.err;
        EXPECT_NE(r.out.find("Updated to 1.3.0. Restart lumra to use the new version.\n"), std::string::npos)
            << tool;
        // The marker's exact text is checked, not just its presence.
        EXPECT_EQ(file_text(marker_), "installed <unset>") << tool;
    }
}

TEST_F(RealTools, NeverRunsAMissingOrTruncatedScript)
{
    for (const char* tool : kTools) {
        for (const char* scenario : {"missing", "truncated"}) {
            Outcome r = run(tool, scenario, "--update");
            // Both scenarios must fail, report the update error on stderr and leave no marker file
            // at all.
            EXPECT_NE(r.status, 0) << tool << " " << scenario;
            EXPECT_NE(r.err.find("lumra: update failed (exit "), std::string::npos) << tool << " " << scenario;
            EXPECT_EQ(r.out.find("Updated to"), std::string::npos) << tool << " " << scenario;
            EXPECT_FALSE(update_test::exists(marker_)) << tool << " " << scenario;
        }
    }
}

}  // namespace
}  // namespace lumra
