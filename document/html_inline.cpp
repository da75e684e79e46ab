// Inline tags, character references and colour values of the HTML subset.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>

#include "document/html_internal.h"
#include "document/inline_html.h"

namespace lumra {

namespace {

// One named character reference: its name without "&" and ";", and the UTF-8 text it stands for.
struct Entity {
    const char* name;
    const char* text;
};

// Searched in order by html_decode_entities; names compare case-sensitively, so "dagger" and
// "Dagger" differ.
const Entity kEntities[] = {
    {"amp", "&"},          {"lt", "<"},           {"gt", ">"},
    {"quot", "\""},        {"apos", "'"},         {"nbsp", "\u00A0"},
    {"copy", "\u00A9"},    {"reg", "\u00AE"},     {"trade", "\u2122"},
    {"hellip", "\u2026"},  {"mdash", "\u2014"},   {"ndash", "\u2013"},
    {"lsquo", "\u2018"},   {"rsquo", "\u2019"},   {"ldquo", "\u201C"},
    {"rdquo", "\u201D"},   {"bull", "\u2022"},    {"middot", "\u00B7"},
    {"times", "\u00D7"},   {"divide", "\u00F7"},  {"deg", "\u00B0"},
    {"plusmn", "\u00B1"},  {"larr", "\u2190"},    {"rarr", "\u2192"},
    {"uarr", "\u2191"},    {"darr", "\u2193"},    {"harr", "\u2194"},
    {"check", "\u2713"},   {"cross", "\u2717"},   {"laquo", "\u00AB"},
    {"raquo", "\u00BB"},   {"sect", "\u00A7"},    {"para", "\u00B6"},
    {"dagger", "\u2020"},  {"Dagger", "\u2021"},  {"euro", "\u20AC"},
    {"pound", "\u00A3"},   {"cent", "\u00A2"},    {"yen", "\u00A5"},
};

struct NamedColor {
    const char* name;
    uint8_t r, g, b;
};

// Matched by parse_color against the lower-cased value, so "Red" and "RED" both find "red".
const NamedColor kColors[] = {
    {"black", 0, 0, 0},         {"white", 255, 255, 255},   {"red", 220, 38, 38},
    {"green", 22, 126, 75},     {"blue", 37, 99, 235},      {"yellow", 202, 138, 4},
    {"orange", 234, 88, 12},    {"purple", 147, 51, 234},   {"gray", 107, 114, 128},
    {"grey", 107, 114, 128},    {"silver", 192, 192, 192},  {"maroon", 128, 0, 0},
    {"olive", 128, 128, 0},     {"lime", 50, 205, 50},      {"aqua", 6, 182, 212},
    {"cyan", 6, 182, 212},      {"teal", 15, 118, 110},     {"navy", 30, 58, 138},
    {"fuchsia", 217, 70, 239},  {"magenta", 217, 70, 239},  {"pink", 236, 72, 153},
    {"brown", 120, 72, 40},     {"gold", 202, 138, 4},      {"indigo", 79, 70, 229},
    {"violet", 139, 92, 246},   {"crimson", 185, 28, 28},
};

// A reference body is at most 11 bytes, so the ";" lies within 12 bytes.
constexpr size_t kMaxReferenceSpan = 12;

// Encodes one code point in one to four bytes; surrogates and values past 0x10FFFF become U+FFFD
// instead. 0xE9, for instance, gives 0xC3 0xA9.
void append_utf8(std::string& out, long cp)
{
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
        out += "\uFFFD";
    } else if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool is_hex_digit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Callers check is_hex_digit first; OR with 0x20 folds 'A' to 'a', so both cases map to 10 to 15.
int hex_value(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    return (c | 0x20) - 'a' + 10;
}

// Three digits are each repeated, done as times 17 ("#fa0" gives 255, 170, 0); six are read in
// pairs. Any other length or a non-hex byte fails.
bool parse_hex_color(std::string_view digits, InlineColor& out)
{
    if (digits.size() != 3 && digits.size() != 6) {
        return false;
    }
    for (char c : digits) {
        if (!is_hex_digit(c)) {
            return false;
        }
    }
    int v[3];
    for (int i = 0; i < 3; ++i) {
        v[i] = digits.size() == 3 ? hex_value(digits[i]) * 17
                                  : hex_value(digits[2 * i]) * 16 + hex_value(digits[2 * i + 1]);
    }
    out.r = static_cast<uint8_t>(v[0]);
    out.g = static_cast<uint8_t>(v[1]);
    out.b = static_cast<uint8_t>(v[2]);
    return true;
}

// Reads up to three comma-separated values inside the first parentheses, each clamped to 0 to 255
// by read_clamped_int, which stops at the first non-digit. Missing or unreadable values count as
// 0, a fourth is ignored, and only missing parentheses fail: "rgba(300, 50%, x)" gives 255, 50, 0.
bool parse_rgb_color(std::string_view t, InlineColor& out)
{
    size_t open = t.find('(');
    if (open == std::string_view::npos) {
        return false;
    }
    size_t close = t.find(')', open + 1);
    if (close == std::string_view::npos) {
        return false;
    }
    std::string_view inner = t.substr(open + 1, close - open - 1);
    int v[3] = {0, 0, 0};
    size_t start = 0;
    for (int i = 0; i < 3 && start <= inner.size(); ++i) {
        size_t comma = inner.find(',', start);
        size_t end = comma == std::string_view::npos ? inner.size() : comma;
        v[i] = read_clamped_int(trim(inner.substr(start, end - start)), 0, 255);
        if (comma == std::string_view::npos) {
            break;
        }
        start = comma + 1;
    }
    out.r = static_cast<uint8_t>(v[0]);
    out.g = static_cast<uint8_t>(v[1]);
    out.b = static_cast<uint8_t>(v[2]);
    return true;
}

// Trimmed, then tried as "#" hex, as anything starting "rgb" in any case, or as a name from
// kColors.
bool parse_color(std::string_view value, InlineColor& out)
{
    std::string t = trim(value);
    if (t.empty()) {
        return false;
    }
    if (t[0] == '#') {
        return parse_hex_color(std::string_view(t).substr(1), out);
    }
    std::string l = ascii_lower(t);
    if (l.compare(0, 3, "rgb") == 0) {
        return parse_rgb_color(t, out);
    }
    for (const NamedColor& c : kColors) {
        if (l == c.name) {
            out.r = c.r;
            out.g = c.g;
            out.b = c.b;
            return true;
        }
    }
    return false;
}

// The colour of the first "color" property of style that names one.
bool color_from_style(const std::string& style, InlineColor& out)
{
    std::string lower = ascii_lower(style);
    // A match counts only at the start or after whitespace, ";" or "{", so "background-color" is
    // passed over. The value runs from the next ":" to the next ";"; if it does not parse, the
    // search goes on to later matches.
    for (size_t at = lower.find("color"); at != std::string::npos; at = lower.find("color", at + 5)) {
        char before = at == 0 ? ';' : lower[at - 1];
        if (!is_html_space(before) && before != ';' && before != '{') {
            continue;
        }
        size_t colon = style.find(':', at);
        if (colon == std::string::npos) {
            return false;  // no later occurrence can find one either
        }
        size_t semi = style.find(';', colon + 1);
        size_t end = semi == std::string::npos ? style.size() : semi;
        if (parse_color(std::string_view(style).substr(colon + 1, end - colon - 1), out)) {
            return true;
        }
    }
    return false;
}

// The style attribute's colour wins over a color attribute, as font uses; with neither readable
// the default-constructed InlineColor is returned.
InlineColor color_for_span_tag(const Tag& tag)
{
    InlineColor result;
    InlineColor found;
    std::string style = tag.attr("style");
    bool ok = !style.empty() && color_from_style(style, found);
    if (!ok) {
        std::string color = tag.attr("color");
        ok = !color.empty() && parse_color(color, found);
    }
    if (ok) {
        result.r = found.r;
        result.g = found.g;
        result.b = found.b;
        result.inherit = false;
    }
    return result;
}

// Saturating step: opening stops at INT_MAX and closing at 0, so unbalanced closing tags cannot
// drive a style negative.
void change(int& counter, int d)
{
    if (d > 0) {
        counter = counter < INT_MAX ? counter + 1 : counter;
    } else {
        counter = counter > 0 ? counter - 1 : 0;
    }
}

// What an inline tag does.
enum class InlineTagKind : uint8_t {
    None, Bold, Italic, Underline, Strike, Code, Mark, Break, Quote, Link, Color, Image
};

struct NamedTagKind {
    std::string_view name;
    InlineTagKind kind;
};

// Tags not listed map to None and have no effect in html_handle_inline_tag.
constexpr NamedTagKind kInlineTags[] = {
    {"a", InlineTagKind::Link},         {"b", InlineTagKind::Bold},
    {"i", InlineTagKind::Italic},       {"q", InlineTagKind::Quote},
    {"s", InlineTagKind::Strike},       {"u", InlineTagKind::Underline},
    {"br", InlineTagKind::Break},       {"em", InlineTagKind::Italic},
    {"tt", InlineTagKind::Code},        {"del", InlineTagKind::Strike},
    {"dfn", InlineTagKind::Italic},     {"img", InlineTagKind::Image},
    {"ins", InlineTagKind::Underline},  {"kbd", InlineTagKind::Code},
    {"var", InlineTagKind::Italic},     {"cite", InlineTagKind::Italic},
    {"code", InlineTagKind::Code},      {"font", InlineTagKind::Color},
    {"mark", InlineTagKind::Mark},      {"samp", InlineTagKind::Code},
    {"span", InlineTagKind::Color},     {"strike", InlineTagKind::Strike},
    {"strong", InlineTagKind::Bold},
};

// One pass over the names; views compare their lengths before their bytes.
InlineTagKind inline_tag_kind(std::string_view name)
{
    for (const NamedTagKind& t : kInlineTags) {
        if (t.name == name) return t.kind;
    }
    return InlineTagKind::None;
}

// The kinds that are plain nesting counters; the others are handled one by one in
// html_handle_inline_tag.
int* style_counter(InlineState& s, InlineTagKind kind)
{
    switch (kind) {
    case InlineTagKind::Bold: return &s.bold;
    case InlineTagKind::Italic: return &s.italic;
    case InlineTagKind::Underline: return &s.underline;
    case InlineTagKind::Strike: return &s.strike;
    case InlineTagKind::Code: return &s.code;
    case InlineTagKind::Mark: return &s.mark;
    default: return nullptr;
    }
}

size_t skip_space(std::string_view s, size_t p, size_t e)
{
    while (p < e && is_html_space(s[p])) {
        ++p;
    }
    return p;
}

// Reads the value after an attribute name, advancing p past it.
std::string_view read_attr_value(std::string_view s, size_t& p, size_t e)
{
    // With no "=" the attribute has no value and p stops at the next non-space. A quoted value
    // runs to the matching quote before e, or to e when unclosed; an unquoted one stops at
    // whitespace or ">". href = "a b" gives "a b".
    size_t q = skip_space(s, p, e);
    if (q >= e || s[q] != '=') {
        p = q;
        return {};
    }
    p = skip_space(s, q + 1, e);
    if (p >= e) {
        return {};
    }
    if (s[p] == '"' || s[p] == '\'') {
        size_t close = s.substr(0, e).find(s[p], p + 1);
        size_t end = close == std::string_view::npos ? e : close;
        std::string_view v = s.substr(p + 1, end - p - 1);
        p = close == std::string_view::npos ? e : close + 1;
        return v;
    }
    size_t start = p;
    while (p < e && !is_html_space(s[p]) && s[p] != '>') {
        ++p;
    }
    return s.substr(start, p - start);
}

}  // namespace

// Strips HTML whitespace from both ends and returns a copy; all-space text gives an empty string.
std::string trim(std::string_view text)
{
    size_t b = 0;
    size_t e = text.size();
    while (b < e && is_html_space(text[b])) {
        ++b;
    }
    while (e > b && is_html_space(text[e - 1])) {
        --e;
    }
    return std::string(text.substr(b, e - b));
}

std::string ascii_lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c + ('a' - 'A'));
        }
    }
    return out;
}

