// The real lumra under an Xvfb that takes requests of about 4 MiB at most:
// a copy or cut of more text than that, read at once by another client,
// leaves the clipboard to its owner and the window with its edits, while a
// copy of the largest text the server takes reaches that client whole and a
// byte more is refused.
#include "support/desktop.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace lumra {
namespace {

using namespace lumra::test;

// What the clipboard holds before the program copies anything.
const std::string kFirstOwner = "before";

// The header of a ChangeProperty request in the big-requests form, in bytes.
constexpr std::size_t kBigChangePropertyHeader = 28;

// Lines of 63 characters and a line feed, `bytes` in all; `gap` puts an
// empty line after each, so that every line is a paragraph of its own.
std::string numbered_lines(std::size_t bytes, bool gap)
{
    std::string text;
    text.reserve(bytes + 128);
    char line[80];
    for (int i = 0; text.size() < bytes; ++i) {
        std::snprintf(line, sizeof line, "line %07d of the clipboard's test, with words to fill it up.\n",
                      i);
        text += line;
        if (gap) text += '\n';
    }
    text.resize(bytes);
    if (!text.empty()) text.back() = '\n';
    return text;
}

class LargeCopyTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (access(lumra_binary().c_str(), X_OK) != 0) GTEST_SKIP() << "no program built";
        dir = make_temp_dir("app-large-copy");
        for (const char* d : {"/runtime", "/cache", "/cache/lumra", "/home"})
            mkdir((dir + d).c_str(), 0700);
        write_file(dir + "/cache/lumra/last-check", "");  // fresh: no update check starts
        ASSERT_TRUE(desktop.start(1280, 1024, {"-maxbigreqsize", "1"})) << "Xvfb did not start";
        limit = server_text_limit();
        ASSERT_GT(limit, 1000000u);
        ASSERT_LT(limit, 8000000u) << "the server ignored -maxbigreqsize";
    }

    // The longest text one ChangeProperty request carries on this server,
    // from the largest request xdpyinfo reports.
    std::size_t server_text_limit() const
    {
        const std::string info = run_command({"xdpyinfo"}, nullptr, desktop.env());
        const std::string label = "maximum request size:";
        const std::size_t at = info.find(label);
        if (at == std::string::npos) return 0;
        const std::size_t bytes = std::stoul(info.substr(at + label.size()));
        return bytes > kBigChangePropertyHeader ? bytes - kBigChangePropertyHeader : 0;
    }

    std::string start(const std::vector<std::string>& args, const std::string& title)
    {
        std::vector<std::string> argv = {lumra_binary()};
        argv.insert(argv.end(), args.begin(), args.end());
        const EnvList env = {{"XDG_RUNTIME_DIR", dir + "/runtime"},
                             {"XDG_CACHE_HOME", dir + "/cache"},
                             {"HOME", dir + "/home"}};
        if (!app.start(argv, desktop.env(env), log_path())) return "";
        const std::string id = desktop.wait_for_window(title);
        return !id.empty() && desktop.focus(id) ? id : "";
    }

    // Sends `keys` again every few seconds until `line` is in the log or the
    // clipboard's first owner has lost it, which another client's read then
    // shows: keys that come before the document is laid out select nothing.
    bool keys_until_refused_or_taken(const std::vector<std::string>& keys,
                                     const std::string& line) const
    {
        std::vector<std::string> args = {"key", "--delay", "30"};
        args.insert(args.end(), keys.begin(), keys.end());
        return wait_until([&] {
            desktop.xdotool(args);
            return wait_until([&] {
                return log().find(line) != std::string::npos || clipboard() != kFirstOwner;
            }, 5000, 200);
        }, 120000, 0);
    }

    // Whether the program still runs; `ended` tells how it ended otherwise.
    bool alive()
    {
        int status = 0;
        if (app.wait(0, &status)) ended = "lumra ended with status " + std::to_string(status) + ":\n" + log();
        return app.running();
    }

    // What another client reads from the clipboard, as a clipboard manager does.
    std::string clipboard(int* status = nullptr) const
    {
        return run_command({"xclip", "-selection", "clipboard", "-o"}, status, desktop.env(), 30000);
    }

    std::string refusal(const char* what, std::size_t size, const char* rest) const
    {
        return std::string("Nothing ") + what + ": the selection is " + std::to_string(size) +
               " bytes and the display takes at most " + std::to_string(limit) +
               " bytes at once; " + rest + "the clipboard keeps what it had";
    }

    // How many of up to `typed` letters added to `base` bytes the logged
    // refusal counts; 0 when none of those sizes was refused.
    std::size_t letters_refused(const char* what, const char* rest, std::size_t base,
                                int typed) const
    {
        for (int n = 1; n <= typed; ++n)
            if (log().find(refusal(what, base + n, rest)) != std::string::npos) return n;
        return 0;
    }

    std::string log_path() const { return dir + "/lumra.log"; }
    std::string log() const { return read_file(log_path()); }

    std::string dir;
    std::string ended;
    std::size_t limit = 0;
    Desktop desktop;
    Child app;
};

