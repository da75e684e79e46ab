/*
 * Turns a Document into one HTML page held in a single string. write_head writes the doctype, a
 * style sheet coloured from the Theme and the print script. document_to_html then walks the blocks
 * in order. A run of list items goes to write_list, a table to write_table and a code block to
 * write_code, which colours each line with highlight_line. All inline text goes through
 * span_to_html, which escapes it, nests the formatting tags and leaves out the anchor when a
 * link's scheme is not on the allowed list.
 */
#include "export/html_export.h"

#include <cstdio>
#include <string_view>

#include "highlight/highlight.h"

namespace lumra {
namespace {

// Only these five characters change; every other byte is copied as it is, so UTF-8 text passes
// through unchanged. The reserve covers output with nothing to escape.
std::string html_escape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c; break;
        }
    }
    return out;
}

// Eight bytes hold '#', six hex digits and the terminator; for example (255, 128, 0) gives
// "#ff8000".
std::string hex_color(uint8_t r, uint8_t g, uint8_t b)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", r, g, b);
    return buf;
}

// The alpha channel is dropped, since the CSS colour has no alpha.
std::string hex_color(SDL_Color c) { return hex_color(c.r, c.g, c.b); }

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Reads the scheme the way a browser's URL parser does: leading control
// characters and spaces are stripped, tabs and line breaks anywhere are
// ignored, and a scheme is a letter followed by letters, digits, "+", "-" or
// "." up to the first ":".  Returns the lower-cased scheme, or "" for a
// relative reference.
std::string url_scheme(std::string_view url)
{
    // The cast makes bytes of 0x80 and above count as non-blank, so UTF-8 text is never stripped;
    // only NUL through space are.
    size_t start = 0;
    while (start < url.size() && static_cast<unsigned char>(url[start]) <= 0x20) ++start;
    std::string scheme;
    for (size_t i = start; i < url.size(); ++i) {
        const char c = url[i];
        // A tab or line break is skipped, not rejected, so a tab inside a scheme still yields the
        // joined scheme.
        if (c == '\t' || c == '\n' || c == '\r') continue;
        if (c == ':') return scheme;
        // The first character must be a letter; digits, '+', '-' and '.' are accepted only after
        // one.
        const bool ok = is_ascii_alpha(c) ||
                        (!scheme.empty() && ((c >= '0' && c <= '9') || c == '+' || c == '-' ||
                                             c == '.'));
        // Any other character before the colon means no scheme, so "./a:b", "#top" and "a b:c" all
        // give "".
        if (!ok) return "";
        scheme += ascii_lower(c);
    }
    // No colon at all means a relative reference, e.g. "page.html".
    return "";
}

// An empty scheme, i.e. a relative reference or fragment, passes, as do exactly the four listed
// schemes. Comparison is on the lower-cased scheme, so "HTTPS:" passes too.
bool link_is_safe(std::string_view url)
{
    const std::string scheme = url_scheme(url);
    return scheme.empty() || scheme == "http" || scheme == "https" || scheme == "mailto" ||
           scheme == "file";
}

void wrap(std::string& inner, bool on, const char* open, const char* close)
{
    if (on) inner = open + inner + close;
}

// An image becomes an img element with its text as the alt attribute; the span's formatting,
// colour and link flags are not used for it.
std::string span_to_html(const TextSpan& span)
{
    if (span.image) {
        return "<img src=\"" + html_escape(span.src) + "\" alt=\"" + html_escape(span.text) +
               "\">";
    }
    std::string inner;
    for (char c : span.text) {
        // Each newline in the text becomes a line break tag followed by a real newline. Every
        // other byte is escaped on its own.
        if (c == '\n') {
            inner += "<br>\n";
        } else {
            inner += html_escape(std::string_view(&c, 1));
        }
    }
    // The order of these calls fixes the nesting: code is innermost and bold outermost, e.g. a
    // bold italic "x" becomes <strong><em>x</em></strong>. The colour span and then the link wrap
    // all of it.
    wrap(inner, span.code, "<code>", "</code>");
    wrap(inner, span.strike, "<del>", "</del>");
    wrap(inner, span.underline, "<u>", "</u>");
    wrap(inner, span.mark, "<mark>", "</mark>");
    wrap(inner, span.italic, "<em>", "</em>");
    wrap(inner, span.bold, "<strong>", "</strong>");
    if (span.has_color) {
        inner = "<span style=\"color:" + hex_color(span.color_r, span.color_g, span.color_b) +
                "\">" + inner + "</span>";
    }
    // When the scheme is not allowed, only the anchor is left out; the formatted text stays.
    if (!span.url.empty() && link_is_safe(span.url)) {
        inner = "<a href=\"" + html_escape(span.url) + "\">" + inner + "</a>";
    }
    return inner;
}

