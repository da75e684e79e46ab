/*
 * Checks document_to_html, which turns a Document and a Theme into one standalone HTML page: a
 * fixed head with an escaped title, a stylesheet coloured from the theme and a print script, then
 * one element per block. body_of cuts away the head and closing tags so most tests compare only
 * the body. The cases cover escaping, nested inline styles, images, headings and alignment,
 * highlighted code, how list items and table rows are grouped, the filtering of link schemes, and
 * bytes passing through unchanged.
 */
#include "export/html_export.h"

#include "export/doc_builders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumra {
namespace {

using namespace lumra::test;

const std::string kHeadStart =
    "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n";
const std::string kBodyStart = "</head><body>\n";
const std::string kEnd = "</body></html>\n";

// The page's body, between the fixed head and the closing tags.
std::string body_of(const std::string& page)
{
    // Each EXPECT reports a malformed page, but the body is still cut out so the caller's
    // comparison runs.
    const size_t start = page.find(kBodyStart);
    EXPECT_NE(start, std::string::npos);
    EXPECT_GE(page.size(), kEnd.size());
    EXPECT_EQ(page.substr(page.size() - kEnd.size()), kEnd);
    const size_t from = start + kBodyStart.size();
    return page.substr(from, page.size() - kEnd.size() - from);
}

TEST(DocumentToHtml, EmptyDocumentIsTheFixedHeadAlone)
{
    // Even with no blocks the page carries the full stylesheet; the title escapes &, <, >, double
    // and single quotes as entities.
    const std::string expected =
        kHeadStart + "<title>Notes &amp; &lt;draft&gt; &quot;1&quot; &#39;x&#39;</title>\n"
        "<style>\n"
        "html,body { margin: 0; padding: 0; }\n"
        "body { font-family: -apple-system, 'Segoe UI', Cantarell, 'Helvetica Neue', Arial, "
        "sans-serif; background: #fcfcfa; color: #2d2d32; max-width: 48em; margin: 2em auto; "
        "padding: 0 1.5em; line-height: 1.55; }\n"
        "h1 { color: #1e3a8a; }\n"
        "h2 { color: #0665a6; }\n"
        "h3 { color: #0f766e; }\n"
        "h4 { color: #654321; }\n"
        "h5 { color: #50505a; }\n"
        "h6 { color: #6e6e78; }\n"
        "pre { background: #f4f4f5; border: 1px solid #e4e4e7; padding: 0.75em 1em; "
        "overflow-x: auto; border-radius: 4px; font-family: 'JetBrains Mono', ui-monospace, "
        "Menlo, Consolas, monospace; font-size: 0.92em; line-height: 1.45; white-space: pre; }\n"
        "code { background: #faf0ee; color: #b91c1c; padding: 1px 4px; border-radius: 3px; "
        "font-family: 'JetBrains Mono', ui-monospace, Menlo, Consolas, monospace; "
        "font-size: 0.92em; }\n"
        "pre code { background: none; color: inherit; padding: 0; border-radius: 0; "
        "font-size: 1em; }\n"
        "blockquote { border-left: 4px solid #94a3b8; color: #52525b; padding: 0.2em 1em; "
        "margin: 1em 0; }\n"
        "hr { border: none; border-top: 1px solid #d4d4d8; margin: 2em 0; }\n"
        "table { border-collapse: collapse; margin: 1em 0; width: 100%; font-size: 0.95em; }\n"
        "th, td { border: 1px solid #e4e4e7; padding: 6px 10px; text-align: left; "
        "vertical-align: top; }\n"
        "thead { background: #f4f4f5; }\n"
        "ul, ol { padding-left: 1.6em; }\n"
        "li { margin: 0.2em 0; }\n"
        "@media print {\n  body { max-width: none; margin: 0; padding: 0; background: white; }\n"
        "  pre, blockquote, table { page-break-inside: avoid; }\n"
        "  h1, h2, h3 { page-break-after: avoid; }\n}\n"
        "</style>\n"
        "<script>window.addEventListener('load',function(){setTimeout(function(){"
        "window.print();},250);});</script>\n" +
        kBodyStart + kEnd;
    EXPECT_EQ(document_to_html(Document{}, kLightTheme, "Notes & <draft> \"1\" 'x'"), expected);
}

TEST(DocumentToHtml, StyleSheetTakesTheGivenThemesColours)
{
    Theme theme = kLightTheme;
    // Colours are written as #rrggbb with alpha dropped, so {1,2,3,0} becomes #010203.
    theme.background = {1, 2, 3, 0};
    theme.heading4 = {0xab, 0xcd, 0xef, 255};
    theme.inline_code_text = {0, 0, 255, 7};
    theme.rule = {16, 32, 48, 255};
    const std::string page = document_to_html(Document{}, theme, "t");
    EXPECT_NE(page.find("background: #010203; color: #2d2d32; "), std::string::npos);
    EXPECT_NE(page.find("h4 { color: #abcdef; }\n"), std::string::npos);
    EXPECT_NE(page.find("code { background: #faf0ee; color: #0000ff; "), std::string::npos);
    EXPECT_NE(page.find("border-top: 1px solid #102030; "), std::string::npos);
}

struct BodyCase {
    const char* name;
    std::vector<Block> blocks;
    std::string body;
};

std::vector<BodyCase> block_cases()
{
    TextSpan bold_lt = text("a<b");
    bold_lt.bold = true;
    TextSpan nested = link("t", "https://x.test/?a=1&b=2");
    nested.bold = true;
    nested.italic = true;
    TextSpan every = link("x", "u");
    // Output nests these as: anchor, coloured span, strong, em, mark, u, del, then code innermost;
    // colour 10,11,255 becomes #0a0bff.
    every.code = every.strike = every.mark = every.italic = every.bold = true;
    every.has_color = true;
    every.color_r = 10;
    every.color_g = 11;
    every.color_b = 255;
    // An image becomes a bare img whose alt is the span's text; its link, bold and colour are not
    // written.
    TextSpan image = link("logo", "page.html");
    image.image = true;
    image.src = "a.png";
    image.bold = true;
    image.has_color = true;
    TextSpan odd_image = text("<x> & 'y'");
    odd_image.image = true;
    odd_image.src = "a \"b\".png";
    Block centred = block(BlockType::Heading2, {text("C")});
    centred.align = Align::Center;
    Block right = para({text("R")});
    right.align = Align::Right;
    Block quote = block(BlockType::Quote, {text("q1\nq2")});
    quote.align = Align::Center;
    // Replacing the spans shows that a code block's text is taken from all its spans joined, not
    // from the code() argument.
    Block two_spans = code("int a;\n", "c++");
    two_spans.spans = {text("a\n"), text("b\n\n")};
    Block quoted_lang = code("x", "a\"b");

    // A rule ignores its spans. A line feed in text becomes <br> plus a newline. In code one
    // trailing line feed is dropped, so "x\n\n" keeps one. Consecutive list items of the same
    // level and kind form one list, and a change of either starts a new one. Table rows are
    // grouped into thead and tbody by runs of the header flag, wherever they occur.
    return {
        {"empty paragraph and rule", {para({}), block(BlockType::Rule, {text("ignored")})},
         "<p></p>\n<hr>\n"},
        {"escaping and bold", {para({bold_lt, text(" & \"q\" 'a' >")})},
         "<p><strong>a&lt;b</strong> &amp; &quot;q&quot; &#39;a&#39; &gt;</p>\n"},
        {"line feed in text", {para({text("one\ntwo")})}, "<p>one<br>\ntwo</p>\n"},
        {"bold italic link nesting", {para({nested})},
         "<p><a href=\"https://x.test/?a=1&amp;b=2\"><strong><em><u>t</u></em></strong></a></p>\n"},
        {"every style", {para({every})},
         "<p><a href=\"u\"><span style=\"color:#0a0bff\"><strong><em><mark><u><del><code>x"
         "</code></del></u></mark></em></strong></span></a></p>\n"},
        {"image inside a link", {para({image})}, "<p><img src=\"a.png\" alt=\"logo\"></p>\n"},
        {"image attributes escaped", {para({odd_image})},
         "<p><img src=\"a &quot;b&quot;.png\" alt=\"&lt;x&gt; &amp; &#39;y&#39;\"></p>\n"},
        {"headings and alignment",
         {block(BlockType::Heading1, {text("A")}), centred, block(BlockType::Heading6, {text("F")}),
          right, quote},
         "<h1>A</h1>\n<h2 style=\"text-align:center\">C</h2>\n<h6>F</h6>\n"
         "<p style=\"text-align:right\">R</p>\n<blockquote>q1<br>\nq2</blockquote>\n"},
        {"code x and one line feed", {code("x\n")},
         "<pre><code><span style=\"color:#27272a\">x</span></code></pre>\n"},
        {"code x and two line feeds", {code("x\n\n")},
         "<pre><code><span style=\"color:#27272a\">x</span>\n</code></pre>\n"},
        {"empty code", {code("")}, "<pre><code></code></pre>\n"},
        {"less-than in code", {code("<")},
         "<pre><code><span style=\"color:#50505a\">&lt;</span></code></pre>\n"},
        {"highlighted c++", {code("int a;\n", "c++")},
         "<pre data-lang=\"c++\"><code><span style=\"color:#06788c\">int</span>"
         "<span style=\"color:#27272a\"> a</span><span style=\"color:#50505a\">;</span>"
         "</code></pre>\n"},
        {"code spans joined", {two_spans},
         "<pre data-lang=\"c++\"><code><span style=\"color:#27272a\">a</span>\n"
         "<span style=\"color:#27272a\">b</span>\n</code></pre>\n"},
        {"language escaped", {quoted_lang},
         "<pre data-lang=\"a&quot;b\"><code><span style=\"color:#27272a\">x</span></code></pre>\n"},
        {"one run is one list", {item("a", 1, false), item("b", 1, false), para({text("p")})},
         "<ul>\n  <li>a</li>\n  <li>b</li>\n</ul>\n<p>p</p>\n"},
        {"levels 1 2 1 give three lists",
         {item("a", 1, false), item("b", 2, false), item("c", 1, false)},
         "<ul>\n  <li>a</li>\n</ul>\n<ul>\n  <li>b</li>\n</ul>\n<ul>\n  <li>c</li>\n</ul>\n"},
        {"bullets then numbers",
         {item("a", 1, false), item("b", 1, true, 5), item("c", 1, true, 6)},
         "<ul>\n  <li>a</li>\n</ul>\n<ol>\n  <li>b</li>\n  <li>c</li>\n</ol>\n"},
        {"table with header", {table({row({"h1", "h2"}, true), row({"a", "b"}, false),
                                      row({"c", "d"}, false)})},
         "<table>\n<thead>\n<tr><th>h1</th><th>h2</th></tr>\n</thead>\n<tbody>\n"
         "<tr><td>a</td><td>b</td></tr>\n<tr><td>c</td><td>d</td></tr>\n</tbody>\n</table>\n"},
        {"table without header", {table({row({"a"}, false)})},
         "<table>\n<tbody>\n<tr><td>a</td></tr>\n</tbody>\n</table>\n"},
        {"table without rows", {table({})}, "<table>\n</table>\n"},
        {"header rows anywhere",
         {table({row({"a"}, false), row({"h"}, true), row({"i"}, true), row({"b"}, false)})},
         "<table>\n<tbody>\n<tr><td>a</td></tr>\n</tbody>\n<thead>\n<tr><th>h</th></tr>\n"
         "<tr><th>i</th></tr>\n</thead>\n<tbody>\n<tr><td>b</td></tr>\n</tbody>\n</table>\n"},
    };
}

TEST(DocumentToHtml, Blocks)
{
    for (const BodyCase& c : block_cases()) {
        Document doc;
        doc.blocks = c.blocks;
        EXPECT_EQ(body_of(document_to_html(doc, kLightTheme, "t")), c.body) << c.name;
    }
}

struct LinkCase {
    std::string url;
    bool keeps_link;
};

// A target naming any scheme but http, https, mailto or file loses its link
// (the text and style stay); the scheme is read the way browsers read it.
TEST(DocumentToHtml, LinksWithUnsafeSchemesLoseTheirLink)
{
    // The scheme is found after skipping leading spaces and control bytes and ignoring tabs, CR
    // and LF inside it, compared without case; a target starting with "./", "?", "//" or a digit,
    // or written with entities, has no scheme and keeps its link.
    const LinkCase cases[] = {
        {"javascript:alert(1)", false},
        {"JavaScript:alert(1)", false},
        {" \x01\x1f javascript:alert(1)", false},
        {"java\tscript:alert(1)", false},
        {"java\nscr\ript:alert(1)", false},
        {"vbscript:msgbox(1)", false},
        {"data:text/html,<script>alert(1)</script>", false},
        {"blob:https://x.test/1", false},
        {"x-custom+1.a:stuff", false},
        {"http://x.test/", true},
        {"HTTPS://x.test/", true},
        {"mailto:a@x.test", true},
        {"file:///tmp/a.md", true},
        {"#section", true},
        {"notes/other.md", true},
        {"./javascript:alert(1)", true},
        {"?q=javascript:alert(1)", true},
        {"//x.test/a", true},
        {"&#106;avascript:alert(1)", true},
        {"javascript&colon;alert(1)", true},
        {"1abc:def", true},
    };
    for (const LinkCase& c : cases) {
        TextSpan span = link("go", c.url);
        span.bold = true;
        Document doc;
        doc.blocks = {para({span})};
        const std::string body = body_of(document_to_html(doc, kLightTheme, "t"));
        if (c.keeps_link) {
            // A kept link still wraps the span in an anchor.
            EXPECT_EQ(body.rfind("<p><a href=\"", 0), 0u) << c.url << "\n" << body;
        } else {
            // A dropped link keeps its bold and underline, only the anchor goes.
            EXPECT_EQ(body, "<p><strong><u>go</u></strong></p>\n") << c.url;
        }
    }
}

// Link targets are escaped in the attribute, so an encoded target stays the
// literal text it was and never turns into a scheme.
TEST(DocumentToHtml, EncodedTargetsStayLiteral)
{
    Document doc;
    doc.blocks = {para({link("x", "&#106;avascript:alert(1)"), link("y", "a\"onclick=\"b")})};
    // The & becomes &amp; and each double quote becomes &quot;, so neither target can end the href
    // attribute or become an entity.
    EXPECT_EQ(body_of(document_to_html(doc, kLightTheme, "t")),
              "<p><a href=\"&amp;#106;avascript:alert(1)\"><u>x</u></a>"
              "<a href=\"a&quot;onclick=&quot;b\"><u>y</u></a></p>\n");
}

// Every byte of text reaches the page unchanged apart from the escaped ones.
TEST(DocumentToHtml, TextBytesPassThrough)
{
    // Non-ASCII and control bytes that must reach the page as they are.
    const std::string raw = "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80 \xff\x01 ok";
    Document doc;
    doc.blocks = {para({text(raw)}), code(raw + "\n", "py")};
    const std::string body = body_of(document_to_html(doc, kLightTheme, "t"));
    EXPECT_EQ(body.rfind("<p>" + raw + "</p>\n", 0), 0u);
    // Strips the highlighting tags inside the code element so the remaining characters can be
    // compared with raw; the trailing line feed is dropped by the exporter.
    std::string code_text;
    bool in_tag = false;
    const size_t pre = body.find("<pre");
    // Skips the six characters of "<code>" and stops at the first "</code>" after the pre tag.
    for (size_t i = body.find("<code>", pre) + 6; i < body.find("</code>", pre); ++i) {
        if (body[i] == '<') in_tag = true;
        if (!in_tag) code_text += body[i];
        if (body[i] == '>') in_tag = false;
    }
    EXPECT_EQ(code_text, raw);
}

}  // namespace
}  // namespace lumra
