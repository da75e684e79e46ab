#include "document/peak_estimate.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace lumra {

namespace {

// The bytes counted inside a line, each in a lane of 12 bits of one 64-bit
// sum, so that the pass adds one table entry per byte.
enum Lane : unsigned { kSpaceLane, kPipeLane, kSpanLane, kOtherLane, kNulLane };
constexpr unsigned kLaneBits = 12;
// Bytes summed before the lanes could overflow.
constexpr size_t kLaneRun = (size_t{1} << kLaneBits) - 1;

constexpr std::array<std::uint64_t, 256> make_lanes()
{
    std::array<std::uint64_t, 256> lanes{};
    const auto put = [&](std::string_view bytes, Lane lane) {
        for (unsigned char c : bytes) lanes[c] = std::uint64_t{1} << (lane * kLaneBits);
    };
    put(" \t", kSpaceLane);
    put("|", kPipeLane);
    put("*_~`", kSpanLane);
    put("[]<>&!\\", kOtherLane);
    put(std::string_view("\0", 1), kNulLane);
    return lanes;
}
constexpr std::array<std::uint64_t, 256> kLanes = make_lanes();

std::uint64_t lane(std::uint64_t sum, Lane l) { return (sum >> (l * kLaneBits)) & kLaneRun; }

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// The first byte `c` in [p, end), else end.
const unsigned char* first(const unsigned char* p, const unsigned char* end, unsigned char c)
{
    const void* at = std::memchr(p, c, static_cast<size_t>(end - p));
    return at ? static_cast<const unsigned char*>(at) : end;
}

// Finds where the lines of one piece of text end, each search going on from
// where the last one stopped, so that every byte is looked at about once
// however the text ends its lines.
class LineEnds {
public:
    LineEnds(const unsigned char* begin, const unsigned char* end)
        : end_(end), lf_(first(begin, end, '\n')), cr_(first(begin, lf_, '\r'))
    {
    }

    // The first line feed or carriage return in [p, end), else end.
    const unsigned char* after(const unsigned char* p)
    {
        if (lf_ < p) lf_ = first(p, end_, '\n');
        // Only up to the line feed, which is the end when there is no CR.
        if (cr_ < p) cr_ = first(p, lf_, '\r');
        return cr_;
    }

private:
    const unsigned char* const end_;
    const unsigned char* lf_;
    const unsigned char* cr_;
};

// Bytes of peak per thing counted, for one mode.
struct Costs {
    std::uint64_t fixed;
    std::uint64_t byte;
    std::uint64_t line_end;
    std::uint64_t paragraph;
    std::uint64_t space_run;
    std::uint64_t pipe;
    std::uint64_t block_mark;
    std::uint64_t rule_line;
    std::uint64_t span_run;
    std::uint64_t other_mark;
    std::uint64_t nul;
    std::uint64_t table_cell;
    std::uint64_t quote_mark;
};

// Fitted by bench/fit_peak_estimate.py to bench/peak_memory.sh's measurements
// at 10 and 20 MB, and at 1 and 4 MB for the inputs of bench/costly_inputs.sh,
// so that every shape's estimate is at least 1.1 times its peak and prose's
// at most twice it, with the editor costing at least what the viewer does (it
// shows the preview too); the fixed part is what the first document of any
// size adds (fonts' caches, the first frames).
constexpr std::uint64_t kFixed = std::uint64_t{24} << 20;
constexpr Costs kViewer = {kFixed, 2, 67, 157, 80, 360, 231, 157, 369, 271, 27, 11, 0};
constexpr Costs kEditor = {kFixed, 10, 365, 411, 80, 471, 545, 410, 369, 382, 37, 21, 0};

// md4c's limit on a table's columns.
constexpr std::uint64_t kMaxTableColumns = 128;

std::uint64_t cost(const TextShape& s, const Costs& c)
{
    return c.fixed + s.bytes * c.byte + s.line_ends * c.line_end + s.paragraphs * c.paragraph +
           s.space_runs * c.space_run + s.pipes * c.pipe + s.block_marks * c.block_mark +
           s.rule_lines * c.rule_line + s.span_runs * c.span_run + s.other_marks * c.other_mark +
           s.nuls * c.nul + s.table_cells * c.table_cell + s.quote_marks * c.quote_mark;
}

}  // namespace

