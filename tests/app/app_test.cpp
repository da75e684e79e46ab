// The App in-process under the offscreen driver: tabs, modes, editing, saving,
// the unsaved-changes prompt and the input rules.
#include "app_support.h"

#include "app/ipc.h"
#include "support/desktop.h"
#include "support/headless.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace lumra {
namespace {

using namespace lumra::test;

// A level-1 heading of `word`, then 120 paragraphs, long enough to scroll. For example,
// long_doc("aword") begins "# aword\n\naword paragraph 0\n\n", so first_text() of its preview is
// "aword".
std::string long_doc(const std::string& word)
{
    std::string s = "# " + word + "\n\n";
    for (int i = 0; i < 120; ++i) s += word + " paragraph " + std::to_string(i) + "\n\n";
    return s;
}

// Text of the first span of the first block, or "" when there is none; it tells which document the
// preview shows.
std::string first_text(const Renderer& r)
{
    return r.blocks().empty() || r.blocks()[0].spans.empty() ? "" : r.blocks()[0].spans[0].text;
}

class AppTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Headings aword, bword and cword tell the three files apart on screen.
        dir = make_temp_dir("app");
        for (const char* n : {"a", "b", "c"})
            write_file(dir + "/" + n + ".md", long_doc(std::string(n) + "word"));
    }
    std::string path(const std::string& name) const { return dir + "/" + name; }
    void step(int passes = 1)
    {
        for (int i = 0; i < passes; ++i) app->step();
    }
    // Runs loop passes until `done` holds; false after the deadline.
    bool step_until(const std::function<bool()>& done)
    {
        // Each poll runs one pass before testing `done`, so the condition sees what that pass did.
        return wait_until([&] {
            app->step();
            return done();
        });
    }
    // The unsaved-changes prompt answers with what `answer` holds at the
    // time and counts the questions in `asked`.
    void answer_prompts()
    {
        // `answer` is read when the prompt is called, so a test can change it between questions.
        app->unsaved_prompt = [this](const std::string&) {
            ++asked;
            return answer;
        };
    }
    std::string dir;
    std::unique_ptr<App> app;
    // Cancel keeps the edits when a test never sets an answer.
    UnsavedAnswer answer = UnsavedAnswer::Cancel;
    int asked = 0;
};

TEST_F(AppTest, OpensFilesAsTabsAndSkipsUnreadableOnes)
{
    LogCapture log;
    // b.md opens as tab 1 after the missing file is skipped; the second a.md then makes tab 0
    // active again.
    app = start_app({path("a.md"), path("missing.md"), path("b.md"), path("a.md")});
    ASSERT_TRUE(app);
    ASSERT_EQ(app->tabs.size(), 2u);
    EXPECT_EQ(app->active_tab, 0) << "naming a file again activates its tab";
    EXPECT_TRUE(log.contains("Failed to parse file: " + path("missing.md")));
    EXPECT_EQ(window_title(*app), "Lumra - a.md");
    EXPECT_EQ(first_text(app->renderer), "aword");
    EXPECT_NE(app->tabs[0].title_tex, nullptr);
    EXPECT_GT(app->tabs[0].title_w, 0);

    app->open_tab(dir + "/./a.md");
    EXPECT_EQ(app->tabs.size(), 2u) << "another spelling of a path is the same file";
    EXPECT_EQ(app->active_tab, 0);
}

// Runs a test in another working directory, so that relative names reach its files.
class ScopedWorkingDirectory {
public:
    explicit ScopedWorkingDirectory(const std::string& dir)
    {
        // getcwd with a null buffer allocates the name, freed below; "/" stands in when it fails.
        char* old = getcwd(nullptr, 0);
        saved_ = old ? old : "/";
        free(old);
        // EXPECT rather than ASSERT, as a constructor cannot return early from the test.
        EXPECT_EQ(chdir(dir.c_str()), 0) << dir;
    }
    ~ScopedWorkingDirectory() { EXPECT_EQ(chdir(saved_.c_str()), 0) << saved_; }

private:
    std::string saved_;
};

TEST_F(AppTest, AFileOpenUnderOneNameIsNotOpenedAgainUnderAnother)
{
    // sub/a.md is another file titled a.md, link.md is a symlink to a.md, hard.md is a hard link
    // to b.md, and real_path is a.md's canonical name.
    mkdir(path("sub").c_str(), 0755);
    write_file(path("sub/a.md"), "# another a\n");
    ASSERT_EQ(symlink(path("a.md").c_str(), path("link.md").c_str()), 0);
    ASSERT_EQ(link(path("b.md").c_str(), path("hard.md").c_str()), 0);
    char* real = realpath(path("a.md").c_str(), nullptr);
    ASSERT_NE(real, nullptr);
    const std::string real_path = real;
    free(real);
    ScopedWorkingDirectory in(dir);
    LogCapture log;
    app = start_app({"a.md", path("b.md")}, Mode::Editor);
    ASSERT_TRUE(app);
    ASSERT_EQ(app->tabs.size(), 2u);

    // Each spelling, with the tab it must activate.
    const std::vector<std::pair<std::string, int>> names = {
        {real_path, 0}, {path("a.md"), 0}, {"./a.md", 0}, {path("sub/../a.md"), 0},
        {path("link.md"), 0}, {"link.md", 0}, {path("hard.md"), 1},
    };
    for (const auto& [name, tab] : names) {
        // The other tab is activated first, so the activation by open_tab can be seen.
        app->switch_tab(1 - tab);
        app->open_tab(name);
        EXPECT_EQ(app->tabs.size(), 2u) << name;
        EXPECT_EQ(app->active_tab, tab) << name;
    }
    EXPECT_EQ(app->tabs[0].path, "a.md") << "the tab keeps the name it was first opened by";
    EXPECT_EQ(window_title(*app), "Lumra - b.md  [editor]");

    // A save gives the file a new inode; it is still the same file.
    app->switch_tab(0);
    push_text("x");
    push_key(SDLK_S, SDL_KMOD_LCTRL);
    step();
    // Asserted so that the identity check below runs on a file the save did rewrite.
    ASSERT_FALSE(app->tabs[0].edit.dirty);
    app->switch_tab(1);
    app->open_tab(real_path);
    EXPECT_EQ(app->tabs.size(), 2u);
    EXPECT_EQ(app->active_tab, 0);

    // Same title, other file: a third tab.
    app->open_tab("sub/a.md");
    EXPECT_EQ(app->tabs.size(), 3u) << "an equal title is not the same file";
    EXPECT_EQ(app->tabs[2].title, app->tabs[0].title);
    app->open_tab("missing.md");
    EXPECT_EQ(app->tabs.size(), 3u);
    EXPECT_TRUE(log.contains("Failed to parse file: missing.md"));
}

