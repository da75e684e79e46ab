/*
 * Holds the program's version string, a numeric comparison of dotted versions, and a helper that
 * quotes one shell word.
 */
#include "update/update.h"

#include "update/release_server.h"

#include <cstdint>

namespace lumra {

namespace {

// The value of the component at `pos` (its leading digits), moving past its ".".
std::uint64_t next_component(std::string_view s, std::size_t& pos)
{
    std::uint64_t value = 0;
    // A non-digit ends the value, and the rest is skipped past the next ".", so "1-rc" counts as
    // 1.
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9')
        value = value * 10 + static_cast<std::uint64_t>(s[pos++] - '0');
    while (pos < s.size() && s[pos++] != '.') {
    }
    return value;
}

}  // namespace

const char* version()
{
    return "1.2.1";
}

int version_compare(std::string_view a, std::string_view b)
{
    std::size_t pa = 0, pb = 0;
    for (int step = 0; step < 6; ++step) {
        // A shorter version's missing components read as 0, so "1.2" equals "1.2.0".
        if (pa >= a.size() && pb >= b.size()) return 0;
        auto va = static_cast<std::int64_t>(next_component(a, pa));
        auto vb = static_cast<std::int64_t>(next_component(b, pb));
        if (va != vb) return va > vb ? 1 : -1;
    }
    return 0;
}

std::string shell_word(std::string_view value)
{
    // Single-quotes the value and turns each embedded quote into '\'', so it's becomes 'it'\''s'.
    std::string out = "'";
    for (char c : value) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    out += "'";
    return out;
}

}  // namespace lumra
