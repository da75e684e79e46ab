// Document layout: stacks the blocks with margins and per-type spacing, adds
// quote bars, list markers and rules, and records the document's height.
#include <algorithm>
#include <string>

#include "render/renderer.h"

namespace lumra {

namespace {

constexpr float kLeft = 48;
constexpr float kTopMargin = 32;
constexpr float kBottomMargin = 32;
constexpr float kEmptyHeight = 64;

// This is the width left after a 48-pixel margin on each side (twice kLeft), never below 100; for
// example, an 800-pixel window gives 704.
float content_width(int width)
{
    return std::max(100.0f, static_cast<float>(width) - 96.0f);
}

std::string marker_text(const Block& block)
{
    // Ordered items show their number followed by a period; for example, number 3 gives "3.".
    if (block.ordered) return std::to_string(block.number) + ".";
    return "\xE2\x80\xA2";
}

}  // namespace

void Renderer::layout(int width)
{
    const std::vector<Block>& blocks = this->blocks();
    const bool has_records = !pieces.empty() || !bg_boxes.empty() || !rules.empty();
    // The work is skipped when the last layout is valid for this width and either produced records
    // or had no blocks to lay out. A valid layout that left no records for a non-empty document is
    // redone.
    if (layout_valid && width == layout_width && (has_records || blocks.empty())) return;
    ++layouts_made;
    if (layout_memory) layout_budget = BudgetWatch(admit_budget(layout_memory()));
    // When only some blocks changed, the records are updated in place. The height then comes from
    // the last extent, which the final mark() in layout_blocks sets to the y below the last block.
    if (relayout_changed_blocks(width, content_width(width))) {
        content_height = static_cast<float>(extents_.back().top + kBottomMargin);
        return;
    }
    clear_layout();
    layout_width = width;
    layout_valid = true;
    reserve_for_blocks();
    if (blocks.empty()) {
        content_height = kEmptyHeight;
        return;
    }
    extents_.reserve(blocks.size() + 1);
    // Boxes gathered in front_boxes_ while this flag is set are moved to the front by
    // finish_front_boxes. The flag must therefore be set before layout_blocks runs and cleared
    // after it.
    defer_front_boxes_ = true;
    const double y = layout_blocks(0, blocks.size(), kTopMargin, content_width(width), extents_);
    finish_front_boxes();
    content_height = static_cast<float>(y + kBottomMargin);
    laid_out_ = document;
    laid_out_width_ = width;
}

double Renderer::layout_blocks(size_t first, size_t last, double y, float cw,
                               std::vector<BlockExtent>& extents)
{
    const std::vector<Block>& blocks = this->blocks();
    // Quote text starts at 66, which is 18 pixels right of kLeft, so it is 18 pixels narrower than
    // the content, never below 50.
    const float qw = std::max(50.0f, cw - 18.0f);
    // Each mark records the y where the next block starts and how many records of each kind exist
    // by then. A block's records are the ranges between its extent and the next one, so extents
    // ends with one entry per block plus one.
    auto mark = [&] {
        auto count = [](size_t n) { return static_cast<uint32_t>(n); };
        extents.push_back({y, count(pieces.size()), count(bg_boxes.size()),
                           count(front_boxes_.size()), count(left_borders.size()),
                           count(rules.size()), next_line_id});
    };
    for (size_t i = first; i < last; ++i) {
        const Block& block = blocks[i];
        // The budget is charged one unit for the block plus one per span, before the block is laid
        // out.
        layout_budget.check(1 + block.spans.size());
        mark();
        y += spacing_before(block.type);
        double b = y;
        switch (block.type) {
        case BlockType::CodeBlock: b = y + layout_code_block(block, kLeft, y, cw); break;
        case BlockType::Table: b = y + layout_table(block, kLeft, y, cw); break;
        case BlockType::Quote: {
            const double h = layout_text_block(block, 66, y + 4, qw);
            // The text sits 4 pixels below the block top with 4 pixels below it, and the bar spans
            // the whole height; for example, 40 pixels of text give a 48-pixel bar.
            b = y + 4 + h + 4;
            const float top = keep_y(y, lost_y_.borders, left_borders.size());
            left_borders.push_back(LeftBorder{kLeft, top, static_cast<float>(b - y), 4,
                                              theme.quote_border});
            break;
        }
        case BlockType::ListItem: {
            // Levels 0 and 1 both indent 24 and level 2 indents 48. The marker sits 18 pixels left
            // of the text.
            const float indent = block.list_level >= 1 ? 24.0f * static_cast<float>(block.list_level)
                                                       : 24.0f;
            add_list_marker(block, kLeft + indent - 18, y);
            b = y + layout_text_block(block, kLeft + indent, y, std::max(50.0f, cw - indent));
            break;
        }
        case BlockType::Rule:
            rules.push_back(
                HorizontalRuleBox{kLeft, keep_y(y, lost_y_.rules, rules.size()), cw, theme.rule});
            b = y + 2;
            break;
        default: b = y + layout_text_block(block, kLeft, y, cw); break;
        }
        y = b + spacing_after(block.type);
    }
    mark();
    return y;
}

void Renderer::finish_front_boxes()
{
    defer_front_boxes_ = false;
    // Front boxes are inserted reversed at the start of bg_boxes, so the last one gathered comes
    // first and all of them come before the ordinary boxes.
    bg_boxes.insert(bg_boxes.begin(), front_boxes_.rbegin(), front_boxes_.rend());
    front_boxes_.clear();
}

void Renderer::reserve_for_blocks()
{
    // Growing the piece list in steps costs more than the layout itself on
    // large documents; a word and its space take about six bytes of text.
    size_t bytes = 0;
    for (const Block& b : blocks()) {
        for (const TextSpan& s : b.spans) bytes += s.text.size();
        for (const TableRow& row : b.rows)
            for (const TableCell& cell : row.cells)
                for (const TextSpan& s : cell.spans) bytes += s.text.size();
        // One extra byte is counted per block, so blocks without text still count.
        ++bytes;
    }
    // The estimate is about one piece per three bytes plus 16; for example, 3000 counted bytes
    // give 1016 pieces and 1016 / 8 + 16 = 143 lines.
    const size_t estimate = bytes / 3 + 16;
    // Prose has a line per fifteen pieces or so, code one per few.
    const size_t lines = estimate / 8 + 16;
    // A much smaller document than the last one gives the memory back.
    if (pieces.capacity() > 2 * estimate + 4096) decltype(pieces)().swap(pieces);
    pieces.reserve(estimate);
    lines_.reserve(lines);
    colours_.reserve(lines);
}

void Renderer::add_list_marker(const Block& block, float x, double y)
{
    const std::string label = marker_text(block);
    int w = 0;
    int h = 0;
    // A marker that the font cannot size is left out.
    if (!sizes_.size(font_regular, label, TTF_STYLE_NORMAL, &w, &h)) return;
    TextPiece& piece = add_piece(next_line_id, theme.list_marker);
    piece.w = w;
    piece.h = static_cast<uint16_t>(h);
    piece.text = texts_.add_hidden(label);
    piece.x = x;
    piece.y = keep_y(y, lost_y_.pieces, pieces.size() - 1);
    piece.font = font_index(font_regular);
}

double Renderer::layout_text_block(const Block& block, float x, double y, float width)
{
    const SDL_Color c = color_for_block_text(block.type);
    std::vector<InlineRun> runs;
    runs.reserve(block.spans.size());
    for (const TextSpan& span : block.spans) runs.push_back(run_from_span(block, span, c));
    // layout_inline_runs returns the y below the last line, so subtracting y gives the block's
    // height.
    return layout_inline_runs(runs, x, y, width, block.align) - y;
}

float Renderer::keep_y(double y, PieceRuns<float>& lost, size_t index)
{
    // Every y the layout counts is a whole number of pixels well below 2^53,
    // so the sums are exact and what the float lost is a float too.
    const float stored = static_cast<float>(y);
    // The part of y that the float dropped is kept against the record's index; for example, y =
    // 16777217 is stored as 16777216 and the 1 is kept.
    lost.add(static_cast<uint32_t>(index), static_cast<float>(y - static_cast<double>(stored)));
    return stored;
}

void Renderer::LostY::clear()
{
    for (PieceRuns<float>* runs : {&pieces, &boxes, &fronts, &borders, &rules}) runs->clear();
}

void Renderer::LostY::swap(LostY& other)
{
    pieces.swap(other.pieces);
    boxes.swap(other.boxes);
    fronts.swap(other.fronts);
    borders.swap(other.borders);
    rules.swap(other.rules);
}

}  // namespace lumra
