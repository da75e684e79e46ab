// The real lumra under a private Xvfb server, driven with xdotool: the main
// road through tabs, editing and saving, printing, the open-file dialog, a
// mouse selection copied to the clipboard, and start-up without assets.
#include "support/desktop.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>

namespace lumra {
namespace {

using namespace lumra::test;

// True when `text` is `unit` repeated 1 to max_repeats times followed by
// `rest`: what a file holds after `unit` was typed max_repeats times until
// it arrived at least once.
bool repeated_then(const std::string& text, const std::string& unit, int max_repeats,
                   const std::string& rest)
{
    // Builds the candidate prefix one unit at a time and compares after each append. With unit
    // "Z", max_repeats 3 and rest "x", it accepts "Zx", "ZZx" and "ZZZx". Zero repeats is never
    // accepted, and a max_repeats of 0 or less returns false at once.
    std::string expected;
    for (int i = 0; i < max_repeats; ++i) {
        expected += unit;
        if (text == expected + rest) return true;
    }
    return false;
}

// Compares each channel of one pixel with the wanted colour, within the tolerance on either side.
// For example, (230,238,235) is near (235,235,235) at the default of 6. A point outside the image
// is never near anything.
bool near(const Image& img, int x, int y, int r, int g, int b, int tolerance = 6)
{
    if (!img.contains(x, y)) return false;
    return std::abs(img.r(x, y) - r) <= tolerance && std::abs(img.g(x, y) - g) <= tolerance &&
           std::abs(img.b(x, y) - b) <= tolerance;
}

// Shows a pixel as "r,g,b", or "outside" when the point lies off the image. A failed near() check
// can then report what was actually there.
std::string pixel_text(const Image& img, int x, int y)
{
    if (!img.contains(x, y)) return "outside";
    return std::to_string(img.r(x, y)) + "," + std::to_string(img.g(x, y)) + "," +
           std::to_string(img.b(x, y));
}

// Adds the shell line and makes the file executable. A script written into the test's bin
// directory, which env() puts first on PATH, is then found ahead of the system program of the same
// name.
void write_script(const std::string& path, const std::string& body)
{
    write_file(path, "#!/bin/sh\n" + body);
    chmod(path.c_str(), 0755);
}

// Each test gets a fresh temporary tree with runtime, cache, home, bin and docs directories, a
// private X server from Desktop, and one Child that runs lumra. env() points the program at that
// tree, and start() launches it and waits for its window. The other helpers wait on screenshots
// and send keys through xdotool.
class DesktopTest : public testing::Test {
protected:
    // SDL's X11 message box escapes xdotool's search, so it is found in the
    // window tree instead; empty after timeout_ms.
    std::string find_box(const std::string& name, int timeout_ms = 60000) const
    {
        // Stays empty unless the box shows up before the timeout, so callers test emptiness to
        // tell whether the prompt came.
        std::string id;
        wait_until([&] {
            const std::string tree =
                run_command({"xwininfo", "-root", "-tree"}, nullptr, desktop.env(), 30000);
            // The box is matched by its name in quotes, so a longer name that merely contains it
            // does not match.
            const size_t at = tree.find("\"" + name + "\"");
            if (at == std::string::npos) return false;
            // The window id starts its line after leading spaces. rfind finds the newline before
            // the match, and returns npos when the match is on the first line, in which case the
            // search starts at 0.
            const size_t line = tree.rfind('\n', at);
            const size_t begin = tree.find_first_not_of(' ', line == std::string::npos ? 0 : line + 1);
            // The id runs from the first non-space character up to the next space.
            id = tree.substr(begin, tree.find(' ', begin) - begin);
            return true;
        }, timeout_ms);
        return id;
    }

    void SetUp() override
    {
        dir = make_temp_dir("app-desktop");
        chmod(dir.c_str(), 0755);
        // The subdirectories are private to the test's user (0700). Only the root of the tree is
        // opened up to 0755.
        for (const char* d : {"/runtime", "/cache", "/cache/lumra", "/home", "/bin", "/docs"})
            mkdir((dir + d).c_str(), 0700);
        write_file(dir + "/cache/lumra/last-check", "");
        // An assertion in SetUp ends the test before its body runs, so no test drives a missing
        // display.
        ASSERT_TRUE(desktop.start()) << "Xvfb did not start";
    }

