// Stands in for printing while the page export is not part of the build.
#include "app/app.h"

namespace lumra {

void App::print_active_tab()
{
    if (active_tab < 0 || active_tab >= static_cast<int>(tabs.size())) return;
    SDL_Log("Print: this build has no page export");
}

}  // namespace lumra
