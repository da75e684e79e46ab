// A tab's file changed under it by another program: the save asks before it
// writes, and by default writes nothing; a clean tab opened again reads the
// file again; the editor measures a changed file again before it reads it.
#include "app_support.h"
#include "save_support.h"

#include "support/desktop.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace lumra {
namespace {

using namespace lumra::test;

std::string first_text(const Renderer& r)
{
    return r.blocks().empty() || r.blocks()[0].spans.empty() ? "" : r.blocks()[0].spans[0].text;
}

// Another program's text put in place of `path` by rename, as editors save.
void rename_over(const std::string& path, const std::string& text)
{
    write_file(path + ".theirs", text);
    ASSERT_EQ(rename((path + ".theirs").c_str(), path.c_str()), 0);
}

class SaveChangedTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Real, since the question names what a name reaches by its real path.
        char* real = realpath(make_temp_dir("save-changed").c_str(), nullptr);
        ASSERT_NE(real, nullptr);
        dir = real;
        free(real);
        write_file(path("a.md"), "# alpha\n");
    }
    std::string path(const std::string& name) const { return dir + "/" + name; }

    // Opens `name` in the editor, types "mine " and answers the question
    // before a save over a changed file with what `answer` holds then.
    void open_and_type(const std::string& name)
    {
        app = start_app({name}, Mode::Editor);
        ASSERT_TRUE(app);
        app->changed_prompt = [this](const std::string& message) {
            questions.push_back(message);
            return answer;
        };
        push_text("mine ");
        app->step();
        ASSERT_TRUE(dirty());
    }
    void save()
    {
        push_key(SDLK_S, SDL_KMOD_LCTRL);
        app->step();
    }
    bool dirty() const { return app->tabs[static_cast<size_t>(app->active_tab)].edit.dirty; }

    std::string dir;
    std::unique_ptr<App> app;
    ChangedAnswer answer = ChangedAnswer::Keep;
    std::vector<std::string> questions;
};

struct ChangeCase {
    const char* what;
    bool through_link;                                    // the tab reads a.md through link.md
    std::function<void(const std::string& dir)> change;  // what another program does in the folder
    const char* changed;                                  // the file holding the other program's text
    const char* reached;                                  // the path the question names as reached now
};

// Each change is asked about before the save writes; the default answer
// keeps both texts and the mark, the other writes over what is there now.
TEST_F(SaveChangedTest, AFileChangedSinceItsTabReadItIsAskedAbout)
{
    const ChangeCase cases[] = {
        {"deleted and written again", false,
         [](const std::string& d) {
             ASSERT_EQ(unlink((d + "/a.md").c_str()), 0);
             write_file(d + "/a.md", "theirs\n");
         },
         "a.md", "a.md"},
        {"renamed over", false, [](const std::string& d) { rename_over(d + "/a.md", "theirs\n"); }, "a.md",
         "a.md"},
        {"written in place", false, [](const std::string& d) { write_file(d + "/a.md", "theirs\n"); }, "a.md",
         "a.md"},
        {"a link pointed at another file", true,
         [](const std::string& d) {
             write_file(d + "/c.md", "theirs\n");
             ASSERT_EQ(unlink((d + "/link.md").c_str()), 0);
             ASSERT_EQ(symlink("c.md", (d + "/link.md").c_str()), 0);
         },
         "c.md", "c.md"},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        questions.clear();
        ASSERT_EQ(symlink("a.md", path("link.md").c_str()), 0);
        const std::string name = path(c.through_link ? "link.md" : "a.md");
        open_and_type(name);
        c.change(dir);

        answer = ChangedAnswer::Keep;
        save();
        ASSERT_EQ(questions.size(), 1u) << "the save did not ask";
        EXPECT_NE(questions[0].find(name + " changed since this tab read it"), std::string::npos) << questions[0];
        EXPECT_NE(questions[0].find("reaches " + path(c.reached)), std::string::npos) << questions[0];
        EXPECT_EQ(read_file(path(c.changed)), "theirs\n");
        if (c.through_link) {
            EXPECT_EQ(read_file(path("a.md")), "# alpha\n");
        }
        EXPECT_TRUE(dirty());
        EXPECT_NE(window_title(*app).find(" *"), std::string::npos);
        EXPECT_EQ(app->tabs[0].edit.text(), "mine # alpha\n");

        answer = ChangedAnswer::SaveOver;
        save();
        EXPECT_EQ(questions.size(), 2u);
        EXPECT_EQ(read_file(path(c.changed)), "mine # alpha\n");
        EXPECT_FALSE(dirty());

        // What the tab saved is the file it holds now: the next save asks nothing.
        push_text("more ");
        save();
        EXPECT_EQ(questions.size(), 2u);
        EXPECT_EQ(read_file(path(c.changed)), "mine more # alpha\n");
        app.reset();
    }
}