void TextShape::count_marks(const unsigned char* p, const unsigned char* end)
{
    while (p < end) {
        const unsigned char* const stop = p + std::min<size_t>(end - p, kLaneRun);
        // Each byte's lane entry, and the entries shared with the byte
        // before: a lane's count less its pairs is its count of runs.
        // Two of each, so that neither waits on the other's last addition.
        std::uint64_t sum = 0, pairs = 0, sum2 = 0, pairs2 = 0, before = lane_before_;
        for (; p + 1 < stop; p += 2) {
            const std::uint64_t first = kLanes[p[0]], second = kLanes[p[1]];
            sum += first;
            sum2 += second;
            pairs += first & before;
            pairs2 += second & first;
            before = second;
        }
        if (p < stop) {
            const std::uint64_t last = kLanes[*p++];
            sum += last;
            pairs += last & before;
            before = last;
        }
        lane_before_ = before;
        sum += sum2;
        pairs += pairs2;
        space_runs += lane(sum, kSpaceLane) - lane(pairs, kSpaceLane);
        pipes += lane(sum, kPipeLane);
        span_runs += lane(sum, kSpanLane) - lane(pairs, kSpanLane);
        other_marks += lane(sum, kOtherLane);
        nuls += lane(sum, kNulLane);
    }
}

void TextShape::add(std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    bytes += text.size();
    LineEnds line_ends_in(p, end);
    while (p < end) {
        if (line_ == Line::Body) {
            // Most bytes: only the marks among them count, up to the line's end.
            const unsigned char* const eol = line_ends_in.after(p);
            count_marks(p, eol);
            p = eol;
            if (p == end) break;
        }
        const unsigned char c = *p++;
        if (c == '\n' && after_cr_) {  // the LF of a CR LF, after the line ended
            after_cr_ = false;
            continue;
        }
        after_cr_ = c == '\r';
        if (c == '\n' || c == '\r') {
            end_line();
            continue;
        }
        // A quote marker is not counted with the marks inside a line.
        if (line_ != Line::Start || c != '>') count_marks(p - 1, p);
        else lane_before_ = 0;
        read_line_start(c);
    }
}

void TextShape::end_line()
{
    if (line_ == Line::Bullet || line_ == Line::Delimiter) ++line_marks_;
    if (dash_line_ && line_dashes_ >= 2) {
        ++rule_lines;
    } else {
        block_marks += line_marks_;
        if (line_ == Line::Rule) ++rule_lines;
    }
    count_table_row(line_blank_);
    after_blank_ = line_blank_;
    line_ = Line::Start;
    line_blank_ = dash_line_ = true;
    line_dashes_ = line_marks_ = 0;
    lane_before_ = 0;
    ++line_ends;
}

void TextShape::read_line_start(unsigned char c)
{
    const bool space = c == ' ' || c == '\t';
    if (c == '-') ++line_dashes_;
    else if (!space && (c != '>' || line_dashes_ > 0)) dash_line_ = false;
    switch (line_) {
    case Line::Start:
        if (space) break;
        if (c == '>') {
            ++quote_marks;
            break;
        }
        if (line_blank_ && after_blank_) ++paragraphs;
        line_blank_ = false;
        opener_ = c;
        if (c == '#') {
            ++line_marks_;
            line_ = Line::Body;
        } else if (c == '-' || c == '+' || c == '*') {
            line_ = Line::Bullet;
        } else if (c == '=') {
            line_ = Line::Rule;
        } else {
            line_ = is_digit(c) ? Line::Digits : Line::Body;
        }
        break;
    case Line::Digits:
        if (c == '.' || c == ')') line_ = Line::Delimiter;
        else if (!is_digit(c)) line_ = Line::Body;
        break;
    case Line::Bullet:
        if (c == '-' && opener_ == '-') {
            line_ = Line::Rule;
            break;
        }
        [[fallthrough]];
    case Line::Delimiter:
        // A marker and a blank: another container marker may follow.
        if (space) ++line_marks_;
        line_ = space ? Line::Start : Line::Body;
        break;
    case Line::Rule:
        if (c != opener_ && !space) line_ = Line::Body;
        break;
    case Line::Body:
        break;
    }
}

void TextShape::count_table_row(bool blank)
{
    const std::uint64_t line_pipes = pipes - pipes_before_line_;
    pipes_before_line_ = pipes;
    if (blank) {
        table_columns_ = 0;
        return;
    }
    if (line_pipes > 0) table_columns_ = std::min(kMaxTableColumns, std::max(table_columns_, line_pipes + 1));
    table_cells += table_columns_;
}

PeakEstimate estimate_peak(const TextShape& shape)
{
    return {cost(shape, kViewer), cost(shape, kEditor)};
}

PeakEstimate estimate_peak(std::string_view text)
{
    TextShape shape;
    shape.add(text);
    return estimate_peak(shape);
}

PeakEstimate least_peak(std::uint64_t bytes)
{
    TextShape shape;
    shape.bytes = bytes;
    return estimate_peak(shape);
}

}  // namespace lumra
