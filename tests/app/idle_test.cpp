// The main loop skips drawing a pass in which nothing changed, and draws for
// every kind of change: events, a due refresh, the dialog's choices, state
// changed from outside the loop, drags and the source caret's blink.
#include "app_support.h"

#include "support/desktop.h"
#include "support/headless.h"

#include <gtest/gtest.h>

#include <thread>

namespace lumra {
namespace {

using namespace lumra::test;

// The caret's phases are numbered from the clock's start; a phase turns every 500 ms.
uint64_t blink_count() { return SDL_GetTicks() / 500; }
int blink_phase() { return static_cast<int>(blink_count() % 2); }

// Waits for the start of the next caret phase, so that the following few
// passes all fall within one phase.
void wait_for_phase_edge()
{
    const int phase = blink_phase();
    while (blink_phase() == phase) SDL_Delay(2);
}

class AppIdleTest : public testing::Test {
protected:
    void SetUp() override
    {
        dir = make_temp_dir("idle");
        std::string text = "# Idle\n\n";
        for (int i = 0; i < 60; ++i) text += "paragraph " + std::to_string(i) + "\n\n";
        write_file(dir + "/a.md", text);
        write_file(dir + "/b.md", "# Other\n");
    }

    // Runs passes until one presents nothing; the frames before it settle
    // the layout, the scroll range and the window after its last window event.
    void settle()
    {
        for (int i = 0; i < 400; ++i) {
            const uint64_t before = app->frames_presented;
            app->step();
            if (app->frames_presented == before) return;
            SDL_Delay(2);
        }
        FAIL() << "every pass keeps drawing";
    }

    // Frames presented by `passes` passes.
    uint64_t frames(int passes = 1)
    {
        const uint64_t before = app->frames_presented;
        for (int i = 0; i < passes; ++i) app->step();
        return app->frames_presented - before;
    }

