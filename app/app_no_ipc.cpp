// Stands in for the hand-off while the socket library is not part of the
// build: every start opens a window of its own.
#include "app/app.h"

namespace lumra {

struct IpcListener {};

void App::IpcListenerDeleter::operator()(IpcListener* l) const { delete l; }
std::string App::socket_path() { return {}; }
bool App::try_send_to_existing(const std::vector<std::string>&, Mode) { return false; }
void App::setup_ipc_listener() {}
bool App::check_ipc() { return false; }
void App::cleanup_ipc() { ipc_fd = -1; }

}  // namespace lumra
