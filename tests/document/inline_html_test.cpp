/*
 * Tests the inline tag handler, tag parsing, entity decoding and the small text helpers used by
 * the HTML readers. Recorder binds an InlineState and a log of calls to an InlineSink;
 * html_handle_inline_tag either changes the state's style counters and its link and colour stacks
 * or calls the sink's text, image and line_break callbacks. stamped applies the state to a span
 * holding "x" and dumps it, so each case compares the style a tag sequence leaves in force.
 * parse_tag, html_decode_entities, trim and read_clamped_int are checked directly against tables
 * of inputs.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/html_internal.h"
#include "document/inline_html.h"
#include "dump.h"

namespace lumra {
namespace {

// Records every callback as one line and keeps the state the tags change.
struct Recorder {
    // Style counters and link and colour stacks that the tags change and stamped reads.
    InlineState state;
    std::vector<std::string> calls;
    InlineSink sink;

    explicit Recorder(bool with_callbacks = true)
    {
        // The sink points into this object and user is this, so a Recorder must stay where it was
        // built; a copy would keep writing into the original.
        sink.state = &state;
        sink.user = this;
        // Without callbacks the sink keeps its defaults, which lets a test see that text, image
        // and break tags then record nothing.
        if (with_callbacks) {
            sink.text = [](void* u, const std::string& t) { static_cast<Recorder*>(u)->calls.push_back("text " + t); };
            sink.image = [](void* u, const std::string& alt, const std::string& src) {
                static_cast<Recorder*>(u)->calls.push_back("image " + alt + "|" + src);
            };
            sink.line_break = [](void* u) { static_cast<Recorder*>(u)->calls.push_back("break"); };
        }
    }

    void tags(std::initializer_list<const char*> list)
    {
        for (const char* t : list) {
            html_handle_inline_tag(t, sink);
        }
    }

    // Stamps a fresh one-character span with whatever the state has in force, then dumps it; a
    // state with nothing in force gives "x" in quotes alone.
    std::string stamped() const
    {
        TextSpan s;
        s.text = "x";
        state.stamp(s);
        return test::dump_span(s);
    }
};

TEST(InlineTag, StyleCounters)
{
    struct Case {
        std::vector<const char*> tags;
        const char* span;
    };
    // Closing a tag that was never opened leaves its count at zero, so a later open still bolds; b
    // and strong share one counter, as each of the italic, strike and code groups does, so
    // </strong> closes a b. Size, time and similar tags change nothing, and "</ b>" is no closing
    // tag.
    const Case cases[] = {
        {{"<B class=\"x\">"}, "b\"x\""},
        {{"<b/>"}, "b\"x\""},
        {{"</b>"}, "\"x\""},
        {{"</b>", "<b>"}, "b\"x\""},
        {{"<b>", "<strong>", "</b>"}, "b\"x\""},
        {{"<b>", "</strong>"}, "\"x\""},
        {{"<em>", "<cite>", "<var>", "<dfn>", "<i>"}, "i\"x\""},
        {{"<u>"}, "u\"x\""},
        {{"<ins>"}, "u\"x\""},
        {{"<s>", "<strike>", "<del>"}, "s\"x\""},
        {{"<kbd>"}, "c\"x\""},
        {{"<samp>", "<tt>", "<code>"}, "c\"x\""},
        {{"<mark>"}, "m\"x\""},
        {{"<small>", "<sub>", "<sup>", "<abbr>", "<time>", "<big>", "<wbr>", "<bdi>", "<bdo>"}, "\"x\""},
        {{"<blink>", "<div>"}, "\"x\""},
        {{"</ b>"}, "\"x\""},
        {{"<>"}, "\"x\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tags[0]);
        Recorder r;
        for (const char* t : c.tags) {
            html_handle_inline_tag(t, r.sink);
        }
        EXPECT_EQ(r.stamped(), c.span);
        // None of these tags produces text, an image or a break.
        EXPECT_TRUE(r.calls.empty());
    }
}

TEST(InlineTag, ClosingWithoutOpeningStaysAtZero)
{
    Recorder r;
    r.tags({"</b>", "</b>", "</i>", "</a>", "</span>"});
    // Extra closes keep the counters at zero and leave both stacks empty rather than popping past
    // them.
    EXPECT_EQ(r.state.bold, 0);
    EXPECT_EQ(r.state.italic, 0);
    EXPECT_TRUE(r.state.links.empty());
    EXPECT_TRUE(r.state.colors.empty());
}

TEST(InlineTag, Callbacks)
{
    struct Case {
        const char* tag;
        const char* call;
    };
    // Every form of br gives a break; a quote tag emits a curly quote as text; an image's text
    // falls back from alt to title, attribute names match in any case, entities in values are
    // decoded and an unquoted value keeps a trailing slash.
    const Case cases[] = {
        {"<br>", "break"},
        {"</br>", "break"},
        {"<br/>", "break"},
        {"<q>", "text \u201C"},
        {"</q>", "text \u201D"},
        {"<img>", "image |"},
        {"<img title=\"T\">", "image T|"},
        {"<img alt=\"A\" title=\"T\" src=\"/p.png\">", "image A|/p.png"},
        {"<img alt=\"a &amp; b\" src=x.png/>", "image a & b|x.png/"},
        {"<IMG SRC='q.png' ALT=\"it's\">", "image it's|q.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        Recorder r;
        html_handle_inline_tag(c.tag, r.sink);
        ASSERT_EQ(r.calls.size(), 1u);
        EXPECT_EQ(r.calls[0], c.call);
    }
}

TEST(InlineTag, NullCallbacksDoNothing)
{
    Recorder r(false);
    r.tags({"<q>", "<img src=x>", "<br>", "</q>"});
    EXPECT_TRUE(r.calls.empty());
    EXPECT_EQ(r.stamped(), "\"x\"");
}

TEST(InlineTag, Links)
{
    Recorder r;
    r.tags({"<a href=\"/outer\">"});
    EXPECT_EQ(r.stamped(), "u</outer>\"x\"");
    // An a without href still pushes an entry, so the stack holds two, and that entry carries the
    // outer target.
    r.tags({"<a name=top>"});
    EXPECT_EQ(r.state.links.size(), 2u);
    EXPECT_EQ(r.stamped(), "u</outer>\"x\"");  // the empty target is skipped
    r.tags({"<a href='/inner'>"});
    EXPECT_EQ(r.stamped(), "u</inner>\"x\"");
    // Three closes for two opens leave no link; the extra close does nothing.
    r.tags({"</a>", "</a>", "</a>"});
    EXPECT_EQ(r.stamped(), "\"x\"");

    Recorder only_empty;
    // A lone a with no href gives no link at all.
    only_empty.tags({"<a>"});
    EXPECT_EQ(only_empty.stamped(), "\"x\"");
}

TEST(InlineTag, DuplicateAttributesKeepTheFirst)
{
    // Both attributes are kept in order with lower-cased names; attr returns the first match, and
    // lookups take the lower-case name.
    Tag tag = parse_tag("<a href=\"/first\" HREF=/SECOND>");
    ASSERT_EQ(tag.attrs.size(), 2u);
    EXPECT_EQ(tag.attrs[0].first, "href");
    EXPECT_EQ(tag.attrs[1].first, "href");
    EXPECT_EQ(tag.attrs[1].second, "/SECOND");
    EXPECT_EQ(tag.attr("href"), "/first");
    EXPECT_TRUE(tag.has_attr("href"));
    EXPECT_FALSE(tag.has_attr("HREF"));
}

TEST(ParseTag, Cases)
{
    struct Case {
        const char* text;
        const char* name;
        bool closing;
        std::vector<std::pair<std::string, std::string>> attrs;
    };
    // Names are lower-cased; a space after "</" leaves the name empty and reads the word as an
    // attribute; text not starting with '<' gives an empty name; an unquoted value runs to the
    // next space or the end, keeping a '/' joined to it; an unclosed quote runs to the end; an '='
    // with no name before it is dropped; a '>' between attributes does not end the tag; values
    // have entities decoded, and vertical tab belongs to a name rather than separating.
    const Case cases[] = {
        {"<b>", "b", false, {}},
        {"</DIV >", "div", true, {}},
        {"</>", "", true, {}},
        {"</ b>", "", true, {{"b", ""}}},
        {"<>", "", false, {}},
        {"<", "", false, {}},
        {"b>", "", false, {}},
        {"<a", "a", false, {}},
        {"<img src=a.png/>", "img", false, {{"src", "a.png/"}}},
        {"<img src=a.png />", "img", false, {{"src", "a.png"}}},
        {"<p hidden align = center>", "p", false, {{"hidden", ""}, {"align", "center"}}},
        {"<p a= >", "p", false, {{"a", ""}}},
        {"<p title=\"unclosed>", "p", false, {{"title", "unclosed"}}},
        {"<p title='x \"y\"' b=\"it's\">", "p", false, {{"title", "x \"y\""}, {"b", "it's"}}},
        {"<p =x c>", "p", false, {{"c", ""}}},
        {"<p a > b>", "p", false, {{"a", ""}, {"b", ""}}},
        {"<span\n\tstyle=\"color:red\"\n>", "span", false, {{"style", "color:red"}}},
        {"<img alt=\"&lt;&copy;&#65;\">", "img", false, {{"alt", "<\u00A9A"}}},
        {"<x a\vb>", "x", false, {{"a\vb", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Tag tag = parse_tag(c.text);
        EXPECT_EQ(tag.name, c.name);
        EXPECT_EQ(tag.closing, c.closing);
        EXPECT_EQ(tag.attrs, c.attrs);
    }
}

TEST(DecodeEntities, Cases)
{
    struct Case {
        const char* in;
        const char* out;
    };
    // Named entities match case-sensitively. Numeric ones decode to UTF-8, with surrogates and
    // values above U+10FFFF turned into U+FFFD; zero, missing digits and a sign stay as text.
    // &#4294967361; is 2^32 + 65, which a 32-bit reading would wrap to 'A'; it gives U+FFFD
    // instead. Ten decimal or nine hex digits are read, and more leave the whole reference as
    // text; decoding is one pass, so &amp;lt; ends as &lt;.
    const Case cases[] = {
        {"&copy;", "\u00A9"},
        {"&COPY;", "&COPY;"},
        {"&Dagger;&dagger;", "\u2021\u2020"},
        {"&euro;&rarr;&check;&yen;", "\u20AC\u2192\u2713\u00A5"},
        {"&#65;&#x41;&#X41;", "AAA"},
        {"&#0;", "&#0;"},
        {"&#x;", "&#x;"},
        {"&#;", "&#;"},
        {"&#-5;", "&#-5;"},
        {"&#12ab;", "\f"},
        {"&# 65;", "A"},
        {"&#169;&#x20AC;&#x1F600;", "\u00A9\u20AC\U0001F600"},
        {"&#x7F;&#x80;&#x7FF;&#x800;&#xFFFF;&#x10000;&#x10FFFF;",
         "\x7F\u0080\u07FF\u0800\xEF\xBF\xBF\U00010000\U0010FFFF"},
        {"&#xD800;&#xDFFF;", "\uFFFD\uFFFD"},
        {"&#x110000;", "\uFFFD"},
        {"&#9999999999;", "\uFFFD"},
        {"&#4294967361;", "\uFFFD"},
        {"&#xFFFFFFFFF;", "\uFFFD"},
        {"&#xFFFFFFFFFF;", "&#xFFFFFFFFFF;"},
        {"&amp", "&amp"},
        {"&;", "&;"},
        {"a & b", "a & b"},
        {"&abcdefghijk;", "&abcdefghijk;"},
        {"&#0000000065;", "A"},
        {"&#00000000065;", "&#00000000065;"},
        {"&amp;lt;", "&lt;"},
        {"&&lt;", "&<"},
        {"&unknown; &lt;", "&unknown; <"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        std::string out = html_decode_entities(c.in);
        EXPECT_EQ(out, c.out);
        // Every output, replacement characters included, must be well-formed UTF-8.
        EXPECT_TRUE(test::is_valid_utf8(out));
    }
}

TEST(DecodeEntities, LongRunsStayLinear)
{
    // A megabyte of '&' with one ';' at the end holds no entity, so the output equals the input.
    std::string text(1 << 20, '&');
    text += ';';
    EXPECT_EQ(html_decode_entities(text), text);
}

TEST(SpanColor, Cases)
{
    struct Case {
        const char* tag;
        const char* span;
    };
    // Each tag pushes exactly one colour entry, even when no colour is read. Only the color
    // property counts, not background-color; a value with !important is not taken, and a color
    // attribute then supplies it; a later valid declaration wins over an invalid one; names match
    // in any case; #rgb doubles each digit, so #abc gives 170,187,204; four-digit or non-hex
    // values are rejected; rgb() and rgba() clamp each part to 0..255, read missing parts as 0 and
    // ignore alpha.
    const Case cases[] = {
        {"<span style=\"background-color: red\">", "\"x\""},
        {"<span style=\"background-color: red; color: blue\">", "{37,99,235}\"x\""},
        {"<span style=\"COLOR: ReD\">", "{220,38,38}\"x\""},
        {"<span style=\"color: red !important\">", "\"x\""},
        {"<span style=\"color: red !important\" color=\"#00ff00\">", "{0,255,0}\"x\""},
        {"<font color=\"navy\">", "{30,58,138}\"x\""},
        {"<font color=\"nope\">", "\"x\""},
        {"<span style=\"{color:#abc;}\">", "{170,187,204}\"x\""},
        {"<span style=\"x:y;color:teal\">", "{15,118,110}\"x\""},
        {"<span style=\"mycolor:red\">", "\"x\""},
        {"<span style=\"color:zzz;color:lime\">", "{50,205,50}\"x\""},
        {"<span style=\"color\">", "\"x\""},
        {"<span style=\"color:  #FFF  \">", "{255,255,255}\"x\""},
        {"<span style=\"color:#ffff\">", "\"x\""},
        {"<span style=\"color:#12345g\">", "\"x\""},
        {"<span style=\"color:#102030\">", "{16,32,48}\"x\""},
        {"<span style=\"color: rgba(300, -5, 10, 0.5)\">", "{255,0,10}\"x\""},
        {"<span style=\"color: rgb(1,2)\">", "{1,2,0}\"x\""},
        {"<span color=\"rgb()\">", "{0,0,0}\"x\""},
        {"<span color=\"rgb 1 2 3\">", "\"x\""},
        {"<span color=\"RGB( 7 , 8 , 9 )\">", "{7,8,9}\"x\""},
        {"<span color=\"rgb(99999999999999999999, -99999999999999999999, 2147483648)\">",
         "{255,0,255}\"x\""},
        {"<span color=\"GREY\">", "{107,114,128}\"x\""},
        {"<span color=\"gray\">", "{107,114,128}\"x\""},
        {"<span color=\"crimson\">", "{185,28,28}\"x\""},
        {"<span>", "\"x\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        Recorder r;
        html_handle_inline_tag(c.tag, r.sink);
        ASSERT_EQ(r.state.colors.size(), 1u);
        EXPECT_EQ(r.stamped(), c.span);
    }
}

// Each entry of the stacks holds what is in force inside it, so stamping a
// span under thousands of open tags reads only the innermost entry; the
// link entries share the target's bytes.
TEST(InlineTag, DeepStacksKeepWhatIsInForceAtEveryEntry)
{
    Recorder r;
    r.tags({"<a href=\"/t\">", "<font color=red>"});
    // Each a without href and each span without colour push entries that copy what is in force
    // outside them, giving 5001 entries on each stack.
    for (int i = 0; i < 5000; ++i) r.tags({"<a>", "<span>"});
    ASSERT_EQ(r.state.links.size(), 5001u);
    ASSERT_EQ(r.state.colors.size(), 5001u);
    for (const CompactString& link : r.state.links) {
        EXPECT_EQ(link.data(), r.state.links.front().data());
    }
    for (const InlineColor& color : r.state.colors) {
        EXPECT_FALSE(color.inherit);
        EXPECT_EQ(color.r, 220);
    }
    EXPECT_EQ(r.stamped(), "u</t>{220,38,38}\"x\"");
    r.tags({"<a href=\"/inner\">", "<span style=\"color:#102030\">"});
    EXPECT_EQ(r.stamped(), "u</inner>{16,32,48}\"x\"");
    r.tags({"</a>", "</span>"});
    EXPECT_EQ(r.stamped(), "u</t>{220,38,38}\"x\"");
    // Closing the remaining 5001 pairs, the outermost included, empties both stacks.
    for (int i = 0; i < 5001; ++i) r.tags({"</a>", "</span>"});
    EXPECT_EQ(r.stamped(), "\"x\"");
    EXPECT_TRUE(r.state.links.empty());
    EXPECT_TRUE(r.state.colors.empty());
}

// Text joins the last span exactly when a span stamped now would have the
// same style: every state here against a span stamped under every other.
TEST(InlineState, ContinuesExactlyWhenAStampedSpanHasTheSameStyle)
{
    // The states mix single flags, two link targets, an empty href under a link, underline beside
    // a link, a colour with an uncoloured span inside, two colours and an explicit rgb(0,0,0) to
    // set against no colour at all.
    const std::vector<std::vector<const char*>> states = {
        {},
        {"<b>"},
        {"<i>"},
        {"<code>"},
        {"<s>"},
        {"<u>"},
        {"<mark>"},
        {"<a href=\"/x\">"},
        {"<a href=\"/y\">"},
        {"<a href=\"/x\">", "<a href=\"\">"},
        {"<u>", "<a href=\"/x\">"},
        {"<font color=red>"},
        {"<font color=red>", "<span>"},
        {"<font color=blue>"},
        {"<span color=\"rgb(0,0,0)\">"},
        {"<b>", "<i>", "<a href=\"/x\">", "<font color=red>"},
    };
    for (size_t i = 0; i < states.size(); ++i) {
        Recorder made_under;
        for (const char* tag : states[i]) html_handle_inline_tag(tag, made_under.sink);
        TextSpan last;
        made_under.state.stamp(last);
        // The same style marked as an image must never be continued, whatever the state.
        TextSpan image = last;
        image.image = true;
        for (size_t j = 0; j < states.size(); ++j) {
            SCOPED_TRACE(std::to_string(i) + " then " + std::to_string(j));
            Recorder now;
            for (const char* tag : states[j]) html_handle_inline_tag(tag, now.sink);
            TextSpan fresh;
            now.state.stamp(fresh);
            EXPECT_EQ(now.state.continues(last), same_style(last, fresh));
            if (i == j) {
                EXPECT_TRUE(now.state.continues(last));
            }
            EXPECT_FALSE(now.state.continues(image));
        }
    }
}

TEST(SpanColor, InheritEntriesTakeTheOuterColour)
{
    Recorder r;
    // A span with no colour of its own takes the font's colour; closing the inner spans restores
    // it, and closing the font leaves none.
    r.tags({"<font color=red>", "<span class=\"plain\">"});
    EXPECT_EQ(r.stamped(), "{220,38,38}\"x\"");
    r.tags({"<span style=\"color:blue\">"});
    EXPECT_EQ(r.stamped(), "{37,99,235}\"x\"");
    r.tags({"</span>", "</span>"});
    EXPECT_EQ(r.stamped(), "{220,38,38}\"x\"");
    r.tags({"</font>"});
    EXPECT_EQ(r.stamped(), "\"x\"");
}

TEST(Trim, KeepsVerticalTab)
{
    // Space, tab, line feed, form feed and carriage return are trimmed from both ends; vertical
    // tab is not.
    EXPECT_EQ(trim(" \t\n\f\ra b \r\n"), "a b");
    EXPECT_EQ(trim("\vx "), "\vx");
    EXPECT_EQ(trim("   "), "");
    EXPECT_EQ(trim(""), "");
}

TEST(ReadClampedInt, ReadsLikeAtoiWithoutOverflow)
{
    struct Case {
        const char* text;
        int value;
    };
    // Leading whitespace including vertical tab and one sign are skipped, digits stop at the first
    // other character, a sign followed by a space gives 0, and results outside the bounds clamp to
    // -1000 or 1000.
    const Case cases[] = {
        {"42", 42},         {"  -7x", -7},       {"+3", 3},     {"abc", 0},
        {"", 0},            {"\v 5", 5},         {"- 5", 0},    {"99999999999999999999", 1000},
        {"-99999999999", -1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(read_clamped_int(c.text, -1000, 1000), c.value);
    }
}

}  // namespace
}  // namespace lumra
