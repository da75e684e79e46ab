// Short builders for hand-made documents in the export tests.
#pragma once

#include "document/document.h"

#include <string>
#include <utility>
#include <vector>

namespace lumra::test {

// A plain span: only its text is set and every style keeps its default.
inline TextSpan text(const std::string& t)
{
    TextSpan s;
    s.text = t;
    return s;
}

// Sets one bool member of TextSpan chosen by member pointer, as in styled("x", &TextSpan::bold).
inline TextSpan styled(const std::string& t, bool TextSpan::*flag)
{
    TextSpan s = text(t);
    s.*flag = true;
    return s;
}

// A link span is also underlined, which the exporter shows as a u element inside the anchor.
inline TextSpan link(const std::string& t, const std::string& url)
{
    TextSpan s = text(t);
    s.url = url;
    s.underline = true;
    return s;
}

inline Block block(BlockType type, std::vector<TextSpan> spans = {})
{
    Block b;
    b.type = type;
    b.spans = std::move(spans);
    return b;
}

inline Block para(std::vector<TextSpan> spans)
{
    return block(BlockType::Paragraph, std::move(spans));
}

// The number is stored on the block; the list tests show it is not written to the page.
inline Block item(const std::string& t, int level, bool ordered, int number = 0)
{
    Block b = block(BlockType::ListItem, {text(t)});
    b.list_level = level;
    b.ordered = ordered;
    b.number = number;
    return b;
}

inline Block code(const std::string& t, const std::string& lang = "")
{
    Block b = block(BlockType::CodeBlock, {text(t)});
    b.lang = lang;
    return b;
}

// Each string becomes a cell holding one plain span; header marks the whole row.
inline TableRow row(const std::vector<std::string>& cells, bool header)
{
    TableRow r;
    r.header = header;
    for (const std::string& c : cells) r.cells.push_back(TableCell{{text(c)}});
    return r;
}

inline Block table(std::vector<TableRow> rows)
{
    Block b = block(BlockType::Table);
    b.rows = std::move(rows);
    return b;
}

}  // namespace lumra::test
