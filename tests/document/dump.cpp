/*
 * Renders parsed blocks and spans as the compact text that the document tests compare against, and
 * checks documents for well-formed UTF-8. dump walks the blocks; dump_block builds each line from
 * kind_name, the block's fields and dump_spans; dump_span writes a span's flags and attributes
 * before its quoted text. is_valid_utf8 decodes bytes one code point at a time, and
 * document_is_valid_utf8 applies it through spans_valid to each block's spans, its language and
 * every table cell.
 */
#include "dump.h"

namespace lumra::test {

namespace {

std::string kind_name(const Block& b)
{
    switch (b.type) {
    case BlockType::Paragraph: return "p";
    case BlockType::CodeBlock: return "code";
    case BlockType::Quote: return "quote";
    case BlockType::ListItem: return b.ordered ? "ol" : "li";
    case BlockType::Rule: return "hr";
    case BlockType::Table: return "table";
    default:
        // Heading kinds print their enum's integer value after "h", so the line reads h1..h6 only
        // while those enumerators hold the values 1 to 6; any other unlisted kind prints "?" and
        // its value, so a test failure still shows which kind it was.
        if (is_heading(b.type)) {
            return "h" + std::to_string(static_cast<int>(b.type));
        }
        return "?" + std::to_string(static_cast<int>(b.type));
    }
}

// Only line feed, double quote and backslash are escaped; tab, carriage return and vertical tab
// pass through raw, so expectations must hold them as they are.
std::string quoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

bool spans_valid(const std::vector<TextSpan>& spans)
{
    for (const TextSpan& s : spans) {
        if (!is_valid_utf8(s.text) || !is_valid_utf8(s.url) || !is_valid_utf8(s.src)) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string dump_span(const TextSpan& s)
{
    std::string out;
    out += s.bold ? "b" : "";
    out += s.italic ? "i" : "";
    out += s.code ? "c" : "";
    out += s.strike ? "s" : "";
    out += s.underline ? "u" : "";
    out += s.mark ? "m" : "";
    if (!s.url.empty()) {
        out += "<" + s.url.str() + ">";
    }
    // Channels that are nonzero while has_color is false print as a marker, so a span carrying
    // stray colour bytes never dumps the same as a plain one.
    if (s.has_color) {
        out += "{" + std::to_string(s.color_r) + "," + std::to_string(s.color_g) + "," +
               std::to_string(s.color_b) + "}";
    } else if (s.color_r || s.color_g || s.color_b) {
        out += "{stray colour}";
    }
    if (s.image) {
        out += "img[" + s.src.str() + "]";
    } else if (!s.src.empty()) {
        out += "src[" + s.src.str() + "]";
    }
    return out + quoted(s.text);
}

std::string dump_spans(const std::vector<TextSpan>& spans)
{
    std::string out;
    for (const TextSpan& s : spans) {
        out += " " + dump_span(s);
    }
    return out;
}

std::string dump_block(const Block& b)
{
    std::string out = kind_name(b);
    // The level shows for any list item, even at level 0, and for any other block whose level is
    // nonzero.
    if (b.list_level != 0 || b.type == BlockType::ListItem) {
        out += "[" + std::to_string(b.list_level) + "]";
    }
    // Ordered items always show their number, so a list start that reads as 0 dumps as "#0".
    if (b.number != 0 || b.ordered) {
        out += "#" + std::to_string(b.number);
    }
    if (b.align == Align::Center) {
        out += "@center";
    } else if (b.align == Align::Right) {
        out += "@right";
    }
    if (!b.lang.empty()) {
        out += "(" + b.lang + ")";
    }
    out += ":" + dump_spans(b.spans);
    for (const TableRow& row : b.rows) {
        // Cells join as " |" followed by dump_spans' own leading space, giving " | "; an empty
        // cell adds nothing, so a row with the text "a " and an empty cell reads [ "a " |].
        out += row.header ? " [H" : " [";
        for (size_t i = 0; i < row.cells.size(); ++i) {
            out += i == 0 ? "" : " |";
            out += dump_spans(row.cells[i].spans);
        }
        out += "]";
    }
    return out;
}

std::string dump(const std::vector<Block>& blocks)
{
    std::string out;
    // Each block ends with a line feed; an empty list gives the empty string.
    for (const Block& b : blocks) {
        out += dump_block(b) + "\n";
    }
    return out;
}

std::string dump(const Document& doc)
{
    return dump(doc.blocks);
}

bool is_valid_utf8(std::string_view text)
{
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    size_t n = text.size();
    for (size_t i = 0; i < n;) {
        unsigned c = s[i];
        // The lead byte gives the length: below 0x80 one byte, 110xxxxx two, 1110xxxx three,
        // 11110xxx four; a lone continuation byte or a byte of 0xF8 and above gets 0 and fails.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (len == 0 || i + len > n) {
            return false;
        }
        unsigned cp = len == 1 ? c : len == 2 ? c & 0x1F : len == 3 ? c & 0x0F : c & 0x07;
        for (size_t k = 1; k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) {
                return false;
            }
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // Rejects overlong forms, values above U+10FFFF and UTF-16 surrogates. For C3 A9 the lead
        // keeps 0x03, then (0x03 << 6) | 0x29 gives 0xE9, at least 0x80, so it passes; C0 80
        // decodes to 0, below 0x80, and fails.
        static const unsigned kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        i += len;
    }
    return true;
}

bool document_is_valid_utf8(const Document& doc)
{
    for (const Block& b : doc.blocks) {
        if (!spans_valid(b.spans) || !is_valid_utf8(b.lang)) {
            return false;
        }
        for (const TableRow& row : b.rows) {
            for (const TableCell& cell : row.cells) {
                if (!spans_valid(cell.spans)) {
                    return false;
                }
            }
        }
    }
    return true;
}

}  // namespace lumra::test
