// Inline HTML shared by the Markdown parser and the HTML block reader: the
// style state that inline tags change, the handling of one inline tag and
// the decoding of character references.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document/document.h"

namespace lumra {

// One entry of the colour stack.  An inherit entry (a span or font tag that
// names no colour) carries no colour of its own; r, g and b are then 0.
struct InlineColor {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    bool inherit = true;
};

// The inline style in force at the current point of the text.  Counters
// count open elements and never go below 0.  The stacks have an entry per
// open link and per open span or font element, innermost last, each holding
// what is in force inside it, so stamping never looks past the last entry.
struct InlineState {
    int bold = 0;
    int italic = 0;
    int code = 0;
    int strike = 0;
    int underline = 0;
    int mark = 0;
    // The innermost non-empty target of the links open up to each one; the
    // entries share their bytes with the span's url they are stamped onto.
    std::vector<CompactString> links;
    // The innermost colour that is not inherit of the elements open up to
    // each one; inherit when none of them has one.
    std::vector<InlineColor> colors;

    // An empty target leaves the outer one in force.
    void push_link(const CompactString& target);
    void pop_link();
    // An inherit colour leaves the outer one in force.
    void push_color(const InlineColor& color);
    void pop_color();

    // Writes the style flags, the link target in force (with underline) and
    // the colour in force onto span; text, image and src are left alone.
    void stamp(TextSpan& span) const;
    // Whether stamping would give span's style, so that text in force now
    // may join it (same_style() of span and a freshly stamped one).
    bool continues(const TextSpan& span) const;
};

// Where html_handle_inline_tag reports what a tag produces.  A null callback
// makes the tag that would call it do nothing.
struct InlineSink {
    InlineState* state = nullptr;
    void* user = nullptr;
    void (*text)(void* user, const std::string& text) = nullptr;
    void (*image)(void* user, const std::string& alt, const std::string& src) = nullptr;
    void (*line_break)(void* user) = nullptr;
};

// Handles the full text of one tag, from "<" to ">": style tags change the
// counters of sink.state, "a" and "span"/"font" push and pop its stacks, and
// "q", "img" and "br" call the sink's callbacks.  Unknown tags do nothing.
void html_handle_inline_tag(std::string_view tag_text, InlineSink& sink);

// Replaces named references of the HTML subset's table and numeric
// references; anything unknown stays as written.  The result is well-formed
// UTF-8 whenever the input is: a number naming no character gives U+FFFD.
std::string html_decode_entities(const std::string& text);

}  // namespace lumra
