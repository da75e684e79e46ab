// Syntax colouring of one line of a code block.  Each line is scanned on its
// own, so a string or comment never continues onto the next line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <SDL3/SDL_pixels.h>

#include "document/theme.h"

namespace lumra {

// One coloured piece of a line; text is never empty.
struct SyntaxToken {
    std::string text;
    SDL_Color color;
};

// Splits `line` (one line without its line feed; any bytes) into coloured
// pieces for the language named `lang` (any letter case; an unknown or empty
// name gets the generic colouring).  The colours are copied from `theme`.
// Guarantees: the texts joined give back `line` byte for byte, no token is
// empty, no two neighbouring tokens have the same colour, and the bytes of a
// multi-byte UTF-8 character stay in one token.  An empty line gives no tokens.
std::vector<SyntaxToken> highlight_line(std::string_view line, std::string_view lang,
                                        const Theme& theme);

}  // namespace lumra
