// The text of a message box broken into lines that fit a narrow screen: a
// message box grows as wide as its longest line and is not wrapped by SDL.
#pragma once

#include <cstddef>
#include <string>

namespace lumra {

// The most characters on one line of a message box's text.
inline constexpr std::size_t kBoxLineMax = 70;

// `text` with each of its lines broken at spaces into lines of at most
// `width` characters (UTF-8 characters, not bytes).  A word longer than
// that, a long path as a rule, stands on lines of its own, broken after a
// "/" where one falls on the line and anywhere else; its pieces joined give
// the word back.  The line feeds of `text` stay, so a question set apart by
// one stays on a line of its own.
std::string box_text(const std::string& text, std::size_t width = kBoxLineMax);

}  // namespace lumra