std::string spans_to_html(const std::vector<TextSpan>& spans)
{
    std::string out;
    for (const TextSpan& span : spans) out += span_to_html(span);
    return out;
}

void write_head(std::string& out, const Theme& t, const std::string& title)
{
    // Shared by the pre and code rules below.
    const std::string mono = "font-family: 'JetBrains Mono', ui-monospace, Menlo, Consolas, "
                             "monospace; ";
    out += "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n";
    out += "<title>" + html_escape(title) + "</title>\n";
    out += "<style>\n";
    out += "html,body { margin: 0; padding: 0; }\n";
    out += "body { font-family: -apple-system, 'Segoe UI', Cantarell, 'Helvetica Neue', Arial, "
           "sans-serif; background: " + hex_color(t.background) + "; color: " +
           hex_color(t.body_text) +
           "; max-width: 48em; margin: 2em auto; padding: 0 1.5em; line-height: 1.55; }\n";
    // Indexed by level - 1, so h1 takes heading1.
    const SDL_Color headings[] = {t.heading1, t.heading2, t.heading3,
                                  t.heading4, t.heading5, t.heading6};
    for (int level = 1; level <= 6; ++level) {
        out += "h" + std::to_string(level) + " { color: " + hex_color(headings[level - 1]) +
               "; }\n";
    }
    out += "pre { background: " + hex_color(t.code_background) + "; border: 1px solid " +
           hex_color(t.code_border) + "; padding: 0.75em 1em; overflow-x: auto; "
           "border-radius: 4px; " + mono + "font-size: 0.92em; line-height: 1.45; "
           "white-space: pre; }\n";
    out += "code { background: " + hex_color(t.inline_code_background) + "; color: " +
           hex_color(t.inline_code_text) + "; padding: 1px 4px; border-radius: 3px; " + mono +
           "font-size: 0.92em; }\n";
    // Resets the inline code look inside code blocks, so they take the pre block's background and
    // colour instead.
    out += "pre code { background: none; color: inherit; padding: 0; border-radius: 0; "
           "font-size: 1em; }\n";
    out += "blockquote { border-left: 4px solid " + hex_color(t.quote_border) + "; color: " +
           hex_color(t.quote_text) + "; padding: 0.2em 1em; margin: 1em 0; }\n";
    out += "hr { border: none; border-top: 1px solid " + hex_color(t.rule) +
           "; margin: 2em 0; }\n";
    out += "table { border-collapse: collapse; margin: 1em 0; width: 100%; font-size: 0.95em; }\n";
    out += "th, td { border: 1px solid " + hex_color(t.code_border) +
           "; padding: 6px 10px; text-align: left; vertical-align: top; }\n";
    out += "thead { background: " + hex_color(t.code_background) + "; }\n";
    out += "ul, ol { padding-left: 1.6em; }\n";
    out += "li { margin: 0.2em 0; }\n";
    out += "@media print {\n  body { max-width: none; margin: 0; padding: 0; background: white; }"
           "\n  pre, blockquote, table { page-break-inside: avoid; }\n"
           "  h1, h2, h3 { page-break-after: avoid; }\n}\n";
    out += "</style>\n";
    // Opens the print dialog 250 ms after the page's load event.
    out += "<script>window.addEventListener('load',function(){setTimeout(function(){"
           "window.print();},250);});</script>\n";
    out += "</head><body>\n";
}

// Only Center and Right add a style; every other alignment adds nothing and leaves the browser
// default.
const char* align_attribute(Align align)
{
    switch (align) {
    case Align::Center: return " style=\"text-align:center\"";
    case Align::Right: return " style=\"text-align:right\"";
    default: return "";
    }
}

// Writes the run of list items that starts at `first` and returns the index
// of the first block after it.
size_t write_list(std::string& out, const std::vector<Block>& blocks, size_t first)
{
    // A run is defined by the first item's ordered flag and level. An item with another level ends
    // this list and starts a separate one in the caller's loop, so levels never nest. Requires
    // first < blocks.size(); the first item always matches, so the result is at least first + 1.
    const bool ordered = blocks[first].ordered;
    const int32_t level = blocks[first].list_level;
    out += ordered ? "<ol>\n" : "<ul>\n";
    size_t i = first;
    for (; i < blocks.size(); ++i) {
        const Block& b = blocks[i];
        if (b.type != BlockType::ListItem || b.ordered != ordered || b.list_level != level) break;
        out += "  <li>" + spans_to_html(b.spans) + "</li>\n";
    }
    out += ordered ? "</ol>\n" : "</ul>\n";
    return i;
}