// Skips leading whitespace, takes one optional sign and then digits up to the first other byte;
// with no digits the value is 0. Accumulation stops once the value passes INT_MAX, so it cannot
// overflow, and the result is clamped to lo..hi: "12px" gives 12, and "-99999999999" with lo
// INT_MIN gives INT_MIN.
int read_clamped_int(std::string_view text, int lo, int hi)
{
    size_t p = 0;
    while (p < text.size() && (is_html_space(text[p]) || text[p] == '\v')) {
        ++p;
    }
    bool negative = false;
    if (p < text.size() && (text[p] == '+' || text[p] == '-')) {
        negative = text[p] == '-';
        ++p;
    }
    long long value = 0;
    for (; p < text.size() && text[p] >= '0' && text[p] <= '9'; ++p) {
        if (value <= INT_MAX) {
            value = value * 10 + (text[p] - '0');
        }
    }
    if (negative) {
        value = -value;
    }
    return static_cast<int>(value < lo ? lo : value > hi ? hi : value);
}

// body starts with "#"; "#x41" or "#X41" is hex, else decimal. strtol stops at the first
// non-digit, and a value below 1, as for "&#0;" or no digits, fails so the caller keeps the text
// literal; values past Unicode become U+FFFD in append_utf8.
bool append_numeric_reference(std::string_view body, std::string& out)
{
    bool hex = body.size() >= 2 && (body[1] == 'x' || body[1] == 'X');
    std::string digits(body.substr(hex ? 2 : 1));
    long value = std::strtol(digits.c_str(), nullptr, hex ? 16 : 10);
    if (value < 1) {
        return false;
    }
    append_utf8(out, value);
    return true;
}

