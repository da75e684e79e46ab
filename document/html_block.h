// The reader for raw HTML blocks found in Markdown documents.
#pragma once

#include <string>
#include <vector>

#include "document/document.h"

namespace lumra {

// Reads one raw HTML block and appends its paragraphs, headings, quotes,
// list items, tables, rules and code blocks to blocks.  A forgiving single
// pass: any bytes give some blocks, possibly none, and nothing opened inside
// the block (styles, lists, alignment) outlives the call.
void parse_html_block(const std::string& html, std::vector<Block>& blocks);

}  // namespace lumra
