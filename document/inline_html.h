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
// count open elements and never go below 0; stacks have the innermost last.
struct InlineState {
    int bold = 0;
    int italic = 0;
    int code = 0;
    int strike = 0;
    int underline = 0;
    int mark = 0;
    std::vector<std::string> links;   // targets of the open links, empty ones included
    std::vector<InlineColor> colors;  // colours of the open span and font elements

    // Writes the style flags, the innermost non-empty link target (with
    // underline) and the innermost real colour onto span; text, image and
    // src are left alone.
    void stamp(TextSpan& span) const;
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
void html_handle_inline_tag(const std::string& tag_text, InlineSink& sink);

// Replaces named references of the HTML subset's table and numeric
// references; anything unknown stays as written.  The result is well-formed
// UTF-8 whenever the input is: a number naming no character gives U+FFFD.
std::string html_decode_entities(const std::string& text);

}  // namespace lumra