TEST_F(LargeCopyTest, CopyAndCutPastTheLimitKeepTheClipboardAndTheEdits)
{
    // Each paragraph copies as its 63 characters and one line feed.
    const std::size_t paragraphs = limit / 64 + 2000;
    const std::string original = numbered_lines(paragraphs * 65, true);
    const std::string path = dir + "/big.md";
    write_file(path, original);
    write_file(dir + "/before.txt", kFirstOwner);
    Child owner;
    ASSERT_TRUE(owner.start({"xclip", "-selection", "clipboard", "-quiet", "-i", dir + "/before.txt"},
                            desktop.env()));
    ASSERT_TRUE(wait_until([&] { return clipboard() == kFirstOwner; }));

    const std::string id = start({path}, "Lumra - big.md");
    ASSERT_FALSE(id.empty()) << log();
    const std::string viewer_refusal = refusal("copied", paragraphs * 64 - 1, "");
    ASSERT_TRUE(keys_until_refused_or_taken({"ctrl+a", "ctrl+c"}, viewer_refusal)) << log();
    EXPECT_EQ(clipboard(), kFirstOwner);
    ASSERT_TRUE(alive()) << ended;
    EXPECT_NE(log().find(viewer_refusal), std::string::npos) << log();

    desktop.xdotool({"key", "F2"});
    ASSERT_TRUE(desktop.wait_for_name(id, "Lumra - big.md  [editor]")) << desktop.window_name(id);
    const int typed = desktop.type_until(
        "Z", [&] { return desktop.window_name(id) == "Lumra - big.md *  [editor]"; });
    ASSERT_GT(typed, 0) << desktop.window_name(id);
    ASSERT_TRUE(keys_until_refused_or_taken({"ctrl+a", "ctrl+c", "ctrl+x"}, "Nothing cut")) << log();
    EXPECT_EQ(clipboard(), kFirstOwner);
    ASSERT_TRUE(alive()) << ended;
    const std::size_t arrived =
        letters_refused("cut", "the text stays and ", original.size(), typed);
    ASSERT_GT(arrived, 0u) << log();
    EXPECT_EQ(letters_refused("copied", "", original.size(), typed), arrived) << log();
    EXPECT_EQ(desktop.window_name(id), "Lumra - big.md *  [editor]");

    desktop.xdotool({"key", "ctrl+s"});
    EXPECT_TRUE(desktop.wait_for_name(id, "Lumra - big.md  [editor]")) << desktop.window_name(id);
    EXPECT_TRUE(read_file(path) == std::string(arrived, 'Z') + original)
        << "the saved file holds " << read_file(path).size() << " bytes";
    EXPECT_TRUE(alive()) << ended;
}

TEST_F(LargeCopyTest, TheLargestTextReachesAnotherClientWholeAndOneByteMoreIsRefused)
{
    const std::string text = numbered_lines(limit, false);
    const std::string path = dir + "/exact.md";
    write_file(path, text);
    const std::string id = start({"-e", path}, "Lumra - exact.md  [editor]");
    ASSERT_FALSE(id.empty()) << log();
    std::string copied;
    ASSERT_TRUE(wait_until([&] {
        desktop.xdotool({"key", "--delay", "30", "ctrl+a", "ctrl+c"});
        int status = -1;
        copied = clipboard(&status);
        return status == 0 && !copied.empty();
    }, 120000, 1000)) << log();
    EXPECT_EQ(copied.size(), limit);
    EXPECT_TRUE(copied == text);
    ASSERT_TRUE(alive()) << ended;
    EXPECT_EQ(log().find("Nothing copied"), std::string::npos) << log();

    // One letter more, and the program's own last copy stays on the clipboard.
    desktop.xdotool({"key", "ctrl+Home"});
    const int typed = desktop.type_until(
        "Z", [&] { return desktop.window_name(id) == "Lumra - exact.md *  [editor]"; });
    ASSERT_GT(typed, 0) << desktop.window_name(id);
    desktop.xdotool({"key", "--delay", "30", "ctrl+a", "ctrl+c"});
    ASSERT_TRUE(wait_until([&] { return log().find("Nothing copied") != std::string::npos; }))
        << log();
    EXPECT_GT(letters_refused("copied", "", limit, typed), 0u) << log();
    EXPECT_TRUE(clipboard() == text);
    EXPECT_TRUE(alive()) << ended;
}

}  // namespace
}  // namespace lumra
