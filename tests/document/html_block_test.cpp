/*
 * Drives parse_html_block with HTML snippets and compares the blocks it appends, written in the
 * dump form, against expected text. Each table of Case pairs goes through check, which traces the
 * input so a failing expectation names the snippet that produced it. The tables cover whitespace
 * and span merging, block structure and alignment, lists and their numbering, tables, preformatted
 * text and skipped markup; the remaining tests check shared link storage, appending after blocks
 * already present, and many pre elements in one input.
 */
#include <gtest/gtest.h>

#include <string>

#include "document/html_block.h"
#include "dump.h"

namespace lumra {
namespace {

// An HTML input and the dump of the blocks expected from it, every line ending in a line feed; an
// empty expectation means no block at all.
struct Case {
    const char* html;
    const char* blocks;
};

std::string read_html(const std::string& html)
{
    // Starts from an empty vector, so the dump holds only what this input produced.
    std::vector<Block> blocks;
    parse_html_block(html, blocks);
    return test::dump(blocks);
}

void check(const Case* begin, const Case* end)
{
    for (const Case* c = begin; c != end; ++c) {
        SCOPED_TRACE(c->html);
        EXPECT_EQ(read_html(c->html), c->blocks);
    }
}

// Whitespace collapsing, span placement and merging, block ends.
TEST(HtmlBuilder, Cases)
{
    // Whitespace runs, including tab, line feed, form feed and carriage return, become one space
    // while vertical tab stays as text; a paragraph loses its leading space but keeps a trailing
    // one; a trailing br, or a paragraph of only breaks, leaves nothing; image text falls back
    // from alt to the src file name without its query, then to "image".
    const Case cases[] = {
        {"   ", ""},
        {"<p>a <b> </b>c</p>", "p: \"a c\"\n"},
        {"a<wbr>  <wbr>b", "p: \"a b\"\n"},
        {"<p> a </p>", "p: \"a \"\n"},
        {"<p>a <b> x</b></p>", "p: \"a \" b\"x\"\n"},
        {"<p>a<b> x</b></p>", "p: \"a\" b\" x\"\n"},
        {"<p>a\t\n\f\r b\vc</p>", "p: \"a b\vc\"\n"},
        {"<p>a<br>  b</p>", "p: \"a\\nb\"\n"},
        {"<p><img alt=pic> <i>x</i></p>", "p: img[]\"pic\" \" \" i\"x\"\n"},
        {"<a href=1>a</a><a href=2>b</a>", "p: u<1>\"a\" u<2>\"b\"\n"},
        {"<p><b>x</b><br></p>", "p: b\"x\"\n"},
        {"<p><br><br></p>", ""},
        {"<p>a<img alt=\" \"></p>", "p: \"a\" img[]\" \"\n"},
        {"<p>a\n<br></p>", "p: \"a \\n\"\n"},
        {"<p><i>\n</i>a</p>", "p: \"a\"\n"},
        {"<blockquote><blockquote>deep</blockquote></blockquote>", "quote: \"deep\"\n"},
        {"<table><tr><td><h2>t</h2></td></tr></table>", "table: [ \"t\"]\n"},
        {"<img src=\"/a/b/pic.png?x=1\">", "p: img[/a/b/pic.png?x=1]\"pic.png\"\n"},
        {"<img src=\"pic.png?x=1\">", "p: img[pic.png?x=1]\"pic.png\"\n"},
        {"<img src=\"/dir/\">", "p: img[/dir/]\"image\"\n"},
        {"<img>", "p: img[]\"image\"\n"},
        {"<img alt=\"Alt\" src=\"/dir/\">", "p: img[/dir/]\"Alt\"\n"},
        {"<a href=/l><img alt=A>b</a>", "p: u</l>img[]\"A\" u</l>\"b\"\n"},
        {"<q>x</q>", "p: \"\u201Cx\u201D\"\n"},
        {"a&nbsp;&nbsp;b", "p: \"a\u00A0\u00A0b\"\n"},
        {"<font color=red>r</font>g", "p: {220,38,38}\"r\" \"g\"\n"},
    };
    check(std::begin(cases), std::end(cases));
}

TEST(HtmlBlock, ALinksTargetIsStoredOnceForAllItsSpans)
{
    const std::string target(1000, 'u');
    std::string html = "<p><a href=\"" + target + "\">";
    // Sixty bold words, each followed by a space, give at least a hundred spans under the one
    // link.
    for (int i = 0; i < 60; ++i) html += "<b>a</b> ";
    std::vector<Block> blocks;
    parse_html_block(html + "</a></p>", blocks);
    ASSERT_EQ(blocks.size(), 1u);
    ASSERT_GE(blocks[0].spans.size(), 100u);
    for (const TextSpan& span : blocks[0].spans) {
        EXPECT_EQ(span.url, target);
        // The same data pointer in every span shows that the target's bytes are shared rather than
        // held once per span.
        EXPECT_EQ(span.url.data(), blocks[0].spans[0].url.data());
    }
}

TEST(HtmlBlock, TextAndStructure)
{
    // Alignment comes from align or from text-align in style, read without regard to case, and a
    // div or center passes its own to the blocks inside; an h7 is a paragraph, closing tags with
    // nothing open are dropped, a summary becomes a bold paragraph, a tag cut off by the end of
    // input is dropped, a quoted href may hold '>' and an unclosed b stays bold to the end.
    const Case cases[] = {
        {"", ""},
        {"  \n <!-- c --> <script>x</script>\n", ""},
        {"x   <b>bold</b>  y", "p: \"x \" b\"bold\" \" y\"\n"},
        {"<p>one</p>\n<p align=\"center\">two</p>", "p: \"one\"\np@center: \"two\"\n"},
        {"<div align=\"right\"><p>a</p>b</div>c", "p@right: \"a\"\np@right: \"b\"\np: \"c\"\n"},
        {"<center>a<hr>b</center>", "p@center: \"a\"\nhr:\np@center: \"b\"\n"},
        {"<H3 STYLE=\"TEXT-ALIGN: RIGHT\">t</H3><h7>x</h7>", "h3@right: \"t\"\np: \"x\"\n"},
        {"<h1 align=\" Left \">a</h1><h6>b</h6>", "h1: \"a\"\nh6: \"b\"\n"},
        {"<p style=\"margin: center; text-align: left\">x</p>", "p@center: \"x\"\n"},
        {"<figure style=\"text-align:right\">f<figcaption>c</figcaption></figure>",
         "p@right: \"f\"\np@right: \"c\"\n"},
        {"<div align=center><div>in</div>out</div>", "p@center: \"in\"\np@center: \"out\"\n"},
        {"</div></center></blockquote></ul>x", "p: \"x\"\n"},
        {"<blockquote>bare<p>para</p></blockquote>", "quote: \"bare\"\np: \"para\"\n"},
        {"<details><summary>Sum</summary>body</details>", "p: b\"Sum\"\np: \"body\"\n"},
        {"<section>a</section><span>b</span><unknown>c", "p: \"a\"\np: \"b\"\np: \"c\"\n"},
        {"<p>one<br>two</p><p>a</br>b</p>", "p: \"one\\ntwo\"\np: \"a\\nb\"\n"},
        {"<p>a<hr/>b</p>", "p: \"a\"\nhr:\np: \"b\"\n"},
        {"<p>text<b class='x", "p: \"text\"\n"},
        {"<a href=\"x>y\">link</a>", "p: u<x>y>\"link\"\n"},
        {"<b>unclosed", "p: b\"unclosed\"\n"},
    };
    check(std::begin(cases), std::end(cases));
}

TEST(HtmlBlock, Lists)
{
    // Items number from start and count up; an empty item makes no block yet still takes a number,
    // so the next item is #2. The start reads like atoi, so "x" gives 0, ul ignores it, and values
    // outside int clamp to its bounds. An item's own align loses to the centring around the list.
    const Case cases[] = {
        {"<ol start=\"3\"><li>a</li><li>b</li></ol>", "ol[1]#3: \"a\"\nol[1]#4: \"b\"\n"},
        {"<ul><li>a<ul><li>b</li></ul></li></ul>", "li[1]: \"a\"\nli[2]: \"b\"\n"},
        {"<ol><li></li><li>x</li></ol>", "ol[1]#2: \"x\"\n"},
        {"<ul><li><p>x</p></li></ul>", "p: \"x\"\n"},
        {"<li>x</li>", "li[1]: \"x\"\n"},
        {"<ul start=5><li>a</li></ul>", "li[1]: \"a\"\n"},
        {"<ol start=x><li>a</li></ol>", "ol[1]#0: \"a\"\n"},
        {"<ol start=-3><li>a</li><li>b</li></ol>", "ol[1]#-3: \"a\"\nol[1]#-2: \"b\"\n"},
        {"<ol start=\"99999999999999999999\"><li>a</li><li>b</li></ol>",
         "ol[1]#2147483647: \"a\"\nol[1]#2147483647: \"b\"\n"},
        {"<ol start=\"-99999999999999999999\"><li>a</li></ol>", "ol[1]#-2147483648: \"a\"\n"},
        {"<center><ol><li align=right>c</li></ol></center>", "ol[1]#1@center: \"c\"\n"},
        {"<blockquote><li>q</li>after</blockquote>", "li[1]: \"q\"\nquote: \"after\"\n"},
    };
    check(std::begin(cases), std::end(cases));
}

// Every start that fits an item number is kept; numbering past the
// largest one stays there rather than overflow.
TEST(HtmlBlock, ListStartsKeepTheirValue)
{
    // A start of 2147483646 gives a that value, b 2147483647, and c stays at 2147483647. The start
    // " +42x" skips the leading space, takes the sign and stops at the first non-digit.
    const Case cases[] = {
        {"<ol start=\"1000000000\"><li>a</li><li>b</li></ol>",
         "ol[1]#1000000000: \"a\"\nol[1]#1000000001: \"b\"\n"},
        {"<ol start=\"-1000000000\"><li>a</li></ol>", "ol[1]#-1000000000: \"a\"\n"},
        {"<ol start=\"2147483646\"><li>a</li><li>b</li><li>c</li></ol>",
         "ol[1]#2147483646: \"a\"\nol[1]#2147483647: \"b\"\nol[1]#2147483647: \"c\"\n"},
        {"<ol start=\"2147483648\"><li>a</li></ol>", "ol[1]#2147483647: \"a\"\n"},
        {"<ol start=\"-2147483648\"><li>a</li><li>b</li></ol>",
         "ol[1]#-2147483648: \"a\"\nol[1]#-2147483647: \"b\"\n"},
        {"<ol start=\"-2147483649\"><li>a</li></ol>", "ol[1]#-2147483648: \"a\"\n"},
        {"<ol start=\" +42x\"><li>a</li></ol>", "ol[1]#42: \"a\"\n"},
    };
    check(std::begin(cases), std::end(cases));
}

TEST(HtmlBlock, Tables)
{
    // A row from thead, or one holding a th, is a header row. Text outside a row comes out as a
    // paragraph after the table, and pre or hr inside a cell as blocks before it, while p and h2
    // text folds into the cell. Empty cells and empty rows are kept, tfoot rows are plain, and an
    // unclosed table or thead still ends at the end of input.
    const Case cases[] = {
        {"<table><thead><tr><th>h</th></tr></thead><tbody><tr><td>d</td></tr></tbody></table>",
         "table: [H \"h\"] [ \"d\"]\n"},
        {"<table><tr><td>a</td><th>b</th></tr></table>", "table: [H \"a\" | \"b\"]\n"},
        {"<table>pre<tr><td>x</td></tr></table>", "table: [ \"x\"]\np: \"pre\"\n"},
        {"<table><tr><td>open", "table: [ \"open\"]\n"},
        {"<table><tr><td>before<table><tr><td>inner</td></tr></table></td><td>second</td></tr></table>",
         "table: [ \"inner\"]\np: \"second\"\n"},
        {"<td>x</td>", "p: \"x\"\n"},
        {"<table><td>y</td></table>", "table:\np: \"y\"\n"},
        {"<table><tr><td>a<pre>code</pre><hr><p>para</p><h2>head</h2></td></tr></table>",
         "code: \"code\"\nhr:\ntable: [ \"aparahead\"]\n"},
        {"<table><tr><td> a </td><td></td></tr><tr></tr></table>", "table: [ \"a \" |] []\n"},
        {"<table><tfoot><tr><td>f</td></tr></tfoot></table>", "table: [ \"f\"]\n"},
        {"<table><thead><tr><td>h</td></tr><tbody><tr><td>b</td></tr></table>",
         "table: [H \"h\"] [ \"b\"]\n"},
    };
    check(std::begin(cases), std::end(cases));
}

TEST(HtmlBlock, Preformatted)
{
    // The language comes from a lang- or language- class, the pre's taking precedence over the
    // code's, and keeps its case; one leading line end after <pre>, LF or CR LF, is dropped; a
    // code element opening the content loses its tags, while one after other text stays as
    // written; inner spaces are kept, and a pre inside center or b loses that wrapping.
    const Case cases[] = {
        {"<pre><code class=\"lang-sh\">\necho &lt;x&gt;\n</code>\n</pre>", "code(sh): \"echo <x>\\n\"\n"},
        {"<pre class=\"language-py\"><code class=\"lang-js\">x</code></pre>", "code(py): \"x\"\n"},
        {"<pre class=\"highlight language-JSON extra\">{}</pre>", "code(JSON): \"{}\"\n"},
        {"<pre>rest of\ntext", "code: \"rest of\\ntext\"\n"},
        {"<pre></pre>", "code: \"\"\n"},
        {"<pre>\n\nx\n</pre>", "code: \"\\nx\\n\"\n"},
        {"<pre>\r\nx</pre>", "code: \"x\"\n"},
        {"<pre>  <CODE>a</code> b </code>\n</pre>", "code: \"a</code> b \"\n"},
        {"<pre>x <code>y</code></pre>", "code: \"x <code>y</code>\"\n"},
        {"<pre>  a   b  </pre>", "code: \"  a   b  \"\n"},
        {"<p>before<pre>c</pre>after", "p: \"before\"\ncode: \"c\"\np: \"after\"\n"},
        {"<center><pre>c</pre></center>", "code: \"c\"\n"},
        {"<b><pre>c</pre></b>", "code: \"c\"\n"},
        {"<pre>a</prefix>b", "code: \"a\"\np: \"b\"\n"},
        {"<pre>a</pre", "code: \"a\"\n"},
    };
    check(std::begin(cases), std::end(cases));
}

TEST(HtmlBlock, SkippedCommentsAndStrayMarks)
{
    // Script, style, title and head content is skipped, as is everything after an unclosed comment
    // or script; a DOCTYPE is dropped; a '<' not followed by a tag name stays as text, escaped
    // angle brackets decode to text that is not read as a tag, and a processing instruction is
    // kept as text.
    const Case cases[] = {
        {"<script>bad()</script>after", "p: \"after\"\n"},
        {"<script>never", ""},
        {"<title>t</titlex>after", "p: \"after\"\n"},
        {"<script/>x</script>y", "p: \"y\"\n"},
        {"<STYLE>p{}</style>s", "p: \"s\"\n"},
        {"<head><title>t</title></head>h", "p: \"h\"\n"},
        {"a<!--c-->b", "p: \"ab\"\n"},
        {"a<style>x</style>b", "p: \"ab\"\n"},
        {"a <!-- c --> b", "p: \"a b\"\n"},
        {"a < b", "p: \"a < b\"\n"},
        {"a<", "p: \"a<\"\n"},
        {"text<!-- never", "p: \"text\"\n"},
        {"&lt;b&gt;x", "p: \"<b>x\"\n"},
        {"<!DOCTYPE html>text", "p: \"text\"\n"},
        {"<!-->text", ""},
        {"<!doctype", ""},
        {"<![CDATA[x>y]]>", "p: \"y]]>\"\n"},
        {"<?php x ?>", "p: \"<?php x ?>\"\n"},
        {"<3 and <=", "p: \"<3 and <=\"\n"},
        {"</ p>x", "p: \"x\"\n"},
    };
    check(std::begin(cases), std::end(cases));
}

TEST(HtmlBlock, AppendsAfterExistingBlocks)
{
    // The rule already in the vector stays first; the paragraph is appended after it rather than
    // replacing it.
    std::vector<Block> blocks(1);
    blocks[0].type = BlockType::Rule;
    parse_html_block("<p>x</p>", blocks);
    EXPECT_EQ(test::dump(blocks), "hr:\np: \"x\"\n");
}

TEST(HtmlBlock, ManyPreElementsStayLinear)
{
    std::string html;
    // Each pre makes one code block and each script makes none, so exactly 20000 blocks come out.
    for (int i = 0; i < 20000; ++i) {
        html += "<pre>x</pre><script>s</script>";
    }
    std::vector<Block> blocks;
    parse_html_block(html, blocks);
    EXPECT_EQ(blocks.size(), 20000u);
}

}  // namespace
}  // namespace lumra
