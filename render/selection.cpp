// The preview's selection: positions and their order, the hit test, the
// mouse operations, selecting everything and the text of the selection.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "render/renderer.h"
#include "render/text_cache.h"
#include "render/text_metrics.h"

namespace lumra {

namespace {

// The byte length of the piece's text, which is also the offset of the position just after its
// last character.
int text_len(const Renderer::TextPiece& p)
{
    return static_cast<int>(p.text.size());
}

float center_x(const Renderer::TextPiece& p)
{
    return p.x + static_cast<float>(p.w) / 2;
}

float center_y(const Renderer::TextPiece& p)
{
    return p.y + static_cast<float>(p.h) / 2;
}

// The character boundary nearest to `rel` pixels into the piece's text.
int nearest_offset(TextSizeCache& sizes, TTF_Font* font, std::string_view text, int rel)
{
    const size_t count = fit_bytes(font, text, rel);
    const int w0 = count > 0 ? sizes.width(font, text.substr(0, count)) : 0;
    // When count already covers the whole text there is no later boundary, so both candidates are
    // the end.
    const size_t next = count >= text.size() ? count : next_char_boundary(text, count);
    const int w1 = next > 0 ? sizes.width(font, text.substr(0, next)) : 0;
    return static_cast<int>(rel - w0 < w1 - rel ? count : next);
}

}  // namespace

bool Renderer::pos_less(DocPos a, DocPos b)
{
    // Pieces lie in document order, so positions order by piece index first and byte offset
    // second.
    return a.piece < b.piece || (a.piece == b.piece && a.offset < b.offset);
}

void Renderer::normalized_selection(DocPos& start, DocPos& end) const
{
    start = anchor;
    end = caret;
    // The swap happens only when both ends are real positions; otherwise anchor and caret are
    // handed back as they stand.
    if (start.piece >= 0 && end.piece >= 0 && pos_less(end, start)) std::swap(start, end);
}

bool Renderer::has_selection() const
{
    // A collapsed selection, where anchor equals caret, counts as none.
    return anchor.piece >= 0 && caret.piece >= 0 && !(anchor == caret);
}

int Renderer::find_first_selectable() const
{
    // A list marker's text is empty (its label is hidden), so markers are never the first or last
    // selectable piece.
    for (size_t i = 0; i < pieces.size(); ++i)
        if (!pieces[i].text.empty()) return static_cast<int>(i);
    return -1;
}

int Renderer::find_last_selectable() const
{
    for (size_t i = pieces.size(); i-- > 0;)
        if (!pieces[i].text.empty()) return static_cast<int>(i);
    return -1;
}

int Renderer::line_piece(int line_id, bool last) const
{
    const LayoutIndex& ix = ensure_index();
    // Without sorted line numbers, the line's pieces may lie anywhere, so every piece is scanned.
    if (!ix.lines_sorted) {
        if (last) {
            for (size_t i = pieces.size(); i-- > 0;)
                if (!pieces[i].text.empty() && line_of(i) == line_id) return static_cast<int>(i);
        } else {
            for (size_t i = 0; i < pieces.size(); ++i)
                if (!pieces[i].text.empty() && line_of(i) == line_id) return static_cast<int>(i);
        }
        return -1;
    }
    // Line numbers never decrease along the pieces: the line is one stretch of runs.
    const auto& runs = lines_.runs();
    auto by_line = [](const auto& run, int id) { return run.value < id; };
    // first_run is the first run numbered line_id or higher. end_run is the first run numbered
    // above it, and it starts the piece just past the line.
    const auto first_run = std::lower_bound(runs.begin(), runs.end(), line_id, by_line);
    const auto end_run = std::lower_bound(first_run, runs.end(), line_id + 1, by_line);
    auto piece_at = [&](auto run) {
        return run == runs.end() ? pieces.end() : pieces.begin() + run->piece;
    };
    // When no run carries line_id, begin and end are both pieces.end(), and -1 follows.
    const auto begin = first_run != runs.end() && first_run->value == line_id
                           ? piece_at(first_run)
                           : pieces.end();
    // For INT32_MAX no higher line number exists, so the line runs to the last piece.
    const auto end = begin == pieces.end() || line_id == INT32_MAX ? pieces.end() : piece_at(end_run);
    if (last) {
        for (auto it = end; it != begin;) {
            --it;
            if (!it->text.empty()) return static_cast<int>(it - pieces.begin());
        }
    } else {
        for (auto it = begin; it != end; ++it)
            if (!it->text.empty()) return static_cast<int>(it - pieces.begin());
    }
    return -1;
}

int Renderer::find_line_first_piece(int line_id) const
{
    return line_piece(line_id, false);
}

int Renderer::find_line_last_piece(int line_id) const
{
    return line_piece(line_id, true);
}

// Each chunk's centre range bounds the distance any of its pieces can have from y, so a chunk is
// scanned only when it could beat the best so far. For example, with y = 100, lo = 120 and hi =
// 200, the bound is 20, and the chunk is skipped once best_d is 15.
int Renderer::nearest_by_centre_y(float y) const
{
    const LayoutIndex& ix = ensure_index();
    int best = -1;
    float best_d = 0;
    for (size_t c = 0; c < ix.centres.size(); ++c) {
        const auto [lo, hi] = ix.centres[c];
        if (lo > hi) continue;  // no piece with text
        const float bound = y < lo ? lo - y : (y > hi ? y - hi : 0.0f);
        // An equal distance in a later block loses to the earlier piece.
        if (best >= 0 && bound >= best_d) continue;
        const size_t end = std::min(pieces.size(), (c + 1) * SpanIndex::kChunk);
        for (size_t i = c * SpanIndex::kChunk; i < end; ++i) {
            const TextPiece& p = pieces[i];
            if (p.text.empty()) continue;
            const float d = std::fabs(center_y(p) - y);
            if (best < 0 || d < best_d) {
                best = static_cast<int>(i);
                best_d = d;
            }
        }
    }
    return best;
}

Renderer::DocPos Renderer::hit_test(float x, float y) const
{
    int over = -1;       // first row candidate holding x
    int nearest_h = -1;  // row candidate with the nearest horizontal centre
    float best_h = 0;
    // The candidates are the pieces with text whose vertical span holds y, with the top edge
    // included and the bottom edge excluded.
    ensure_index().piece_spans.for_each_near(y, y, [&](size_t i) {
        const TextPiece& p = pieces[i];
        if (p.text.empty()) return;
        if (!(p.y <= y && y < p.y + static_cast<float>(p.h))) return;
        const int idx = static_cast<int>(i);
        if (over < 0 && p.x <= x && x < p.x + static_cast<float>(p.w)) over = idx;
        const float dh = std::fabs(center_x(p) - x);
        if (nearest_h < 0 || dh < best_h) {
            nearest_h = idx;
            best_h = dh;
        }
    });
    if (over >= 0) {
        const TextPiece& p = pieces[static_cast<size_t>(over)];
        // The offset is measured from the piece's left edge in whole pixels, truncated.
        return DocPos{over, nearest_offset(sizes_, font_of(p), p.text, static_cast<int>(x - p.x))};
    }
    // When x falls in no piece, the nearest piece on the row is used, or else the piece nearest by
    // vertical centre. The position is then that piece's start or end, by the side of its centre x
    // lies on. A piece centred at 70 gives its end for x = 200.
    const int idx = nearest_h >= 0 ? nearest_h : nearest_by_centre_y(y);
    if (idx < 0) return DocPos{};
    const TextPiece& p = pieces[static_cast<size_t>(idx)];
    return DocPos{idx, x < center_x(p) ? 0 : text_len(p)};
}

void Renderer::begin_selection(float x, float y)
{
    // Pointer y is relative to the preview, so scroll_y turns it into document coordinates. A
    // press that hits no text leaves the selection as it was.
    const DocPos p = hit_test(x, y + scroll_y);
    if (p.piece < 0) return;
    anchor = p;
    caret = p;
    dragging = true;
}

void Renderer::update_selection(float x, float y)
{
    // Only the caret follows the pointer; the anchor set by begin_selection stays.
    if (!dragging) return;
    const DocPos p = hit_test(x, y + scroll_y);
    if (p.piece < 0) return;
    caret = p;
}

void Renderer::end_selection()
{
    dragging = false;
}

void Renderer::extend_selection_to(float x, float y)
{
    const DocPos p = hit_test(x, y + scroll_y);
    if (p.piece < 0) return;
    // The existing anchor is kept, and the hit becomes the anchor only when there is none.
    if (anchor.piece < 0) anchor = p;
    caret = p;
    dragging = true;
}

void Renderer::select_word_at(float x, float y)
{
    const DocPos p = hit_test(x, y + scroll_y);
    if (p.piece < 0) return;
    // Spans exactly the hit piece, so a word broken across pieces selects only its hit part.
    anchor = DocPos{p.piece, 0};
    caret = DocPos{p.piece, text_len(pieces[static_cast<size_t>(p.piece)])};
    dragging = false;
}

void Renderer::select_line_at(float x, float y)
{
    const DocPos p = hit_test(x, y + scroll_y);
    if (p.piece < 0) return;
    const int line = line_of(static_cast<size_t>(p.piece));
    // The hit piece has text and lies on this line, so neither search can return -1.
    const int first = find_line_first_piece(line);
    const int last = find_line_last_piece(line);
    anchor = DocPos{first, 0};
    caret = DocPos{last, text_len(pieces[static_cast<size_t>(last)])};
    dragging = false;
}

void Renderer::select_all()
{
    const int first = find_first_selectable();
    const int last = find_last_selectable();
    dragging = false;
    if (first < 0) {
        anchor = DocPos{};
        caret = DocPos{};
        return;
    }
    anchor = DocPos{first, 0};
    caret = DocPos{last, text_len(pieces[static_cast<size_t>(last)])};
}

std::string Renderer::selection_text() const
{
    if (anchor.piece < 0 || caret.piece < 0 || anchor == caret) return {};
    DocPos start;
    DocPos end;
    normalized_selection(start, end);
    std::string out;
    const int count = static_cast<int>(pieces.size());
    // prev advances even for pieces that add nothing. Then, when the selection starts at the end
    // of a piece, the next piece's separator is still judged against that piece.
    int prev = -1;  // the last piece with text looked at, not before start's piece
    for (int i = start.piece; i <= end.piece && i < count; ++i) {
        const TextPiece& p = pieces[static_cast<size_t>(i)];
        if (p.text.empty()) continue;
        const int len = text_len(p);
        const int a = i == start.piece ? start.offset : 0;
        const int b = i == end.piece ? end.offset : len;
        const int before = prev;
        prev = i;
        if (b <= a) continue;
        // Joined pieces continue a word, so they get no separator; nor does the first text added.
        // Pieces without vertical overlap get a newline, and pieces more than 2 pixels apart on a
        // row get a space. For example, a piece ending at 40 followed by one at 43 gets a space,
        // while one at 41 does not.
        if (!out.empty() && before >= 0 && !p.joined) {
            const TextPiece& q = pieces[static_cast<size_t>(before)];
            const bool overlap = q.y < p.y + static_cast<float>(p.h) &&
                                 p.y < q.y + static_cast<float>(q.h);
            if (!overlap)
                out += '\n';
            else if (p.x > q.x + static_cast<float>(q.w) + 2)
                out += ' ';
        }
        // Clamps the offsets to the piece's text.
        const int from = std::max(0, a);
        const int to = std::min(b, len);
        if (to > from) out.append(p.text, static_cast<size_t>(from), static_cast<size_t>(to - from));
    }
    return out;
}

}  // namespace lumra
