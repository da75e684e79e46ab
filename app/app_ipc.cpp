// The App's side of the single-instance hand-off.
#include "app/app.h"

#include "app/ipc.h"

namespace lumra {

void App::IpcListenerDeleter::operator()(IpcListener* l) const { delete l; }

std::string App::socket_path() { return ipc_socket_path(); }

// The mode travels as a flag that is true only for the editor; the result is whatever
// try_send_handoff reports.
bool App::try_send_to_existing(const std::vector<std::string>& files, Mode mode)
{
    return try_send_handoff(files, mode == Mode::Editor);
}

void App::setup_ipc_listener()
{
    // The listener is kept only when setup on the socket path succeeds; otherwise it is freed here
    // and ipc_ and ipc_fd stay as they were.
    auto listener = std::unique_ptr<IpcListener, IpcListenerDeleter>(new IpcListener);
    if (!listener->setup(socket_path())) return;
    ipc_fd = listener->fd;
    ipc_ = std::move(listener);
}

bool App::check_ipc()
{
    if (!ipc_) return false;
    // Any served command makes the result true, which step() counts as a change.
    const std::vector<IpcCommand> commands = ipc_->serve();
    for (const IpcCommand& c : commands) {
        switch (c.kind) {
        case IpcCommand::Kind::Raise: SDL_RaiseWindow(window); break;
        case IpcCommand::Kind::Open: open_tab(c.path); break;
        case IpcCommand::Kind::ModeEditor: set_mode(Mode::Editor); break;
        case IpcCommand::Kind::ModeViewer: set_mode(Mode::Viewer); break;
        }
    }
    return !commands.empty();
}

void App::cleanup_ipc()
{
    // cleanup() runs before the listener is freed, and ipc_fd always ends as -1.
    if (ipc_) ipc_->cleanup();
    ipc_.reset();
    ipc_fd = -1;
}

}  // namespace lumra
