// Printing: the active document as a page that the browser prints.
#include "app/app.h"

#include "app/print_file.h"
#include "export/html_export.h"

namespace lumra {

void App::print_active_tab()
{
    if (active_tab < 0 || active_tab >= static_cast<int>(tabs.size())) return;
    // The page shows every edit made so far, also one whose refresh is not due yet.
    finish_refresh();
    const Tab& t = tabs[static_cast<size_t>(active_tab)];
    const std::string html = document_to_html(*t.doc, renderer.theme, t.title);
    std::string pref_dir;
    if (char* pref = SDL_GetPrefPath(nullptr, "lumra")) {
        pref_dir = pref;
        SDL_free(pref);
    }
    std::string path;
    switch (write_print_page(html, pref_dir, "/tmp", &path, &print_fallback_page)) {
    case PrintWrite::OpenFailed:
        SDL_Log("Print: failed to open %s for writing", path.c_str());
        return;
    case PrintWrite::WriteFailed:
        SDL_Log("Print: failed to write %s", path.c_str());
        return;
    case PrintWrite::Written:
        break;
    }
    if (!SDL_OpenURL(("file://" + path).c_str()))
        SDL_Log("Print: SDL_OpenURL failed: %s", SDL_GetError());
}

}  // namespace lumra