TEST_F(AppTest, AHandedOverFileThatIsOpenOnlyActivatesItsTab)
{
    ScopedWorkingDirectory in(dir);
    app = start_app({"a.md", "b.md"});
    ASSERT_TRUE(app);
    ASSERT_GE(app->ipc_fd, 0);
    // What a second start in the same directory sends: the real path.
    const HandoffMessage m = build_handoff({"a.md"}, false);
    ASSERT_NE(m.text.find(dir + "/a.md\n"), std::string::npos) << m.text;
    ASSERT_TRUE(send_handoff(App::socket_path(), m.text));
    // b.md was opened last, so tab 1 is active until the message is handled.
    ASSERT_TRUE(step_until([&] { return app->active_tab != 1; })) << "the message never arrived";
    EXPECT_EQ(app->tabs.size(), 2u);
    EXPECT_EQ(app->tabs[0].path, "a.md");
}

TEST_F(AppTest, ClosingInTheThreeTabCases)
{
    app = start_app({path("a.md"), path("b.md"), path("c.md")});
    ASSERT_TRUE(app);
    // The file opened last is active.
    ASSERT_EQ(app->active_tab, 2);
    app->renderer.set_scroll_y(300);
    // Closing a tab before the active one moves the active index down by one, and the shown
    // document keeps its scroll offset.
    app->close_tab(0);
    EXPECT_EQ(app->active_tab, 1);
    EXPECT_EQ(app->tabs[1].title, "c.md");
    EXPECT_EQ(first_text(app->renderer), "cword");
    EXPECT_FLOAT_EQ(app->renderer.get_scroll_y(), 300);

    // Tabs are now b, c, a. Offsets are set by switching first, so a gets 120 and c gets 50.
    app->open_tab(path("a.md"));  // b, c, a with a active
    app->switch_tab(2);
    app->renderer.set_scroll_y(120);
    app->switch_tab(1);
    app->renderer.set_scroll_y(50);
    app->close_tab(1);  // the active middle tab: the former third at its own offset
    EXPECT_EQ(app->active_tab, 1);
    EXPECT_EQ(app->tabs[1].title, "a.md");
    EXPECT_FLOAT_EQ(app->renderer.get_scroll_y(), 120);
    EXPECT_EQ(window_title(*app), "Lumra - a.md");

    app->close_tab(1);  // the active last tab: the new last tab
    EXPECT_EQ(app->active_tab, 0);
    EXPECT_EQ(app->tabs[0].title, "b.md");
    // An index past the end changes nothing.
    app->close_tab(5);
    EXPECT_EQ(app->tabs.size(), 1u);

    app->set_mode(Mode::Editor);
    app->update_version = "9.0";
    // The last close leaves no active tab (-1) and an empty preview, keeps the mode, and gives a
    // plain title even with update_version set.
    app->close_tab(0);
    EXPECT_EQ(app->active_tab, -1);
    EXPECT_TRUE(app->renderer.blocks().empty());
    EXPECT_EQ(window_title(*app), "Lumra");
    EXPECT_EQ(app->mode, Mode::Editor);
}

TEST_F(AppTest, SwitchingRestoresEachTabsOffset)
{
    app = start_app({path("a.md"), path("b.md")});
    ASSERT_TRUE(app);
    step();
    app->renderer.set_scroll_y(400);
    // With two tabs, Ctrl+Tab from tab 1 wraps round to tab 0, which was never scrolled.
    // Ctrl+Shift+Tab comes back to tab 1's 400.
    push_key(SDLK_TAB, SDL_KMOD_LCTRL);
    step();
    EXPECT_EQ(app->active_tab, 0);
    EXPECT_FLOAT_EQ(app->renderer.get_scroll_y(), 0);
    // Right Ctrl and left Shift, so either side's modifier counts.
    push_key(SDLK_TAB, static_cast<SDL_Keymod>(SDL_KMOD_RCTRL | SDL_KMOD_LSHIFT));
    step();
    EXPECT_EQ(app->active_tab, 1);
    EXPECT_FLOAT_EQ(app->renderer.get_scroll_y(), 400);
    app->set_mode(Mode::Editor);
    EXPECT_FLOAT_EQ(app->renderer.get_scroll_y(), 400) << "a mode change keeps the offset";
}

