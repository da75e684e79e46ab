/*
 * Checks MarkdownParser by parsing Markdown text into a Document and comparing the text that
 * test::dump makes of its blocks with an expected string, one case table per test. read_markdown
 * runs a single parse on a fresh Document and parser and returns the dump. check walks a Case
 * array and traces each source, so a failure names its input. Some tests inspect TextSpan fields
 * directly: link targets whose spans point at one buffer, copies that compare equal yet stay
 * separate, and style differences between neighbouring spans. The ParseFile fixture writes real
 * files and checks parse_file, including that a failed read leaves the Document as it was.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "document/markdown_parser.h"
#include "dump.h"

namespace lumra {
namespace {

// One table row: the Markdown source and the dump expected from it. blocks is a C string so rows
// can be written as literals; an empty string means the parse gives no blocks at all.
struct Case {
    std::string markdown;
    const char* blocks;
};

// Each call builds a new Document and parser, so nothing from an earlier row carries over. A
// failed parse is only recorded by the non-fatal EXPECT_TRUE, and its dump is still returned and
// compared.
std::string read_markdown(const std::string& text)
{
    Document doc;
    MarkdownParser parser;
    EXPECT_TRUE(parser.parse(text, doc));
    return test::dump(doc);
}

// Takes a half-open range so each test can pass std::begin and std::end of its own array. Every
// row runs even after a mismatch, because EXPECT_EQ does not leave the loop.
void check(const Case* begin, const Case* end)
{
    for (const Case* c = begin; c != end; ++c) {
        // Attaches the source to any failure inside this iteration, so the failing row can be
        // found in a long table.
        SCOPED_TRACE(c->markdown);
        EXPECT_EQ(read_markdown(c->markdown), c->blocks);
    }
}

TEST(MarkdownParser, Blocks)
{
    // Each expected line is "kind: spans". Seven # signs are not a heading and stay a paragraph. A
    // fence's info string keeps only its first word, so "py title=..." gives py, and an entity in
    // it is left as written. A quote holding a heading or a nested quote is split into an empty
    // quote line followed by the inner blocks.
    const Case cases[] = {
        {"", ""},
        {"# Title\n", "h1: \"Title\"\n"},
        {"####### seven\n", "p: \"####### seven\"\n"},
        {"###### six\n##### five\n", "h6: \"six\"\nh5: \"five\"\n"},
        {"Setext\n===\n", "h1: \"Setext\"\n"},
        {"one\n\ntwo\n", "p: \"one\"\np: \"two\"\n"},
        {"---\n", "hr:\n"},
        {"```py\nx = 1\ny\n```\n", "code(py): \"x = 1\\ny\\n\"\n"},
        {"```py title=\"a\"\nx\n```\n", "code(py): \"x\\n\"\n"},
        {"```\n```\n", "code:\n"},
        {"    indented\n", "code: \"indented\\n\"\n"},
        {"```&amp;\nx\n```\n", "code(&amp;): \"x\\n\"\n"},
        {"> quoted\n", "quote: \"quoted\"\n"},
        {"> a\n>\n> b\n", "quote: \"a\" \"\\n\\nb\"\n"},
        {"> # Head\n", "quote:\nh1: \"Head\"\n"},
        {"> a\n> > b\n> c\n", "quote: \"a\"\nquote: \"b c\"\n"},
        {">\n", "quote:\n"},
    };
    check(std::begin(cases), std::end(cases));
}

TEST(MarkdownParser, Lists)
{
    // li[n] is a bullet item and ol[n]#k an ordered item at depth n with number k. Numbers count
    // on from the first item, so 999999999 followed by "1." gives 1000000000. Task boxes [ ] and
    // [x] are dropped from the text. A quote, code or table inside an item follows as its own line
    // after an empty item line.
    const Case cases[] = {
        {"- a\n- b\n", "li[1]: \"a\"\nli[1]: \"b\"\n"},
        {"3. a\n4. b\n", "ol[1]#3: \"a\"\nol[1]#4: \"b\"\n"},
        {"0. zero\n", "ol[1]#0: \"zero\"\n"},
        {"999999999. big\n1. next\n", "ol[1]#999999999: \"big\"\nol[1]#1000000000: \"next\"\n"},
        {"- a\n  - b\n", "li[1]: \"a\"\nli[2]: \"b\"\n"},
        {"1. a\n   - b\n2. c\n", "ol[1]#1: \"a\"\nli[2]: \"b\"\nol[1]#2: \"c\"\n"},
        {"- a\n\n  more\n", "li[1]: \"a\" \"\\n\\nmore\"\n"},
        {"- > q\n", "li[1]:\nquote: \"q\"\n"},
        {"1. ```\n   code\n   ```\n", "ol[1]#1:\ncode: \"code\\n\"\n"},
        {"- ```\n  c\n  ```\n  tail\n", "li[1]:\ncode: \"c\\n\"\np: \"tail\"\n"},
        {"- [ ] todo\n- [x] done\n", "li[1]: \"todo\"\nli[1]: \"done\"\n"},
        {"-\n", "li[1]:\n"},
    };
    check(std::begin(cases), std::end(cases));
}

TEST(MarkdownParser, Inlines)
{
    // Span prefixes give the style: i italic, b bold, c code, s strike, u<target> a link and
    // img[src] an image with its alt text. An image without alt takes the last path segment with
    // the query removed, such as file.png, or the word image when that segment is empty. For a
    // link inside a link only the inner one stays a link, and the outer brackets and target fall
    // back to plain text.
    const Case cases[] = {
        {"plain *it* mid **bold**\n", "p: \"plain \" i\"it\" \" mid \" b\"bold\"\n"},
        {"_u_ and __w__\n", "p: i\"u\" \" and \" b\"w\"\n"},
        {"***both***\n", "p: bi\"both\"\n"},
        {"a  \nb\n", "p: \"a\\nb\"\n"},
        {"a\\\nb\n", "p: \"a\\nb\"\n"},
        {"a\nb\n", "p: \"a b\"\n"},
        {"`co de` ~~del~~\n", "p: c\"co de\" \" \" s\"del\"\n"},
        {"[word](http://x.y/)\n", "p: u<http://x.y/>\"word\"\n"},
        {"[a](/l?x=1&amp;y=&euro;)\n", "p: u</l?x=1&y=\u20AC>\"a\"\n"},
        {"[**b**](/l)\n", "p: bu</l>\"b\"\n"},
        {"[](/l)\n", "p:\n"},
        {"[outer [in](/i)](/o)\n", "p: \"[outer \" u</i>\"in\" \"](/o)\"\n"},
        {"www.example.com\n", "p: \"www.example.com\"\n"},
        {"<http://auto.link>\n", "p: u<http://auto.link>\"http://auto.link\"\n"},
        {"![alt](/p.png)\n", "p: img[/p.png]\"alt\"\n"},
        {"![](/dir/file.png?v=2)\n", "p: img[/dir/file.png?v=2]\"file.png\"\n"},
        {"![](/dir/)\n", "p: img[/dir/]\"image\"\n"},
        {"![](a&amp;b)\n", "p: img[a&b]\"a&b\"\n"},
        {"![*em* `c`](/x)\n", "p: img[/x]\"em c\"\n"},
        {"[![pic](/i.png)](/link)\n", "p: u</link>img[/i.png]\"pic\"\n"},
        {"a![x](/x)b\n", "p: \"a\" img[/x]\"x\" \"b\"\n"},
        {"x\\*y\\\\\n", "p: \"x*y\\\\\"\n"},
    };
    check(std::begin(cases), std::end(cases));
}

TEST(MarkdownParser, NestedImageIsOneImage)
{
    // An image's alt text is flattened into plain text. Inner images, the alt of an HTML img tag
    // and the curly quotes of a q tag all join into one image whose target is the outermost one.
    const Case cases[] = {
        {"![foo ![bar](/u)](/v)\n", "p: img[/v]\"foo bar\"\n"},
        {"x ![a ![b ![c](/3)](/2) d](/1) y\n", "p: \"x \" img[/1]\"a b c d\" \" y\"\n"},
        {"![a <img alt=\"in\" src=/i> b](/v)\n", "p: img[/v]\"a in b\"\n"},
        {"![a <q>q</q>](/v)\n", "p: img[/v]\"a \u201Cq\u201D\"\n"},
    };
    check(std::begin(cases), std::end(cases));
}

TEST(MarkdownParser, Entities)
{
    // Only a fixed set of named entities is replaced in text, so &euro; stays as written here even
    // though it was decoded inside a link target in the Inlines test. Zero stays as text, and so
    // does the last number, which is too large for 32 bits. Surrogates and values past U+10FFFF
    // become U+FFFD.
    const Case cases[] = {
        {"&mdash;&#8212;&#x2014;&#X2014;\n", "p: \"\u2014\u2014\u2014\u2014\"\n"},
        {"&lt;&gt;&amp;&quot;&apos;&nbsp;&copy;&reg;&trade;&hellip;&ndash;\n",
         "p: \"<>&\\\"'\u00A0\u00A9\u00AE\u2122\u2026\u2013\"\n"},
        {"&euro; &rarr; &COPY;\n", "p: \"&euro; &rarr; &COPY;\"\n"},
        {"&#0; &#x0;\n", "p: \"&#0; &#x0;\"\n"},
        {"&#65;&#x10FFFF;\n", "p: \"A\U0010FFFF\"\n"},
        {"&#xD800;&#xdfff;&#55296;\n", "p: \"\uFFFD\uFFFD\uFFFD\"\n"},
        {"&#x110000;&#9999999;&#xFFFFFF;\n", "p: \"\uFFFD\uFFFD\uFFFD\"\n"},
        {"&#4294967361;\n", "p: \"&#4294967361;\"\n"},
        {"`&amp;`\n", "p: c\"&amp;\"\n"},
    };
    check(std::begin(cases), std::end(cases));
}

TEST(MarkdownParser, InlineHtml)
{
    // Inline tags map to span styles: br gives a line break, q gives curly quotes, b and em give
    // bold and italic, a gives a link, img gives an image, and mark, u and kbd give m, u and c. A
    // span's style colour becomes an RGB triple in braces. A stray closing tag is dropped. A
    // comment is removed and the spaces on both sides of it remain.
    const Case cases[] = {
        {"a<br>b\n", "p: \"a\\nb\"\n"},
        {"say <q>hi</q>\n", "p: \"say \u201Chi\u201D\"\n"},
        {"<b>x</b> *<i>y</i>*\n", "p: b\"x\" \" \" i\"y\"\n"},
        {"*<em>y</em>* <em>*z*</em>\n", "p: i\"y\" \" \" i\"z\"\n"},
        {"a <span style=\"color:red\">r</span> b\n", "p: \"a \" {220,38,38}\"r\" \" b\"\n"},
        {"<a href=\"/h\">t</a>\n", "p: u</h>\"t\"\n"},
        {"x <img src=\"/p/q.png\"> y\n", "p: \"x \" img[/p/q.png]\"q.png\" \" y\"\n"},
        {"a <!-- c\nd --> e\n", "p: \"a  e\"\n"},
        {"</b>plain\n", "p: \"plain\"\n"},
        {"<mark>m</mark><u>u</u><kbd>k</kbd>\n", "p: m\"m\" u\"u\" c\"k\"\n"},
    };
    check(std::begin(cases), std::end(cases));
}

TEST(MarkdownParser, InlineTagOverLineEnds)
{
    // A tag split over several source lines is still read as one tag. This includes a quoted
    // attribute value that contains > or a line end, and an unquoted value such as href=/h.
    const Case cases[] = {
        {"a <a\n href=\"x\">b</a> c\n", "p: \"a \" u<x>\"b\" \" c\"\n"},
        {"x <img\n src=\"y\"\n alt=\"z\"> w\n", "p: \"x \" img[y]\"z\" \" w\"\n"},
        {"<span\nstyle=\"color:\nblue\">s</span>\n", "p: {37,99,235}\"s\"\n"},
        {"t <a title=\"a > b\nc\" href=/h>l</a>\n", "p: \"t \" u</h>\"l\"\n"},
        {"x <b\nclass=y>bold</b> after\n", "p: \"x \" b\"bold\" \" after\"\n"},
    };
    check(std::begin(cases), std::end(cases));
}

// Tags inside a comment, processing instruction, CDATA section or
// declaration that md4c hands over line by line change no style.
TEST(MarkdownParser, InlineRawHtmlOverLineEnds)
{
    // Where text follows the closing marker directly, as in "-->w", only the space before the
    // comment remains in the output.
    const Case cases[] = {
        {"text <!-- old\n<b>x</b>\n--> more\n\nnext\n", "p: \"text  more\"\np: \"next\"\n"},
        {"a <!-- x\n<img src=\"/i.png\">\n--> b\n", "p: \"a  b\"\n"},
        {"a <!-- x\n<span style=\"color:red\">\n--> b\n\nc\n", "p: \"a  b\"\np: \"c\"\n"},
        {"a <!-- x\n<a href=/u>\n--> b\n", "p: \"a  b\"\n"},
        {"a <!-- x > y\n<b>z</b> -->w\n", "p: \"a w\"\n"},
        {"a <?php x\n<b>\n?> b\n", "p: \"a  b\"\n"},
        {"a <![CDATA[ x\n<i>\n]]> b\n", "p: \"a  b\"\n"},
        {"a <!DOCTYPE x\n<b>y\n\nnext\n", "p: \"a y\"\np: \"next\"\n"},
        // Quotes do not count outside tags, so the real tag after the end
        // is still read.
        {"a <!-- it's\n--> <b>b</b> c\n", "p: \"a  \" b\"b\" \" c\"\n"},
        {"a <!x 'y\nz> <b>b</b> c\n", "p: \"a  \" b\"b\" \" c\"\n"},
        {"a <?x \"\n?> <i>i</i>\n", "p: \"a  \" i\"i\"\n"},
        {"a <!--> <b>b</b>\n", "p: \"a  \" b\"b\"\n"},
        {"a <!-- <b> --> <i>i</i>\n", "p: \"a  \" i\"i\"\n"},
        {"- a <!-- x\n  <b>y</b>\n  --> c\n- d\n", "li[1]: \"a  c\"\nli[1]: \"d\"\n"},
        {"> a <!-- x\n> <u>y</u>\n> --> c\n\nd\n", "quote: \"a  c\"\np: \"d\"\n"},
    };
    check(std::begin(cases), std::end(cases));
}

TEST(MarkdownParser, InlineStateLastsTheWholeParse)
{
    // A tag left open carries its style into later blocks: a fenced code block, table cells and
    // the next paragraph. In the third row, bold opened inside an HTML block does not reach the
    // paragraph after it.
    const Case cases[] = {
        {"one <b>two\n\n```\ncode\n```\n\n|h|\n|-|\n|c|\n",
         "p: \"one \" b\"two\"\ncode: b\"code\\n\"\ntable: [H b\"h\"] [ b\"c\"]\n"},
        {"<a href=/x>open\n\nnext\n", "p: u</x>\"open\"\np: u</x>\"next\"\n"},
        {"<div>\n<b>inside\n</div>\n\nafter\n", "p: b\"inside \"\np: \"after\"\n"},
    };
    check(std::begin(cases), std::end(cases));
}

// Every span inside one link holds the link's target once between them,
// whether the target is written inline, comes from a reference definition or
// from an HTML tag; a copy of the document still compares equal and stays
// apart from it.
TEST(MarkdownParser, ALinksTargetIsStoredOnceForAllItsSpans)
{
    // The 60 repeats of "*a* " give about 120 alternating italic and plain spans, which is why at
    // least 100 spans are demanded. The 1000-byte target makes sharing one buffer clearly
    // different from holding a copy in each span.
    const std::string target(1000, 'u');
    std::string text;
    for (int i = 0; i < 60; ++i) text += "*a* ";
    const std::string sources[] = {
        "[" + text + "](" + target + ")\n",
        "[" + text + "][r]\n\n[r]: " + target + "\n",
        "<a href=\"" + target + "\">" + text + "</a>\n",
    };
    for (const std::string& source : sources) {
        SCOPED_TRACE(source.substr(0, 10));
        Document doc;
        MarkdownParser parser;
        ASSERT_TRUE(parser.parse(source, doc));
        ASSERT_EQ(doc.blocks.size(), 1u);
        const std::vector<TextSpan>& spans = doc.blocks[0].spans;
        ASSERT_GE(spans.size(), 100u);
        for (const TextSpan& span : spans) {
            EXPECT_EQ(span.url, target);
            // Equal data() pointers show that every span reads the same bytes instead of holding
            // its own 1000-byte string.
            EXPECT_EQ(span.url.data(), spans[0].url.data());
        }
        // The copy must compare equal at first. After one of its urls is reassigned, doc must keep
        // the old target, so the shared buffer is not written through from the copy.
        Document copy = doc;
        EXPECT_EQ(copy.blocks, doc.blocks);
        copy.blocks[0].spans[1].url = "/other";
        EXPECT_EQ(doc.blocks[0].spans[1].url, target);
        EXPECT_NE(copy.blocks, doc.blocks);
    }
}

// Links to a target met a little before share its bytes; each link keeps its
// own target however many others came between.
TEST(MarkdownParser, LinksRepeatingATargetShareItsBytes)
{
    // Each source line holds four links: the shared target, one of 20 rotating /page targets, the
    // shared target again through reference ref, and a target of its own with &amp; decoded.
    // expected lists the targets in that order, 160 in all.
    const std::string shared(500, 's');
    std::string source;
    std::vector<std::string> expected;
    for (int i = 0; i < 40; ++i) {
        const std::string other = "/page" + std::to_string(i % 20);
        source += "[x](" + shared + ") [y](" + other + ") [r][ref] [e](/a&amp;" + std::to_string(i) + ")\n";
        for (const std::string& t : {shared, other, shared, "/a&" + std::to_string(i)}) expected.push_back(t);
    }
    source += "\n[ref]: " + shared + "\n";
    Document doc;
    ASSERT_TRUE(MarkdownParser().parse(source, doc));
    ASSERT_EQ(doc.blocks.size(), 1u);
    // Only spans with a url are collected. The spaces between links are unlinked, and each link
    // text is one plain word, so there is exactly one span per link.
    std::vector<const TextSpan*> linked;
    for (const TextSpan& span : doc.blocks[0].spans)
        if (!span.url.empty()) linked.push_back(&span);
    ASSERT_EQ(linked.size(), expected.size());
    for (size_t i = 0; i < linked.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(linked[i]->url, expected[i]);
        // Only the shared target is required to reuse the first link's buffer; for the other
        // targets only their text is checked.
        if (expected[i] == shared) {
            EXPECT_EQ(linked[i]->url.data(), linked[0]->url.data());
        }
    }
}

TEST(MarkdownParser, Tables)
{
    // A table is written as rows in brackets, with H marking the header row and | between cells. A
    // short row keeps an empty trailing cell, as in "only |".
    const Case cases[] = {
        {"| a | b |\n|---|:-:|\n| c | d |\n", "table: [H \"a\" | \"b\"] [ \"c\" | \"d\"]\n"},
        {"|x|\n|-|\n", "table: [H \"x\"]\n"},
        {"|*e*|`c`|\n|-|-|\n|[l](/l)|![i](/i)|\n",
         "table: [H i\"e\" | c\"c\"] [ u</l>\"l\" | img[/i]\"i\"]\n"},
        {"|a|b|\n|-|-|\n|only|\n", "table: [H \"a\" | \"b\"] [ \"only\" |]\n"},
        {"- |a|\n  |-|\n", "li[1]:\ntable: [H \"a\"]\n"},
    };
    check(std::begin(cases), std::end(cases));
}

TEST(MarkdownParser, HtmlBlocks)
{
    // Block-level HTML becomes blocks: p align gives p@center, a table element gives a table, hr
    // gives a rule, and pre gives a code block that keeps its leading spaces. A lone comment gives
    // no block at all. A line end inside these blocks becomes a trailing space.
    const Case cases[] = {
        {"<p align=\"center\">\nhi\n</p>\n", "p@center: \"hi \"\n"},
        {"text\n\n<div>\n<b>x\n</div>\n\n*after*\n", "p: \"text\"\np: b\"x \"\np: i\"after\"\n"},
        {"<table><tr><td>c</td></tr></table>\n", "table: [ \"c\"]\n"},
        {"- item\n\n  <hr>\n", "li[1]: \"item\"\nhr:\n"},
        {"> <p>q</p>\n", "quote:\np: \"q\"\n"},
        {"<!-- only a comment -->\n", ""},
        {"<pre>\n  kept\n</pre>\n", "code: \"  kept\\n\"\n"},
    };
    check(std::begin(cases), std::end(cases));
}

TEST(MarkdownParser, NulBecomesReplacementCharacter)
{
    // The NUL is built as a one-character std::string and joined with +, so it stays in the source
    // instead of ending a literal.
    const std::string nul(1, '\0');
    const Case cases[] = {
        {"a" + nul + "b\n", "p: \"a\uFFFDb\"\n"},
        {"a" + nul + nul + "b\n", "p: \"a\uFFFD\uFFFDb\"\n"},
        {"`c" + nul + "d`\n", "p: c\"c\uFFFDd\"\n"},
        {"a" + nul + "`" + nul + "b`\n", "p: \"a\uFFFD\" c\"\uFFFDb\"\n"},
        {"    e" + nul + nul + "f\n    " + nul + "\n", "code: \"e\uFFFD\uFFFDf\\n\uFFFD\\n\"\n"},
        {"<div>\nx" + nul + "y\n" + nul + "</div>\n", "p: \"x\uFFFDy \uFFFD\"\n"},
        {"<pre>" + nul + "</pre>\n", "code: \"\uFFFD\"\n"},
        {"![a" + nul + "](/v)\n", "p: img[/v]\"a\uFFFD\"\n"},
        {"```a" + nul + "b\nx\n```\n", "code(a\uFFFDb): \"x\\n\"\n"},
        {"~~~" + nul + " rest\nx\n~~~\n", "code(\uFFFD): \"x\\n\"\n"},
        {"a <!-- x" + nul + "\n<b>y</b>\n--> z\n", "p: \"a  z\"\n"},
    };
    // This test loops by itself instead of calling check, because PrintToString escapes the NUL
    // bytes and keeps the trace readable.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.markdown));
        EXPECT_EQ(read_markdown(c.markdown), c.blocks);
    }
}

TEST(MarkdownParser, ParseReplacesThePreviousBlocks)
{
    // One parser and one Document are reused. Each parse replaces the blocks instead of appending
    // to them, and an empty source clears them.
    Document doc;
    MarkdownParser parser;
    ASSERT_TRUE(parser.parse("# a\n\nb\n", doc));
    ASSERT_EQ(doc.blocks.size(), 2u);
    ASSERT_TRUE(parser.parse("c\n", doc));
    EXPECT_EQ(test::dump(doc), "p: \"c\"\n");
    ASSERT_TRUE(parser.parse("", doc));
    EXPECT_TRUE(doc.blocks.empty());
}

TEST(MarkdownParser, SpansKeepTheModelInvariants)
{
    Document doc;
    MarkdownParser parser;
    // One line mixes a span tag, a link, an image without alt, bold and code, so each rule below
    // meets several kinds of span.
    ASSERT_TRUE(parser.parse("a <span color=red>[l](/u) ![](/i/)</span> **b** `c`\n", doc));
    for (const Block& b : doc.blocks) {
        for (size_t i = 0; i < b.spans.size(); ++i) {
            const TextSpan& s = b.spans[i];
            // Colour channels stay zero unless has_color is set.
            if (!s.has_color) {
                EXPECT_EQ(s.color_r + s.color_g + s.color_b, 0);
            }
            // A link is always underlined.
            if (!s.url.empty()) {
                EXPECT_TRUE(s.underline);
            }
            // An image always has text, taken from a fallback when alt is empty.
            if (s.image) {
                EXPECT_FALSE(s.text.empty());
            }
            // Two neighbouring text spans must differ in at least one field, which shows that runs
            // of equal style are merged into one span. Images are skipped. Only color_r of the
            // three channels takes part in the comparison.
            if (i > 0 && !s.image && !b.spans[i - 1].image) {
                const TextSpan& p = b.spans[i - 1];
                bool same = p.bold == s.bold && p.italic == s.italic && p.code == s.code &&
                            p.strike == s.strike && p.underline == s.underline && p.mark == s.mark &&
                            p.url == s.url && p.has_color == s.has_color && p.color_r == s.color_r;
                EXPECT_FALSE(same) << i;
            }
        }
    }
}

// The fixture writes files into a directory under LUMRA_TEST_TMP. kept_ is a non-empty Document,
// holding a default block and a Rule, used to tell whether parse_file changed its argument.
class ParseFile : public testing::Test {
protected:
    void SetUp() override
    {
        // create_directories does not fail when the directory already exists, so tests can rerun
        // over an earlier run's files.
        dir_ = std::filesystem::path(LUMRA_TEST_TMP) / "document-parse-file";
        std::filesystem::create_directories(dir_);
        kept_.blocks.resize(2);
        kept_.blocks[1].type = BlockType::Rule;
    }

    std::string write(const std::string& name, const std::string& bytes)
    {
        std::filesystem::path p = dir_ / name;
        // Binary mode writes the bytes exactly as given, including \r. The temporary stream is
        // closed at the end of this statement, so the file is complete before the path is
        // returned.
        std::ofstream(p, std::ios::binary) << bytes;
        return p.string();
    }

    std::filesystem::path dir_;
    Document kept_;
    MarkdownParser parser_;
};

TEST_F(ParseFile, ReadsTheBytesUnchanged)
{
    // CRLF line ends are read unchanged and still act as line ends; the expected dump contains no
    // carriage returns.
    std::string path = write("crlf.md", "# T\r\n\r\nline\r\nnext\r\n");
    Document doc = kept_;
    ASSERT_TRUE(parser_.parse_file(path, doc));
    EXPECT_EQ(test::dump(doc), "h1: \"T\"\np: \"line next\"\n");
}

TEST_F(ParseFile, LargeFileIsReadWhole)
{
    std::string text;
    // 20000 paragraphs separated by blank lines. Checking the last block's text shows that nothing
    // was cut off at the end of the file.
    for (int i = 0; i < 20000; ++i) {
        text += "para " + std::to_string(i) + "\n\n";
    }
    Document doc;
    ASSERT_TRUE(parser_.parse_file(write("big.md", text), doc));
    ASSERT_EQ(doc.blocks.size(), 20000u);
    EXPECT_EQ(doc.blocks.back().spans[0].text, "para 19999");
}

TEST_F(ParseFile, EmptyFileGivesAnEmptyDocument)
{
    // Starting from kept_ shows that the old blocks are cleared, not just left empty by default.
    Document doc = kept_;
    ASSERT_TRUE(parser_.parse_file(write("empty.md", ""), doc));
    EXPECT_TRUE(doc.blocks.empty());
}

TEST_F(ParseFile, FailuresLeaveTheDocumentAlone)
{
    // Each path makes parse_file fail in a different way: a missing file, a directory, a failing
    // read and an empty name.
    const std::string paths[] = {
        (dir_ / "missing.md").string(),
        dir_.string(),        // a directory opens as a stream but cannot be read
        "/proc/self/mem",     // opens, then fails on the first read
        "",
    };
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        Document doc = kept_;
        EXPECT_FALSE(parser_.parse_file(path, doc));
        // Comparing the dumps shows that a failure leaves the caller's Document exactly as it was
        // passed in.
        EXPECT_EQ(test::dump(doc), test::dump(kept_));
    }
}

}  // namespace
}  // namespace lumra