// Copies the bytes, writing U+FFFD in place of each NUL byte.
void append_without_nul(std::string& out, std::string_view bytes)
{
    size_t start = 0;
    for (size_t nul = bytes.find('\0'); nul != std::string_view::npos; nul = bytes.find('\0', start)) {
        out.append(bytes.substr(start, nul - start));
        out += "\uFFFD";
        start = nul + 1;
    }
    out.append(bytes.substr(start));
}

// Whether two spans can be merged into one: every style field, the link and the colour equal, and
// neither an image.
bool same_style(const TextSpan& a, const TextSpan& b)
{
    return a.bold == b.bold && a.italic == b.italic && a.code == b.code && a.strike == b.strike &&
           a.underline == b.underline && a.mark == b.mark && !a.image && !b.image && a.url == b.url &&
           a.has_color == b.has_color && a.color_r == b.color_r && a.color_g == b.color_g &&
           a.color_b == b.color_b;
}

// alt if given; else the last path segment of src without its query; else "image".
// "a/b/pic.png?w=2" gives "pic.png", and "a/" gives "image".
std::string image_label(const std::string& alt, const std::string& src)
{
    if (!alt.empty()) {
        return alt;
    }
    size_t slash = src.rfind('/');
    std::string label = slash == std::string::npos ? src : src.substr(slash + 1);
    size_t query = label.find('?');
    if (query != std::string::npos) {
        label.resize(query);
    }
    return label.empty() ? "image" : label;
}

