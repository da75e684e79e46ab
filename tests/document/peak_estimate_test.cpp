// The counts behind the peak-memory estimate, fed whole or in pieces, and the
// least estimate that size alone gives.
#include "document/peak_estimate.h"
#include "random_markdown.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace lumra {
namespace {

// The counts of a shape in the order of its fields.
std::vector<std::uint64_t> counts(const TextShape& s)
{
    return {s.bytes,      s.line_ends,  s.paragraphs,  s.space_runs, s.pipes,     s.block_marks,
            s.rule_lines, s.span_runs, s.other_marks, s.nuls,      s.quote_marks};
}

TextShape shape_of(std::string_view text)
{
    TextShape s;
    s.add(text);
    return s;
}

TEST(TextShape, CountsWhatTheEstimateWeighs)
{
    const struct {
        std::string text;
        // bytes, line ends, paragraphs, runs of blanks, pipes, block marks,
        // rule lines, runs of span marks, other marks, NULs, quote markers
        std::vector<std::uint64_t> counts;
    } cases[] = {
        {"", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"word", {4, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"two words\n", {10, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0}},
        // LF, CR LF and a lone CR each end one line.
        {"a\nb\r\nc\rd", {8, 3, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"\n\n \t\n", {5, 3, 0, 1, 0, 0, 0, 0, 0, 0, 0}},
        {"\r\n\r\n", {4, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"\r\r", {2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        // A paragraph starts after a blank line, also one of quote markers alone.
        {"a\nb\n\nc\n \nd\n\n\n> e\n>\n> f\n", {23, 11, 5, 3, 0, 0, 0, 0, 0, 0, 3}},
        {"\r\na\r\n\r\nb", {8, 3, 2, 0, 0, 0, 0, 0, 0, 0, 0}},
        // Quote markers count as such, not with the marks inside lines.
        {"> a\n>\n", {6, 2, 1, 1, 0, 0, 0, 0, 0, 0, 2}},
        {"| a | b |\n|---|---|\n", {20, 2, 1, 4, 6, 0, 0, 0, 0, 0, 0}},
        // Headings and list markers after indent and quote markers; not a
        // marker without a blank after it, nor a digit run without its delimiter.
        {"# h\n  - a\n* b\n+\n12. c\n3) d\n> - e\n", {33, 7, 1, 8, 0, 7, 0, 1, 0, 0, 1}},
        {"-a\n---\n1.x\n12 a\n#\n", {18, 5, 1, 1, 0, 1, 1, 0, 0, 0, 0}},
        // Rules and setext underlines, blanks around and within them too;
        // not a run that another byte ends or joins, one '-' (a list item),
        // nor "***" and a table's delimiter row, which other counts weigh.
        {"a\n=\n===\n  -- \n> ---\n", {20, 5, 1, 3, 0, 0, 4, 0, 0, 0, 1}},
        {"-=\n=-\n==a\n--a\n+++\n-\n- - -\n***\n|---|\n",
         {36, 9, 1, 2, 2, 1, 1, 1, 0, 0, 0}},
        // Every container marker before a line's text, however they nest.
        {"- - - - a\n", {10, 1, 1, 4, 0, 4, 0, 0, 0, 0, 0}},
        {"> > > a\n>>\n", {11, 2, 1, 3, 0, 0, 0, 0, 0, 0, 5}},
        {"1. - > a\n2) > # b\n", {18, 2, 1, 6, 0, 4, 0, 0, 0, 0, 2}},
        {"- > -\n- -- -\n> - - -\n- -a\n", {26, 4, 1, 8, 0, 3, 2, 0, 0, 0, 2}},
        // A marker counts only at the start of a line.
        {"a - b # c\n", {10, 1, 1, 4, 0, 0, 0, 0, 0, 0, 0}},
        // Runs count once: an indent, a word break, blanks at the end, "**".
        {"    a  **b**\t \n", {15, 1, 1, 3, 0, 0, 0, 2, 0, 0, 0}},
        {"*a* _b_ ~~c~~ `d`", {17, 0, 1, 3, 0, 0, 0, 8, 0, 0, 0}},
        {"[a](b) ![c](d) <b>&amp;\\*", {25, 0, 1, 2, 0, 0, 0, 1, 9, 0, 0}},
        {std::string("a\0b\0", 4), {4, 0, 1, 0, 0, 0, 0, 0, 0, 2, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(counts(shape_of(c.text)), c.counts);
    }
}

TEST(TextShape, CountsTheSameInPiecesAsWhole)
{
    const std::string texts[] = {
        "# h\r\n  - a\r\n\r\n12. c\r3) d\n> - e\n| x |\n*a* `b` [c](d)\n\n\n",
        "- - > 1. a\r\n> > - - -\n- --\r\n",
        std::string("-\n+\t\n1)\n\0x\r\n\r", 13),
        test::random_markdown(7, 40),
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 40));
        const std::vector<std::uint64_t> whole = counts(shape_of(text));
        for (size_t at = 0; at <= text.size(); at += 1 + text.size() / 200) {
            TextShape two;
            two.add(std::string_view(text).substr(0, at));
            two.add(std::string_view(text).substr(at));
            EXPECT_EQ(counts(two), whole) << "split at " << at;
        }
        TextShape bytewise;
        for (const char c : text) bytewise.add(std::string_view(&c, 1));
        EXPECT_EQ(counts(bytewise), whole);
    }
}

TEST(TextShape, CountsLongLines)
{
    // Runs longer than the pass sums at a time.
    std::string text;
    for (int i = 0; i < 20000; ++i) text += "a *b* | ";
    const TextShape s = shape_of(text + "\n");
    EXPECT_EQ(s.bytes, text.size() + 1);
    EXPECT_EQ(s.space_runs, 60000u);
    EXPECT_EQ(s.span_runs, 40000u);
    EXPECT_EQ(s.pipes, 20000u);
    EXPECT_EQ(s.line_ends, 1u);
}

TEST(PeakEstimate, SizeAloneGivesTheLeast)
{
    std::vector<std::string> texts = {
        std::string(100000, 'a'),    std::string(100000, '\n'), std::string(100000, '\0'),
        std::string(100000, ' '),    std::string(100000, '|'),  std::string(100000, '\xff'),
        test::random_markdown(3, 200),
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 20));
        const PeakEstimate e = estimate_peak(text);
        const PeakEstimate least = least_peak(text.size());
        EXPECT_LE(least.viewer, e.viewer);
        EXPECT_LE(least.editor, e.editor);
        EXPECT_LE(e.viewer, e.editor) << "the editor shows the preview too";
        EXPECT_GT(least.editor, text.size()) << "a file costs at least itself";
    }
    EXPECT_LT(least_peak(1000).editor, least_peak(1001).editor);
}

TEST(PeakEstimate, GrowsWithWhatItCounts)
{
    // Each count adds to the editor's estimate, which admits a file.
    const std::uint64_t plain = estimate_peak("aaaaaaaa").editor;
    for (const char* text : {"aaaaaaa\n", "aaaaaaa ", "aaaaaaa|", "# aaaaaa", "aaaaaaa*",
                             "aaaaaaa[", "aaaaaaa\0"}) {
        SCOPED_TRACE(text);
        EXPECT_GT(estimate_peak(std::string_view(text, 8)).editor, plain);
    }
    // A rule costs more than the line of text it replaces.
    EXPECT_GT(estimate_peak("aaaaa\n=\n").editor, estimate_peak("aaaaa\na\n").editor);
}

// A header of `columns` cells, its delimiter row and `rows` lines of one letter.
std::string padded_table(int columns, int rows)
{
    std::string header = "|", delimiter = "|";
    for (int i = 0; i < columns; ++i) {
        header += "a|";
        delimiter += "-|";
    }
    std::string text = header + "\n" + delimiter + "\n";
    for (int i = 0; i < rows; ++i) text += "x\n";
    return text;
}

TEST(TextShape, CountsTableCellsByRowsTimesColumns)
{
    const struct {
        std::string text;
        std::uint64_t cells;
    } cases[] = {
        {"", 0},
        {"no table here\nnor here\n", 0},
        // A line's cells are its pipes and one; later lines keep the most.
        {"| a | b |\n|---|---|\n| c | d |\n", 3 * 4},
        {"a | b\nc\nd\n", 3 * 2},
        // A blank line ends the table; lines before the first pipe count nothing.
        {"x\n| a |\ny\n\nz\n", 2 * 3},
        // md4c pads every row to the header's columns, at most 128.
        {padded_table(5, 100), 102 * 7},
        {padded_table(128, 100), 102 * 128},
        {padded_table(300, 10), 12 * 128},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        EXPECT_EQ(shape_of(c.text).table_cells, c.cells);
        TextShape bytewise;
        for (const char ch : c.text) bytewise.add(std::string_view(&ch, 1));
        EXPECT_EQ(bytewise.table_cells, c.cells);
    }
}

TEST(PeakEstimate, FollowsRowsPaddedToAWideHeader)
{
    // One letter a line costs the same bytes with or without the wide header
    // above it, but the padded rows cost their cells.
    const std::string padded = padded_table(128, 10000);
    std::string letters(padded.size() - 20000, 'a');
    letters += padded.substr(padded.size() - 20000);
    const PeakEstimate with = estimate_peak(padded);
    const PeakEstimate without = estimate_peak(letters);
    const std::uint64_t cells = 10000 * 128;
    EXPECT_GE(with.viewer, without.viewer + cells * 8);
    EXPECT_GE(with.editor, without.editor + cells * 8);
}

}  // namespace
}  // namespace lumra