// Consecutive header rows share one thead and other rows one tbody. Each switch closes the open
// section and opens the other, so header, body, header rows give thead, tbody, thead. A table with
// no rows gives an empty table element.
void write_table(std::string& out, const Block& block)
{
    out += "<table>\n";
    bool head_open = false;
    bool body_open = false;
    for (const TableRow& row : block.rows) {
        if (row.header) {
            if (body_open) out += "</tbody>\n";
            if (!head_open) out += "<thead>\n";
            head_open = true;
            body_open = false;
        } else {
            if (head_open) out += "</thead>\n";
            if (!body_open) out += "<tbody>\n";
            body_open = true;
            head_open = false;
        }
        const char* tag = row.header ? "th" : "td";
        out += "<tr>";
        for (const TableCell& cell : row.cells) {
            out += std::string("<") + tag + ">" + spans_to_html(cell.spans) + "</" + tag + ">";
        }
        out += "</tr>\n";
    }
    // At most one section is open here, since each branch above clears the other flag.
    if (head_open) {
        out += "</thead>\n";
    } else if (body_open) {
        out += "</tbody>\n";
    }
    out += "</table>\n";
}

void write_code(std::string& out, const Block& block, const Theme& theme)
{
    std::string code;
    // The spans' formatting is ignored; only their text is used, and colour comes from the
    // highlighter.
    for (const TextSpan& span : block.spans) code += span.text;
    // Dropping one trailing newline keeps the split below from producing an empty last line:
    // "a\nb\n" gives the two lines "a" and "b".
    if (!code.empty() && code.back() == '\n') code.pop_back();
    out += "<pre";
    // The language appears only as an attribute; the page's style sheet does not use it.
    if (!block.lang.empty()) out += " data-lang=\"" + html_escape(block.lang) + "\"";
    out += "><code>";
    size_t start = 0;
    while (true) {
        const size_t end = code.find('\n', start);
        const std::string_view line =
            std::string_view(code).substr(start, end == std::string::npos ? std::string::npos
                                                                          : end - start);
        // Puts a newline between lines only, never before the first line.
        if (start > 0) out += "\n";
        // Lines are highlighted one by one, so a string or comment never carries over to the next
        // line. Empty code gives one empty line with no tokens.
        for (const SyntaxToken& tok : highlight_line(line, block.lang, theme)) {
            out += "<span style=\"color:" + hex_color(tok.color) + "\">" + html_escape(tok.text) +
                   "</span>";
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    out += "</code></pre>\n";
}

}  // namespace

std::string document_to_html(const Document& doc, const Theme& theme, const std::string& title)
{
    std::string out;
    write_head(out, theme, title);
    const std::vector<Block>& blocks = doc.blocks;
    size_t i = 0;
    while (i < blocks.size()) {
        const Block& b = blocks[i];
        // A list run advances i itself, so the shared increment at the end is skipped.
        if (b.type == BlockType::ListItem) {
            i = write_list(out, blocks, i);
            continue;
        }
        if (b.type == BlockType::Paragraph) {
            out += std::string("<p") + align_attribute(b.align) + ">" + spans_to_html(b.spans) +
                   "</p>\n";
        } else if (is_heading(b.type)) {
            // The tag's number is the integer value of the block type.
            const std::string tag = "h" + std::to_string(static_cast<int>(b.type));
            out += "<" + tag + align_attribute(b.align) + ">" + spans_to_html(b.spans) + "</" +
                   tag + ">\n";
        } else if (b.type == BlockType::Quote) {
            // Quote text is written directly inside the blockquote, with no paragraph element.
            out += "<blockquote>" + spans_to_html(b.spans) + "</blockquote>\n";
        } else if (b.type == BlockType::Rule) {
            out += "<hr>\n";
        } else if (b.type == BlockType::Table) {
            write_table(out, b);
        } else if (b.type == BlockType::CodeBlock) {
            write_code(out, b, theme);
        }
        // Block types not handled above advance here and write nothing.
        ++i;
    }
    out += "</body></html>\n";
    return out;
}

}  // namespace lumra
