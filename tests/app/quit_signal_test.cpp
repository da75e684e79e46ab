// SIGHUP, SIGINT and SIGTERM in a real App under the offscreen driver, with
// SDL's own signal handlers left out as the program's start leaves them out:
// each signal asks to quit, and a burst of them joins one request.
#include "app_support.h"

#include "support/desktop.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <functional>
#include <string>

namespace lumra {
namespace {

using namespace lumra::test;

struct QuitSignal {
    int number;
    const char* name;
};

constexpr QuitSignal kQuitSignals[] = {{SIGHUP, "SIGHUP"}, {SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}};

// Restores the dispositions of the quit signals when a test ends.
class SavedDispositions {
public:
    SavedDispositions()
    {
        for (int i = 0; i < 3; ++i) sigaction(kQuitSignals[i].number, nullptr, &saved_[i]);
    }
    ~SavedDispositions()
    {
        for (int i = 0; i < 3; ++i) sigaction(kQuitSignals[i].number, &saved_[i], nullptr);
    }

private:
    struct sigaction saved_[3] {};
};

class QuitSignalTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Before SDL starts in this process, as the program's start sets it.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        for (const QuitSignal& s : kQuitSignals) signal(s.number, SIG_DFL);
        dir = make_temp_dir("quit-signal");
        ASSERT_FALSE(dir.empty());
        write_file(dir + "/a.md", "# a\n\nheld\n");
    }
    void TearDown() override { app.reset(); }

    // Runs loop passes until `done` holds; false after the deadline.
    bool step_until(const std::function<bool()>& done)
    {
        return wait_until([&] {
            app->step();
            return done();
        });
    }

    SavedDispositions saved;
    std::string dir;
    std::unique_ptr<App> app;
};

TEST_F(QuitSignalTest, SignalsDuringThePromptJoinOneMoreRequest)
{
    constexpr int kBurst = 4;
    for (const QuitSignal& s : kQuitSignals) {
        SCOPED_TRACE(s.name);
        app = start_app({dir + "/a.md"}, Mode::Editor);
        ASSERT_TRUE(app);
        push_text("x");
        app->step();
        ASSERT_TRUE(app->tabs[0].edit.dirty);
        int asked = 0;
        UnsavedAnswer answer = UnsavedAnswer::Cancel;
        app->unsaved_prompt = [&](const std::string&) {
            if (++asked == 1)
                for (int k = 0; k < kBurst; ++k) raise(s.number);
            return answer;
        };

        ASSERT_EQ(raise(s.number), 0);
        ASSERT_TRUE(step_until([&] { return asked >= 2; })) << "the signals during the prompt never asked again";
        EXPECT_EQ(asked, 2) << "the burst gave more than one request";
        EXPECT_TRUE(app->running);

        // The next signal is a request of its own.
        answer = UnsavedAnswer::Discard;
        ASSERT_EQ(raise(s.number), 0);
        ASSERT_TRUE(step_until([&] { return !app->running; })) << "the signal after the burst never ended the loop";
        EXPECT_EQ(asked, 3);
        EXPECT_EQ(read_file(dir + "/a.md"), "# a\n\nheld\n");
        app.reset();
    }
}

TEST_F(QuitSignalTest, EachSignalEndsACleanWindowUnlessIgnoredAtStart)
{
    for (const QuitSignal& s : kQuitSignals) {
        for (bool ignored : {false, true}) {
            SCOPED_TRACE(std::string(s.name) + (ignored ? " ignored" : ""));
            signal(s.number, ignored ? SIG_IGN : SIG_DFL);
            app = start_app({dir + "/a.md"});
            ASSERT_TRUE(app);
            ASSERT_EQ(raise(s.number), 0);
            if (ignored) {
                app->step();
                EXPECT_TRUE(app->running);
                struct sigaction now {};
                sigaction(s.number, nullptr, &now);
                EXPECT_EQ(now.sa_handler, SIG_IGN) << "the window took over an ignored signal";
            } else {
                EXPECT_TRUE(step_until([&] { return !app->running; })) << "the signal never ended the loop";
            }
            app.reset();
            struct sigaction after {};
            sigaction(s.number, nullptr, &after);
            EXPECT_EQ(after.sa_handler, ignored ? SIG_IGN : SIG_DFL) << "a closed window gives the signal back";
            signal(s.number, SIG_DFL);
        }
    }
}

}  // namespace
}  // namespace lumra
