// Values kept once per stretch of pieces: reading them back per piece,
// replacing the pieces of a changed stretch while those after it move, and
// taking the values of the last pieces out to give them again.
#include <gtest/gtest.h>

#include <vector>

#include "render/piece_runs.h"

namespace lumra {
namespace {

// Adds value i at piece i in order, so pieces are numbered from zero with no gaps, and every case
// below builds its runs this way.
PieceRuns<int> runs_of(const std::vector<int>& values)
{
    PieceRuns<int> runs;
    for (size_t i = 0; i < values.size(); ++i) runs.add(static_cast<uint32_t>(i), values[i]);
    return runs;
}

// Reads piece by piece through at(); the test that takes runs out uses this to see what pieces
// past the last run read as.
std::vector<int> values_of(const PieceRuns<int>& runs, size_t count)
{
    std::vector<int> out;
    for (size_t i = 0; i < count; ++i) out.push_back(runs.at(i));
    return out;
}

TEST(PieceRuns, KeepsOneRunPerStretch)
{
    // Runs start at pieces 0, 3 and 5: the last 4 gets a run of its own because the piece before
    // it holds 7.
    const PieceRuns<int> runs = runs_of({4, 4, 4, 7, 7, 4});
    EXPECT_EQ(runs.runs().size(), 3u);
    EXPECT_EQ(values_of(runs, 6), (std::vector<int>{4, 4, 4, 7, 7, 4}));
    // With no run at all, at() gives 0.
    EXPECT_EQ(PieceRuns<int>().at(0), 0);
}

TEST(PieceRuns, ReplacingAStretchEqualsBuildingAfresh)
{
    struct Case {
        const char* name;
        std::vector<int> before;
        uint32_t from, old_end;
        std::vector<int> with;
        int shift;
        std::vector<int> after;
    };
    const Case cases[] = {
        {"middle, same size", {1, 1, 2, 2, 3, 3}, 2, 4, {5, 5}, 0, {1, 1, 5, 5, 3, 3}},
        {"grows, tail shifted", {1, 2, 3}, 1, 2, {7, 8, 9}, 10, {1, 7, 8, 9, 13}},
        {"shrinks inside a run", {1, 1, 1, 1, 1}, 1, 3, {}, 0, {1, 1, 1}},
        {"tail starts inside a run", {1, 2, 2, 2}, 1, 2, {6}, 1, {1, 6, 3, 3}},
        {"at the start", {1, 2, 3}, 0, 1, {9, 9}, 0, {9, 9, 2, 3}},
        {"at the end", {1, 2, 3}, 2, 3, {4, 5}, 0, {1, 2, 4, 5}},
        {"everything", {1, 2}, 0, 2, {3}, 0, {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PieceRuns<int> runs = runs_of(c.before);
        const uint32_t new_end = c.from + static_cast<uint32_t>(c.with.size());
        // Pieces [from, old_end) give way to the runs of `with`, numbered from zero and placed at
        // from..new_end; later pieces move by new_end - old_end and their values pass through the
        // shift. In "grows, tail shifted", piece 2 (value 3) moves to piece 4 and reads 3 + 10 =
        // 13.
        runs.replace(c.from, c.old_end, new_end, c.before.size(), runs_of(c.with),
                     [&](int v) { return v + c.shift; });
        EXPECT_EQ(values_of(runs, c.after.size()), c.after);
        // After a replace, run starts must rise strictly, with no two runs on one piece.
        for (size_t i = 1; i < runs.runs().size(); ++i)
            EXPECT_LT(runs.runs()[i - 1].piece, runs.runs()[i].piece);
    }
}

TEST(PieceRuns, TakingOutTheValuesFromAPieceOnGivesThemAndAddingThemBackRestoresThem)
{
    struct Case {
        const char* name;
        std::vector<int> values;
        uint32_t from;
    };
    const Case cases[] = {
        {"inside a run", {1, 1, 2, 2, 2, 3}, 3},
        {"where a run starts", {1, 1, 2, 2, 3}, 2},
        {"at the start", {4, 4, 5}, 0},
        {"at the last piece", {4, 5, 5}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PieceRuns<int> runs = runs_of(c.values);
        // Even when `from` falls inside a run, the first run taken must start exactly at `from`.
        const std::vector<PieceRuns<int>::Run> taken = runs.take_from(c.from);
        ASSERT_FALSE(taken.empty());
        EXPECT_EQ(taken.front().piece, c.from);
        std::vector<int> left(c.values.begin(), c.values.begin() + c.from);
        // Once the runs are taken, pieces from `from` on read the value of piece from - 1, or 0
        // when from is 0; for "inside a run", {1,1,2,2,2,3} from 3 gives {1,1,2,2,2,2}.
        left.resize(c.values.size(), c.from > 0 ? c.values[c.from - 1] : 0);
        EXPECT_EQ(values_of(runs, c.values.size()), left) << "taken out, they hold the one before";
        size_t next = 0;
        int value = 0;
        for (uint32_t i = c.from; i < c.values.size(); ++i) {
            while (next < taken.size() && taken[next].piece <= i) value = taken[next++].value;
            EXPECT_EQ(value, c.values[i]) << "piece " << i;
            runs.add(i, value);
        }
        EXPECT_EQ(values_of(runs, c.values.size()), c.values);
    }
}

}  // namespace
}  // namespace lumra
