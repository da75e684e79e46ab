// The printable page in real HTML tools: html5lib's HTML5 parser and a
// headless Chromium, both driven by page_check.py.
#include "export/html_export.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "document/markdown_parser.h"
#include "export/doc_builders.h"
#include "support/desktop.h"

namespace lumra {
namespace {

// Built from LUMRA_SOURCE_DIR, so the checker and the fixture are read from the source tree
// whatever directory the build runs in.
const std::string kChecker = std::string(LUMRA_SOURCE_DIR) + "/tests/export/page_check.py";
// Debian's interpreter, which is where python3-html5lib is installed.
const std::string kPython = "/usr/bin/python3";
// check_in_browser asserts that this path is executable, so a missing browser fails the browser
// tests instead of skipping them.
const std::string kChromium = "/usr/bin/chromium";
// Both the validation test and ChromiumShowsAParsedMarkdownFile parse this file, and the latter
// requires it to hold a block of every type.
const std::string kFixture =
    std::string(LUMRA_SOURCE_DIR) + "/tests/export/fixtures/every_block.md";

using namespace lumra::test;

// A document that uses every block type and every span style.
Document every_block_document()
{
    Document doc;
    auto& b = doc.blocks;
    for (int level = 1; level <= 6; ++level) {
        const std::string heading = "Heading " + std::to_string(level);
        // The cast relies on heading levels 1 to 6 being BlockType values 1 to 6.
        b.push_back(block(static_cast<BlockType>(level), {text(heading)}));
    }
    // b.back() is Heading 6 at this point, so only the last heading is right-aligned.
    b.back().align = Align::Right;
    TextSpan coloured = text("red");
    coloured.has_color = true;
    coloured.color_r = 200;
    // "?" and "&" in the target test escaping inside an attribute; this exact string is the first
    // expected link in ChromiumShowsTheTextAndPrintsOnce.
    TextSpan bold_link = link("bold link", "https://example.test/a?b=1&c=2");
    bold_link.bold = true;
    TextSpan image = text("the logo");
    image.image = true;
    image.src = "images/logo.png";
    image.url = "https://example.test/";
    // The text mixes characters that are special in HTML (<, &, both quotes), a "\n" inside a span
    // and multibyte UTF-8, so escaping and encoding are checked in one paragraph.
    Block p = block(BlockType::Paragraph,
                    {text("Plain <text> & \"quotes\" 'too', "), styled("bold", &TextSpan::bold),
                     text(" "), styled("italic", &TextSpan::italic), text(" "),
                     styled("code()", &TextSpan::code), text(" "),
                     styled("struck", &TextSpan::strike), text(" "),
                     styled("under", &TextSpan::underline), text(" "),
                     styled("marked", &TextSpan::mark), text(" "), coloured, text(" "), bold_link,
                     text(" "), image, text(" line\nbreak \xc3\xa9\xe2\x82\xac")});
    p.align = Align::Center;
    b.push_back(p);
    // The javascript: target is left out of the expected link list, while the fragment and mailto
    // targets are in it.
    b.push_back(block(BlockType::Paragraph,
                      {link("script link", "javascript:alert(1)"), text(" "),
                       link("fragment", "#heading-1"), text(" "),
                       link("mail", "mailto:a@b.test")}));
    b.push_back(block(BlockType::Quote, {text("A quoted "), styled("line", &TextSpan::italic)}));
    b.push_back(item("first", 1, false));
    b.push_back(item("nested", 2, false));
    b.push_back(item("back out", 1, false));
    b.push_back(item("one", 1, true, 1));
    b.push_back(item("two", 1, true, 1));
    // Ends with "\n", which code_text drops, so the expected code does not count the last line
    // break.
    Block py = block(BlockType::CodeBlock, {text("def f(a):  # note\n    return '<a & b>'\n")});
    py.lang = "py";
    b.push_back(py);
    // The empty middle line has to survive in the rendered code.
    Block cpp = block(BlockType::CodeBlock, {text("int main() {\n\n  return 0x1F; // done\n}")});
    cpp.lang = "c++";
    b.push_back(cpp);
    // An empty code block still adds "" to the code list and a bare newline to the expected text.
    b.push_back(block(BlockType::CodeBlock, {text("")}));
    b.push_back(block(BlockType::Rule));
    Block t = block(BlockType::Table);
    t.rows = {row({"Name", "Value"}, true), row({"a", "1"}, false), row({"b & c", "<2>"}, false)};
    b.push_back(t);
    return doc;
}

std::string block_text(const std::vector<TextSpan>& spans)
{
    std::string out;
    for (const TextSpan& s : spans) out += s.text;
    return out;
}

// Removes exactly one trailing newline: "a\n" becomes "a", and "a\n\n" keeps one.
std::string code_text(const Block& b)
{
    std::string code = block_text(b.spans);
    if (!code.empty() && code.back() == '\n') code.pop_back();
    return code;
}

std::string json_string(const std::string& s)
{
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string json_list(const std::vector<std::string>& items)
{
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + json_string(items[i]);
    return out + "]";
}

// What a reader of the page should see, worked out from the document alone.
std::string expectation(const Document& doc, const std::string& title,
                        const std::vector<std::string>& links)
{
    // Each non-rule block gives one line. Table cells are joined with no separator and give one
    // line per row, and code blocks count both in the text and in the code list.
    std::string all;
    std::vector<std::string> codes;
    for (const Block& b : doc.blocks) {
        if (b.type == BlockType::Table) {
            for (const TableRow& r : b.rows) {
                for (const TableCell& c : r.cells) all += block_text(c.spans);
                all += "\n";
            }
        } else if (b.type == BlockType::CodeBlock) {
            codes.push_back(code_text(b));
            all += codes.back() + "\n";
        } else if (b.type != BlockType::Rule) {
            all += block_text(b.spans) + "\n";
        }
    }
    return "{\"text\":" + json_string(all) + ",\"code\":" + json_list(codes) +
           ",\"links\":" + json_list(links) + ",\"title\":" + json_string(title) + "}";
}

// One checker run covers three pages: every block type, an empty document with an empty title, and
// the parsed fixture.
TEST(PrintablePage, ParsesAsHtml5WithoutErrors)
{
    const std::string dir = test::make_temp_dir("export-validate");
    ASSERT_FALSE(dir.empty());
    std::vector<std::string> argv = {kPython, kChecker, "validate"};
    const std::string every = dir + "/every.html";
    test::write_file(every, document_to_html(every_block_document(), kLightTheme, "All & <every>"));
    argv.push_back(every);
    const std::string empty = dir + "/empty.html";
    test::write_file(empty, document_to_html(Document{}, kLightTheme, ""));
    argv.push_back(empty);
    Document parsed;
    MarkdownParser parser;
    ASSERT_TRUE(parser.parse_file(kFixture, parsed));
    const std::string markdown = dir + "/markdown.html";
    test::write_file(markdown, document_to_html(parsed, kLightTheme, "every_block.md"));
    argv.push_back(markdown);
    // Starts at -1, so a run that never reports a status cannot pass as 0.
    int status = -1;
    const std::string out = test::run_command(argv, &status, {}, 60000);
    EXPECT_EQ(status, 0) << out;
}

// Loads the page of doc in headless Chromium and compares what it shows with
// the document; `links` are the targets that must stay clickable, in order.
void check_in_browser(const Document& doc, const std::string& title,
                      const std::vector<std::string>& links)
{
    // An assertion in a void helper only returns from the helper; the failure still marks the
    // calling test as failed.
    ASSERT_EQ(access(kChromium.c_str(), X_OK), 0)
        << kChromium << " is missing (Debian package chromium)";
    const std::string dir = test::make_temp_dir("export-browser");
    ASSERT_FALSE(dir.empty());
    test::write_file(dir + "/page.html", document_to_html(doc, kLightTheme, title));
    test::write_file(dir + "/expect.json", expectation(doc, title, links));
    int status = -1;
    const std::string out = test::run_command(
        {kPython, kChecker, "browser", kChromium, dir + "/page.html", dir + "/expect.json", dir},
        &status, {}, 120000);
    EXPECT_EQ(status, 0) << out;
}

// The title carries "&" and "<" as well, so the title's escaping is checked against the page.
TEST(PrintablePage, ChromiumShowsTheTextAndPrintsOnce)
{
    check_in_browser(every_block_document(), "Every block & <type>",
                     {"https://example.test/a?b=1&c=2", "#heading-1", "mailto:a@b.test"});
}

TEST(PrintablePage, ChromiumShowsAParsedMarkdownFile)
{
    Document doc;
    MarkdownParser parser;
    ASSERT_TRUE(parser.parse_file(kFixture, doc));
    // Indexed by the block type value: all twelve values, 0 to 11, must occur in the fixture.
    bool seen[12] = {};
    for (const Block& b : doc.blocks) seen[static_cast<int>(b.type)] = true;
    for (int type = 0; type < 12; ++type) EXPECT_TRUE(seen[type]) << "no block of type " << type;
    check_in_browser(doc, "every_block.md",
                     {"https://example.test/page?a=1&b=2", "#printing-check"});
}

}  // namespace
}  // namespace lumra