TextSpan image_span(const InlineState& state, const std::string& alt, const std::string& src)
{
    TextSpan span;
    state.stamp(span);
    span.image = true;
    span.src = src;
    span.text = image_label(alt, src);
    return span;
}

// First attribute of that name, compared as given; parse_tag lower-cases names, so callers pass
// lower case. Missing and empty values both give "", which has_attr tells apart.
std::string Tag::attr(std::string_view attr_name) const
{
    for (const auto& a : attrs) {
        if (a.first == attr_name) {
            return a.second;
        }
    }
    return {};
}

bool Tag::has_attr(std::string_view attr_name) const
{
    for (const auto& a : attrs) {
        if (a.first == attr_name) {
            return true;
        }
    }
    return false;
}

// quote is in and out: a ">" inside single or double quotes does not end the tag, and the quote
// state at the end is left for the caller. Returns the position just past the ">", or npos.
size_t find_tag_end(std::string_view text, size_t from, char& quote)
{
    for (size_t i = from; i < text.size(); ++i) {
        char c = text[i];
        if (quote != 0) {
            quote = c == quote ? 0 : quote;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i + 1;
        }
    }
    return std::string_view::npos;
}

// Tolerates a missing final ">". The name ends at whitespace, "/" or ">" and is lower-cased, as
// are attribute names; a "/" between attributes is skipped, and values are entity-decoded. Text
// not starting with "<", or as short as "<>", gives an empty name.
Tag parse_tag(std::string_view s)
{
    Tag tag;
    if (s.size() < 2 || s[0] != '<') {
        return tag;
    }
    size_t e = s.back() == '>' ? s.size() - 1 : s.size();
    if (e < 2) {
        return tag;
    }
    size_t p = 1;
    if (s[1] == '/') {
        tag.closing = true;
        p = 2;
    }
    auto ends_name = [](char c, bool attr) {
        return is_html_space(c) || c == '/' || c == '>' || (attr && c == '=');
    };
    size_t start = p;
    while (p < e && !ends_name(s[p], false)) {
        ++p;
    }
    tag.name = ascii_lower(s.substr(start, p - start));
    // Each round consumes at least one byte, so the loop ends; repeated attributes are all kept,
    // and attr returns the first.
    while (p < e) {
        p = skip_space(s, p, e);
        if (p >= e) {
            break;
        }
        if (s[p] == '/') {
            ++p;
            continue;
        }
        start = p;
        while (p < e && !ends_name(s[p], true)) {
            ++p;
        }
        std::string name = ascii_lower(s.substr(start, p - start));
        size_t before_value = p;
        std::string_view value = read_attr_value(s, p, e);
        if (p == before_value && name.empty()) {
            ++p;  // a stray ">" inside the tag: step over it rather than stall
        }
        if (!name.empty()) {
            tag.attrs.emplace_back(std::move(name), html_decode_entities(std::string(value)));
        }
    }
    return tag;
}

