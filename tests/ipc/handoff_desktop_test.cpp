// Two real lumra processes under Xvfb: a second start hands its files to the
// window that is already open.
#include "support/desktop.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace lumra::test {
namespace {

// Runs each test on its own Xvfb desktop, with a scratch directory that stands in for HOME, the
// cache and the runtime directory, so windows, sockets and logs from separate tests never meet.
class HandoffDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (access(lumra_binary().c_str(), X_OK) != 0) {
            GTEST_SKIP() << "the lumra executable is not part of this build yet";
        }
        ASSERT_TRUE(desktop.start());
        std::string made = make_temp_dir("ipc-desktop");
        ASSERT_FALSE(made.empty());
        // Resolved through realpath so that dir, and every path built from it, holds no symbolic
        // links or relative parts.
        char* real = realpath(made.c_str(), nullptr);
        ASSERT_NE(real, nullptr);
        dir = real;
        std::free(real);
        write_file(dir + "/a.md", "# A\n\nFirst file.\n");
        write_file(dir + "/b.md", "# B\n\nSecond file.\n");
        // The cache tree is created one level at a time because mkdir does not create parents.
        mkdir((dir + "/cache").c_str(), 0700);
        mkdir((dir + "/cache/lumra").c_str(), 0700);
        write_file(dir + "/cache/lumra/last-check", "");  // fresh: no update check starts
        // Serves as XDG_RUNTIME_DIR, where the running window leaves lumra.sock.
        mkdir((dir + "/run").c_str(), 0700);
        // Relative names on the command line resolve against the test directory.
        char cwd[PATH_MAX];
        ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
        saved_cwd = cwd;
        // The process stays inside dir for the whole test, so TearDown has to change back.
        ASSERT_EQ(chdir(dir.c_str()), 0);
    }

    void TearDown() override
    {
        // Empty when SetUp was skipped or stopped before getcwd, so there is no directory to
        // return to.
        if (!saved_cwd.empty()) {
            EXPECT_EQ(chdir(saved_cwd.c_str()), 0);
        }
    }

    EnvList env() const
    {
        // Every child gets the same overrides, so a second start finds the first window's socket
        // under the shared run directory.
        return desktop.env({{"HOME", dir},
                            {"XDG_CACHE_HOME", dir + "/cache"},
                            {"XDG_RUNTIME_DIR", dir + "/run"}});
    }

    // A window process; its log collects stdout and stderr.
    bool start_window(Child& child, const std::vector<std::string>& args, const std::string& log)
    {
        std::vector<std::string> argv = {lumra_binary()};
        argv.insert(argv.end(), args.begin(), args.end());
        return child.start(argv, env(), dir + "/" + log);
    }

    // A second start that should hand over and end; returns its exit status,
    // or -1 when it was still running after the bound.
    int hand_over(const std::vector<std::string>& args, const std::string& log)
    {
        Child second;
        if (!start_window(second, args, log)) return -1;
        int status = -1;
        // Speed is the benchmarks' business; the bound only catches a start that stays.
        if (!second.wait(60000, &status)) return -1;
        return status;
    }

    int lumra_window_count() const
    {
        int status = 0;
        // xdotool prints one window id per line, so counting newlines counts windows whose title
        // starts with "Lumra"; a failed search counts as none.
        std::string out = desktop.xdotool({"search", "--name", "^Lumra"}, &status);
        int count = 0;
        for (char c : out) count += c == '\n';
        return status == 0 ? count : 0;
    }

    bool log_contains(const std::string& log, const std::string& text) const
    {
        // Polls the log, because the window writes it some time after the hand-over returns; false
        // only when the text never appears.
        return wait_until([&] { return read_file(dir + "/" + log).find(text) != std::string::npos; });
    }

    Desktop desktop;
    std::string dir;
    std::string saved_cwd;
};

TEST_F(HandoffDesktop, SecondStartHandsItsFilesAndModeToTheWindow)
{
    // The first window opens a.md in viewer mode; its title, without the editor marker, is what
    // wait_for_window looks for.
    Child first;
    ASSERT_TRUE(start_window(first, {dir + "/a.md"}, "first.log"));
    std::string id = desktop.wait_for_window("Lumra - a.md");
    ASSERT_FALSE(id.empty()) << read_file(dir + "/first.log");

    // The relative names resolve against dir. b.md opens in editor mode, and missing.md only
    // leaves a parse error in the first window's log.
    EXPECT_EQ(hand_over({"-e", "b.md", "missing.md"}, "second.log"), 0) << read_file(dir + "/second.log");
    EXPECT_TRUE(desktop.wait_for_name(id, "Lumra - b.md  [editor]")) << desktop.window_name(id);
    EXPECT_EQ(lumra_window_count(), 1);
    EXPECT_TRUE(log_contains("first.log", "Failed to parse file: " + dir + "/missing.md"))
        << read_file(dir + "/first.log");

    // A plain start switches the window back to a.md without the editor marker, so the mode is set
    // by each start and not kept from the last.
    EXPECT_EQ(hand_over({"a.md"}, "third.log"), 0) << read_file(dir + "/third.log");
    EXPECT_TRUE(desktop.wait_for_name(id, "Lumra - a.md")) << desktop.window_name(id);
    EXPECT_EQ(lumra_window_count(), 1);
    // The window that took both hand-overs is the same process that started first.
    EXPECT_TRUE(first.running());
    first.kill_now();
}

