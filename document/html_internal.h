// Helpers shared by the source files of the document builders; other
// subsystems use the public headers instead.
#pragma once

#include <climits>
#include <initializer_list>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "document/document.h"
#include "document/inline_html.h"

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

// Views of the names, so that a name of another length is passed over
// without reading it.
inline bool is_one_of(std::string_view name, std::initializer_list<std::string_view> names)
{
    for (std::string_view n : names) {
        if (name == n) return true;
    }
    return false;
}

// The position just past the first ">" at or after from that lies outside
// quotes, or npos.  quote holds the quotation mark still open before from (0
// for none) and is left as it stands at the end, so a tag handed over in
// pieces can be scanned one piece at a time.
size_t find_tag_end(std::string_view text, size_t from, char& quote);

// Tab, line feed, form feed, carriage return and space; not vertical tab.
inline bool is_html_space(char c)
{
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

inline bool is_ascii_letter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::string trim(std::string_view text);
std::string ascii_lower(std::string_view text);

// The leading integer of text as atoi reads it (white space, a sign, digits;
// no digits give 0), but clamped to lo..hi instead of overflowing.
int read_clamped_int(std::string_view text, int lo, int hi);

// Moves counter, the number of a numbered list's last item (one less than
// the first number before any item), on to the next item and returns that
// number; numbers stop at INT_MAX rather than overflow.  counter is wider
// than an item number so that a list can start at INT_MIN.
inline int next_list_number(int64_t& counter)
{
    counter = counter < INT_MAX ? counter + 1 : INT_MAX;
    return static_cast<int>(counter);
}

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

// The span of an image in the style of state, labelled by image_label.
TextSpan image_span(const InlineState& state, const std::string& alt, const std::string& src);

}  // namespace lumra