TEST_F(AppTest, ModesTurnTextInputOnAndOff)
{
    app = start_app({});
    ASSERT_TRUE(app);
    EXPECT_EQ(window_title(*app), "Lumra");
    push_key(SDLK_F2);
    step();
    EXPECT_EQ(app->mode, Mode::Editor);
    EXPECT_TRUE(SDL_TextInputActive(app->window));
    EXPECT_EQ(window_title(*app), "Lumra  [editor]");

    app->open_tab(path("a.md"));
    EXPECT_TRUE(app->tabs[0].edit.loaded) << "a tab opened in editor mode loads its source";
    EXPECT_EQ(window_title(*app), "Lumra - a.md  [editor]");
    push_key(SDLK_ESCAPE);
    step();
    EXPECT_EQ(app->mode, Mode::Viewer);
    EXPECT_FALSE(SDL_TextInputActive(app->window));
    EXPECT_TRUE(app->running) << "Escape leaves the editor, it does not quit";
    // Ctrl+E enters the editor and Ctrl+Shift+E leaves it, as the checks after each show.
    push_key(SDLK_E, SDL_KMOD_LCTRL);
    step();
    EXPECT_EQ(app->mode, Mode::Editor);
    push_key(SDLK_E, static_cast<SDL_Keymod>(SDL_KMOD_LCTRL | SDL_KMOD_LSHIFT));
    step();
    EXPECT_EQ(app->mode, Mode::Viewer);
}

TEST_F(AppTest, StartsInEditorModeWhenAsked)
{
    app = start_app({path("a.md")}, Mode::Editor);
    ASSERT_TRUE(app);
    EXPECT_EQ(app->mode, Mode::Editor);
    EXPECT_TRUE(app->tabs[0].edit.loaded);
    EXPECT_TRUE(SDL_TextInputActive(app->window));
    EXPECT_EQ(window_title(*app), "Lumra - a.md  [editor]");
}

TEST_F(AppTest, TypingRefreshesThePreview120msAfterTheLastEdit)
{
    write_file(path("a.md"), "hello\n");
    app = start_app({path("a.md")}, Mode::Editor);
    ASSERT_TRUE(app);
    push_text("X");
    step();
    EXPECT_EQ(window_title(*app), "Lumra - a.md *  [editor]");
    // refresh_at is a tick deadline, and 0 means no refresh is pending.
    ASSERT_NE(app->refresh_at, 0u);
    const uint64_t first = app->refresh_at;
    EXPECT_LE(first, SDL_GetTicks() + 120);
    EXPECT_EQ(first_text(app->renderer), "hello");
    // The pause makes the next edit's deadline strictly later on millisecond ticks.
    SDL_Delay(20);
    push_text("Y");
    push_text("Z");
    step();
    EXPECT_GT(app->refresh_at, first) << "each edit moves the refresh";
    EXPECT_EQ(first_text(app->renderer), "hello");
    const uint64_t due = app->refresh_at;
    // Passes run before the deadline must leave the preview as it was.
    while (SDL_GetTicks() < due) {
        EXPECT_EQ(first_text(app->renderer), "hello");
        step();
    }
    // A pass at or after the deadline carries out the refresh.
    step();
    EXPECT_EQ(app->refresh_at, 0u);
    // The three characters went in at the caret at the start of the buffer.
    EXPECT_EQ(first_text(app->renderer), "XYZhello");
    EXPECT_EQ(app->tabs[0].doc->blocks[0].spans[0].text, "XYZhello");
}

std::string heading_of(const Document& doc)
{
    // "" unless the first block is a level-1 heading with spans.
    if (doc.blocks.empty() || doc.blocks[0].type != BlockType::Heading1 || doc.blocks[0].spans.empty())
        return "";
    return doc.blocks[0].spans[0].text;
}

// An edit whose refresh is not due yet is on show whenever its tab is shown
// again, and never lands in another tab.
TEST_F(AppTest, APendingRefreshIsCarriedOutBeforeItsTabIsShownAgain)
{
    struct Case {
        const char* what;
        std::function<void(App&)> act;
    };
    // Each act leaves tab 0 and comes back, or shows tab 0 again some other way.
    const Case cases[] = {
        {"Ctrl+Tab away and back", [](App&) {
             push_key(SDLK_TAB, SDL_KMOD_LCTRL);
             push_key(SDLK_TAB, static_cast<SDL_Keymod>(SDL_KMOD_LCTRL | SDL_KMOD_LSHIFT));
         }},
        {"a click on the other tab and back", [](App& a) {
             // y 20 lies in the tab bar, whose rectangles exist after the pass before the edit.
             push_button(true, a.tab_rects.at(1).x + 3, 20);
             push_button(true, a.tab_rects.at(0).x + 3, 20);
         }},
        {"the viewer", [](App&) { push_key(SDLK_F3); }},
        {"the other tab closed", [](App& a) { a.close_tab(1); }},
        {"the file opened again", [&](App& a) { a.open_tab(path("a.md")); }},
    };
    for (const Case& c : cases) {
        write_file(path("a.md"), "hello\n");
        write_file(path("b.md"), "other\n");
        // A fresh app for each case, as several acts close or change tabs.
        app = start_app({path("a.md"), path("b.md")}, Mode::Editor);
        ASSERT_TRUE(app);
        // b.md, opened last, was active.
        app->switch_tab(0);
        step();
        const std::shared_ptr<const Document> other = app->tabs[1].doc;
        // Typed at the start of a.md, so its first line becomes a level-1 heading.
        push_text("# NEW HEADING");
        push_key(SDLK_RETURN);
        // No pass runs, so the refresh cannot happen here, however long the machine stalls.
        handle_queued_events(*app);
        ASSERT_NE(app->refresh_at, 0u);
        // No pass of this test reaches the deadline.
        app->refresh_at = SDL_GetTicks() + 3600 * 1000;
        c.act(*app);
        step();
        EXPECT_EQ(app->active_tab, 0) << c.what;
        EXPECT_EQ(heading_of(*app->renderer.document), "NEW HEADING") << c.what;
        // The preview shows the tab's own document object, not a copy.
        EXPECT_EQ(app->renderer.document, app->tabs[0].doc) << c.what;
        EXPECT_EQ(app->refresh_at, 0u) << c.what << ": nothing is left to refresh";
        if (app->tabs.size() > 1) {
            // The other tab still holds the very document it had, so the edit did not reach it.
            EXPECT_EQ(app->tabs[1].doc, other) << c.what;
        }
        // Destroys the app before the files are rewritten for the next case.
        app.reset();
    }
}

