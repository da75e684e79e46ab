// The preview's keyboard caret: the moving end of the selection, moved by
// character, piece, laid-out line, line ends and document ends, with the view
// scrolled to keep it visible.
#include <algorithm>
#include <cmath>
#include <string_view>

#include "render/renderer.h"
#include "render/text_metrics.h"

namespace lumra {

namespace {

// Pixels kept between the caret's piece and the top or bottom of the view when scrolling to it.
constexpr float kCaretMargin = 24;
// Used until render has stored a real view height.
constexpr float kDefaultViewHeight = 500;

// Caret offsets are byte offsets into a piece's text.
int text_len(const Renderer::TextPiece& p)
{
    return static_cast<int>(p.text.size());
}

}  // namespace

// A caret on an existing piece is kept. Otherwise caret and anchor both move to offset 0 of the
// first selectable piece. If there is none, the caret stays invalid.
void Renderer::ensure_caret()
{
    if (caret.piece >= 0 && caret.piece < static_cast<int>(pieces.size())) return;
    const int first = find_first_selectable();
    if (first < 0) return;
    caret = DocPos{first, 0};
    anchor = caret;
}

// A negative piece is ignored. Without `extend`, or with no anchor yet, the anchor follows the
// caret and the selection collapses.
void Renderer::set_caret(DocPos p, bool extend)
{
    if (p.piece < 0) return;
    if (!extend || anchor.piece < 0) anchor = p;
    caret = p;
    scroll_to_caret();
}

// Scrolls the least distance that keeps the whole piece at least kCaretMargin inside the view.
// With view 500 and scroll 0, a piece at y 600 with height 20 gives scroll 620 - 500 + 24 = 144.
void Renderer::scroll_to_caret()
{
    if (caret.piece < 0 || caret.piece >= static_cast<int>(pieces.size())) return;
    const TextPiece& p = pieces[static_cast<size_t>(caret.piece)];
    const float view = view_height > 0 ? view_height : kDefaultViewHeight;
    const float top = p.y;
    const float bottom = top + static_cast<float>(p.h);
    if (scroll_y + kCaretMargin > top)
        scroll_y = std::max(0.0f, top - kCaretMargin);
    else if (bottom > scroll_y + view - kCaretMargin)
        scroll_y = std::max(0.0f, bottom - view + kCaretMargin);
}

int Renderer::caret_line_id() const
{
    if (caret.piece < 0 || caret.piece >= static_cast<int>(pieces.size())) return -1;
    return line_of(static_cast<size_t>(caret.piece));
}

// Offsets past the text are clamped, and the x is found by measuring the text before the offset.
float Renderer::caret_x() const
{
    if (caret.piece < 0 || caret.piece >= static_cast<int>(pieces.size())) return 0;
    const TextPiece& p = pieces[static_cast<size_t>(caret.piece)];
    const int offset = std::min(caret.offset, text_len(p));
    if (offset <= 0) return p.x;
    return p.x + static_cast<float>(
                     sizes_.width(font_of(p), std::string_view(p.text).substr(0, static_cast<size_t>(offset))));
}

// Moves one UTF-8 character within a piece, skipping continuation bytes. Past the end of a piece
// it lands on offset 0 of the next non-empty piece, and before the start on the end of the
// previous one. At either end of the document the position is returned unchanged.
Renderer::DocPos Renderer::step_char(DocPos p, bool forward) const
{
    const int count = static_cast<int>(pieces.size());
    if (p.piece < 0 || p.piece >= count) return p;
    const std::string_view text = pieces[static_cast<size_t>(p.piece)].text;
    const int len = static_cast<int>(text.size());
    auto cont = [&](int at) { return is_continuation_byte(static_cast<unsigned char>(text[static_cast<size_t>(at)])); };
    if (forward) {
        if (p.offset < len) {
            int o = std::max(0, p.offset) + 1;
            while (o < len && cont(o)) ++o;
            return DocPos{p.piece, o};
        }
        for (int i = p.piece + 1; i < count; ++i)
            if (!pieces[static_cast<size_t>(i)].text.empty()) return DocPos{i, 0};
        return p;
    }
    if (p.offset >= 1) {
        int o = std::min(p.offset, len) - 1;
        while (o > 0 && cont(o)) --o;
        return DocPos{p.piece, o};
    }
    for (int i = p.piece - 1; i >= 0; --i)
        if (!pieces[static_cast<size_t>(i)].text.empty())
            return DocPos{i, text_len(pieces[static_cast<size_t>(i)])};
    return p;
}

// A plain move while a selection exists only collapses it, to its end going forward or its start
// going back. Returning true tells the caller not to move as well.
bool Renderer::collapse_selection(bool forward, bool extend)
{
    if (extend || !has_selection()) return false;
    DocPos start;
    DocPos end;
    normalized_selection(start, end);
    anchor = caret = forward ? end : start;
    scroll_to_caret();
    return true;
}

void Renderer::caret_move_char(bool forward, bool extend)
{
    if (collapse_selection(forward, extend)) return;
    ensure_caret();
    if (caret.piece < 0 || caret.piece >= static_cast<int>(pieces.size())) return;
    set_caret(step_char(caret, forward), extend);
}

// Treats each piece as one word. Forward goes to the start of the next non-empty piece, or to the
// end of the last one. Back goes to the start of the current piece, or to the start of the
// previous one when already there.
void Renderer::caret_move_word(bool forward, bool extend)
{
    if (collapse_selection(forward, extend)) return;
    ensure_caret();
    const int count = static_cast<int>(pieces.size());
    if (caret.piece < 0 || caret.piece >= count) return;
    const int here = caret.piece;
    if (forward) {
        for (int i = here + 1; i < count; ++i)
            if (!pieces[static_cast<size_t>(i)].text.empty()) return set_caret(DocPos{i, 0}, extend);
        return set_caret(DocPos{here, text_len(pieces[static_cast<size_t>(here)])}, extend);
    }
    if (caret.offset > 0) return set_caret(DocPos{here, 0}, extend);
    for (int i = here - 1; i >= 0; --i)
        if (!pieces[static_cast<size_t>(i)].text.empty()) return set_caret(DocPos{i, 0}, extend);
    set_caret(DocPos{here, 0}, extend);
}

// Finds the nearest line id above or below, then the piece under the caret's x on that line. With
// no such line the caret goes to the end of its line (down) or the start (up). A selection is not
// collapsed first.
void Renderer::caret_move_line(bool down, bool extend)
{
    ensure_caret();
    const int line = caret_line_id();
    if (line < 0) return;
    bool found = false;
    int target = 0;
    const int here = caret.piece;
    if (ensure_index().lines_sorted) {
        // Line numbers never decrease along the pieces: the neighbouring
        // line's pieces are the nearest ones with another number.
        if (down) {
            for (size_t i = static_cast<size_t>(here) + 1; i < pieces.size() && !found; ++i)
                if (!pieces[i].text.empty() && line_of(i) > line) {
                    target = line_of(i);
                    found = true;
                }
        } else {
            for (int i = here - 1; i >= 0 && !found; --i) {
                const size_t at = static_cast<size_t>(i);
                if (!pieces[at].text.empty() && line_of(at) < line) {
                    target = line_of(at);
                    found = true;
                }
            }
        }
    } else {
        // Without sorted line ids, every non-empty piece is scanned for the closest id on the
        // wanted side.
        for (size_t i = 0; i < pieces.size(); ++i) {
            if (pieces[i].text.empty()) continue;
            const int id = line_of(i);
            if (down ? id > line && (!found || id < target) : id < line && (!found || id > target)) {
                target = id;
                found = true;
            }
        }
    }
    if (!found) {
        if (down) {
            const int last = find_line_last_piece(line);
            return set_caret(DocPos{last, text_len(pieces[static_cast<size_t>(last)])}, extend);
        }
        return set_caret(DocPos{find_line_first_piece(line), 0}, extend);
    }
    const float x = caret_x();
    int nearest = -1;
    float best = 0;
    const int first = find_line_first_piece(target);
    const int last = find_line_last_piece(target);
    // Pieces inside the range that belong to another line are skipped.
    for (size_t i = static_cast<size_t>(first); i <= static_cast<size_t>(last); ++i) {
        const TextPiece& p = pieces[i];
        if (p.text.empty() || line_of(i) != target) continue;
        // x falls inside this piece: fit_bytes gives how many bytes fit in the x - p.x pixels.
        if (p.x <= x && x < p.x + static_cast<float>(p.w)) {
            const size_t n = fit_bytes(font_of(p), p.text, static_cast<int>(x - p.x));
            return set_caret(DocPos{static_cast<int>(i), static_cast<int>(n)}, extend);
        }
        // Otherwise the piece whose centre is nearest x wins. The caret goes to its start if x is
        // left of it, else to its end.
        const float d = std::fabs(p.x + static_cast<float>(p.w) / 2 - x);
        if (nearest < 0 || d < best) {
            nearest = static_cast<int>(i);
            best = d;
        }
    }
    if (nearest < 0) return;
    const TextPiece& p = pieces[static_cast<size_t>(nearest)];
    set_caret(DocPos{nearest, x < p.x ? 0 : text_len(p)}, extend);
}

void Renderer::caret_move_line_edge(bool to_end, bool extend)
{
    ensure_caret();
    const int line = caret_line_id();
    if (line < 0) return;
    if (to_end) {
        const int last = find_line_last_piece(line);
        if (last < 0) return;
        return set_caret(DocPos{last, text_len(pieces[static_cast<size_t>(last)])}, extend);
    }
    set_caret(DocPos{find_line_first_piece(line), 0}, extend);
}

// The caret is not checked first. With no selectable piece, a negative index reaches set_caret,
// which ignores it.
void Renderer::caret_move_doc_edge(bool to_end, bool extend)
{
    if (to_end) {
        const int last = find_last_selectable();
        if (last < 0) return;
        return set_caret(DocPos{last, text_len(pieces[static_cast<size_t>(last)])}, extend);
    }
    set_caret(DocPos{find_first_selectable(), 0}, extend);
}

}  // namespace lumra
