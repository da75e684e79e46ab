// The plain value types a parsed Markdown file travels in.  Nesting in the
// source (quotes, lists) is flattened: every paragraph, heading, list item,
// code block, table and rule is one Block of Document::blocks.
#pragma once

#include "document/compact_string.h"
#include "document/compact_vector.h"

#include <cstdint>
#include <string>
#include <vector>

namespace lumra {

// The value of a heading is its level.
enum class BlockType : int32_t {
    Paragraph = 0,
    Heading1 = 1,
    Heading2 = 2,
    Heading3 = 3,
    Heading4 = 4,
    Heading5 = 5,
    Heading6 = 6,
    CodeBlock = 7,
    Quote = 8,
    ListItem = 9,
    Rule = 10,
    Table = 11,
};

enum class Align : int32_t {
    Left = 0,
    Center = 1,
    Right = 2,
};

// Invariants kept by the builders: the colour fields are 0 unless has_color;
// a span with a url is underlined; an image span has a label and is never
// merged with a neighbour.
struct TextSpan {
    std::string text;
    bool bold = false;
    bool italic = false;
    bool code = false;
    bool strike = false;
    bool underline = false;
    bool mark = false;
    bool image = false;
    CompactString url;
    CompactString src;
    bool has_color = false;
    uint8_t color_r = 0;
    uint8_t color_g = 0;
    uint8_t color_b = 0;

    bool operator==(const TextSpan&) const = default;
};

// A 10 MB document holds over half a million spans.
static_assert(sizeof(TextSpan) <= 64);
// A table may hold a hundred padded cells per line of its source.
static_assert(sizeof(CompactVector<TextSpan>) == sizeof(void*));

struct TableCell {
    CompactVector<TextSpan> spans;

    bool operator==(const TableCell&) const = default;
};

struct TableRow {
    std::vector<TableCell> cells;
    bool header = false;

    bool operator==(const TableRow&) const = default;
};

struct Block {
    BlockType type = BlockType::Paragraph;
    std::vector<TextSpan> spans;  // for a code block: its text, lines joined by '\n'
    Align align = Align::Left;
    std::string lang;
    int32_t list_level = 0;  // 1 = outermost list; 0 when not a list item
    bool ordered = false;
    int32_t number = 0;
    std::vector<TableRow> rows;

    bool operator==(const Block&) const = default;
};

struct Document {
    std::vector<Block> blocks;
};

inline bool is_heading(BlockType t)
{
    return t >= BlockType::Heading1 && t <= BlockType::Heading6;
}

}  // namespace lumra