TEST_F(AppTest, TheTabAndThePreviewShareOneDocumentThatARefreshReplaces)
{
    write_file(path("a.md"), "hello\n\nsecond paragraph\n\n- item\n");
    write_file(path("b.md"), "other\n");
    app = start_app({path("a.md"), path("b.md")}, Mode::Editor);
    ASSERT_TRUE(app);
    // b.md, opened last, is the one shown at first.
    EXPECT_EQ(app->renderer.document, app->tabs[1].doc);
    app->switch_tab(0);
    step();
    const std::shared_ptr<const Document> shown = app->tabs[0].doc;
    EXPECT_EQ(app->renderer.document, shown) << "one set of blocks, not a copy";
    const float old_height = app->renderer.content_height;

    push_text("X");
    step();
    // Runs the refresh here, rather than waiting out its delay.
    app->refresh_preview(true);
    step();
    EXPECT_NE(app->tabs[0].doc, shown) << "the refresh replaced the tab's document";
    EXPECT_EQ(app->renderer.document, app->tabs[0].doc);
    EXPECT_EQ(shown->blocks[0].spans[0].text, "hello") << "the old document stays as it was";
    EXPECT_EQ(first_text(app->renderer), "Xhello");
    // One more character on a short first line leaves the laid-out height as it was.
    EXPECT_FLOAT_EQ(app->renderer.content_height, old_height);

    app->close_tab(0);
    app->close_tab(0);
    EXPECT_TRUE(app->renderer.blocks().empty());
    // Once both tabs are closed and the preview is empty, only `shown` holds the old document.
    EXPECT_EQ(shown.use_count(), 1) << "nothing else holds the closed tab's document";
}

TEST_F(AppTest, SaveWritesTheBufferAndDropsCarriageReturns)
{
    write_file(path("a.md"), "one\r\ntwo\r\n");
    app = start_app({path("a.md")});
    ASSERT_TRUE(app);
    // In viewer mode the source was never loaded.
    push_key(SDLK_S, SDL_KMOD_LCTRL);
    step();
    EXPECT_EQ(read_file(path("a.md")), "one\r\ntwo\r\n") << "a buffer never loaded is not saved";
    // F2 loads the source, and "0" goes in at its start.
    push_key(SDLK_F2);
    push_text("0");
    step();
    EXPECT_EQ(window_title(*app), "Lumra - a.md *  [editor]");
    // Right Ctrl with left Alt still saves.
    push_key(SDLK_S, static_cast<SDL_Keymod>(SDL_KMOD_RCTRL | SDL_KMOD_LALT));
    step();
    EXPECT_EQ(read_file(path("a.md")), "0one\ntwo\n");
    EXPECT_EQ(window_title(*app), "Lumra - a.md  [editor]");
    EXPECT_FALSE(app->tabs[0].edit.dirty);
}

TEST_F(AppTest, AFailedSaveKeepsTheFileAndTheMark)
{
    mkdir(path("ro").c_str(), 0755);
    write_file(path("ro/a.md"), "original\n");
    app = start_app({path("ro/a.md")}, Mode::Editor);
    ASSERT_TRUE(app);
    push_text("typed ");
    step();
    chmod(path("ro").c_str(), 0555);
    // A read-only file in a read-only directory is refused.  Root writes into
    // both, so there the directory is moved aside and a plain file takes its
    // name.
    const bool root = geteuid() == 0;
    chmod(path("ro/a.md").c_str(), 0444);
    if (root) {
        ASSERT_EQ(rename(path("ro").c_str(), path("ro-moved").c_str()), 0);
        write_file(path("ro"), "");
    }
    LogCapture log;
    push_key(SDLK_S, SDL_KMOD_LCTRL);
    step();
    // Restored before the checks, so read_file and the cleanup reach the file even when a check
    // fails.
    if (root) {
        unlink(path("ro").c_str());
        rename(path("ro-moved").c_str(), path("ro").c_str());
    }
    chmod(path("ro").c_str(), 0755);
    EXPECT_TRUE(log.contains("Could not write " + path("ro/a.md") + ": " +
                             (root ? "Not a directory" : "Permission denied")));
    EXPECT_EQ(read_file(path("ro/a.md")), "original\n");
    EXPECT_TRUE(app->tabs[0].edit.dirty);
    EXPECT_EQ(window_title(*app), "Lumra - a.md *  [editor]");
}

