/*
 * Tests where the update cache lives and how it is read, written and throttled.
 * cached_update_version, run_background_check_from and maybe_spawn_update_check run in this
 * process with variables set by ScopedEnv, against FakeTools that serve a manifest and log calls
 * to curl and setsid. Each case builds its own CacheFixture, so cases share no files. Throttling
 * is checked by planting a last-check file with a chosen modification time and seeing whether
 * setsid was called. The last test copies the driver executable and runs it as a child, so the
 * whole detached chain writes the cache.
 */
#include "update/harness.h"
#include "update/release_server.h"
#include "update/update.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>

namespace lumra {
namespace {

using update_test::EnvChanges;
using update_test::exists;
using update_test::FakeTools;
using update_test::file_text;
using update_test::kFakeOrigin;
using update_test::put_file;
using update_test::ScopedEnv;

// Fake tools plus a private cache home for code run in this process.
struct CacheFixture {
    FakeTools fakes;
    std::string cache;  // the cache directory the program should use

    // `cache` assumes the XDG_CACHE_HOME that env() sets, so it names the real cache directory
    // only while env() is in effect; curl and setsid are the default tools.
    explicit CacheFixture(const std::string& tag, std::vector<std::string> tools = {"curl", "setsid"})
        : fakes(tag, tools), cache(fakes.root + "/xdg/lumra")
    {
    }
    EnvChanges env() const
    {
        EnvChanges env = fakes.env();
        env.push_back({"XDG_CACHE_HOME", fakes.root + "/xdg"});
        // Both variables are set, so the cache must come from XDG_CACHE_HOME; falling back to HOME
        // would land in root/home/.cache/lumra instead.
        env.push_back({"HOME", fakes.root + "/home"});
        return env;
    }
    void manifest(const std::string& version) const
    {
        fakes.serve("releases/manifest.json", "{\"version\": \"" + version + "\"}");
    }
};

// lstat reports a symlink's own time rather than its target's; 0 stands for a missing file, which
// spawns_with_age compares against when no stamp was planted.
time_t mtime_of(const std::string& path)
{
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mtime : 0;
}

void set_mtime(const std::string& path, time_t when)
{
    // Access and modification times both become `when` with zero nanoseconds; the result is not
    // checked, so a failure would only show later as a wrong age.
    timespec times[2] = {{when, 0}, {when, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

struct HomeCase {
    const char* name;
    // nullopt leaves the variable unset, while an empty string sets it to empty; the cases need
    // both.
    std::optional<std::string> xdg;   // relative to the fixture root
    std::optional<std::string> home;
    std::string cache;                 // empty: there is no cache
};

TEST(UpdateCache, FollowsXdgThenHome)
{
    const HomeCase cases[] = {
        {"XDG_CACHE_HOME set", "xdg", "home", "xdg/lumra"},
        {"XDG_CACHE_HOME empty", "", "home", "home/.cache/lumra"},
        {"HOME only", std::nullopt, "home", "home/.cache/lumra"},
        {"HOME empty", std::nullopt, "", ""},
        {"neither", std::nullopt, std::nullopt, ""},
    };
    for (const HomeCase& c : cases) {
        CacheFixture f("homes");
        f.manifest("1.3.0");
        std::filesystem::create_directories(f.fakes.root + "/home");
        EnvChanges env = f.fakes.env();
        // Maps nullopt to nullopt (unset), "" to "" (set but empty), and any other value to a path
        // under the fixture root, e.g. "xdg" becomes root + "/xdg".
        auto rooted = [&](const std::optional<std::string>& v) -> std::optional<std::string> {
            if (!v) return std::nullopt;
            return v->empty() ? "" : f.fakes.root + "/" + *v;
        };
        env.push_back({"XDG_CACHE_HOME", rooted(c.xdg)});
        env.push_back({"HOME", rooted(c.home)});
        ScopedEnv scoped(env);
        // Status 0 is expected even when no cache directory can be chosen; the check then only has
        // nowhere to record its answer.
        EXPECT_EQ(run_background_check_from(kFakeOrigin), 0) << c.name;
        // Without a cache this must start no detached check; the 200 ms sleep below gives a
        // wrongly started setsid time to write its log.
        maybe_spawn_update_check();
        if (c.cache.empty()) {
            EXPECT_EQ(cached_update_version(), "") << c.name;
            // An unusable cache location must not be created as a side effect.
            EXPECT_FALSE(exists(f.fakes.root + "/xdg")) << c.name;
            EXPECT_FALSE(exists(f.fakes.root + "/home/.cache")) << c.name;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            EXPECT_FALSE(exists(f.fakes.setsid_log)) << c.name;
        } else {
            const std::string dir = f.fakes.root + "/" + c.cache;
            EXPECT_EQ(file_text(dir + "/update-available"), "1.3.0") << c.name;
            EXPECT_EQ(cached_update_version(), "1.3.0") << c.name;
            const std::string stamp = file_text(dir + "/last-check");
            EXPECT_FALSE(stamp.empty()) << c.name;
            // The stamp must be decimal digits only, which spawns_with_age relies on when it
            // compares it with time() as text.
            EXPECT_EQ(stamp.find_first_not_of("0123456789"), std::string::npos) << stamp;
            struct stat st{};
            ASSERT_EQ(::stat(dir.c_str(), &st), 0);
            // The cache directory is created with permission bits exactly 0700.
            EXPECT_EQ(st.st_mode & 0777, 0700u) << c.name;
        }
    }
}

struct NoticeCase {
    std::string content;
    std::string expected;
};

// Only a version newer than 1.2.1 with nothing but surrounding whitespace is announced. Since the
// second case shows that leading spaces are trimmed, the last case shows that a file of about 2000
// bytes is refused as a whole.
TEST(UpdateCache, NoticeNeedsANewerPlainVersion)
{
    const NoticeCase cases[] = {
        {"1.3.0\n", "1.3.0"},
        {"  1.3.0 \t\r\n", "1.3.0"},
        {"1.2.1", ""},
        {"1.0", ""},
        {"", ""},
        {" \n\t\r ", ""},
        {"1.3.0\x1b]0;evil\x07", ""},
        {"1.3.0 and more", ""},
        {std::string(2000, ' ') + "1.3.0", ""},
    };
    CacheFixture f("notice");
    ScopedEnv env(f.env());
    EXPECT_EQ(cached_update_version(), "");  // no file yet
    for (const NoticeCase& c : cases) {
        put_file(f.cache + "/update-available", c.content);
        EXPECT_EQ(cached_update_version(), c.expected) << c.content.substr(0, 40);
    }
}

TEST(UpdateCache, ReadsNoSymlinkAndNoForeignDirectory)
{
    CacheFixture f("links");
    ScopedEnv env(f.env());
    put_file(f.fakes.root + "/elsewhere", "1.3.0");
    std::filesystem::create_directories(f.cache);
    // The link's target holds a valid newer version, so an empty result proves the symlink was not
    // followed.
    std::filesystem::create_symlink(f.fakes.root + "/elsewhere", f.cache + "/update-available");
    EXPECT_EQ(cached_update_version(), "");

    // A cache directory that is a link to another directory is not used at all.
    std::filesystem::remove_all(f.cache);
    std::filesystem::create_directories(f.fakes.root + "/other");
    put_file(f.fakes.root + "/other/update-available", "1.3.0");
    std::filesystem::create_directory_symlink(f.fakes.root + "/other", f.cache);
    EXPECT_EQ(cached_update_version(), "");
}

TEST(UpdateCache, IgnoresADirectoryOfAnotherUser)
{
    // Giving a file to another owner needs root, so other users skip the test.
    if (::geteuid() != 0) GTEST_SKIP() << "needs to own files for another user";
    CacheFixture f("owner");
    ScopedEnv env(f.env());
    std::filesystem::create_directories(f.cache);
    put_file(f.cache + "/update-available", "1.3.0");
    // The directory goes to another uid while the file inside stays valid, so an empty result
    // shows the ownership check alone refused it.
    ASSERT_EQ(::chown(f.cache.c_str(), 65534, 65534), 0);
    EXPECT_EQ(cached_update_version(), "");
}

TEST(BackgroundCheck, RecordsTheAnswerOfASuccessfulFetchOnly)
{
    CacheFixture f("bg");
    ScopedEnv env(f.env());
    const std::string available = f.cache + "/update-available";

    f.manifest("1.3.0");
    EXPECT_EQ(run_background_check_from(kFakeOrigin), 0);
    EXPECT_EQ(file_text(available), "1.3.0");

    // A failed fetch keeps announcing what an earlier check found, but still counts as a check.
    std::filesystem::remove(f.fakes.srv + "/releases/manifest.json");
    // Back-dating last-check by 100000 seconds, more than a day, makes the next assertion prove
    // that the failed fetch renewed the stamp to within the last 100 seconds.
    set_mtime(f.cache + "/last-check", std::time(nullptr) - 100000);
    EXPECT_EQ(run_background_check_from(kFakeOrigin), 0);
    EXPECT_EQ(file_text(available), "1.3.0");
    EXPECT_GT(mtime_of(f.cache + "/last-check"), std::time(nullptr) - 100);

    f.manifest("1.2.1");
    EXPECT_EQ(run_background_check_from(kFakeOrigin), 0);
    // An up-to-date answer removes update-available rather than leaving a stale notice.
    EXPECT_FALSE(exists(available));
    EXPECT_EQ(run_background_check_from(kFakeOrigin), 0);  // nothing to delete is no error
    EXPECT_FALSE(exists(available));

    // After every round only last-check remains, so the writes leave no temporary files behind.
    for (const auto& entry : std::filesystem::directory_iterator(f.cache))
        EXPECT_EQ(entry.path().filename(), "last-check");
}

TEST(BackgroundCheck, ReplacesAPlantedSymlinkInsteadOfWritingThroughIt)
{
    CacheFixture f("bg-link");
    ScopedEnv env(f.env());
    f.manifest("1.3.0");
    put_file(f.fakes.root + "/victim", "precious");
    std::filesystem::create_directories(f.cache);
    // Both cache files are planted as links to one victim; the check must replace the links rather
    // than write through them, so the victim keeps "precious".
    std::filesystem::create_symlink(f.fakes.root + "/victim", f.cache + "/update-available");
    std::filesystem::create_symlink(f.fakes.root + "/victim", f.cache + "/last-check");
    EXPECT_EQ(run_background_check_from(kFakeOrigin), 0);
    EXPECT_EQ(file_text(f.fakes.root + "/victim"), "precious");
    EXPECT_FALSE(std::filesystem::is_symlink(f.cache + "/update-available"));
    EXPECT_EQ(file_text(f.cache + "/update-available"), "1.3.0");
}

std::string own_executable()
{
    // This is the path setsid is expected to receive, since maybe_spawn_update_check runs inside
    // this test binary.
    return std::filesystem::read_symlink("/proc/self/exe").string();
}

// Calls maybe_spawn_update_check with last-check `age` seconds old (no file
// when age is empty); true when it started a check.  The call is repeated
// when the clock ticked over meanwhile, so the age is exact.
bool spawns_with_age(std::optional<long long> age)
{
    // Each attempt builds a fresh fixture, so a discarded attempt's stamp or spawn cannot affect
    // the next one.
    for (int attempt = 0; attempt < 5; ++attempt) {
        CacheFixture f("throttle");
        ScopedEnv env(f.env());
        std::filesystem::create_directories(f.cache);
        const std::string stamp = f.cache + "/last-check";
        time_t before = std::time(nullptr);
        if (age) {
            // The "planted" content lets the check below tell a stamp rewritten by the program
            // from the one planted here.
            put_file(stamp, "planted");
            set_mtime(stamp, before - *age);
        }
        maybe_spawn_update_check();
        if (std::time(nullptr) != before) continue;
        bool stamped = exists(stamp) && file_text(stamp) != "planted";
        if (!stamped) {
            // When nothing started, the stamp's mtime must be untouched: the planted time, or 0
            // when there was no file.
            EXPECT_EQ(mtime_of(stamp), age ? before - *age : 0);
            return false;
        }
        // A started check writes the current second, equal to `before` because the clock did not
        // tick, as decimal text.
        EXPECT_EQ(file_text(stamp), std::to_string(static_cast<long long>(before)));
        EXPECT_TRUE(update_test::wait_for_file(f.fakes.setsid_log, 10000));
        // setsid must have been called exactly once, with this executable and the
        // --bg-update-check option.
        EXPECT_EQ(file_text(f.fakes.setsid_log), "setsid " + own_executable() + " --bg-update-check\n");
        return true;
    }
    ADD_FAILURE() << "the clock kept ticking";
    return false;
}

TEST(BackgroundCheck, StartsAtMostOncePerDay)
{
    // Boundaries: no stamp starts a check, 86399 seconds is under a day and starts nothing,
    // exactly 86400 starts one, and a stamp an hour in the future counts as recent.
    EXPECT_TRUE(spawns_with_age(std::nullopt));
    EXPECT_FALSE(spawns_with_age(0));
    EXPECT_FALSE(spawns_with_age(86399));
    EXPECT_TRUE(spawns_with_age(86400));
    EXPECT_TRUE(spawns_with_age(86401));
    EXPECT_FALSE(spawns_with_age(-3600));  // dated in the future
    EXPECT_TRUE(spawns_with_age(1000000));
}

TEST(BackgroundCheck, DetachedCopyOfAnAwkwardPathWritesTheCache)
{
    CacheFixture f("chain");
    f.manifest("1.4.0");
    // A directory name holding a space, an apostrophe and double quotes checks that the path
    // reaches setsid as one intact argument.
    std::string dir = f.fakes.root + "/it's a \"dir\"";
    std::filesystem::create_directories(dir);
    std::string binary = dir + "/lumra";
    std::filesystem::copy_file(LUMRA_UPDATE_DRIVER, binary);
    EnvChanges env = f.env();
    env.push_back({"FAKE_SETSID_RUN", "1"});

    auto r = update_test::run_child({binary, "--start-check"}, env);
    EXPECT_EQ(r.status, 0);
    // The detached check finishes after --start-check has returned, so the test polls up to 15
    // seconds for the notice file.
    ASSERT_TRUE(update_test::wait_for_file(f.cache + "/update-available", 15000));
    EXPECT_EQ(file_text(f.cache + "/update-available"), "1.4.0");
    EXPECT_EQ(file_text(f.fakes.setsid_log), "setsid " + binary + " --bg-update-check\n");
    // --cached-notice reads back what the detached copy wrote, so the same executable both writes
    // and reads the cache.
    EXPECT_EQ(update_test::run_child({binary, "--cached-notice"}, env).out, "1.4.0\n");

    // The next start within the day starts nothing.
    r = update_test::run_child({binary, "--start-check"}, env);
    EXPECT_EQ(r.status, 0);
    // The 300 ms pause gives a wrongly started second check time to log a run; runs() must still
    // hold only the first.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(f.fakes.runs().size(), 1u);
}

}  // namespace
}  // namespace lumra
