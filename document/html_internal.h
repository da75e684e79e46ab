// Helpers shared by the source files of the document builders; other
// subsystems use the public headers instead.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "document/document.h"

namespace lumra {

// One parsed HTML tag.  name is lower case and empty when the text names no
// tag; attribute names are lower case and values entity-decoded, in source
// order with duplicates kept.
struct Tag {
    std::string name;
    bool closing = false;
    std::vector<std::pair<std::string, std::string>> attrs;

    // The value of the first attribute called name, or "".
    std::string attr(std::string_view name) const;
    bool has_attr(std::string_view name) const;
};

Tag parse_tag(std::string_view text);

// Tab, line feed, form feed, carriage return and space; not vertical tab.
inline bool is_html_space(char c)
{
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

std::string trim(std::string_view text);
std::string ascii_lower(std::string_view text);

// The leading integer of text as atoi reads it (white space, a sign, digits;
// no digits give 0), but clamped to lo..hi instead of overflowing.
int read_clamped_int(std::string_view text, int lo, int hi);

// Decodes the body of a numeric reference ("#65", "#x41") onto out.  Returns
// false, appending nothing, when the value is 0 or less; a value that names
// no character (a surrogate, past U+10FFFF, overflowing) gives U+FFFD.
bool append_numeric_reference(std::string_view body, std::string& out);

// Appends bytes with every NUL byte replaced by U+FFFD.
void append_without_nul(std::string& out, std::string_view bytes);

// Whether text appended after a carries a's style, so the two may merge.
bool same_style(const TextSpan& a, const TextSpan& b);

// The text shown for an image: the alt text, else the file name of the
// source without its query, else "image".
std::string image_label(const std::string& alt, const std::string& src);

}  // namespace lumra