// The memory rule admitted a file when its tab opened; one that has grown
// since is measured again before the editor reads it.
TEST_F(AppTest, AFileThatGrewIsMeasuredAgainBeforeTheEditorReadsIt)
{
    // Static so that the captureless lambda below can read it; reset on every run, as it outlives
    // one.
    static std::uint64_t available = UINT64_MAX;
    available = UINT64_MAX;
    write_file(path("grow.md"), "# small\n");
    write_file(path("same.md"), "# same size\n");
    app = start_app({path("a.md")}, Mode::Editor);
    ASSERT_TRUE(app);
    app->available_memory = [] { return available; };
    // a.md's buffer becomes dirty and must survive what follows.
    push_text("kept ");
    step();
    // In viewer mode the two tabs open without the editor reading their sources.
    app->set_mode(Mode::Viewer);
    app->open_tab(path("grow.md"));
    app->open_tab(path("same.md"));
    ASSERT_EQ(app->tabs.size(), 3u);

    std::string grown = "# small\n";
    while (grown.size() < 4'000'000) grown += "A line of plain prose that goes on for a while here.\n";
    write_file(path("grow.md"), grown);
    available = 32'000'000;
    LogCapture log;
    // same.md is active (opened last) and loads because its size is unchanged.
    app->set_mode(Mode::Editor);
    EXPECT_TRUE(app->tabs[2].edit.loaded) << "a file of the admitted size is not measured again";
    // Showing grow.md is what makes the editor read it.
    app->switch_tab(1);
    push_text("lost ");
    step();
    const Tab& g = app->tabs[1];
    EXPECT_TRUE(log.contains("Could not read " + path("grow.md") +
                             ": too large for the memory available"));
    EXPECT_FALSE(g.edit.loaded);
    EXPECT_FALSE(g.edit.dirty) << "typing reached a buffer that holds nothing of its file";
    EXPECT_EQ(first_text(app->renderer), "small") << "the tab keeps the document it showed";
    EXPECT_EQ(window_title(*app), "Lumra - grow.md  [editor]");

    app->switch_tab(0);
    EXPECT_EQ(app->tabs[0].edit.text().substr(0, 12), "kept # aword");
    push_key(SDLK_S, SDL_KMOD_LCTRL);
    step();
    EXPECT_EQ(read_file(path("a.md")).substr(0, 12), "kept # aword");
    // The save of a.md leaves the other file alone.
    EXPECT_EQ(read_file(path("grow.md")), grown);

    available = UINT64_MAX;
    // With the memory back, showing the tab again retries the load.
    app->switch_tab(1);
    EXPECT_TRUE(app->tabs[1].edit.loaded) << "the load is tried again when the tab is shown";
    EXPECT_EQ(app->tabs[1].edit.text(), grown);
}

TEST_F(AppTest, AFileThatCouldNotBeReadIsNeverOverwritten)
{
    write_file(path("a.md"), "text\n");
    app = start_app({path("a.md")});
    ASSERT_TRUE(app);
    // Readable when the tab opened, unreadable when the editor needs it.
    unlink(path("a.md").c_str());
    // The load fails through this link, as the log check confirms, and the save must not write
    // through it.
    ASSERT_EQ(symlink("/proc/self/mem", path("a.md").c_str()), 0);
    LogCapture log;
    push_key(SDLK_F2);
    push_text("new");
    push_key(SDLK_S, SDL_KMOD_LCTRL);
    step();
    EXPECT_TRUE(log.contains("Could not read " + path("a.md")));
    EXPECT_TRUE(log.contains("Could not write " + path("a.md")));
    EXPECT_TRUE(app->tabs[0].edit.dirty);
    char target[64] = {};
    ASSERT_GT(readlink(path("a.md").c_str(), target, sizeof target - 1), 0);
    // The link still points where it did, so the save replaced nothing.
    EXPECT_STREQ(target, "/proc/self/mem");

    // Once the file is gone for good, saving creates it from what was typed.
    unlink(path("a.md").c_str());
    push_key(SDLK_S, SDL_KMOD_LCTRL);
    step();
    EXPECT_EQ(read_file(path("a.md")), "new");
    EXPECT_FALSE(app->tabs[0].edit.dirty);
}