    std::string dir;
    std::unique_ptr<App> app;
};

TEST_F(AppIdleTest, UnchangedPassesPresentNothing)
{
    app = start_app({dir + "/a.md"});
    ASSERT_TRUE(app);
    EXPECT_EQ(frames(), 1u) << "the first pass draws";
    settle();
    EXPECT_EQ(frames(5), 0u);
    // In viewer mode nothing blinks, so time alone never draws.
    wait_for_phase_edge();
    EXPECT_EQ(frames(2), 0u);
}

TEST_F(AppIdleTest, EveryEventDraws)
{
    app = start_app({dir + "/a.md"});
    ASSERT_TRUE(app);
    settle();
    SDL_Event exposed{};
    exposed.type = SDL_EVENT_WINDOW_EXPOSED;
    exposed.window.windowID = SDL_GetWindowID(app->window);
    SDL_PushEvent(&exposed);
    EXPECT_EQ(frames(), 1u) << "an event that changes nothing still draws";
    EXPECT_EQ(frames(), 1u) << "a window event draws for a while after";
    settle();
    EXPECT_EQ(frames(), 0u);

    SDL_Event wheel{};
    wheel.type = SDL_EVENT_MOUSE_WHEEL;
    wheel.wheel.y = -3;
    SDL_PushEvent(&wheel);
    EXPECT_EQ(frames(), 1u);
    EXPECT_GT(app->renderer.get_scroll_y(), 0);
    settle();

    push_key(SDLK_END, SDL_KMOD_LCTRL);
    EXPECT_EQ(frames(), 1u);
}

TEST_F(AppIdleTest, ADueRefreshAndDialogChoicesDraw)
{
    app = start_app({dir + "/a.md"});
    ASSERT_TRUE(app);
    settle();
    app->refresh_at = SDL_GetTicks();
    EXPECT_EQ(frames(), 1u) << "a due refresh draws even when it finds nothing to parse";
    EXPECT_EQ(app->refresh_at, 0u);
    EXPECT_EQ(frames(), 0u);

    app->refresh_at = SDL_GetTicks() + 60000;
    EXPECT_EQ(frames(2), 0u) << "a refresh that is not due yet changes nothing";
    app->refresh_at = 0;

    {
        std::lock_guard<std::mutex> lock(app->dialog_queue->mutex);
        app->dialog_queue->paths.push_back(dir + "/missing.md");
    }
    EXPECT_EQ(frames(), 1u) << "a choice draws even when its file cannot be opened";
    settle();
    {
        std::lock_guard<std::mutex> lock(app->dialog_queue->mutex);
        app->dialog_queue->paths.push_back(dir + "/b.md");
    }
    EXPECT_GE(frames(), 1u);
    EXPECT_EQ(app->tabs.size(), 2u);
    EXPECT_EQ(app->tab_rects.size(), 2u) << "the frame laid the new tab bar out";
}

TEST_F(AppIdleTest, ChangesMadeOutsideTheLoopDraw)
{
    app = start_app({dir + "/a.md", dir + "/b.md"});
    ASSERT_TRUE(app);
    settle();
    app->switch_tab(0);
    EXPECT_GE(frames(), 1u);
    settle();
    app->renderer.set_scroll_y(80);
    EXPECT_GE(frames(), 1u);
    settle();
    app->renderer.select_all();
    EXPECT_GE(frames(), 1u);
    settle();
    app->set_mode(Mode::Editor);
    EXPECT_GE(frames(), 1u);
    wait_for_phase_edge();
    settle();
    app->tabs[0].edit.set_caret(3, 0, false);
    EXPECT_GE(frames(), 1u);
    settle();
    SDL_SetWindowSize(app->window, 640, 480);
    bool drew_at_new_size = false;
    for (int i = 0; i < 20 && !drew_at_new_size; ++i) {
        SDL_Delay(5);
        const uint64_t before = app->frames_presented;
        app->step();
        int w = 0, h = 0;
        SDL_GetCurrentRenderOutputSize(app->sdl_renderer, &w, &h);
        drew_at_new_size = w == 640 && app->frames_presented > before;
    }
    EXPECT_TRUE(drew_at_new_size);
}

TEST_F(AppIdleTest, TheCaretBlinksOnlyInEditorMode)
{
    app = start_app({dir + "/a.md"}, Mode::Editor);
    ASSERT_TRUE(app);
    settle();
    // Passes that a loaded machine spreads over two phases are tried again.
    bool measured = false;
    for (int edge = 0; edge < 20 && !measured; ++edge) {
        wait_for_phase_edge();
        const uint64_t count = blink_count();
        const uint64_t at_edge = frames();
        const uint64_t after = frames(2);
        if (blink_count() != count) continue;
        EXPECT_EQ(at_edge, 1u) << "the phase edge draws";
        EXPECT_EQ(after, 0u) << "within one phase nothing changes";
        measured = true;
    }
    EXPECT_TRUE(measured);

    app->close_tab(0);
    settle();
    wait_for_phase_edge();
    EXPECT_EQ(frames(), 0u) << "without a tab there is no caret";
}

// The window's pixels as last presented.
std::vector<uint32_t> shown_pixels(App& app)
{
    std::vector<uint32_t> out;
    SDL_Surface* s = SDL_RenderReadPixels(app.sdl_renderer, nullptr);
    if (!s) return out;
    SDL_Surface* c = SDL_ConvertSurface(s, SDL_PIXELFORMAT_ARGB8888);
    SDL_DestroySurface(s);
    if (!c) return out;
    for (int y = 0; y < c->h; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(c->pixels) +
                                                            static_cast<size_t>(y) * c->pitch);
        out.insert(out.end(), row, row + c->w);
    }
    SDL_DestroySurface(c);
    return out;
}

// A whole frame drawn within one phase of the given caret, the next such
// phase when this one has turned; empty when a stalled machine let every try
// straddle an edge.
std::vector<uint32_t> whole_frame_in_phase(App& app, int phase)
{
    for (int tries = 0; tries < 10; ++tries) {
        while (blink_phase() != phase) SDL_Delay(2);
        const uint64_t count = blink_count();
        app.render();
        if (blink_count() == count) return shown_pixels(app);
    }
    return {};
}

TEST_F(AppIdleTest, BlinksFromKeptFramesShowWhatWholeFramesShow)
{
    app = start_app({dir + "/a.md"}, Mode::Editor);
    ASSERT_TRUE(app);
    app->tabs[0].edit.set_caret(2, 3, false);
    settle();
    app->render();
    // Idle edges keep one frame per phase and then copy them.  Each kind of
    // blink is compared once with a whole frame of the same caret, which
    // drops the kept frames, so that the next edge draws its kept frame again.
    // Only a drawing that straddles an edge is timed; reading pixels may take
    // longer than a phase on a loaded machine.
    std::vector<uint32_t> phases[2];
    bool compared_copy = false;
    bool compared_drawn = false;
    bool compare_next = false;
    for (int edge = 0; edge < 60 && !(compared_copy && compared_drawn); ++edge) {
        wait_for_phase_edge();
        const uint64_t count = blink_count();
        const int phase = static_cast<int>(count % 2);
        const uint64_t copies = app->blink_copies;
        const uint64_t drawn = frames();
        // A pass spread over two phases may show either caret.
        if (blink_count() != count) continue;
        // After a late whole frame this phase may already be shown.
        if (drawn == 0) continue;
        const bool copied = app->blink_copies > copies;
        const std::vector<uint32_t> blink = shown_pixels(*app);
        ASSERT_FALSE(blink.empty());
        phases[phase] = blink;
        if (!(copied ? !compared_copy : compare_next && !compared_drawn)) continue;
        const std::vector<uint32_t> whole = whole_frame_in_phase(*app, phase);
        compare_next = true;
        if (whole.empty()) continue;
        EXPECT_TRUE(blink == whole) << "edge " << edge << (copied ? ", copied" : ", drawn");
        (copied ? compared_copy : compared_drawn) = true;
    }
    EXPECT_TRUE(compared_copy);
    EXPECT_TRUE(compared_drawn);
    EXPECT_FALSE(phases[0] == phases[1]) << "the caret shows in one phase only";
}

TEST_F(AppIdleTest, DragsDrawEveryPass)
{
    app = start_app({dir + "/a.md"}, Mode::Editor);
    ASSERT_TRUE(app);
    settle();
    const SDL_FRect d = app->divider_rect();
    push_button(true, d.x + d.w / 2, d.y + 40);
    app->step();
    ASSERT_TRUE(app->dragging_divider);
    EXPECT_EQ(frames(3), 3u);
    push_button(false, d.x + d.w / 2, d.y + 40);
    app->step();
    EXPECT_FALSE(app->dragging_divider);

    app->set_mode(Mode::Viewer);
    settle();
    const SDL_FRect p = app->preview_rect();
    push_button(true, p.x + 60, p.y + 20);
    app->step();
    ASSERT_TRUE(app->renderer.dragging);
    EXPECT_EQ(frames(3), 3u);
    push_button(false, p.x + 60, p.y + 20);
    app->step();
    settle();
    EXPECT_EQ(frames(2), 0u);
}

TEST_F(AppIdleTest, AResizeBurstLaysOutOnceAtTheLastWidth)
{
    app = start_app({dir + "/a.md"});
    ASSERT_TRUE(app);
    settle();
    const uint64_t before = app->renderer.layouts_made;
    for (int w : {820, 760, 700, 640}) SDL_SetWindowSize(app->window, w, 480);
    bool at_last_width = false;
    for (int i = 0; i < 400 && !at_last_width; ++i) {
        app->step();
        at_last_width = app->renderer.layout_width == 640;
        if (!at_last_width) SDL_Delay(2);
    }
    ASSERT_TRUE(at_last_width);
    EXPECT_EQ(app->renderer.layouts_made - before, 1u) << "no layout at a width already passed";
    settle();
    EXPECT_EQ(app->renderer.layouts_made - before, 1u);
}

TEST_F(AppIdleTest, TheWaitLastsUntilTheNextDueMoment)
{
    app = start_app({dir + "/a.md"});
    ASSERT_TRUE(app);
    EXPECT_EQ(app->wait_timeout_ms(), 4) << "before the first frame every pass draws";
    settle();
    EXPECT_EQ(app->wait_timeout_ms(), -1) << "a settled viewer waits for an event";

    app->refresh_at = SDL_GetTicks() + 5000;
    const int64_t refresh = app->wait_timeout_ms();
    EXPECT_GT(refresh, 4000);
    EXPECT_LE(refresh, 5000);
    app->refresh_at = SDL_GetTicks() - 1;
    EXPECT_EQ(app->wait_timeout_ms(), 0) << "an overdue refresh runs at once";
    app->refresh_at = 0;

    app->set_mode(Mode::Editor);
    settle();
    const int64_t blink = app->wait_timeout_ms();
    EXPECT_GE(blink, 1);
    EXPECT_LE(blink, 501) << "the caret's next phase edge";
    app->refresh_at = SDL_GetTicks() + 60000;
    EXPECT_LE(app->wait_timeout_ms(), 501) << "the nearer of refresh and blink";
    app->refresh_at = 0;

    const SDL_FRect d = app->divider_rect();
    push_button(true, d.x + d.w / 2, d.y + 40);
    app->step();
    ASSERT_TRUE(app->dragging_divider);
    EXPECT_EQ(app->wait_timeout_ms(), 4) << "a drag draws every pass";
}

TEST_F(AppIdleTest, TheSocketAndTheDialogWakeTheWait)
{
    app = start_app({dir + "/a.md"});
    ASSERT_TRUE(app);
    ASSERT_GE(app->ipc_fd, 0);
    settle();
    // Long enough that only a wake, never the bound, can end these waits.
    app->max_wait_ms = 60000;
    for (const char* name : {"/b.md", "/c.md"}) {
        write_file(dir + name, "# Handed over\n");
        ASSERT_TRUE(App::try_send_to_existing({dir + name}, Mode::Viewer));
        EXPECT_TRUE(app->wait_for_work()) << name << ": the connection woke the wait";
        app->step();
        EXPECT_EQ(app->tabs.back().path, dir + name);
    }
    EXPECT_EQ(app->tabs.size(), 3u);

    settle();
    std::thread chooser([q = app->dialog_queue, path = dir + "/a.md"] { q->add(path); });
    EXPECT_TRUE(app->wait_for_work()) << "the dialog's choice woke the wait";
    chooser.join();
    app->step();
    EXPECT_EQ(app->active_tab, 0) << "the chosen file, already open, is activated";

    settle();
    app->max_wait_ms = 20;
    EXPECT_FALSE(app->wait_for_work()) << "nothing to do: the wait runs to its bound";
    EXPECT_EQ(frames(), 0u) << "and the wake-up alone draws nothing";
}

}  // namespace
}  // namespace lumra