    EnvList env(const EnvList& extra = {}) const
    {
        // PATH falls back to "/usr/bin:/bin" when unset, and is always led by the test's own bin
        // directory.
        const char* path = getenv("PATH");
        // HOME points into the tree and XDG_DATA_HOME is empty. The print test therefore expects
        // the page under home/.local/share/lumra.
        EnvList e = {{"XDG_RUNTIME_DIR", dir + "/runtime"},
                     {"XDG_CACHE_HOME", dir + "/cache"},
                     {"HOME", dir + "/home"},
                     {"XDG_DATA_HOME", ""},
                     {"PATH", dir + "/bin:" + (path ? path : "/usr/bin:/bin")}};
        // Extra entries replace same-named defaults in place and are appended otherwise. For
        // example, {{"HOME", ""}} empties HOME while all other defaults stay.
        for (const auto& kv : extra) {
            bool replaced = false;
            for (auto& old : e)
                if (old.first == kv.first) old.second = kv.second, replaced = true;
            if (!replaced) e.push_back(kv);
        }
        // The assembled list is passed to desktop.env to form the environment the child gets.
        return desktop.env(e);
    }

    // Starts lumra and waits for its window, mapped and focused; returns the
    // window id, or empty when either never came.
    std::string start(const std::vector<std::string>& args, const std::string& title,
                      const EnvList& extra = {})
    {
        // The binary comes first, then the caller's arguments in order.
        std::vector<std::string> argv = {lumra_binary()};
        argv.insert(argv.end(), args.begin(), args.end());
        // Program output goes to lumra.log, which failed assertions print.
        if (!child.start(argv, env(extra), dir + "/lumra.log")) return "";
        const std::string id = desktop.wait_for_window(title);
        // A window that appears but cannot be focused also counts as failure, because later key
        // presses go to the focused window.
        return !id.empty() && desktop.focus(id) ? id : "";
    }

    // Waits until the window shows a drawn frame (the clear colour's
    // bright background rather than black) and takes it.
    bool drawn_screenshot(const std::string& id, const std::string& name, Image* shot) const
    {
        // A frame counts as drawn when the screenshot covers at least 451x351 pixels and the pixel
        // two columns from the right edge, at mid-height, has red above 200. A black, unpainted
        // frame fails, and wait_until takes a new shot.
        return wait_until([&] {
            return desktop.screenshot(id, dir + "/" + name, shot) && shot->contains(450, 350) &&
                   shot->r(shot->width - 2, shot->height / 2) > 200;
        });
    }

    // Keys are sent 30 ms apart. The argument may be a chord such as "ctrl+s".
    void key(const std::string& keys) { desktop.xdotool({"key", "--delay", "30", keys}); }

    std::string doc(const std::string& name) const { return dir + "/docs/" + name; }

