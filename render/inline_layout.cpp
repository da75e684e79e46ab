// Inline layout: splitting styled runs into words, spaces and line breaks,
// wrapping them into aligned lines on a common baseline, and measuring runs
// for table column sizing.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "render/renderer.h"
#include "render/text_metrics.h"

namespace lumra {

namespace {

// A piece of the line being built; its x is relative to the line's start.
struct PendingPiece {
    float x = 0;
    int32_t w = 0;
    int32_t h = 0;
    int32_t ascent = 0;
    bool has_bg = false;
    SDL_Color bg{0, 0, 0, 0};
    float bg_pad = 0;
    PieceText text;
    uint8_t font = Renderer::kNoFont;  // which of the renderer's nine fonts
    bool joined = false;
    SDL_Color color{0, 0, 0, 0};
    int32_t style = TTF_STYLE_NORMAL;
};

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

// Calls f with the words of `text`, one " " per run of spaces and tabs, and
// one "\n" per line feed, in order; the words are views into `text`.
template <class F>
void tokenize_for_wrap(std::string_view text, F&& f)
{
    size_t i = 0;
    while (i < text.size()) {
        if (is_blank(text[i])) {
            while (i < text.size() && is_blank(text[i])) ++i;
            f(std::string_view(" ", 1));
        } else if (text[i] == '\n') {
            f(std::string_view("\n", 1));
            ++i;
        } else {
            size_t start = i;
            while (i < text.size() && !is_blank(text[i]) && text[i] != '\n') ++i;
            f(text.substr(start, i - start));
        }
    }
}

int run_ascent(TTF_Font* font)
{
    int a = TTF_GetFontAscent(font);
    if (a < 1) a = (TTF_GetFontHeight(font) * 4) / 5;
    return a;
}

int run_style(const Renderer::InlineRun& run)
{
    int style = TTF_STYLE_NORMAL;
    if (run.underline) style |= TTF_STYLE_UNDERLINE;
    if (run.strike) style |= TTF_STYLE_STRIKETHROUGH;
    return style;
}

}  // namespace

// Working state of one layout_inline_runs call.
struct Renderer::LineBuilder {
    Renderer& r;
    float x;
    double y;  // the top of the pending line
    float width;
    Align align;
    int default_height;
    std::vector<PendingPiece> line;
    float cur_x = 0;
    // The run being laid out.
    const InlineRun* run = nullptr;
    uint8_t font = kNoFont;  // the run's font among the renderer's nine
    int ascent = 0;
    float pad = 0;

