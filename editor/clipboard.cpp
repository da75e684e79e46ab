#include "editor/clipboard.h"

#include <dlfcn.h>

namespace lumra {

namespace {

// A ChangeProperty request's fixed part, in 4-byte units.
constexpr long kChangePropertyHeaderUnits = 6;

using MaxRequestSize = long (*)(void* display);

// The largest request `display` takes, in 4-byte units, and whether it is the
// big-requests size; 0 units when libX11 is not loaded or does not say.
long x11_max_request_units(void* display, bool* big_requests)
{
    *big_requests = false;
    // Only the copy SDL already loaded is looked at: a program not on X11
    // never loads libX11 for this.
    void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!x11) return 0;
    long units = 0;
    auto extended = reinterpret_cast<MaxRequestSize>(dlsym(x11, "XExtendedMaxRequestSize"));
    auto plain = reinterpret_cast<MaxRequestSize>(dlsym(x11, "XMaxRequestSize"));
    if (extended) units = extended(display);
    if (units > 0)
        *big_requests = true;
    else if (plain)
        units = plain(display);
    dlclose(x11);
    return units;
}

}  // namespace

std::size_t x11_text_limit(long max_request_units, bool big_requests)
{
    const long header = kChangePropertyHeaderUnits + (big_requests ? 1 : 0);
    if (max_request_units <= header) return 0;
    return static_cast<std::size_t>(max_request_units - header) * 4;
}

bool clipboard_fits(std::size_t size, const ClipboardLimit& limit)
{
    return !limit || size <= *limit;
}

ClipboardLimit clipboard_limit(SDL_Window* window)
{
    if (!window) return std::nullopt;
    void* display = SDL_GetPointerProperty(SDL_GetWindowProperties(window),
                                           SDL_PROP_WINDOW_X11_DISPLAY_POINTER, nullptr);
    if (!display) return std::nullopt;
    bool big_requests = false;
    const long units = x11_max_request_units(display, &big_requests);
    if (units <= 0) return std::nullopt;
    return x11_text_limit(units, big_requests);
}

bool put_on_clipboard(const std::string& text, SDL_Window* window, ClipboardUse use)
{
    const ClipboardLimit limit = clipboard_limit(window);
    if (!clipboard_fits(text.size(), limit)) {
        const bool cut = use == ClipboardUse::Cut;
        SDL_Log("Nothing %s: the selection is %zu bytes and the display takes at most %zu bytes "
                "at once; %sthe clipboard keeps what it had",
                cut ? "cut" : "copied", text.size(), *limit, cut ? "the text stays and " : "");
        return false;
    }
    SDL_SetClipboardText(text.c_str());
    return true;
}

}  // namespace lumra
