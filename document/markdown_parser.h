// Markdown text, with its subset of inline and block HTML, to a Document.
#pragma once

#include <string>

#include "document/document.h"
#include "document/memory_budget.h"

namespace lumra {

// The reason a parse or a read gives when an allocation failed.
inline constexpr char kOutOfMemory[] = "out of memory";

// Stateless; one instance serves any number of parses.  md4c does the
// Markdown proper, with tables, strikethrough and task lists enabled and raw
// HTML left to this parser to interpret.
class MarkdownParser {
public:
    MarkdownParser() = default;

    // Replaces doc.blocks with the blocks of text.  Returns false, with the
    // reason in *error when given: when md4c fails, leaving the blocks made
    // so far in doc; when the text is too long for md4c (4 GiB or more), and
    // when an allocation fails ("out of memory") or the process outgrows
    // `budget` ("too large for the memory available"), leaving doc empty.
    // No exception leaves it for want of memory.
    bool parse(const std::string& text, Document& doc, std::string* error = nullptr,
               MemoryBudget budget = {});

    // Reads the whole file at path and parses it within the budget its
    // reading gives.  Returns false, leaving doc as it was and with the reason
    // in *error when given, when the file is refused or cannot be read (see
    // read_regular_file).
    bool parse_file(const std::string& path, Document& doc, std::string* error = nullptr);
};

}  // namespace lumra
