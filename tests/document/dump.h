// A compact text form of parsed documents that keeps test expectations short.
//
// One line per block: the kind (p, h1..h6, code, quote, li, ol, hr, table),
// then [level], #number, @center/@right, (lang) where they apply, ":" and the
// spans.  A span is its flags (b i c s u m), <url>, {r,g,b} and img[src]
// where set, then its text in double quotes with line feeds written \n.
// Table rows are [H cells] for header rows and [cells] otherwise, the cells
// separated by " | ".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "document/document.h"

namespace lumra::test {

std::string dump_span(const TextSpan& span);
std::string dump_spans(const std::vector<TextSpan>& spans);
std::string dump_block(const Block& block);
std::string dump(const std::vector<Block>& blocks);
std::string dump(const Document& doc);

// Whether every span text, url, src and language in doc is well-formed UTF-8.
bool is_valid_utf8(std::string_view text);
bool document_is_valid_utf8(const Document& doc);

}  // namespace lumra::test