// A reference is only recognised when its ";" lies within 12 bytes after "&". A numeric one, or a
// name in kEntities, is replaced and skipped past; anything else leaves "&" literal and scanning
// resumes at the next byte: "a &amp; b" gives "a & b", "&foo;" stays as it is.
std::string html_decode_entities(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        size_t window = std::min(kMaxReferenceSpan, text.size() - i - 1);
        size_t semi = std::string_view(text).substr(i + 1, window).find(';');
        if (semi == std::string_view::npos) {
            out += '&';
            continue;
        }
        std::string_view body = std::string_view(text).substr(i + 1, semi);
        bool done = false;
        if (!body.empty() && body[0] == '#') {
            done = append_numeric_reference(body, out);
        } else {
            for (const Entity& ent : kEntities) {
                if (body == ent.name) {
                    out += ent.text;
                    done = true;
                    break;
                }
            }
        }
        if (done) {
            i += semi + 1;
        } else {
            out += '&';
        }
    }
    return out;
}

// An empty href inherits the enclosing link's target, so an inner a tag without href keeps the
// outer link.
void InlineState::push_link(const CompactString& target)
{
    links.push_back(target.empty() && !links.empty() ? links.back() : target);
}

// Popping an empty stack does nothing, so an unmatched closing tag has no effect.
void InlineState::pop_link()
{
    if (!links.empty()) {
        links.pop_back();
    }
}

