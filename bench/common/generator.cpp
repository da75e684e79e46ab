/*
 * Builds the deterministic Markdown inputs for the benches, gathers real Markdown files, and turns
 * size arguments into byte counts. generate_document makes one Sequence per call and passes it by
 * reference through every append helper, so each draw advances a single shared state and the text
 * depends only on the requested size. Each helper appends one block ending in a blank line, so
 * consecutive blocks never merge. Because the loop only checks the size, a smaller document is
 * always a prefix of a larger one.
 */
#include "bench/common/generator.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace lumra::bench {

namespace {

// A fixed linear congruential sequence, so that no library's random engine
// can change the documents.
class Sequence {
public:
    uint32_t next()
    {
        // Unsigned 32-bit arithmetic wraps modulo 2^32, so the sequence is the same on every
        // platform.
        state_ = state_ * 1103515245u + 12345u;
        // Keeps bits 16 to 30, so each value lies in 0..32767; from the seed 7 the first call
        // gives 19564.
        return (state_ >> 16) & 0x7fff;
    }
    // Range 0..n-1; every caller passes a positive constant. A draw of 19564 with n = 24 gives
    // 19564 % 24 = 4.
    uint32_t below(uint32_t n) { return next() % n; }

private:
    // A fixed seed, so every new Sequence replays the same stream.
    uint32_t state_ = 7;
};

const char* const kWords[] = {
    "lorem",   "ipsum",  "dolor",   "sit",       "amet",   "consectetur", "adipiscing",
    "elit",    "sed",    "do",      "eiusmod",   "tempor", "incididunt",  "ut",
    "labore",  "et",     "dolore",  "magna",     "aliqua", "enim",        "ad",
    "minim",   "veniam", "quis",    "nostrud",   "ullamco", "laboris",    "nisi",
    "aliquip", "ex",     "ea",      "commodo",   "consequat", "duis",     "aute",
    "irure",   "in",     "reprehenderit", "voluptate", "velit", "esse",  "cillum",
};
// Taken from the array, so adding a word widens the range of below() with no other change.
constexpr uint32_t kWordCount = sizeof(kWords) / sizeof(kWords[0]);

const char* const kCode[] = {
    "```python\ndef scale(values, factor=2):\n    # every value times the factor\n"
    "    return [v * factor for v in values if v is not None]\n\n"
    "print(scale([1, 2, 3]))\n```\n\n",
    "```cpp\n#include <vector>\n\nint sum(const std::vector<int>& v) {\n"
    "    int total = 0;  // running sum\n    for (int x : v) total += x;\n"
    "    return total;\n}\n```\n\n",
    "```rust\nfn main() {\n    let names = vec![\"a\", \"b\"];\n"
    "    for n in &names { println!(\"hello {}\", n); }\n}\n```\n\n",
    "```javascript\nconst total = items\n  .filter((i) => i.price > 10)\n"
    "  .reduce((s, i) => s + i.price, 0); // sum of the dear ones\n```\n\n",
    "```sql\nSELECT name, count(*) AS n\nFROM orders\nWHERE created > '2024-01-01'\n"
    "GROUP BY name ORDER BY n DESC;\n```\n\n",
    "```bash\nfor f in *.md; do\n  wc -l \"$f\"  # lines per file\ndone\n```\n\n",
    "```go\nfunc Max(a, b int) int {\n\tif a > b {\n\t\treturn a\n\t}\n\treturn b\n}\n```\n\n",
    "```\nplain preformatted text\n    with an indented line\n```\n\n",
};
constexpr uint32_t kCodeCount = sizeof(kCode) / sizeof(kCode[0]);

std::string word(Sequence& seq) { return kWords[seq.below(kWordCount)]; }

// One word of prose, now and then dressed as emphasis, a link or code.
void append_prose_word(std::string& out, Sequence& seq)
{
    const std::string w = word(seq);
    // Cases 0 to 5 each come up once in 24 draws, so about a quarter of words are dressed; case 5
    // draws a second word for its strong-emphasis pair.
    switch (seq.below(24)) {
    case 0: out += "*" + w + "*"; break;
    case 1: out += "**" + w + "**"; break;
    case 2: out += "`" + w + "()`"; break;
    case 3: out += "[" + w + "](https://example.com/" + w + ")"; break;
    case 4: out += "~~" + w + "~~"; break;
    case 5: out += "***" + w + " " + word(seq) + "***"; break;
    default: out += w; break;
    }
}

void append_paragraph(std::string& out, Sequence& seq, uint32_t min_words, uint32_t spread)
{
    // With the paragraph call's 30 and 90 this is 30 to 119 words.
    const uint32_t n = min_words + seq.below(spread);
    for (uint32_t i = 0; i < n; ++i) {
        // A newline before every 17th word keeps source lines short while the words stay one
        // paragraph.
        if (i > 0) out += i % 17 == 0 ? "\n" : " ";
        append_prose_word(out, seq);
    }
    out += ".\n\n";
}

void append_list(std::string& out, Sequence& seq)
{
    // 0 gives bullets, 1 numbers, 2 task items with a random tick.
    const uint32_t kind = seq.below(3);
    // 3 to 7 items, so numbered markers never pass "7. ".
    const uint32_t items = 3 + seq.below(5);
    for (uint32_t i = 0; i < items; ++i) {
        if (kind == 0)
            out += "- ";
        else if (kind == 1)
            out += std::to_string(i + 1) + ". ";
        else
            out += seq.below(2) ? "- [x] " : "- [ ] ";
        for (uint32_t k = 0, n = 3 + seq.below(10); k < n; ++k) {
            if (k > 0) out += ' ';
            append_prose_word(out, seq);
        }
        out += '\n';
        // One item in four gets a nested bullet, indented 3 spaces under "1. " and 2 under "- ",
        // the width of the parent marker.
        if (seq.below(4) == 0) out += (kind == 1 ? "   - " : "  - ") + word(seq) + " nested\n";
    }
    out += '\n';
}

void append_quote(std::string& out, Sequence& seq)
{
    // One or two paragraphs; the bare ">" line between them keeps both inside one quote.
    for (uint32_t p = 0, n = 1 + seq.below(2); p < n; ++p) {
        if (p > 0) out += ">\n";
        out += "> ";
        for (uint32_t k = 0, words = 8 + seq.below(20); k < words; ++k) {
            if (k > 0) out += ' ';
            append_prose_word(out, seq);
        }
        out += '\n';
    }
    out += '\n';
}

void append_table(std::string& out, Sequence& seq)
{
    // The second row sets left, right and centre alignment for the three columns.
    out += "| Name | Count | Note |\n|:-----|------:|:----:|\n";
    for (uint32_t r = 0, rows = 2 + seq.below(5); r < rows; ++r) {
        // The Count cell is a raw draw, 0 to 32767.
        out += "| " + word(seq) + " | " + std::to_string(seq.next()) + " | ";
        for (uint32_t k = 0, n = 1 + seq.below(6); k < n; ++k) {
            if (k > 0) out += ' ';
            append_prose_word(out, seq);
        }
        out += " |\n";
    }
    out += '\n';
}

// The rarer constructs: an HTML block, inline HTML, an image and entities.
void append_html(std::string& out, Sequence& seq)
{
    const std::string w = word(seq);
    out += "<div align=\"center\">\n<p>Centred <i>" + w + "</i> &amp; <b>bold</b></p>\n</div>\n\n";
    out += "An ![" + w + "](/img/" + w + ".png) with <kbd>Ctrl</kbd> and &copy; &#8212; &#x2192; " +
           word(seq) + ".\n\n";
}

}  // namespace