    // The per-test temporary root; every path the tests touch is built from it.
    std::string dir;
    Desktop desktop;
    Child child;
};

TEST_F(DesktopTest, MainRoadThroughTabsEditingAndSaving)
{
    write_file(doc("a.md"), "# Alpha\n\nalpha text\n");
    write_file(doc("b.md"), "bravo text\n");
    // Two files are given and the title names a.md, the last argument, so the last file opened is
    // the active tab.
    const std::string id = start({doc("b.md"), doc("a.md")}, "Lumra - a.md");
    ASSERT_FALSE(id.empty()) << read_file(dir + "/lumra.log");
    int x, y, w, h;
    ASSERT_TRUE(desktop.window_geometry(id, &x, &y, &w, &h));
    // The window is expected at 900x700, which the pixel positions below assume.
    EXPECT_EQ(w, 900);
    EXPECT_EQ(h, 700);

    Image shot;
    ASSERT_TRUE(drawn_screenshot(id, "viewer.png", &shot));
    // The top right corner is sampled for the tab bar, and just below it for the bar's dividing
    // line.
    EXPECT_TRUE(near(shot, 880, 10, 235, 235, 235)) << "tab bar " << pixel_text(shot, 880, 10);
    EXPECT_TRUE(near(shot, 880, 35, 210, 210, 210)) << "bar line " << pixel_text(shot, 880, 35);
    // The disc of the pen button, link blue at alpha 225 over the background,
    // away from the white pen on its diagonal.
    EXPECT_TRUE(near(shot, 900 - 40 + 12, 700 - 40 + 12, 62, 117, 237, 8))
        << "pen disc " << pixel_text(shot, 872, 672);
    // The white pen on its diagonal, at 860,660, a little up and left of the disc sample at
    // 872,672.
    EXPECT_TRUE(near(shot, 860, 660, 255, 255, 255, 8)) << "pen " << pixel_text(shot, 860, 660);

    // ctrl+Tab moves to the other tab, and F2 then switches it to editor mode, which adds "
    // [editor]" to the title.
    key("ctrl+Tab");
    EXPECT_TRUE(desktop.wait_for_name(id, "Lumra - b.md")) << desktop.window_name(id);
    key("F2");
    EXPECT_TRUE(desktop.wait_for_name(id, "Lumra - b.md  [editor]")) << desktop.window_name(id);
    // The frame after the title change may still be on its way.
    EXPECT_TRUE(wait_until([&] {
        // In editor mode the view is split, and the divider is sampled near the middle column (449
        // of 900) with a tight tolerance of 2.
        return desktop.screenshot(id, dir + "/editor.png", &shot) &&
               near(shot, 449, 300, 228, 228, 231, 2);
    })) << "divider " << pixel_text(shot, 449, 300);
    EXPECT_FALSE(near(shot, 872, 672, 62, 117, 237, 8)) << "no pen button in editor mode";

    // Once the first letter has arrived the window has the focus, so the
    // second is typed only once.
    const int typed =
        desktop.type_until("Z", [&] { return desktop.window_name(id) == "Lumra - b.md *  [editor]"; });
    // typed is how many times "Z" was sent before the title showed the unsaved mark " *". All of
    // them may still arrive, which repeated_then allows for.
    ASSERT_GT(typed, 0) << desktop.window_name(id);
    // A second, different letter is typed exactly once.
    desktop.xdotool({"type", "--delay", "30", "z"});
    // Saving removes the " *" from the title.
    key("ctrl+s");
    EXPECT_TRUE(desktop.wait_for_name(id, "Lumra - b.md  [editor]")) << desktop.window_name(id);
    // The letters go in before the old text. With typed 2, both "Zzbravo text\n" and "ZZzbravo
    // text\n" pass.
    EXPECT_TRUE(repeated_then(read_file(doc("b.md")), "Z", typed, "zbravo text\n"))
        << read_file(doc("b.md"));

    // The first Escape only leaves the editor, so the program keeps running.
    key("Escape");
    EXPECT_TRUE(desktop.wait_for_name(id, "Lumra - b.md")) << desktop.window_name(id);
    EXPECT_TRUE(child.running());
    key("Escape");
    int status = -1;
    ASSERT_TRUE(child.wait(60000, &status)) << "Escape in the viewer ends the program";
    EXPECT_EQ(status, 0);
    struct stat st;
    // The socket under XDG_RUNTIME_DIR is gone after a normal exit.
    EXPECT_NE(stat((dir + "/runtime/lumra.sock").c_str(), &st), 0) << "the socket is removed";
}

TEST_F(DesktopTest, PrintWritesThePageAndOpensItInTheBrowser)
{
    write_file(doc("p.md"), "# Printed\n\nsome *words*\n");
    // The xdg-open script appends its first argument to opened.txt, so the test reads the URL the
    // program asked to open and no browser starts.
    write_script(dir + "/bin/xdg-open", "printf '%s\\n' \"$1\" >> '" + dir + "/opened.txt'\n");
    const std::string id = start({doc("p.md")}, "Lumra - p.md");
    ASSERT_FALSE(id.empty()) << read_file(dir + "/lumra.log");
    key("ctrl+p");
    // Waits until the script has run at least once.
    ASSERT_TRUE(wait_until([&] { return !read_file(dir + "/opened.txt").empty(); }))
        << read_file(dir + "/lumra.log");
    const std::string page = dir + "/home/.local/share/lumra/print.html";
    EXPECT_EQ(read_file(dir + "/opened.txt"), "file://" + page + "\n");
    const std::string html = read_file(page);
    EXPECT_NE(html.find("Printed"), std::string::npos);
    EXPECT_NE(html.find("words"), std::string::npos);
    EXPECT_NE(html.find("print"), std::string::npos);
}

TEST_F(DesktopTest, PrintWithoutAPreferencesDirectoryUsesAPrivateFile)
{
    write_file(doc("p.md"), "fallback page\n");
    write_script(dir + "/bin/xdg-open", "printf '%s\\n' \"$1\" >> '" + dir + "/opened.txt'\n");
    const std::string id = start({doc("p.md")}, "Lumra - p.md", {{"HOME", ""}});
    ASSERT_FALSE(id.empty()) << read_file(dir + "/lumra.log");
    key("ctrl+p");
    ASSERT_TRUE(wait_until([&] { return !read_file(dir + "/opened.txt").empty(); }))
        << read_file(dir + "/lumra.log");
    std::string url = read_file(dir + "/opened.txt");
    url.pop_back();
    // With HOME empty the page goes to a file in /tmp whose name starts with lumra-print-.
    ASSERT_EQ(url.rfind("file:///tmp/lumra-print-", 0), 0u) << url;
    const std::string file = url.substr(7);
    struct stat st;
    // lstat rather than stat, so a symbolic link in place of the page would fail the S_ISREG
    // check.
    ASSERT_EQ(lstat(file.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // Only the owner may read and write the page.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NE(read_file(file).find("fallback page"), std::string::npos);
    // The page lies outside the test tree, so it is removed here.
    unlink(file.c_str());
}

TEST_F(DesktopTest, OpenFileDialogOpensTheChosenFile)
{
    write_file(doc("a.md"), "first\n");
    write_file(doc("chosen.md"), "chosen\n");
    // The zenity script logs every call's arguments, answers --version with a version string, and
    // otherwise prints the chosen path as the dialog's selection.
    write_script(dir + "/bin/zenity",
                 "printf '%s\\n' \"$*\" >> '" + dir + "/zenity-args.txt'\n"
                 "if [ \"$1\" = --version ]; then echo 3.44.0; exit 0; fi\n"
                 "printf '%s\\n' '" + doc("chosen.md") + "'\n");
    // SDL_FILE_DIALOG_DRIVER selects SDL's zenity backend, so the script on PATH serves as the
    // dialog.
    const std::string id = start({doc("a.md")}, "Lumra - a.md",
                                 {{"SDL_FILE_DIALOG_DRIVER", "zenity"}});
    ASSERT_FALSE(id.empty()) << read_file(dir + "/lumra.log");
    key("ctrl+o");
    EXPECT_TRUE(desktop.wait_for_name(id, "Lumra - chosen.md"))
        << desktop.window_name(id) << "\n" << read_file(dir + "/zenity-args.txt")
        << read_file(dir + "/lumra.log");
    const std::string args = read_file(dir + "/zenity-args.txt");
    // The filter names are expected among the arguments SDL passes to zenity.
    EXPECT_NE(args.find("Markdown files"), std::string::npos) << args;
    EXPECT_NE(args.find("All files"), std::string::npos) << args;
}

TEST_F(DesktopTest, DragAcrossParagraphsCopiesTheirText)
{
    write_file(doc("s.md"), "First paragraph here.\n\nSecond paragraph there.\n\nThird one.\n");
    const std::string id = start({doc("s.md")}, "Lumra - s.md");
    ASSERT_FALSE(id.empty()) << read_file(dir + "/lumra.log");
    int x, y, w, h;
    ASSERT_TRUE(desktop.window_geometry(id, &x, &y, &w, &h));
    Image shot;
    ASSERT_TRUE(drawn_screenshot(id, "selection.png", &shot));
    // Rows holding dark text pixels, top to bottom: the three paragraphs.
    std::vector<int> rows;
    // Starting far above row 0 makes the first inked row always open a new group.
    int last_ink = -100;
    for (int row = 0; row < shot.height; ++row) {
        bool ink = false;
        // Only the left 600 columns are scanned, and a red value below 120 counts as dark text.
        for (int col = 0; col < 600 && !ink; ++col) ink = shot.r(col, row) < 120;
        if (!ink) continue;
        // A row more than 6 rows after the last inked row starts a new group. rows then holds the
        // top row of each block of text.
        if (row > last_ink + 6) rows.push_back(row);
        last_ink = row;
    }
    ASSERT_GE(rows.size(), 3u);
    // The press goes 6 pixels below the top of the first paragraph. The window origin is added to
    // turn image rows into screen coordinates.
    const std::string start_y = std::to_string(y + rows[0] + 6);
    const std::string end_y = std::to_string(y + rows[1] + 6);
    // The drag starts at the left edge (x + 2) so the whole first paragraph is covered.
    desktop.xdotool({"mousemove", std::to_string(x + 2), start_y});
    desktop.xdotool({"mousedown", "1"});
    // The pointer first moves within the first paragraph, then down to the second.
    desktop.xdotool({"mousemove", std::to_string(x + 600), std::to_string(y + rows[0] + 20)});
    // The release is near the right edge (x + 880) on the second paragraph's line, so all of it is
    // selected and the third is not.
    desktop.xdotool({"mousemove", std::to_string(x + 880), end_y});
    desktop.xdotool({"mouseup", "1"});
    key("ctrl+c");
    std::string copied;
    // Polls until the clipboard is non-empty. A timeout is not asserted here; the checks below
    // report the text.
    wait_until([&] {
        copied = desktop.clipboard();
        return !copied.empty();
    });
    EXPECT_NE(copied.find("First paragraph here."), std::string::npos) << copied;
    EXPECT_NE(copied.find("Second paragraph there."), std::string::npos) << copied;
    EXPECT_EQ(copied.find("Third"), std::string::npos) << copied;
    // The copied text keeps document order.
    EXPECT_LT(copied.find("First"), copied.find("Second"));
}

TEST_F(DesktopTest, UnsavedChangesPromptAnswersWithKeys)
{
    write_file(doc("u.md"), "unsaved\n");
    // "-e" opens the file in editor mode, so the title already carries "  [editor]".
    const std::string id = start({"-e", doc("u.md")}, "Lumra - u.md  [editor]");
    ASSERT_FALSE(id.empty()) << read_file(dir + "/lumra.log");
    const int typed =
        desktop.type_until("Q", [&] { return desktop.window_name(id) == "Lumra - u.md *  [editor]"; });
    ASSERT_GT(typed, 0) << desktop.window_name(id);

    // Closing a tab with unsaved changes brings up the "Unsaved changes" box.
    key("ctrl+w");
    std::string box = find_box("Unsaved changes");
    ASSERT_FALSE(box.empty()) << read_file(dir + "/lumra.log");
    // Keys go to the focused window, so the box is focused before answering.
    ASSERT_TRUE(desktop.focus(box));
    key("Escape");
    // A timeout of 0 on find_box checks that the box has closed.
    ASSERT_TRUE(wait_until([&] { return find_box("Unsaved changes", 0).empty(); }));
    // After Escape the buffer is still marked modified and the file on disk is unchanged.
    EXPECT_EQ(desktop.window_name(id), "Lumra - u.md *  [editor]") << "Escape cancels";
    EXPECT_EQ(read_file(doc("u.md")), "unsaved\n");

    ASSERT_TRUE(desktop.focus(id));
    key("ctrl+w");
    box = find_box("Unsaved changes");
    ASSERT_FALSE(box.empty());
    ASSERT_TRUE(desktop.focus(box));
    key("Return");
    // Return saves and closes the only tab, leaving the bare title "Lumra".
    EXPECT_TRUE(desktop.wait_for_name(id, "Lumra")) << desktop.window_name(id);
    EXPECT_TRUE(repeated_then(read_file(doc("u.md")), "Q", typed, "unsaved\n"))
        << read_file(doc("u.md")) << "Return saves, then the tab closes";
}

TEST_F(DesktopTest, AHangUpAsksAboutUnsavedChangesAndEndsACleanWindow)
{
    write_file(doc("h.md"), "held\n");
    std::string id = start({"-e", doc("h.md")}, "Lumra - h.md  [editor]");
    ASSERT_FALSE(id.empty()) << read_file(dir + "/lumra.log");
    const int typed =
        desktop.type_until("Q", [&] { return desktop.window_name(id) == "Lumra - h.md *  [editor]"; });
    ASSERT_GT(typed, 0) << desktop.window_name(id);

    // A hang-up with unsaved changes asks, through the same box, instead of exiting.
    ASSERT_EQ(kill(child.pid(), SIGHUP), 0);
    std::string box = find_box("Unsaved changes");
    ASSERT_FALSE(box.empty()) << read_file(dir + "/lumra.log");
    ASSERT_TRUE(desktop.focus(box));
    key("Escape");
    ASSERT_TRUE(wait_until([&] { return find_box("Unsaved changes", 0).empty(); }));
    // Cancelling the hang-up's prompt keeps the program running.
    EXPECT_TRUE(child.running());
    EXPECT_EQ(desktop.window_name(id), "Lumra - h.md *  [editor]") << "Escape cancels";
    EXPECT_EQ(read_file(doc("h.md")), "held\n");

    ASSERT_EQ(kill(child.pid(), SIGHUP), 0);
    box = find_box("Unsaved changes");
    ASSERT_FALSE(box.empty()) << read_file(dir + "/lumra.log");
    ASSERT_TRUE(desktop.focus(box));
    // Return saves, and the program then ends with status 0.
    key("Return");
    int status = -1;
    ASSERT_TRUE(child.wait(60000, &status)) << "the saved window ends";
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(repeated_then(read_file(doc("h.md")), "Q", typed, "held\n")) << read_file(doc("h.md"));
    struct stat st;
    EXPECT_NE(stat((dir + "/runtime/lumra.sock").c_str(), &st), 0) << "the socket is removed";

    id = start({doc("h.md")}, "Lumra - h.md");
    ASSERT_FALSE(id.empty()) << read_file(dir + "/lumra.log");
    // While a window runs, its socket exists.
    ASSERT_EQ(stat((dir + "/runtime/lumra.sock").c_str(), &st), 0);
    // With nothing unsaved, a hang-up ends the program without a prompt.
    ASSERT_EQ(kill(child.pid(), SIGHUP), 0);
    ASSERT_TRUE(child.wait(60000, &status)) << "a clean window ends at once";
    EXPECT_EQ(status, 0);
    EXPECT_NE(stat((dir + "/runtime/lumra.sock").c_str(), &st), 0) << "the socket is removed";
}

TEST_F(DesktopTest, QuitSignalsDuringThePromptAskOnlyOnceMore)
{
    // Each signal runs the whole sequence, with the file reset and a new instance started each
    // time.
    const std::pair<int, const char*> signals[] = {{SIGHUP, "SIGHUP"}, {SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}};
    for (const auto& [number, name] : signals) {
        SCOPED_TRACE(name);
        write_file(doc("q.md"), "held\n");
        const std::string id = start({"-e", doc("q.md")}, "Lumra - q.md  [editor]");
        ASSERT_FALSE(id.empty()) << read_file(dir + "/lumra.log");
        ASSERT_GT(desktop.type_until("Q", [&] { return desktop.window_name(id) == "Lumra - q.md *  [editor]"; }), 0);

        ASSERT_EQ(kill(child.pid(), number), 0);
        // Exactly two prompts are expected: the first, and one more for the signals that arrive
        // while it is open.
        for (int asked = 1; asked <= 2; ++asked) {
            const std::string box = find_box("Unsaved changes");
            ASSERT_FALSE(box.empty()) << "prompt " << asked << " never came: " << read_file(dir + "/lumra.log");
            // Renamed, so that a prompt after it is never taken for it, whatever id it gets.
            const std::string answered = "answered " + std::to_string(asked);
            // xprop renames the box through _NET_WM_NAME so that find_box can tell it apart.
            run_command({"xprop", "-id", box, "-f", "_NET_WM_NAME", "8u", "-set", "_NET_WM_NAME", answered},
                        nullptr, desktop.env(), 30000);
            // Confirms the new name is visible before relying on it.
            ASSERT_FALSE(find_box(answered).empty());
            if (asked == 1) {
                // Four more signals while the first prompt is open must not close or replace it. A
                // timeout of 0 checks on the spot.
                for (int k = 0; k < 4; ++k) {
                    ASSERT_EQ(kill(child.pid(), number), 0);
                    ASSERT_FALSE(find_box(answered, 0).empty()) << "the prompt stays open";
                }
            }
            ASSERT_TRUE(desktop.focus(box));
            key("Escape");
        }
        // A third prompt would hold the loop, and the save with it.
        ASSERT_TRUE(desktop.focus(id));
        // After both prompts are cancelled, saving clears the unsaved mark, and the next signal
        // then ends the program.
        key("ctrl+s");
        EXPECT_TRUE(desktop.wait_for_name(id, "Lumra - q.md  [editor]")) << desktop.window_name(id);
        ASSERT_EQ(kill(child.pid(), number), 0);
        int status = -1;
        ASSERT_TRUE(child.wait(60000, &status)) << "the saved window ends";
        EXPECT_EQ(status, 0);
    }
}

TEST_F(DesktopTest, SecondStartHandsItsFilesToTheWindow)
{
    write_file(doc("a.md"), "first\n");
    write_file(doc("b.md"), "second\n");
    const std::string id = start({doc("a.md")}, "Lumra - a.md");
    ASSERT_FALSE(id.empty()) << read_file(dir + "/lumra.log");
    int status = -1;
    // A second start with "-e" exits 0 and hands b.md to the running window, which shows it in
    // editor mode.
    run_command({lumra_binary(), "-e", doc("b.md")}, &status, env(), 60000);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(desktop.wait_for_name(id, "Lumra - b.md  [editor]")) << desktop.window_name(id);
    // Handing over a.md again brings it forward in viewer mode.
    run_command({lumra_binary(), doc("a.md")}, &status, env(), 60000);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(desktop.wait_for_name(id, "Lumra - a.md")) << desktop.window_name(id);
}

TEST_F(DesktopTest, StartWithoutAssetsFailsWithItsMessages)
{
    // A copy of the binary in an empty directory finds no assets next to it.
    const std::string bare = dir + "/bare";
    mkdir(bare.c_str(), 0755);
    int status = 0;
    run_command({"cp", lumra_binary(), bare + "/lumra"}, &status);
    ASSERT_EQ(status, 0);
    Child bare_child;
    ASSERT_TRUE(bare_child.start({bare + "/lumra"}, env(), dir + "/bare.log"));
    ASSERT_TRUE(bare_child.wait(60000, &status));
    // A failed start ends with status 1.
    EXPECT_EQ(status, 1);
    const std::string log = read_file(dir + "/bare.log");
    // The font is looked up relative to the binary's own directory, under assets/fonts.
    const size_t font = log.find("Failed to load font '" + bare +
                                 "/assets/fonts/JetBrainsMonoNerdFont-Regular.ttf': ");
    const size_t renderer = log.find("Failed to initialize renderer");
    const size_t app = log.find("Failed to initialize application");
    ASSERT_NE(font, std::string::npos) << log;
    ASSERT_NE(renderer, std::string::npos) << log;
    ASSERT_NE(app, std::string::npos) << log;
    // The messages appear in this order: font, then renderer, then application.
    EXPECT_LT(font, renderer);
    EXPECT_LT(renderer, app);
}

}  // namespace
}  // namespace lumra