    // `known` is the bytes' measure in the run's style when the caller has it.
    void add_piece(std::string_view bytes, bool is_space, bool joined,
                   const TextSizeCache::Measure* known = nullptr);
    void push_piece(std::string_view bytes, float px, int w, int h, bool is_space, bool joined);
    void flush_line(bool force);
    void add_word_in_parts(std::string_view token);
    // For a very long word of the current run: whether it is certainly wider
    // than a line, found without measuring all of it.
    bool wider_than_line(std::string_view token) const;
};

void Renderer::LineBuilder::push_piece(std::string_view bytes, float px, int w, int h,
                                       bool is_space, bool joined)
{
    // Filled in place: a temporary copied into the line costs more than the
    // rest of the layout of a word.
    PendingPiece& p = line.emplace_back();
    p.x = px;
    p.w = w;
    p.h = h;
    p.ascent = ascent;
    p.has_bg = run->has_bg && !is_space;
    if (p.has_bg) {
        p.bg = run->bg;
        p.bg_pad = pad;
    }
    p.text = r.add_text(bytes);
    p.font = font;
    p.joined = joined;
    p.color = run->color;
    p.style = run_style(*run);
}

void Renderer::LineBuilder::add_piece(std::string_view bytes, bool is_space, bool joined,
                                      const TextSizeCache::Measure* known)
{
    const int style = run_style(*run);
    const TextSizeCache::Measure m = known ? *known : r.sizes_.measure(run->font, bytes, style);
    if (!m.renderable()) return;
    const int w = m.w;
    const int h = m.h;
    const int limit = r.max_texture_size;
    if (limit <= 0 || w <= limit) {
        push_piece(bytes, cur_x + pad, w, h, is_space, joined);
        cur_x += 2 * pad + static_cast<float>(w);
        return;
    }
    // Wider than any texture can be: touching parts, each within the limit.
    float px = cur_x + pad;
    LineFitter fitter(run->font, bytes);
    size_t offset = 0;
    bool first = true;
    while (offset < bytes.size()) {
        std::string_view rest = bytes.substr(offset);
        size_t n = fitter.fit(offset, limit);
        if (n == 0) n = next_char_boundary(rest, 0);
        std::string_view part = rest.substr(0, n);
        offset += n;
        int pw = 0;
        int ph = 0;
        if (!r.sizes_.size(run->font, part, style, &pw, &ph)) continue;
        push_piece(part, px, pw, ph, is_space, first ? joined : true);
        px += static_cast<float>(pw);
        first = false;
    }
    cur_x = px + pad;
}

void Renderer::LineBuilder::flush_line(bool force)
{
    if (line.empty() && !force) return;
    int a = 0;
    int b = 0;
    if (line.empty()) {
        a = default_height;
    } else {
        for (const PendingPiece& p : line) {
            a = std::max(a, p.ascent);
            b = std::max(b, p.h - p.ascent);
        }
    }
    int line_height = a + b;
    if (line_height < 4) line_height = default_height;
    const int32_t line_id = r.next_line_id++;

    float o = 0;
    if (align != Align::Left && !line.empty()) {
        float lw = 0;
        for (const PendingPiece& p : line)
            lw = std::max(lw, p.x + static_cast<float>(p.w) + (p.has_bg ? p.bg_pad : 0.0f));
        float slack = width - lw;
        if (slack > 0) o = align == Align::Center ? slack * 0.5f : slack;
    }
    for (PendingPiece& p : line) {
        const double top = y + (a - p.ascent);
        if (p.has_bg) {
            BgBox box;
            box.x = x + o + p.x - p.bg_pad;
            box.y = keep_y(top, r.lost_y_.boxes, r.bg_boxes.size());
            box.w = static_cast<float>(p.w) + 2 * p.bg_pad;
            box.h = static_cast<float>(p.h);
            box.fill = p.bg;
            box.filled = true;
            r.bg_boxes.push_back(box);
        }
        TextPiece& piece = r.add_piece(line_id, p.color);
        piece.x = x + o + p.x;
        piece.y = keep_y(top, r.lost_y_.pieces, r.pieces.size() - 1);
        piece.w = p.w;
        piece.h = static_cast<uint16_t>(p.h);
        piece.text = p.text;
        piece.font = p.font;
        piece.joined = p.joined;
        piece.style = static_cast<uint8_t>(p.style);
    }
    line.clear();
    y += line_height;
    cur_x = 0;
}

void Renderer::LineBuilder::add_word_in_parts(std::string_view token)
{
    if (!line.empty()) flush_line(false);
    const int avail = static_cast<int>(std::max(1.0f, width - 2 * pad));
    LineFitter fitter(run->font, token, r.measuring_font(run->font));
    const bool plain = run_style(*run) == TTF_STYLE_NORMAL;
    size_t offset = 0;
    while (offset < token.size()) {
        std::string_view rest = token.substr(offset);
        size_t n = fitter.fit(offset, avail);
        TextSizeCache::Measure known;
        known.ok = plain && n > 0 && fitter.part_size(&known.w, &known.h);
        if (n == 0) n = next_char_boundary(rest, 0);
        add_piece(rest.substr(0, n), false, offset > 0, known.ok ? &known : nullptr);
        offset += n;
        if (offset < token.size()) flush_line(false);
    }
}

bool Renderer::LineBuilder::wider_than_line(std::string_view token) const
{
    if (token.size() <= kWholeMeasureBytes) return false;
    // The widest width w with 2 * pad + w <= width, in the same float sums.
    int limit = static_cast<int>(std::max(0.0f, width - 2 * pad));
    while (2 * pad + static_cast<float>(limit + 1) <= width) ++limit;
    while (limit > 0 && 2 * pad + static_cast<float>(limit) > width) --limit;
    return limit >= 1 && LineFitter(run->font, token, r.measuring_font(run->font)).wider_than(limit);
}

double Renderer::layout_inline_runs(const std::vector<InlineRun>& runs, float x, double y,
                                    float width, Align align)
{
    if (runs.empty()) return y;
    int d = TTF_GetFontHeight(font_regular);
    if (d <= 0) d = 20;
    LineBuilder lb{*this, x, y, width, align, d, {}};
    for (const InlineRun& run : runs) {
        if (!run.font) continue;
        lb.run = &run;
        lb.font = font_index(run.font);
        lb.ascent = run_ascent(run.font);
        lb.pad = run.has_bg ? 3.0f : 0.0f;
        tokenize_for_wrap(run.text, [&](std::string_view token) {
            if (token == "\n") {
                lb.flush_line(true);
                return;
            }
            const bool is_space = token == " ";
            if (is_space && lb.line.empty()) return;
            if (!is_space && lb.wider_than_line(token)) {
                lb.add_word_in_parts(token);
                return;
            }
            // Measured once, in the run's style: what wraps the word is what it draws at.
            const TextSizeCache::Measure m = sizes_.measure(run.font, token, run_style(run));
            const float tw = 2 * lb.pad + static_cast<float>(m.width());
            if (!is_space && tw > width) {
                lb.add_word_in_parts(token);
                return;
            }
            if (!is_space && !lb.line.empty() && lb.cur_x + tw > width) lb.flush_line(false);
            lb.add_piece(token, is_space, false, &m);
        });
    }
    lb.flush_line(false);
    return lb.y;
}

void Renderer::measure_runs(const std::vector<InlineRun>& runs, float& natural,
                            float& minimum) const
{
    float cur = 0;
    float end = 0;
    float widest = 0;
    float min_word = 0;
    bool at_line_start = true;
    for (const InlineRun& run : runs) {
        if (!run.font) continue;
        const float pad = run.has_bg ? 3.0f : 0.0f;
        tokenize_for_wrap(run.text, [&](std::string_view token) {
            if (token == "\n") {
                widest = std::max(widest, end);
                cur = 0;
                end = 0;
                at_line_start = true;
                return;
            }
            const bool is_space = token == " ";
            if (is_space && at_line_start) return;
            const float w = 2 * pad + static_cast<float>(sizes_.width(run.font, token));
            cur += w;
            if (!is_space) {
                min_word = std::max(min_word, w);
                end = cur;
            }
            at_line_start = false;
        });
    }
    natural = std::max(widest, end);
    minimum = min_word;
}

}  // namespace lumra
