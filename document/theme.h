// The colour theme.  kLightTheme is the only instance the program uses; the
// renderer copies it and hands that copy to every other reader.
#pragma once

#include <SDL3/SDL_pixels.h>

namespace lumra {

struct Theme {
    SDL_Color background;
    SDL_Color body_text;
    SDL_Color heading1;
    SDL_Color heading2;
    SDL_Color heading3;
    SDL_Color heading4;
    SDL_Color heading5;
    SDL_Color heading6;
    SDL_Color code_text;
    SDL_Color code_background;
    SDL_Color code_border;
    SDL_Color inline_code_text;
    SDL_Color inline_code_background;
    SDL_Color quote_text;
    SDL_Color quote_border;
    SDL_Color rule;
    SDL_Color list_marker;
    SDL_Color link;
    SDL_Color mark_background;
    SDL_Color syntax_keyword;
    SDL_Color syntax_string;
    SDL_Color syntax_number;
    SDL_Color syntax_comment;
    SDL_Color syntax_function;
    SDL_Color syntax_type;
    SDL_Color syntax_builtin;
    SDL_Color syntax_punctuation;
};

inline constexpr Theme kLightTheme = {
    {252, 252, 250, 255},  // background
    {45, 45, 50, 255},     // body_text
    {30, 58, 138, 255},    // heading1
    {6, 101, 166, 255},    // heading2
    {15, 118, 110, 255},   // heading3
    {101, 67, 33, 255},    // heading4
    {80, 80, 90, 255},     // heading5
    {110, 110, 120, 255},  // heading6
    {39, 39, 42, 255},     // code_text
    {244, 244, 245, 255},  // code_background
    {228, 228, 231, 255},  // code_border
    {185, 28, 28, 255},    // inline_code_text
    {250, 240, 238, 255},  // inline_code_background
    {82, 82, 91, 255},     // quote_text
    {148, 163, 184, 255},  // quote_border
    {212, 212, 216, 255},  // rule
    {90, 110, 140, 255},   // list_marker
    {37, 99, 235, 255},    // link
    {254, 240, 138, 255},  // mark_background
    {139, 34, 170, 255},   // syntax_keyword
    {22, 126, 75, 255},    // syntax_string
    {200, 80, 20, 255},    // syntax_number
    {130, 130, 140, 255},  // syntax_comment
    {30, 90, 200, 255},    // syntax_function
    {6, 120, 140, 255},    // syntax_type
    {180, 50, 130, 255},   // syntax_builtin
    {80, 80, 90, 255},     // syntax_punctuation
};

}  // namespace lumra
