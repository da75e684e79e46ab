/*
 * Builds deterministic pseudo-random Markdown for tests. A small seeded generator picks
 * block-level pieces: headings, lists, quotes, fences, indented code, tables, breaks, HTML blocks
 * and paragraphs. Each piece is filled with words and inline fragments drawn from fixed tables.
 * All randomness flows through one Rng passed by reference, so the exact order of below() calls
 * fixes the output, and adding, removing or reordering a call changes the text that follows for a
 * given seed. fnv1a gives tests a short fingerprint of a text.
 */
#include "random_markdown.h"

#include <string_view>

namespace lumra::test {

namespace {

// A fixed linear congruential sequence, independent of any library engine.
class Rng {
public:
    // Unsigned arithmetic wraps modulo 2^32, so any seed gives a defined starting state; seed 0,
    // for example, starts at 1.
    explicit Rng(uint32_t seed) : state_(seed * 2654435761u + 1) {}
    // Advances the state, takes bits 16 to 30 (a value from 0 to 32767) and reduces it modulo n,
    // so below(4) yields 0 to 3. n must be positive, and every caller here passes a positive
    // value.
    uint32_t below(uint32_t n)
    {
        state_ = state_ * 1103515245u + 12345u;
        return ((state_ >> 16) & 0x7fff) % n;
    }
    // N comes from the array type, so the index is always in range; const char* entries are viewed
    // up to their terminating null.
    template <class T, size_t N>
    std::string_view pick(const T (&items)[N])
    {
        return items[below(N)];
    }

private:
    uint32_t state_;
};

// Plain words mixed with entries that test length, underscores, trailing punctuation and escaped
// bytes.
const char* const kWords[] = {"alpha", "beta", "gamma", "delta", "a", "to", "longerwordthanfifteen",
                              "x", "under_score", "caf\xc3\xa9", "\xe2\x86\x92", "end."};

// Inline pieces, some of them unbalanced on purpose.
const std::string_view kInline[] = {
    "*em*", "**strong**", "***both***", "`code`", "~~gone~~", "[link](http://example.com/a-long-path)",
    "[**bold link**](u)", "![alt](img/p.png)", "![](img/q.png?x=1)", "[![inner](i.png)](outer)",
    "<b>b</b>", "<i>i", "</i>", "<u>u</u>", "<mark>m</mark>", "<span style=\"color:#f00\">red</span>",
    "<font color=\"blue\">f</font>", "<a href=\"h\">a</a>", "<img src=\"s.png\" alt=\"t\">", "<br>",
    "<!-- c -->", "<q>q</q>", "&amp;", "&copy;", "&#65;", "&#x2192;", "&bogus;", "\\*", "a\\\nb",
    "two  \nlines", "<kbd>k</kbd>", "<!-- open\nclose -->", "<span title=\"x\ny\">s</span>", "<?p x ?>",
    "<s>s</s>", "<del>d</del>", "<code>c</code>", "<sub>2</sub>", "[ref]", std::string_view("n\0l", 3),
};

// Appends `words` tokens, and nothing when words is 0 or less; table cells rely on this for empty
// cells. Between tokens a line feed replaces the space one time in nine, which gives soft breaks
// inside a block.
void append_inline(std::string& out, Rng& rng, int words)
{
    for (int i = 0; i < words; ++i) {
        if (i > 0) out += rng.below(9) == 0 ? "\n" : " ";
        // One token in four comes from kInline and the rest from kWords. kInline holds
        // string_views, so its entry built with an explicit length keeps its embedded null byte.
        out += rng.below(4) == 0 ? rng.pick(kInline) : rng.pick(kWords);
    }
}

// One list of 1 to 5 items, either all ordered or all bulleted, closed by a blank line.
void append_list(std::string& out, Rng& rng)
{
    const bool ordered = rng.below(2) == 0;
    const int items = 1 + static_cast<int>(rng.below(5));
    for (int i = 0; i < items; ++i) {
        // Ordered items are numbered 0 one time in three and i + 7 otherwise, so the first item
        // reads "7. " or "0. ", and later numbers may repeat or skip.
        std::string marker = ordered ? std::to_string(rng.below(3) == 0 ? 0 : i + 7) + ". " : "- ";
        if (!ordered && rng.below(3) == 0) marker += rng.below(2) ? "[x] " : "[ ] ";
        out += marker;
        append_inline(out, rng, 1 + static_cast<int>(rng.below(8)));
        out += '\n';
        // Continuations are indented to the marker width for ordered items ("7. " gives 3, "10. "
        // gives 4). Bullets always get 2, even when a task box has made the marker 6 wide.
        const std::string indent(ordered ? marker.size() : 2, ' ');
        // Cases 0 to 2 add a nested bullet, a second paragraph after a blank line, or an indented
        // fenced block; 3 and 4 add nothing.
        switch (rng.below(5)) {
        case 0: out += indent + "- nested " + std::string(rng.pick(kWords)) + "\n"; break;
        case 1: out += "\n" + indent + "second paragraph\n\n"; break;
        case 2: out += indent + "```\n" + indent + "code in item\n" + indent + "```\n"; break;
        default: break;
        }
    }
    out += '\n';
}

void append_table(std::string& out, Rng& rng)
{
    // A header row of 1 to 4 cells, a delimiter row with a random alignment per column, then 0 to
    // 4 body rows.
    const int cols = 1 + static_cast<int>(rng.below(4));
    for (int c = 0; c < cols; ++c) out += "| h" + std::to_string(c) + " ";
    out += "|\n";
    const char* const aligns[] = {"---", ":--", "--:", ":-:"};
    for (int c = 0; c < cols; ++c) out += std::string("|") + std::string(rng.pick(aligns));
    out += "|\n";
    for (int r = 0, rows = static_cast<int>(rng.below(5)); r < rows; ++r) {
        // Each body row gets 0 to 5 cells whatever cols is, so rows may be shorter or longer than
        // the header; a row of 0 cells is a lone "|".
        for (int c = 0, n = static_cast<int>(rng.below(6)); c < n; ++c) {
            out += "| ";
            append_inline(out, rng, static_cast<int>(rng.below(4)));
            out += ' ';
        }
        out += "|\n";
    }
    out += '\n';
}

const char* const kHtmlBlocks[] = {
    "<div align=\"center\">\n<p>Centred <i>x</i> &amp; <b>bold</b></p>\n</div>\n\n",
    "<table><tr><th>a</th><td><b>b</b> c</td></tr><tr><td>d</td></tr></table>\n\n",
    "<pre><code class=\"language-py\">x = 1 &lt; 2\n</code></pre>\n\n",
    "<ul><li>one</li><li>two<ol start=\"4\"><li>three</li></ol></li></ul>\n\n",
    ("<h2 align=\"right\">T <span style=\"color: rgb(1,2,3)\">c</span></h2>\n"
     "<hr>\n<blockquote>q</blockquote>\n\n"),
    "<p>para<br>break <img src=\"a/b.png\"> <a href=\"x\">l</a></p>\n<script>skip()</script>\n\n",
    "<!-- a comment\nblock -->\n\n",
    "<details><summary>S</summary>body text</details>\n\n",
};

void append_piece(std::string& out, Rng& rng)
{
    // There are fourteen outcomes. Cases 0 to 9 each pick one construct, and 10 to 13 fall to the
    // default paragraph, which makes plain paragraphs the most common piece.
    switch (rng.below(14)) {
    case 0:
        // From 1 to 7 hashes.
        out += std::string(1 + rng.below(7), '#') + " ";
        append_inline(out, rng, 1 + static_cast<int>(rng.below(5)));
        out += "\n\n";
        break;
    case 1:
        append_inline(out, rng, 3);
        // Three tokens underlined with "===" or "---".
        out += rng.below(2) ? "\n===\n\n" : "\n---\n\n";
        break;
    case 2: append_list(out, rng); break;
    case 3:
        out += "> ";
        append_inline(out, rng, 2 + static_cast<int>(rng.below(10)));
        out += rng.below(2) ? "\n>\n> more\n\n" : "\n> > deeper\n\n";
        break;
    // The fence body holds a blank line and an indented line.
    case 4: out += "```" + std::string(rng.below(2) ? "cpp" : "") + "\nint x;\n\n  y\n```\n\n"; break;
    case 5: out += "    indented code\n    second\n\n"; break;
    case 6: append_table(out, rng); break;
    case 7: out += rng.below(2) ? "***\n\n" : "- - -\n\n"; break;
    case 8: out += rng.pick(kHtmlBlocks); break;
    case 9:
        // A long paragraph of 150 to 349 tokens.
        append_inline(out, rng, 150 + static_cast<int>(rng.below(200)));
        out += "\n\n";
        break;
    default:
        append_inline(out, rng, 4 + static_cast<int>(rng.below(40)));
        out += "\n\n";
        break;
    }
}

}  // namespace

// Returns an empty string when pieces is 0 or less; the text depends only on seed and pieces.
std::string random_markdown(uint32_t seed, int pieces)
{
    Rng rng(seed);
    std::string out;
    for (int i = 0; i < pieces; ++i) append_piece(out, rng);
    return out;
}

uint64_t fnv1a(const std::string& text)
{
    uint64_t h = 14695981039346656037ull;
    // Bytes are read as unsigned char, so values above 127 are not sign-extended before the XOR;
    // an empty text returns the starting value.
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

}  // namespace lumra::test
