// Stepping through UTF-8 text by character: positions are byte offsets, and
// a character's continuation bytes (0x80 to 0xBF) are never a boundary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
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

// The bytes at `pos` (below text.size()): `length` bytes form one well-formed
// character when `valid`, else they are the longest start of one found there
// (at least one byte), which stands for one replacement character.
struct Utf8Step {
    size_t length = 1;
    bool valid = false;
    uint32_t code_point = 0xFFFD;  // the character, when valid
};

inline Utf8Step utf8_step(std::string_view text, size_t pos)
{
    const unsigned char lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) return {1, true, lead};
    size_t trail = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the byte after the lead
    if (lead >= 0xC2 && lead <= 0xDF) {
        trail = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        trail = 2;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        trail = 3;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
    } else {
        return {1, false};
    }
    uint32_t cp = lead & (0x3Fu >> trail);
    for (size_t n = 1; n <= trail; ++n) {
        if (pos + n >= text.size()) return {n, false};
        const unsigned char c = static_cast<unsigned char>(text[pos + n]);
        if (c < low || c > high) return {n, false};
        cp = cp << 6 | (c & 0x3Fu);
        low = 0x80;
        high = 0xBF;
    }
    return {trail + 1, true, cp};
}

// `text` with every ill-formed sequence replaced by U+FFFD.
inline std::string to_valid_utf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t pos = 0; pos < text.size();) {
        const Utf8Step step = utf8_step(text, pos);
        if (step.valid) out.append(text.substr(pos, step.length));
        else out += "\uFFFD";
        pos += step.length;
    }
    return out;
}

}  // namespace lumra
