// Stepping through UTF-8 text by character: positions are byte offsets, and
// a character's continuation bytes (0x80 to 0xBF) are never a boundary.
#pragma once

#include <cstddef>
#include <string_view>

namespace lumra {

inline bool is_continuation_byte(unsigned char c)
{
    return c >= 0x80 && c <= 0xBF;
}

// Start of the character after the one at `pos`, at most text.size().
inline size_t next_char_boundary(std::string_view text, size_t pos)
{
    if (pos >= text.size()) return text.size();
    ++pos;
    while (pos < text.size() && is_continuation_byte(static_cast<unsigned char>(text[pos]))) ++pos;
    return pos;
}

// Start of the character before `pos`, never below 0.
inline size_t prev_char_boundary(std::string_view text, size_t pos)
{
    if (pos == 0) return 0;
    if (pos > text.size()) pos = text.size();
    --pos;
    while (pos > 0 && is_continuation_byte(static_cast<unsigned char>(text[pos]))) --pos;
    return pos;
}

}  // namespace lumra