// "cd /dev && lumra stdin < b.md" means the file on the start's input, not the window's.
TEST_F(HandoffDesktop, ARelativeNameOfTheStartsInputOpensThatFile)
{
    Child first;
    ASSERT_TRUE(start_window(first, {dir + "/a.md"}, "first.log"));
    const std::string id = desktop.wait_for_window("Lumra - a.md");
    ASSERT_FALSE(id.empty()) << read_file(dir + "/first.log");

    Child second;
    // With sh -c, "$0" is the lumra binary and "$1" the file fed on stdin, so the relative name
    // stdin can only resolve in /dev, the starting process's own directory.
    ASSERT_TRUE(second.start({"sh", "-c", "cd /dev && exec \"$0\" stdin < \"$1\"", lumra_binary(), dir + "/b.md"},
                             env(), dir + "/second.log"));
    int status = -1;
    ASSERT_TRUE(second.wait(60000, &status));
    EXPECT_EQ(status, 0) << read_file(dir + "/second.log");
    EXPECT_TRUE(desktop.wait_for_name(id, "Lumra - b.md")) << desktop.window_name(id);
    EXPECT_EQ(lumra_window_count(), 1);
    first.kill_now();
}

// Another user plants a link to a private file in a sticky folder open to
// all; handed to the running window, the file is opened but never saved through it.
TEST_F(HandoffDesktop, ALinkPlantedByAnotherUserIsNotSavedThroughAfterAHandOff)
{
    // Only root can give the link an owner other than itself.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to plant a link as another user";
    SharedTempDir shared("handoff-planted");
    ASSERT_FALSE(shared.path().empty());
    const std::string victim = shared.path() + "/victim";
    const std::string sticky = shared.path() + "/shared";
    ASSERT_EQ(mkdir(victim.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(sticky.c_str(), 0700), 0);
    // Mode 01777 makes the folder writable by everyone with the sticky bit set, which is the
    // shared folder case the save check looks for.
    ASSERT_EQ(chmod(sticky.c_str(), 01777), 0);
    write_file(victim + "/doc.md", "private\n");
    ASSERT_EQ(symlink((victim + "/doc.md").c_str(), (sticky + "/doc.md").c_str()), 0);
    // A uid other than root's, so the link and the file it points to have different owners.
    ASSERT_EQ(lchown((sticky + "/doc.md").c_str(), 4201, 4201), 0);

    Child first;
    ASSERT_TRUE(start_window(first, {dir + "/a.md"}, "first.log"));
    const std::string id = desktop.wait_for_window("Lumra - a.md");
    ASSERT_FALSE(id.empty()) << read_file(dir + "/first.log");
    // "shared/doc.md" is relative, so the start has to run from the shared path; dir is restored
    // right after.
    ASSERT_EQ(chdir(shared.path().c_str()), 0);
    const int status = hand_over({"-e", "shared/doc.md"}, "second.log");
    ASSERT_EQ(chdir(dir.c_str()), 0);
    EXPECT_EQ(status, 0) << read_file(dir + "/second.log");
    ASSERT_TRUE(desktop.wait_for_name(id, "Lumra - doc.md  [editor]")) << desktop.window_name(id);
    ASSERT_TRUE(desktop.focus(id));
    // Typing goes on until the title shows the unsaved marker, which proves the buffer really
    // changed before saving.
    ASSERT_GT(desktop.type_until("Q", [&] { return desktop.window_name(id) == "Lumra - doc.md *  [editor]"; }), 0);

    // The save must fail: the log gives the reason, the target keeps its old content and the title
    // keeps " *".
    desktop.xdotool({"key", "ctrl+s"});
    EXPECT_TRUE(log_contains("first.log", "a symbolic link of another user in a shared folder is not followed"))
        << read_file(dir + "/first.log");
    EXPECT_EQ(read_file(victim + "/doc.md"), "private\n");
    EXPECT_EQ(desktop.window_name(id), "Lumra - doc.md *  [editor]") << "the changes stay unsaved";
    first.kill_now();
}

TEST_F(HandoffDesktop, StartAfterAKilledWindowReplacesItsSocket)
{
    {
        // The inner scope ends the killed child before the fresh window starts.
        Child crashed;
        ASSERT_TRUE(start_window(crashed, {dir + "/a.md"}, "crashed.log"));
        ASSERT_FALSE(desktop.wait_for_window("Lumra - a.md").empty()) << read_file(dir + "/crashed.log");
        crashed.kill_now();
    }
    struct stat st {};
    // kill_now gives the window no chance to remove its socket, so the fresh start has to replace
    // a stale one.
    ASSERT_EQ(lstat((dir + "/run/lumra.sock").c_str(), &st), 0) << "a killed window leaves its socket";

    Child fresh;
    ASSERT_TRUE(start_window(fresh, {dir + "/b.md"}, "fresh.log"));
    std::string id = desktop.wait_for_window("Lumra - b.md");
    ASSERT_FALSE(id.empty()) << read_file(dir + "/fresh.log");

    // "-e" with no files only changes the mode; the title change shows that the fresh window, not
    // the dead one, answered on the socket.
    EXPECT_EQ(hand_over({"-e"}, "handoff.log"), 0) << read_file(dir + "/handoff.log");
    EXPECT_TRUE(desktop.wait_for_name(id, "Lumra - b.md  [editor]")) << desktop.window_name(id);
    EXPECT_EQ(lumra_window_count(), 1);
    fresh.kill_now();
}

}  // namespace
}  // namespace lumra::test
