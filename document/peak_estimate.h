// The peak memory the window reaches with a text open, estimated from the
// text's shape in one pass over its bytes: what decides whether a file may be
// opened (read_regular_file).
//
// The estimate is a sum of counts of the text times what each costs, fitted
// to the window's peaks that bench/peak_memory.sh measures (above what it
// holds with a one-line file) for shapes from prose to one letter a line, so
// that it is never below any of them.
#pragma once

#include <cstdint>
#include <string_view>

namespace lumra {

// What the estimate counts in a text, fed in pieces in the order of the text,
// so that a file can be counted while it is read.
class TextShape {
public:
    // Counts the next bytes of the text; a line end, marker or CR LF split
    // between two calls counts as if it came in one.
    void add(std::string_view bytes);

    std::uint64_t bytes = 0;
    // LF, CR LF and a lone CR each end a line, as in the editor.
    std::uint64_t line_ends = 0;
    // Lines that are not blank (nothing but spaces, tabs and quote markers,
    // '>') after a blank one or at the start: the paragraphs and other
    // blocks that blank lines separate.
    std::uint64_t paragraphs = 0;
    // Quote markers: each '>' before a line's text, after any indent and
    // other container markers.
    std::uint64_t quote_marks = 0;
    // Runs of spaces and tabs: the breaks between the words the preview lays out.
    std::uint64_t space_runs = 0;
    // '|': table cells.
    std::uint64_t pipes = 0;
    // Headings' '#' and list items' markers ("-", "+", "*" or digits with
    // '.' or ')', followed by a blank or the line's end) before a line's
    // text, after any indent and container markers: every one of a line
    // such as "- - > 1. a".
    std::uint64_t block_marks = 0;
    // Lines of nothing but a run of '=', or of two or more '-' and blanks,
    // after any indent and container markers: thematic breaks and setext
    // underlines, blocks that need no blank line before them.
    std::uint64_t rule_lines = 0;
    // Runs of '*', '_', '~' and '`': the delimiters of emphasis,
    // strikethrough and code spans.
    std::uint64_t span_runs = 0;
    // '[', ']', '<', '>' (but quote markers), '&', '!' and '\\': links,
    // images, HTML, entities and escapes.
    std::uint64_t other_marks = 0;
    // NUL, shown as U+FFFD.
    std::uint64_t nuls = 0;
    // The lines of a paragraph from its first line with a '|' on, each
    // counted by the most cells (its '|'s and one) a line of it has had so
    // far, at most 128: the cells of a table, whose rows md4c all pads to
    // the header's columns.
    std::uint64_t table_cells = 0;

private:
    // Counts the marks among bytes [p, end) of a line.
    void count_marks(const unsigned char* p, const unsigned char* end);
    // Takes byte `c`, no line end, while the line's start is still being read.
    void read_line_start(unsigned char c);
    // Counts the blocks of the line that has just ended.
    void end_line();
    // Counts the table cells of the line that has just ended.
    void count_table_row(bool blank);

    // Start is before a line's text, after any indent and container markers.
    enum class Line : std::uint8_t { Start, Bullet, Digits, Delimiter, Rule, Body };
    Line line_ = Line::Start;
    // The byte that opened the line's text, which a rule repeats.
    unsigned char opener_ = 0;
    // The line so far holds nothing but blanks and quote markers.
    bool line_blank_ = true;
    // The line so far holds nothing but blanks, quote markers and after
    // them '-': a rule however its '-' are spaced, not lists.
    bool dash_line_ = true;
    std::uint64_t line_dashes_ = 0;
    // Block marks of the line so far, counted as such once it ends.
    std::uint64_t line_marks_ = 0;
    bool after_cr_ = false;
    // The line before the current one was blank, or there was none.
    bool after_blank_ = true;
    // The lane entry of the last byte counted (0 after a line end), which
    // tells whether the next one continues its run.
    std::uint64_t lane_before_ = 0;
    std::uint64_t pipes_before_line_ = 0;
    std::uint64_t table_columns_ = 0;
};

// Bytes of memory above the window's own, as VmHWM measures it.
struct PeakEstimate {
    // Viewer mode: the file parsed and shown.
    std::uint64_t viewer = 0;
    // Editor mode with one edit refreshed into the preview; the larger.
    std::uint64_t editor = 0;
};

PeakEstimate estimate_peak(const TextShape& shape);

// The estimate of a whole text already held.
PeakEstimate estimate_peak(std::string_view text);

// The least estimate any text of `bytes` bytes can have: what size alone
// tells before a byte is read.
PeakEstimate least_peak(std::uint64_t bytes);

}  // namespace lumra
