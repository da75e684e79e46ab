// lumra's entry point: the command line, the hand-off to a running window,
// library start-up, the App's run and the shutdown in order.
#include "app/app.h"
#include "app/command_line.h"
#include "app/heap_tuning.h"
#include "update/update.h"

#include <SDL3/SDL.h>
#include <SDL3_ttf/SDL_ttf.h>

#include <cstdio>
#include <memory>

namespace {

// The App goes first, then SDL3_ttf, then SDL3, on every path that built it.
int run_window(const lumra::CommandLine& cl, char** argv, bool restarted)
{
    // The restarted process continues its first run, which already tried the
    // hand-off; only a start that opens a window restarts.
    if (!restarted) {
        if (lumra::App::try_send_to_existing(cl.files, cl.mode)) return 0;
        lumra::restart_with_huge_page_heap(argv);
    }
    SDL_SetAppMetadata("Lumra", lumra::version(), "lumra");
    SDL_SetHint("SDL_APP_ID", "lumra");
    // The window's quit-signal watch takes SIGINT and SIGTERM as it takes SIGHUP.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (!SDL_Init(SDL_INIT_VIDEO)) {
        SDL_Log("Failed to initialize SDL: %s", SDL_GetError());
        return 1;
    }
    if (!TTF_Init()) {
        SDL_Log("Failed to initialize SDL_ttf: %s", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    auto app = std::make_unique<lumra::App>();
    app->mode = cl.mode;
    int status = 0;
    if (app->init(cl.files)) {
        app->run();
    } else {
        SDL_Log("Failed to initialize application");
        status = 1;
    }
    app.reset();
    TTF_Quit();
    SDL_Quit();
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    // First of all, so that no child ever sees the restart's environment.
    const bool restarted = lumra::resume_after_heap_restart();
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const lumra::CommandLine cl = lumra::parse_command_line(args);
    switch (cl.action) {
    case lumra::StartAction::PrintVersion:
        std::printf("%s", lumra::version_text(lumra::version()).c_str());
        return 0;
    case lumra::StartAction::PrintHelp:
        std::printf("%s", lumra::help_text(lumra::version()).c_str());
        return 0;
    case lumra::StartAction::Update:
        return lumra::run_self_update();
    case lumra::StartAction::CheckUpdate:
        return lumra::print_update_status();
    case lumra::StartAction::BgUpdateCheck:
        return lumra::run_background_check();
    case lumra::StartAction::Run:
        break;
    }
    return run_window(cl, argv, restarted);
}