// A FIFO, a device and a directory are refused at once, like a missing file:
// the window goes on answering and the other tab keeps its edits.
TEST_F(AppTest, WhatIsNoOrdinaryFileIsRefusedAtOnce)
{
    ASSERT_EQ(mkfifo(path("fifo.md").c_str(), 0600), 0);
    app = start_app({path("a.md")}, Mode::Editor);
    ASSERT_TRUE(app);
    push_text("typed ");
    step();
    const std::string edited = app->tabs[0].edit.text();
    // Should an open of the FIFO block, a writer releases it after the
    // deadline, so that the test fails instead of hanging.
    std::atomic<bool> done{false}, released{false};
    std::thread watchdog([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done) {
            if (std::chrono::steady_clock::now() > deadline) {
                released = true;
                // A non-blocking write open of a FIFO succeeds only while a reader is present. It
                // lets a reader blocked in open go on, and the close then ends its read.
                const int fd = open(path("fifo.md").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) close(fd);
            }
            // Keeps trying after the deadline, every 20 ms, until the opens are done.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    LogCapture log;
    // A FIFO, a character device and a directory.
    for (const std::string& p : {path("fifo.md"), std::string("/dev/zero"), dir}) app->open_tab(p);
    // Set before the join, so the watchdog leaves its loop.
    done = true;
    watchdog.join();
    EXPECT_FALSE(released) << "opening the FIFO blocked";
    EXPECT_EQ(app->tabs.size(), 1u);
    EXPECT_EQ(app->active_tab, 0);
    EXPECT_TRUE(log.contains("Failed to parse file: " + path("fifo.md") + ": not a regular file"));
    EXPECT_TRUE(log.contains("Failed to parse file: /dev/zero: not a regular file"));
    EXPECT_TRUE(log.contains("Failed to parse file: " + dir + ": Is a directory"));
    EXPECT_EQ(app->tabs[0].edit.text(), edited);
    push_text("more ");
    step();
    // "typed " is 6 bytes; the caret sits after it, so "more " goes in there.
    EXPECT_EQ(app->tabs[0].edit.text(), "typed more " + edited.substr(6)) << "the window answers";
    EXPECT_EQ(window_title(*app), "Lumra - a.md *  [editor]");
}

struct PromptCase {
    // What the prompt answers, whether the tab then closes, and the file's content afterwards.
    UnsavedAnswer answer;
    bool closes;
    std::string file_after;
};

TEST_F(AppTest, ClosingADirtyTabAsksFirst)
{
    const PromptCase cases[] = {
        {UnsavedAnswer::Cancel, false, "a\n"},
        {UnsavedAnswer::Discard, true, "a\n"},
        {UnsavedAnswer::Save, true, "!a\n"},
    };
    for (const PromptCase& c : cases) {
        write_file(path("a.md"), "a\n");
        app = start_app({path("a.md"), path("b.md")}, Mode::Editor);
        ASSERT_TRUE(app);
        app->switch_tab(0);
        std::vector<std::string> asked;
        app->unsaved_prompt = [&](const std::string& title) {
            asked.push_back(title);
            return c.answer;
        };
        push_key(SDLK_W, SDL_KMOD_LCTRL);  // a clean tab closes without a question
        step();
        ASSERT_EQ(app->tabs.size(), 1u);
        EXPECT_TRUE(asked.empty());
        // Reopened as tab 1, which becomes active.
        app->open_tab(path("a.md"));
        push_text("!");
        step();
        push_key(SDLK_W, SDL_KMOD_LCTRL);
        step();
        EXPECT_EQ(asked, std::vector<std::string>{"a.md"});
        EXPECT_EQ(app->tabs.size(), c.closes ? 1u : 2u);
        EXPECT_EQ(read_file(path("a.md")), c.file_after);
        app.reset();
    }
}

TEST_F(AppTest, MiddleClickAndCloseBoxAskToo)
{
    app = start_app({path("a.md"), path("b.md")}, Mode::Editor);
    ASSERT_TRUE(app);
    int asked = 0;
    app->unsaved_prompt = [&](const std::string&) {
        ++asked;
        return UnsavedAnswer::Cancel;
    };
    push_text("x");
    step();  // draws the tab bar, so its rectangles exist
    ASSERT_EQ(app->tab_rects.size(), 2u);
    // A copy, as a later pass may rebuild tab_rects.
    const App::TabRect r = app->tab_rects[1];
    // A middle click on the tab body, then a left click in its close box. Both ask, and Cancel
    // keeps the tab.
    push_button(true, r.x + 5, 10, SDL_BUTTON_MIDDLE);
    push_button(true, r.close_x + 7, 18);
    step();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(app->tabs.size(), 2u);
}

TEST_F(AppTest, WithoutAMessageBoxNothingIsDiscarded)
{
    app = start_app({path("a.md")}, Mode::Editor);
    ASSERT_TRUE(app);
    push_text("x");
    step();
    LogCapture log;
    // No prompt of the test's own is installed, so neither the close nor the quit may go ahead.
    push_key(SDLK_W, SDL_KMOD_LCTRL);
    push_quit();
    step();
    EXPECT_EQ(app->tabs.size(), 1u);
    EXPECT_TRUE(app->running);
    EXPECT_TRUE(log.contains("Cannot ask about unsaved changes in a.md"));
    EXPECT_TRUE(app->tabs[0].edit.dirty);
}

TEST_F(AppTest, QuittingWithUnsavedChangesAsks)
{
    app = start_app({path("a.md")}, Mode::Editor);
    ASSERT_TRUE(app);
    answer_prompts();
    push_text("x");
    // The typing and the quit share one pass. The dirty buffer asks once, and Cancel keeps the
    // window.
    push_quit();
    step();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(app->running);

    // A save that fails keeps the window open.
    answer = UnsavedAnswer::Save;
    // The whole directory is made read-only (or replaced by a file for root), so the save fails.
    chmod(dir.c_str(), 0555);
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(rename(dir.c_str(), (dir + "-moved").c_str()), 0);
        write_file(dir, "");
    }
    push_quit();
    step();
    if (root) {
        unlink(dir.c_str());
        rename((dir + "-moved").c_str(), dir.c_str());
    }
    chmod(dir.c_str(), 0755);
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(app->running);

    answer = UnsavedAnswer::Discard;
    // F3 leaves the editor and Escape then quits the viewer. Discard ends the loop without
    // writing.
    push_key(SDLK_F3);
    push_key(SDLK_ESCAPE);
    step();
    EXPECT_EQ(asked, 3);
    EXPECT_FALSE(app->running);
    EXPECT_EQ(read_file(path("a.md")), long_doc("aword"));
}

// Restores SIGHUP's disposition when a test ends.
class SavedHangupDisposition {
public:
    // A null new action only reads the disposition.
    SavedHangupDisposition() { sigaction(SIGHUP, nullptr, &saved_); }
    ~SavedHangupDisposition() { sigaction(SIGHUP, &saved_, nullptr); }

private:
    struct sigaction saved_ {};
};

TEST_F(AppTest, AHangUpQuitsAsTheWindowClosingDoes)
{
    SavedHangupDisposition saved;
    // The default disposition, so the app installs its own handling.
    signal(SIGHUP, SIG_DFL);
    app = start_app({path("a.md")}, Mode::Editor);
    ASSERT_TRUE(app);
    answer_prompts();
    push_text("x");
    step();
    // The signal is noticed on a later pass, so passes run until the prompt has been asked.
    ASSERT_EQ(raise(SIGHUP), 0);
    ASSERT_TRUE(step_until([&] { return asked == 1; })) << "the hang-up never asked";
    EXPECT_TRUE(app->running) << "cancelled";
    EXPECT_TRUE(app->tabs[0].edit.dirty);
    EXPECT_EQ(read_file(path("a.md")), long_doc("aword"));

    answer = UnsavedAnswer::Save;
    ASSERT_EQ(raise(SIGHUP), 0);
    ASSERT_TRUE(step_until([&] { return !app->running; })) << "the second hang-up never ended the loop";
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(read_file(path("a.md")), "x" + long_doc("aword"));
    app.reset();
    struct sigaction after {};
    sigaction(SIGHUP, nullptr, &after);
    EXPECT_EQ(after.sa_handler, SIG_DFL) << "a closed window gives the signal back";

    // A clean window quits without asking and removes its socket.
    app = start_app({path("a.md")});
    ASSERT_TRUE(app);
    struct stat st;
    // The socket exists while the app runs, and is gone after its reset.
    ASSERT_EQ(stat(App::socket_path().c_str(), &st), 0);
    ASSERT_EQ(raise(SIGHUP), 0);
    ASSERT_TRUE(step_until([&] { return !app->running; })) << "the hang-up never ended the loop";
    app.reset();
    EXPECT_NE(stat(App::socket_path().c_str(), &st), 0);
}

TEST_F(AppTest, AHangUpThatIsIgnoredStaysIgnored)
{
    SavedHangupDisposition saved;
    // An ignored SIGHUP stays ignored, so the raise below does nothing.
    signal(SIGHUP, SIG_IGN);
    app = start_app({path("a.md")});
    ASSERT_TRUE(app);
    struct sigaction now {};
    sigaction(SIGHUP, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    ASSERT_EQ(raise(SIGHUP), 0);
    step();
    EXPECT_TRUE(app->running);
}

TEST_F(AppTest, EscapeClearsThePreviewSelectionThenQuits)
{
    app = start_app({path("a.md")});
    ASSERT_TRUE(app);
    step();
    // Ctrl+A selects the whole preview, and the copy starts with the heading line.
    push_key(SDLK_A, SDL_KMOD_LCTRL);
    step();
    ASSERT_TRUE(app->renderer.has_selection());
    push_key(SDLK_C, SDL_KMOD_RCTRL);
    step();
    // The clipboard text is allocated by SDL, so it is freed with SDL_free; null is read as "".
    char* clip = SDL_GetClipboardText();
    EXPECT_EQ(std::string(clip ? clip : ""), app->renderer.selection_text());
    EXPECT_EQ(std::string(clip ? clip : "").rfind("aword\n", 0), 0u);
    SDL_free(clip);
    // The first Escape clears the selection; only the second quits.
    push_key(SDLK_ESCAPE);
    step();
    EXPECT_FALSE(app->renderer.has_selection());
    EXPECT_TRUE(app->running);
    push_key(SDLK_ESCAPE);
    step();
    EXPECT_FALSE(app->running);
}

TEST_F(AppTest, PreviewCaretKeysAndClicks)
{
    app = start_app({path("a.md")});
    ASSERT_TRUE(app);
    step();
    // Ctrl+Home goes to the start, and Shift+End selects the heading line.
    push_key(SDLK_HOME, SDL_KMOD_LCTRL);
    push_key(SDLK_END, static_cast<SDL_Keymod>(SDL_KMOD_LSHIFT));
    step();
    EXPECT_EQ(app->renderer.selection_text(), "aword");
    // One character to the right on the next line: 1 byte, as the text is ASCII.
    push_key(SDLK_DOWN, SDL_KMOD_NONE);
    push_key(SDLK_RIGHT, SDL_KMOD_LSHIFT);
    step();
    EXPECT_EQ(app->renderer.selection_text().size(), 1u);

    const Renderer::TextPiece& p = app->renderer.pieces.at(0);
    // Pieces lie in content coordinates, so the scroll offset is taken off for window coordinates.
    const float x = p.x + 2, y = p.y + 2 - app->renderer.get_scroll_y();
    // A double click selects the word under it.
    push_button(true, x, y, SDL_BUTTON_LEFT, 2);
    push_button(false, x, y);
    step();
    EXPECT_EQ(app->renderer.selection_text(), "aword");

    // A drag from the heading into the first paragraph.
    const Renderer::TextPiece* para = nullptr;
    for (const Renderer::TextPiece& q : app->renderer.pieces)
        if (q.text == "paragraph") {
            para = &q;
            break;
        }
    ASSERT_NE(para, nullptr);
    // Pressed just left of the heading and released on the last pixel of "paragraph". The
    // selection joins the two blocks with a newline.
    push_button(true, x - 1, y);
    push_motion(para->x + para->w - 1, para->y + 2);
    push_button(false, para->x + para->w - 1, para->y + 2);
    step();
    EXPECT_FALSE(app->renderer.dragging);
    EXPECT_EQ(app->renderer.selection_text(), "aword\naword paragraph");

    // A Shift-click moves the caret and keeps the anchor; a triple click
    // takes the whole line.
    push_button(true, x - 1, y);
    push_button(false, x - 1, y);
    step();
    // Shift counts as held for this click only, so later events are not shifted.
    SDL_SetModState(SDL_KMOD_LSHIFT);
    push_button(true, para->x + para->w - 1, para->y + 2);
    push_button(false, para->x + para->w - 1, para->y + 2);
    step();
    SDL_SetModState(SDL_KMOD_NONE);
    EXPECT_EQ(app->renderer.selection_text(), "aword\naword paragraph");
    // A triple click takes the whole line "aword paragraph 0".
    push_button(true, para->x + 2, para->y + 2, SDL_BUTTON_LEFT, 3);
    push_button(false, para->x + 2, para->y + 2);
    step();
    EXPECT_EQ(app->renderer.selection_text(), "aword paragraph 0");
    push_key(SDLK_ESCAPE);
    step();
    EXPECT_FALSE(app->renderer.has_selection());
}

TEST_F(AppTest, EditorModeKeepsCopyAndSelectAllForTheSource)
{
    write_file(path("a.md"), "src\n");
    app = start_app({path("a.md")}, Mode::Editor);
    ASSERT_TRUE(app);
    step();
    // In the editor, Ctrl+A selects the source buffer, not the preview.
    push_key(SDLK_A, SDL_KMOD_LCTRL);
    step();
    EXPECT_FALSE(app->renderer.has_selection());
    EXPECT_TRUE(app->tabs[0].edit.has_selection());
}

TEST_F(AppTest, MouseOnTabsPenButtonAndDivider)
{
    app = start_app({path("a.md"), path("b.md")});
    ASSERT_TRUE(app);
    step();
    ASSERT_EQ(app->tab_rects.size(), 2u);
    push_button(true, app->tab_rects[0].x + 3, 20);
    step();
    EXPECT_EQ(app->active_tab, 0);
    // 30 px right of the last tab hits no tab.
    push_button(true, app->tab_rects[1].x + app->tab_rects[1].w + 30, 20);
    step();
    EXPECT_EQ(app->active_tab, 0) << "right of the last tab nothing happens";

    // The pen button's place in the window as the test starts it.
    push_motion(860, 660);
    step();
    EXPECT_TRUE(app->pen_hover);
    push_button(true, 860, 660);
    step();
    EXPECT_EQ(app->mode, Mode::Editor);
    push_motion(861, 660);
    step();
    EXPECT_FALSE(app->pen_hover) << "editor mode has no pen button";

    const SDL_FRect d = app->divider_rect();
    EXPECT_FLOAT_EQ(d.x, 447);
    push_button(true, d.x + 2, 300);
    // Dragging past either edge clamps the ratio to 0.15 or 0.85.
    push_motion(-50, 300);
    step();
    EXPECT_FLOAT_EQ(app->split_ratio, 0.15f);
    push_motion(5000, 300);
    // The release ends the drag, so the motion after it moves nothing.
    push_button(false, 5000, 300);
    push_motion(100, 300);
    step();
    EXPECT_FLOAT_EQ(app->split_ratio, 0.85f);
    EXPECT_FALSE(app->dragging_divider);

    // Cleared so that stale rectangles cannot be hit once no tab is left.
    app->tab_rects.clear();
    app->close_tab(0);
    app->close_tab(0);
    app->set_mode(Mode::Viewer);
    push_button(true, 860, 660);
    step();
    EXPECT_EQ(app->mode, Mode::Editor) << "the pen button's place works without a tab";
}

TEST_F(AppTest, WheelScrollsThePreview)
{
    app = start_app({path("a.md")});
    ASSERT_TRUE(app);
    step();
    SDL_Event e{};
    e.type = SDL_EVENT_MOUSE_WHEEL;
    e.wheel.y = -3;
    SDL_PushEvent(&e);
    step();
    // Three notches give 120, that is 40 per notch.
    EXPECT_FLOAT_EQ(app->renderer.get_scroll_y(), 120);
}

TEST_F(AppTest, PanesSqueezedToNothingAreNotDrawn)
{
    app = start_app({path("a.md")}, Mode::Editor);
    ASSERT_TRUE(app);
    SDL_SetWindowSize(app->window, 6, 40);
    // The resize reaches the output asynchronously, so up to 20 passes wait for the 6-pixel width.
    for (int i = 0; i < 20; ++i) {
        SDL_Delay(5);
        step();
        int w = 0, h = 0;
        SDL_GetCurrentRenderOutputSize(app->sdl_renderer, &w, &h);
        if (w == 6) break;
    }
    ASSERT_LE(app->preview_rect().w, 0);
    ASSERT_LE(app->editor_rect().w, 0);
    // Layout and line cache are emptied, so only what the next passes build is seen. With no width
    // left, they build nothing.
    app->renderer.clear_layout();
    app->editor_view.invalidate();
    step(3);
    EXPECT_FALSE(app->renderer.layout_valid);
    EXPECT_TRUE(app->editor_view.line_cache.empty());
}

TEST_F(AppTest, TexturesGoBeforeTheSdlRenderer)
{
    app = start_app({path("a.md"), path("b.md")}, Mode::Editor);
    ASSERT_TRUE(app);
    step(2);
    ASSERT_FALSE(app->renderer.pieces.empty());
    // Any error seen after the reset then comes from the teardown itself.
    SDL_ClearError();
    app.reset();
    EXPECT_EQ(std::string(SDL_GetError()).find("texture"), std::string::npos)
        << "a texture was destroyed after its renderer: " << SDL_GetError();
}

TEST_F(AppTest, DialogChoicesOpenOnTheMainLoop)
{
    app = start_app({});
    ASSERT_TRUE(app);
    {
        // The queue is shared with the dialog's thread under its mutex; a path left there opens
        // only on the next pass.
        std::lock_guard<std::mutex> lock(app->dialog_queue->mutex);
        app->dialog_queue->paths.push_back(path("b.md"));
    }
    EXPECT_TRUE(app->tabs.empty());
    step();
    ASSERT_EQ(app->tabs.size(), 1u);
    EXPECT_EQ(window_title(*app), "Lumra - b.md");
}

TEST_F(AppTest, PrintingWithoutATabDoesNothing)
{
    app = start_app({});
    ASSERT_TRUE(app);
    LogCapture log;
    // With no tab, Ctrl+P logs nothing and writes no print.html under the isolated home's default
    // data directory.
    push_key(SDLK_P, SDL_KMOD_LCTRL);
    step();
    EXPECT_TRUE(log.lines.empty());
    struct stat st;
    EXPECT_NE(stat((isolate_environment() + "/home/.local/share/lumra/print.html").c_str(), &st),
              0);
}

}  // namespace
}  // namespace lumra