// Without a message box the question has no answer, so nothing is written;
// a file that was removed is not made again unasked; closing the tab over
// such a save leaves it open.
TEST_F(SaveChangedTest, WithoutAnAnswerNothingIsWritten)
{
    open_and_type(path("a.md"));
    rename_over(path("a.md"), "theirs\n");
    app->changed_prompt = nullptr;
    LogCapture log;
    save();
    EXPECT_TRUE(log.contains("Cannot ask whether to save over " + path("a.md") + ", so it is not saved"));
    EXPECT_EQ(read_file(path("a.md")), "theirs\n");
    EXPECT_TRUE(dirty());

    ASSERT_EQ(unlink(path("a.md").c_str()), 0);
    save();
    struct stat st;
    EXPECT_NE(stat(path("a.md").c_str(), &st), 0) << "a removed file was made again unasked";

    app->unsaved_prompt = [](const std::string&) { return UnsavedAnswer::Save; };
    app->request_close_tab(0);
    EXPECT_EQ(app->tabs.size(), 1u) << "the tab closed though its text was not saved";
    EXPECT_TRUE(dirty());
}

// A clean tab whose file was replaced reads it again when its name is opened
// again, in the viewer and in the editor; a tab with unsaved edits keeps them
// and its save asks.
TEST_F(SaveChangedTest, AReplacedFileOpenedAgainIsReadAgain)
{
    app = start_app({path("a.md")});
    ASSERT_TRUE(app);
    app->changed_prompt = [this](const std::string& message) {
        questions.push_back(message);
        return ChangedAnswer::Keep;
    };
    rename_over(path("a.md"), "# beta\n");
    app->open_tab(path("a.md"));
    ASSERT_EQ(app->tabs.size(), 1u);
    EXPECT_EQ(first_text(app->renderer), "beta");
    app->set_mode(Mode::Editor);
    EXPECT_EQ(app->tabs[0].edit.text(), "# beta\n");

    rename_over(path("a.md"), "# gamma\n");
    app->open_tab(path("a.md"));
    EXPECT_EQ(app->tabs[0].edit.text(), "# gamma\n");
    EXPECT_EQ(first_text(app->renderer), "gamma");
    EXPECT_EQ(window_title(*app), "Lumra - a.md  [editor]");

    push_text("x");
    app->step();
    rename_over(path("a.md"), "# delta\n");
    app->open_tab(path("a.md"));
    EXPECT_EQ(app->tabs[0].edit.text(), "x# gamma\n") << "unsaved edits were dropped";
    push_key(SDLK_S, SDL_KMOD_LCTRL);
    app->step();
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_EQ(read_file(path("a.md")), "# delta\n");
    EXPECT_TRUE(app->tabs[0].edit.dirty);
}

std::string prose(size_t bytes, const std::string& line)
{
    std::string text;
    while (text.size() + line.size() <= bytes) text += line;
    text.append(bytes - text.size(), 'z');
    return text;
}

void set_mtime(const std::string& path, const timespec& when)
{
    const timespec times[2] = {when, when};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

timespec mtime_of(const std::string& path)
{
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mtim;
}

// The memory rule admitted a file when its tab opened; rewritten since at
// the same size, in place or as another file, it is measured again before
// the editor reads it.
TEST_F(SaveChangedTest, AFileRewrittenAtTheSameSizeIsMeasuredAgain)
{
    static std::uint64_t available = UINT64_MAX;
    const size_t size = 4'000'000;
    const std::string first = prose(size, "# small\n\n");
    const std::string second = prose(size, "A line of plain prose that goes on for a while here.\n");
    struct Case {
        const char* what;
        bool replaced;
    };
    for (const Case c : {Case{"in place, with a new modification time", false},
                         Case{"by another file of the same time", true}}) {
        SCOPED_TRACE(c.what);
        available = UINT64_MAX;
        write_file(path("same.md"), first);
        app = start_app({path("same.md")});
        ASSERT_TRUE(app);
        app->available_memory = [] { return available; };
        const timespec admitted = mtime_of(path("same.md"));
        if (c.replaced) {
            rename_over(path("same.md"), second);
            set_mtime(path("same.md"), admitted);
        } else {
            write_file(path("same.md"), second);
            set_mtime(path("same.md"), timespec{admitted.tv_sec + 10, admitted.tv_nsec});
        }
        available = 32'000'000;
        LogCapture log;
        app->set_mode(Mode::Editor);
        EXPECT_TRUE(log.contains("Could not read " + path("same.md") + ": too large for the memory available"));
        EXPECT_FALSE(app->tabs[0].edit.loaded) << "the rewritten file was read unmeasured";
        available = UINT64_MAX;
        app->switch_tab(0);
        EXPECT_EQ(app->tabs[0].edit.text(), second);
        app.reset();
    }
}

}  // namespace
}  // namespace lumra
