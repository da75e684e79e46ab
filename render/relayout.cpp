// A new document laid out at the width of the old one's layout: the blocks
// equal at both ends keep their records (those below the changed blocks
// moved by the change in height and line count), and only the blocks in
// between are laid out.  The result equals a whole new layout, at any
// height: a record moves by its whole y, not by its stored float.
#include <algorithm>
#include <utility>

#include "render/renderer.h"

namespace lumra {

namespace {

// Up to here a float holds every whole number.
constexpr double kEveryWholeFloat = 16777216.0;

// Replaces v[at, at + count) with the items of `with`, moving what follows.
template <class V>
void splice(V& v, size_t at, size_t count, V& with)
{
    const size_t n = with.size();
    if (n > count) {
        const size_t old_size = v.size();
        v.resize(old_size + (n - count));
        std::move_backward(v.begin() + static_cast<long>(at + count),
                           v.begin() + static_cast<long>(old_size), v.end());
    } else if (n < count) {
        std::move(v.begin() + static_cast<long>(at + count), v.end(),
                  v.begin() + static_cast<long>(at + n));
        v.resize(v.size() - (count - n));
    }
    std::move(with.begin(), with.end(), v.begin() + static_cast<long>(at));
}

// e's record counts moved from counting after `from` to counting after `to`.
Renderer::BlockExtent offset_counts(Renderer::BlockExtent e, const Renderer::BlockExtent& from,
                                    const Renderer::BlockExtent& to)
{
    auto move = [](uint32_t v, uint32_t a, uint32_t b) { return v - a + b; };
    e.piece = move(e.piece, from.piece, to.piece);
    e.box = move(e.box, from.box, to.box);
    e.front = move(e.front, from.front, to.front);
    e.border = move(e.border, from.border, to.border);
    e.rule = move(e.rule, from.rule, to.rule);
    return e;
}

}  // namespace

bool Renderer::relayout_changed_blocks(int width, float cw)
{
    if (!laid_out_ || width != laid_out_width_) return false;
    const std::vector<Block>& old_blocks = laid_out_->blocks;
    const std::vector<Block>& new_blocks = blocks();
    const size_t n = old_blocks.size();
    const size_t m = new_blocks.size();
    if (n == 0 || m == 0 || extents_.size() != n + 1) return false;
    size_t head = 0;
    if (laid_out_ == document) {
        head = n;
    } else {
        while (head < std::min(n, m) && old_blocks[head] == new_blocks[head]) ++head;
    }
    size_t tail = 0;
    while (tail < std::min(n, m) - head &&
           old_blocks[n - 1 - tail] == new_blocks[m - 1 - tail])
        ++tail;
    // With most blocks changed a whole layout is cheaper than moving records.
    if (2 * (head + tail) < n) return false;

    // Every new layout starts without a selection and without piece textures;
    // those stay cached for the pieces that show the same text again.
    release_piece_textures();
    index_.valid = false;
    anchor = DocPos{};
    caret = DocPos{};
    dragging = false;
    layout_width = width;
    layout_valid = true;
    replace_blocks(head, n - tail, m - tail, cw);
    laid_out_ = document;
    return true;
}

void Renderer::replace_blocks(size_t first, size_t old_last, size_t new_last, float cw)
{
    const BlockExtent from = extents_[first];
    const BlockExtent to = extents_[old_last];
    const uint32_t fronts = extents_.back().front;
    // The new blocks, laid out into empty lists from where the old ones began.
    decltype(pieces) new_pieces;
    std::vector<BgBox> new_boxes, new_front;
    std::vector<LeftBorder> new_borders;
    std::vector<HorizontalRuleBox> new_rules;
    PieceRuns<int32_t> new_lines;
    PieceRuns<uint32_t> new_colours;
    LostY new_lost;
    std::vector<BlockExtent> added;
    auto swap_lists = [&] {
        std::swap(pieces, new_pieces);
        std::swap(bg_boxes, new_boxes);
        std::swap(front_boxes_, new_front);
        std::swap(left_borders, new_borders);
        std::swap(rules, new_rules);
        lines_.swap(new_lines);
        colours_.swap(new_colours);
        lost_y_.swap(new_lost);
    };
    swap_lists();
    next_line_id = from.line;
    defer_front_boxes_ = true;
    layout_blocks(first, new_last, from.top, cw, added);
    defer_front_boxes_ = false;
    swap_lists();
    for (BlockExtent& e : added) e = offset_counts(e, {}, from);
    const BlockExtent end = added.back();
    const double dy = end.top - to.top;

    for (size_t i = from.piece; i < to.piece; ++i) shown_text_bytes_ -= pieces[i].text.stored_size();
    const int32_t line_shift = end.line - to.line;
    lines_.replace(from.piece, to.piece, end.piece, pieces.size(), new_lines,
                   [&](int32_t line) { return line + line_shift; });
    colours_.replace(from.piece, to.piece, end.piece, pieces.size(), new_colours,
                     [](uint32_t colour) { return colour; });
    auto same = [](float lost) { return lost; };
    lost_y_.pieces.replace(from.piece, to.piece, end.piece, pieces.size(), new_lost.pieces, same);
    splice(pieces, from.piece, to.piece - from.piece, new_pieces);
    // bg_boxes holds the front boxes last block first, then the others in order.
    lost_y_.boxes.replace(from.box, to.box, end.box, bg_boxes.size() - fronts, new_lost.boxes,
                          same);
    splice(bg_boxes, fronts + from.box, to.box - from.box, new_boxes);
    lost_y_.fronts.replace(from.front, to.front, end.front, fronts, new_lost.fronts, same);
    std::reverse(new_front.begin(), new_front.end());
    splice(bg_boxes, fronts - to.front, to.front - from.front, new_front);
    lost_y_.borders.replace(from.border, to.border, end.border, left_borders.size(),
                            new_lost.borders, same);
    splice(left_borders, from.border, to.border - from.border, new_borders);
    lost_y_.rules.replace(from.rule, to.rule, end.rule, rules.size(), new_lost.rules, same);
    splice(rules, from.rule, to.rule - from.rule, new_rules);
    move_below(old_last, to, end, end.front + (fronts - to.front), dy);

    // The head's extents stay, the new blocks' follow, the tail's move with their records.
    added.pop_back();
    for (size_t i = old_last; i < extents_.size(); ++i) {
        BlockExtent e = offset_counts(extents_[i], to, end);
        e.top += dy;
        e.line += end.line - to.line;
        added.push_back(e);
    }
    extents_.erase(extents_.begin() + static_cast<long>(first), extents_.end());
    extents_.insert(extents_.end(), added.begin(), added.end());
    next_line_id = extents_.back().line;
    if (texts_.bytes() > 2 * shown_text_bytes_ + (size_t{1} << 20)) compact_texts();
}

void Renderer::move_below(size_t old_last, const BlockExtent& to, const BlockExtent& end,
                          uint32_t fronts, double dy)
{
    if (dy == 0) return;
    // The records of blocks that end, before and after the move, where a
    // float still holds every whole y move by float sums; from the first
    // block that does not end there on, by their whole ys.
    const double reach = std::max(0.0, dy);
    const auto tail = extents_.begin() + static_cast<long>(old_last);
    const auto past = std::partition_point(tail, extents_.end(), [&](const BlockExtent& e) {
        return e.top + reach < kEveryWholeFloat;
    });
    auto u32 = [](size_t n) { return static_cast<uint32_t>(n); };
    BlockExtent whole{0, u32(pieces.size()), u32(bg_boxes.size() - fronts), fronts,
                      u32(left_borders.size()), u32(rules.size()), 0};
    if (past != extents_.end()) whole = offset_counts(past == tail ? *past : *(past - 1), to, end);

    auto move = [&](PieceRuns<float>& lost, size_t from, size_t whole_from, size_t count,
                    auto&& y_of) {
        // Every y on the way is a whole float there, so the sums are exact.
        const auto by = static_cast<float>(dy);
        for (size_t i = from; i < whole_from; ++i) y_of(i) += by;
        if (whole_from >= count) return;
        const auto was = lost.take_from(static_cast<uint32_t>(whole_from));
        size_t run = 0;
        float was_lost = 0;
        for (size_t i = whole_from; i < count; ++i) {
            while (run < was.size() && was[run].piece <= i) was_lost = was[run++].value;
            float& y = y_of(i);
            y = keep_y(static_cast<double>(y) + was_lost + dy, lost, i);
        }
    };
    move(lost_y_.pieces, end.piece, whole.piece, pieces.size(),
         [&](size_t i) -> float& { return pieces[i].y; });
    move(lost_y_.boxes, end.box, whole.box, bg_boxes.size() - fronts,
         [&](size_t i) -> float& { return bg_boxes[fronts + i].y; });
    move(lost_y_.fronts, end.front, whole.front, fronts,
         [&](size_t i) -> float& { return bg_boxes[fronts - 1 - i].y; });
    move(lost_y_.borders, end.border, whole.border, left_borders.size(),
         [&](size_t i) -> float& { return left_borders[i].y; });
    move(lost_y_.rules, end.rule, whole.rule, rules.size(),
         [&](size_t i) -> float& { return rules[i].y; });
}

}  // namespace lumra
