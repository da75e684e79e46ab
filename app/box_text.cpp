#include "app/box_text.h"

#include "document/utf8.h"

#include <algorithm>
#include <string_view>

namespace lumra {

namespace {

std::size_t char_count(std::string_view text)
{
    std::size_t n = 0;
    for (char c : text) n += is_continuation_byte(static_cast<unsigned char>(c)) ? 0 : 1;
    return n;
}

// The byte length of the first `chars` characters of `text`, at most text.size().
std::size_t prefix_bytes(std::string_view text, std::size_t chars)
{
    std::size_t at = 0;
    for (std::size_t i = 0; i < chars && at < text.size(); ++i) at = next_char_boundary(text, at);
    return at;
}

// Appends `word`, longer than `width` characters, as lines of its own, each
// ended after its last "/" where that leaves more than the "/" alone.
void add_long_word(std::string_view word, std::size_t width, std::string* out)
{
    while (!word.empty()) {
        std::size_t cut = prefix_bytes(word, width);
        if (cut < word.size()) {
            const std::size_t slash = word.substr(0, cut).rfind('/');
            if (slash != std::string_view::npos && slash > 0) cut = slash + 1;
        }
        out->append(word.substr(0, cut));
        word.remove_prefix(cut);
        if (!word.empty()) out->push_back('\n');
    }
}

// Appends one line of `text`, without line feeds, broken to `width`; the
// spaces at a break are dropped.
void add_broken_line(std::string_view line, std::size_t width, std::string* out)
{
    std::size_t used = 0;  // characters on the line being filled
    bool first = true;
    while (!line.empty()) {
        const std::size_t gap = std::min(line.find_first_not_of(' '), line.size());
        const std::string_view word = line.substr(gap, line.find(' ', gap) - gap);
        line.remove_prefix(gap + word.size());
        if (word.empty()) break;
        const std::size_t n = char_count(word);
        if (!first && used + gap + n > width) {
            out->push_back('\n');
            used = 0;
        } else {
            out->append(gap, ' ');
            used += gap;
        }
        first = false;
        if (n > width) {
            if (used > 0) out->push_back('\n');  // after an indent
            add_long_word(word, width, out);
            used = width;  // whatever follows starts a line of its own
        } else {
            out->append(word);
            used += n;
        }
    }
}

}  // namespace

std::string box_text(const std::string& text, std::size_t width)
{
    width = std::max<std::size_t>(width, 1);
    std::string out;
    std::string_view rest = text;
    for (;;) {
        const std::size_t lf = rest.find('\n');
        add_broken_line(rest.substr(0, lf), width, &out);
        if (lf == std::string_view::npos) break;
        out.push_back('\n');
        rest.remove_prefix(lf + 1);
    }
    return out;
}

}  // namespace lumra