// A colour marked inherit takes the enclosing colour, so each pushed entry is already resolved and
// the top alone decides a span's colour.
void InlineState::push_color(const InlineColor& color)
{
    colors.push_back(color.inherit && !colors.empty() ? colors.back() : color);
}

void InlineState::pop_color()
{
    if (!colors.empty()) {
        colors.pop_back();
    }
}

// Each counter above zero sets its flag. An open link with a target sets url and forces underline;
// a colour on top that is not inherit sets the colour fields. Fields not set here keep the span's
// own values.
void InlineState::stamp(TextSpan& span) const
{
    span.bold = bold > 0;
    span.italic = italic > 0;
    span.code = code > 0;
    span.strike = strike > 0;
    span.underline = underline > 0;
    span.mark = mark > 0;
    if (!links.empty() && !links.back().empty()) {
        span.url = links.back();
        span.underline = true;
    }
    if (!colors.empty() && !colors.back().inherit) {
        span.has_color = true;
        span.color_r = colors.back().r;
        span.color_g = colors.back().g;
        span.color_b = colors.back().b;
    }
}

// Whether span already carries exactly what stamp would give it now; an absent colour compares as
// 0, 0, 0, and images never continue.
bool InlineState::continues(const TextSpan& span) const
{
    const bool linked = !links.empty() && !links.back().empty();
    const bool coloured = !colors.empty() && !colors.back().inherit;
    const InlineColor none{0, 0, 0, true};
    const InlineColor& c = coloured ? colors.back() : none;
    return !span.image && span.bold == (bold > 0) && span.italic == (italic > 0) &&
           span.code == (code > 0) && span.strike == (strike > 0) &&
           span.underline == (underline > 0 || linked) && span.mark == (mark > 0) &&
           (linked ? span.url == links.back() : span.url.empty()) && span.has_color == coloured &&
           span.color_r == c.r && span.color_g == c.g && span.color_b == c.b;
}

// Counter kinds change their style counter; q writes curly quotes through the text sink; a, span
// and font push on opening and pop on closing; img reports alt, or title when alt is empty, with
// src. Callbacks left null are skipped, and with no state nothing happens.
void html_handle_inline_tag(std::string_view tag_text, InlineSink& sink)
{
    Tag tag = parse_tag(tag_text);
    if (tag.name.empty() || sink.state == nullptr) {
        return;
    }
    InlineState& s = *sink.state;
    const InlineTagKind kind = inline_tag_kind(tag.name);
    if (int* counter = style_counter(s, kind)) {
        change(*counter, tag.closing ? -1 : 1);
        return;
    }
    switch (kind) {
    case InlineTagKind::Break:
        // A closing br tag breaks the line as well, since closing is not checked here.
        if (sink.line_break) sink.line_break(sink.user);
        break;
    case InlineTagKind::Quote:
        if (sink.text) sink.text(sink.user, tag.closing ? "\u201D" : "\u201C");
        break;
    case InlineTagKind::Link:
        if (!tag.closing) {
            s.push_link(tag.attr("href"));
        } else {
            s.pop_link();
        }
        break;
    case InlineTagKind::Color:
        if (!tag.closing) {
            s.push_color(color_for_span_tag(tag));
        } else {
            s.pop_color();
        }
        break;
    case InlineTagKind::Image:
        if (sink.image) {
            std::string alt = tag.attr("alt");
            sink.image(sink.user, alt.empty() ? tag.attr("title") : alt, tag.attr("src"));
        }
        break;
    default:
        break;
    }
}

}  // namespace lumra
