// Layout of the two block kinds that do not flow as wrapped text: code
// blocks (highlighted, framed, never wrapped) and tables (sized columns,
// wrapped cells, row backgrounds, rules and column lines).
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "highlight/highlight.h"
#include "render/renderer.h"
#include "render/text_metrics.h"

namespace lumra {

namespace {

// Gap between the code box's left edge and its text; kCodeInsetY is the gap above the first line
// and below the last, so the box height gets 2 * kCodeInsetY.
constexpr float kCodeInsetX = 14;
constexpr float kCodeInsetY = 10;
// Lower bound for every column's natural and minimum width, so a column whose cells are all empty
// still gets 18 plus padding.
constexpr float kMinColumn = 18;
// Padding on each side of a cell's content: every column width includes 2 * kCellPadX, and every
// row height includes 2 * kCellPadY.
constexpr float kCellPadX = 10;
constexpr float kCellPadY = 6;

// The runs of one table cell that has spans, at its row and column.
struct CellRuns {
    // The cells vector is filled row by row and column by column, so the row pass of layout_table
    // can walk it with one iterator.
    size_t row;
    size_t column;
    std::vector<Renderer::InlineRun> runs;
};

// Every tab becomes exactly four spaces, wherever it falls in the line. All other bytes are copied
// unchanged.
std::string expand_tabs(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\t')
            out += "    ";
        else
            out += c;
    }
    return out;
}

// Returns views into `code`, so `code` must outlive them. One trailing line feed is dropped first:
// "a\nb\n" gives {"a","b"}, "a\n\n" gives {"a",""}, and an empty string gives one empty line.
std::vector<std::string_view> split_code_lines(const std::string& code)
{
    std::string_view text(code);
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (true) {
        size_t nl = text.find('\n', start);
        if (nl == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    return lines;
}

}  // namespace

// Places one highlighted token at pen position cx on a code line and advances cx by its width. A
// token wider than max_texture_size is cut into neighbouring pieces that each fit.
void Renderer::add_code_token(const std::string& text, SDL_Color color, TTF_Font* font, float x,
                              double y, int32_t line_id, float& cx)
{
    // With `known`, the size already measured by the fitter is used. Otherwise the text is
    // measured here. If the text cannot be rendered or measured, no piece is added and cx does not
    // move.
    auto add = [&](std::string_view part, bool joined, const TextSizeCache::Measure* known) {
        int w = known ? known->w : 0;
        int h = known ? known->h : 0;
        if (known ? !known->renderable() : !sizes_.size(font, part, TTF_STYLE_NORMAL, &w, &h)) return;
        TextPiece& piece = add_piece(line_id, color);
        piece.x = x + kCodeInsetX + cx;
        // The index passed to keep_y is that of the piece add_piece has just appended.
        piece.y = keep_y(y, lost_y_.pieces, pieces.size() - 1);
        piece.w = w;
        piece.h = static_cast<uint16_t>(h);
        piece.text = add_text(part);
        piece.font = font_index(font);
        // Every part after the first is marked as joined to the part before it.
        piece.joined = joined;
        cx += static_cast<float>(w);
    };
    // A limit of zero or less means no texture limit is known, so the token is always added whole.
    const int limit = max_texture_size;
    const std::string_view all(text);
    LineFitter fitter(font, all, measuring_font(font));
    // Tokens longer than kWholeMeasureBytes are checked through the fitter. Shorter ones are
    // measured whole through the size cache.
    auto too_wide = [&] {
        return all.size() > kWholeMeasureBytes ? fitter.wider_than(limit)
                                               : sizes_.width(font, text) > limit;
    };
    if (limit <= 0 || !too_wide()) {
        add(text, false, nullptr);
        return;
    }
    // Wider than any texture can be: touching parts, each within the limit.
    size_t offset = 0;
    while (offset < all.size()) {
        std::string_view rest = all.substr(offset);
        // fit gives how many bytes from `offset` fit in `limit` pixels. A result of 0 means even
        // one character is too wide. That character is then taken alone, so the loop always
        // advances, and known.ok stays false so add measures it itself.
        size_t n = fitter.fit(offset, limit);
        TextSizeCache::Measure known;
        known.ok = n > 0 && fitter.part_size(&known.w, &known.h);
        if (n == 0) n = next_char_boundary(rest, 0);
        add(rest.substr(0, n), offset > 0, known.ok ? &known : nullptr);
        offset += n;
    }
}

// Joins the spans into one text and lays out each code line as its own laid-out line with its own
// line id. The returned height is lines * line_height + 2 * kCodeInsetY: 3 lines at 20 px give 80.
double Renderer::layout_code_block(const Block& block, float x, double y, float width)
{
    std::string code;
    for (const TextSpan& span : block.spans) code += span.text;
    const std::vector<std::string_view> lines = split_code_lines(code);
    TTF_Font* font = font_code ? font_code : font_regular;
    int line_height = TTF_GetFontHeight(font);
    // Falls back to 20 px when the font reports no usable height.
    if (line_height <= 0) line_height = 20;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::vector<SyntaxToken> tokens = highlight_line(lines[i], block.lang, theme);
        const int32_t line_id = next_line_id++;
        const double line_y = y + kCodeInsetY + static_cast<double>(i) * line_height;
        // The pen restarts at 0 for each line. Code is never wrapped, so `width` only sizes the
        // box.
        float cx = 0;
        for (const SyntaxToken& token : tokens) {
            if (token.text.empty()) continue;
            // Tabs are expanded after highlighting, one token at a time, so colours are decided on
            // the original bytes.
            add_code_token(expand_tabs(token.text), token.color, font, x, line_y, line_id, cx);
        }
    }
    const double height = static_cast<double>(lines.size()) * line_height + 2 * kCodeInsetY;
    // One box, both filled and bordered, spans the whole block. It is pushed after the line's text
    // pieces.
    BgBox box;
    box.x = x;
    box.y = keep_y(y, lost_y_.boxes, bg_boxes.size());
    box.w = width;
    box.h = static_cast<float>(height);
    box.fill = theme.code_background;
    box.border = theme.code_border;
    box.filled = true;
    box.bordered = true;
    bg_boxes.push_back(box);
    return height;
}

// Font: code wins over bold and italic; header cells count as bold; a missing font variant falls
// back to font_regular. Colour, in order of priority: code, the span's own colour, link or image,
// body text.
std::vector<Renderer::InlineRun> Renderer::build_table_cell_runs(const TableCell& cell,
                                                                 bool header) const
{
    std::vector<InlineRun> runs;
    runs.reserve(cell.spans.size());
    for (const TextSpan& span : cell.spans) {
        InlineRun run;
        run.text = span.text;
        TTF_Font* font = nullptr;
        if (span.code)
            font = font_code;
        else if (span.bold || header)
            font = span.italic ? font_bold_italic : font_bold;
        else
            font = span.italic ? font_italic : font_regular;
        run.font = font ? font : font_regular;
        if (span.code)
            run.color = theme.inline_code_text;
        else if (span.has_color)
            run.color = SDL_Color{span.color_r, span.color_g, span.color_b, 255};
        else if (!span.url.empty() || span.image)
            run.color = theme.link;
        else
            run.color = theme.body_text;
        if (span.code) {
            run.has_bg = true;
            run.bg = theme.inline_code_background;
        }
        // This comes after the code case, so a marked code span ends with the mark background.
        if (span.mark) {
            run.has_bg = true;
            run.bg = theme.mark_background;
        }
        run.underline = span.underline;
        run.strike = span.strike;
        runs.push_back(std::move(run));
    }
    return runs;
}

// While front boxes are deferred, the box goes into front_boxes_ with a kept y. Otherwise it is
// inserted at the start of bg_boxes, which shifts the index of every box already there.
void Renderer::add_front_box(BgBox box, double y)
{
    if (defer_front_boxes_) {
        box.y = keep_y(y, lost_y_.fronts, front_boxes_.size());
        front_boxes_.push_back(box);
    } else {
        // Outside a layout of the document no partial layout moves it.
        box.y = static_cast<float>(y);
        bg_boxes.insert(bg_boxes.begin(), box);
    }
}

// n is the cell count of the widest row. A table with no rows or no cells adds nothing and reports
// height 0.
double Renderer::layout_table(const Block& block, float x, double y, float width)
{
    size_t n = 0;
    for (const TableRow& row : block.rows) n = std::max(n, row.cells.size());
    if (block.rows.empty() || n == 0) return 0;

    // Only cells with spans get runs: md4c pads every row to the header's
    // columns, and an empty cell must cost nothing here.
    std::vector<CellRuns> cells;
    // measure_runs gives a cell's natural (unwrapped) and minimum width. Each column keeps the
    // largest of each over its cells.
    std::vector<float> natural(n, 0.0f);
    std::vector<float> minimum(n, 0.0f);
    for (size_t r = 0; r < block.rows.size(); ++r) {
        const TableRow& row = block.rows[r];
        layout_budget.check(row.cells.size());
        for (size_t c = 0; c < row.cells.size(); ++c) {
            if (row.cells[c].spans.empty()) continue;
            cells.push_back({r, c, build_table_cell_runs(row.cells[c], row.header)});
            float nat = 0;
            float min = 0;
            measure_runs(cells.back().runs, nat, min);
            natural[c] = std::max(natural[c], nat);
            minimum[c] = std::max(minimum[c], min);
        }
    }
    float total_natural = 0;
    float total_minimum = 0;
    for (size_t c = 0; c < n; ++c) {
        natural[c] = std::max(kMinColumn, natural[c]);
        // The minimum is capped at the natural width and raised to kMinColumn, so kMinColumn <=
        // minimum <= natural.
        minimum[c] = std::max(kMinColumn, std::min(minimum[c], natural[c]));
        total_natural += natural[c] + 2 * kCellPadX;
        total_minimum += minimum[c] + 2 * kCellPadX;
    }
    std::vector<float> widths(n);
    // Worked case for the third branch: width 300, naturals 100 and 200, minimums 40 and 60.
    // total_natural is 340 and total_minimum is 140. extra is 200, giving widths 60 + 48 = 108 and
    // 80 + 112 = 192, which sum to 300.
    if (total_natural <= width) {
        for (size_t c = 0; c < n; ++c) widths[c] = natural[c] + 2 * kCellPadX;
    } else if (width <= total_minimum) {
        for (size_t c = 0; c < n; ++c)
            widths[c] = (minimum[c] + 2 * kCellPadX) * width / total_minimum;
    } else {
        // In this branch total_natural > width > total_minimum, so at least one column has natural
        // > minimum and extra is positive.
        float extra = 0;
        for (size_t c = 0; c < n; ++c) extra += natural[c] - minimum[c];
        for (size_t c = 0; c < n; ++c)
            widths[c] = minimum[c] + 2 * kCellPadX +
                        (natural[c] - minimum[c]) * (width - total_minimum) / extra;
    }
    // Each column's x offset is the sum of the widths before it; table_w ends as the sum of all
    // widths.
    std::vector<float> offsets(n);
    float table_w = 0;
    for (size_t c = 0; c < n; ++c) {
        offsets[c] = table_w;
        table_w += widths[c];
    }

    double row_y = y;
    // Advances through `cells` together with the rows; each row consumes exactly the entries
    // recorded for it.
    auto cell = cells.begin();
    for (size_t r = 0; r < block.rows.size(); ++r) {
        const TableRow& row = block.rows[r];
        layout_budget.check(row.cells.size());
        double content = 0;
        for (; cell != cells.end() && cell->row == r; ++cell) {
            const size_t c = cell->column;
            const double top = row_y + kCellPadY;
            // The wrap width is at least 1, because scaled columns can be narrower than their own
            // padding.
            const double bottom = layout_inline_runs(cell->runs, x + offsets[c] + kCellPadX, top,
                                                     std::max(1.0f, widths[c] - 2 * kCellPadX),
                                                     Align::Left);
            content = std::max(content, bottom - top);
        }
        // A row whose cells are all empty still gets the height of one regular line.
        if (content <= 0) content = TTF_GetFontHeight(font_regular);
        const double row_h = content + 2 * kCellPadY;
        // A header row gets a filled background across the full table width, placed through
        // add_front_box.
        if (row.header) {
            BgBox box;
            box.x = x;
            box.w = table_w;
            box.h = static_cast<float>(row_h);
            box.fill = theme.code_background;
            box.filled = true;
            add_front_box(box, row_y);
        }
        row_y += row_h;
        // A rule lies along the bottom pixel of every row. It uses the border colour under header
        // rows and the code background colour under other rows.
        rules.push_back(HorizontalRuleBox{x, keep_y(row_y - 1, lost_y_.rules, rules.size()),
                                          table_w,
                                          row.header ? theme.code_border : theme.code_background});
    }
    const double height = row_y - y;
    // The outer frame is bordered and has no fill.
    BgBox frame;
    frame.x = x;
    frame.y = keep_y(y, lost_y_.boxes, bg_boxes.size());
    frame.w = table_w;
    frame.h = static_cast<float>(height);
    frame.border = theme.code_border;
    frame.bordered = true;
    bg_boxes.push_back(frame);
    // One 1-px line at each inner column edge, so n columns get n - 1 lines, each spanning the
    // whole table height.
    for (size_t c = 1; c < n; ++c) {
        const float top = keep_y(y, lost_y_.borders, left_borders.size());
        left_borders.push_back(
            LeftBorder{x + offsets[c], top, static_cast<float>(height), 1, theme.code_border});
    }
    return height;
}

}  // namespace lumra
