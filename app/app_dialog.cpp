// The open-file dialog, whose answer may come on another thread.
#include "app/app.h"

namespace lumra {

namespace {

// What the dialog callback holds: the queue outlives the App if the dialog
// answers after the window is gone.
struct DialogTicket {
    std::shared_ptr<DialogQueue> queue;
};

}  // namespace

void App::open_file_dialog()
{
    static const SDL_DialogFileFilter filters[] = {
        {"Markdown files", "md;markdown;txt"},
        {"All files", "*"},
    };
    auto* ticket = new DialogTicket{dialog_queue};
    SDL_ShowOpenFileDialog(&App::file_dialog_callback, ticket, window, filters, 2, nullptr,
                           false);
}

void App::file_dialog_callback(void* userdata, const char* const* filelist, int filter)
{
    (void)filter;
    auto* ticket = static_cast<DialogTicket*>(userdata);
    // Some backends report a cancel as one empty name rather than an empty list.
    if (filelist && filelist[0] && filelist[0][0]) ticket->queue->add(filelist[0]);
    delete ticket;
}

bool App::open_dialog_choices()
{
    std::vector<std::string> paths;
    {
        std::lock_guard<std::mutex> lock(dialog_queue->mutex);
        paths.swap(dialog_queue->paths);
    }
    for (const std::string& p : paths) open_tab(p);
    return !paths.empty();
}

}  // namespace lumra
