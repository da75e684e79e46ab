// Putting text on the system clipboard whole or not at all.
//
// SDL hands the clipboard's text to another X client as one property change,
// and the X server answers a request longer than it takes with an error that
// ends the program; so a text longer than that is refused, and the clipboard
// keeps what it had.  Other video drivers take any length.
#pragma once

#include <SDL3/SDL.h>

#include <cstddef>
#include <optional>
#include <string>

namespace lumra {

// What the clipboard is asked to take the text for.
enum class ClipboardUse { Copy, Cut };

// The most bytes of text a display takes on its clipboard; none for no limit.
using ClipboardLimit = std::optional<std::size_t>;

// The longest text an X server takes in one ChangeProperty request: the
// server's largest request in 4-byte units, less the request's header, which
// holds one more unit when the length needs the big-requests form.
std::size_t x11_text_limit(long max_request_units, bool big_requests);

// Whether a text of `size` bytes fits `limit`.
bool clipboard_fits(std::size_t size, const ClipboardLimit& limit);

// The limit of the display `window` is on: the X server's, queried through
// the libX11 that SDL has loaded; none off X11 or without a window.
ClipboardLimit clipboard_limit(SDL_Window* window);

// Puts `text` on the clipboard when the display of `window` takes it whole,
// and says whether it did; otherwise leaves the clipboard as it was and logs
// one line with the size and the limit.
bool put_on_clipboard(const std::string& text, SDL_Window* window, ClipboardUse use);

}  // namespace lumra