std::string generate_document(std::size_t bytes)
{
    std::string out;
    // The last block runs past `bytes`, so extra room is reserved.
    out.reserve(bytes + 4096);
    Sequence seq;
    int section = 0;
    // Appended before the loop, so even `bytes` = 0 returns this heading alone.
    out += "# Generated document\n\n";
    while (out.size() < bytes) {
        // Cases 0 to 7 each take 1 draw in 13 and the default takes 5 in 13; cases 6 and 7 often
        // append nothing, and the loop simply draws again.
        switch (seq.below(13)) {
        case 0: out += "## Section " + std::to_string(++section) + "\n\n"; break;
        case 1: out += "### " + word(seq) + " " + word(seq) + "\n\n"; break;
        case 2: append_list(out, seq); break;
        case 3: append_quote(out, seq); break;
        case 4: out += kCode[seq.below(kCodeCount)]; break;
        case 5: append_table(out, seq); break;
        case 6:
            if (seq.below(3) == 0) out += "---\n\n";
            break;
        case 7:
            if (seq.below(4) == 0) append_html(out, seq);
            break;
        default: append_paragraph(out, seq, 30, 90); break;
        }
    }
    return out;
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string collected_docs(const std::string& root)
{
    namespace fs = std::filesystem;
    std::vector<std::string> paths;
    std::error_code ec;
    // The error_code overloads make a missing or unreadable root end the walk instead of throwing;
    // the first error also ends it, so the files after it are skipped.
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // The match is exact and case-sensitive, so ".MD" files are left out.
        if (it->is_regular_file(ec) && it->path().extension() == ".md")
            paths.push_back(it->path().string());
    }
    // Sorting makes the text independent of directory listing order.
    std::sort(paths.begin(), paths.end());
    std::string out;
    for (const std::string& p : paths) out += read_file(p) + "\n\n";
    return out;
}

std::vector<BenchInput> standard_inputs()
{
    std::vector<BenchInput> inputs = {
        {"gen-100k", generate_document(100 * 1000)},
        {"gen-1m", generate_document(1000 * 1000)},
        {"gen-10m", generate_document(10 * 1000 * 1000)},
    };
    std::string docs = collected_docs();
    if (!docs.empty()) inputs.push_back({"usr-share-doc", std::move(docs)});
    return inputs;
}

std::size_t parse_size(const std::string& text)
{
    // An empty string returns 0 before back() is called.
    if (text.empty()) return 0;
    std::size_t mult = 1;
    std::string digits = text;
    const char last = digits.back();
    if (last == 'k' || last == 'K') mult = 1000;
    if (last == 'm' || last == 'M') mult = 1000 * 1000;
    // "1m" becomes digits "1" times 1000000; a lone "k" leaves no digits and returns 0.
    if (mult != 1) digits.pop_back();
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
    // A digit string beyond the range of unsigned long makes stoul throw std::out_of_range.
    return std::stoul(digits) * mult;
}

}  // namespace lumra::bench
