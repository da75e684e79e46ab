// A value that holds for stretches of consecutive laid-out pieces (their
// line number, their colour), kept once per stretch instead of once per
// piece: a large document has millions of pieces but far fewer stretches.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumra {

template <class T>
class PieceRuns {
public:
    // Pieces [piece, the next run's piece) hold `value`; runs are in piece order.
    struct Run {
        uint32_t piece = 0;
        T value{};
    };

    // Piece `piece`, the next after all pieces so far, holds `value`.
    void add(uint32_t piece, const T& value)
    {
        if (runs_.empty() || !(runs_.back().value == value)) runs_.push_back(Run{piece, value});
    }

    // The value piece `piece` holds; T{} before the first run.
    T at(size_t piece) const
    {
        const auto it = run_of(piece);
        return it == runs_.end() ? T{} : it->value;
    }

    // Gives pieces [from, old_end) of `count` pieces the runs `with` (counted
    // from `from`) and moves the runs of the pieces after them to start at
    // new_end, passing their values through `shift`.
    template <class Shift>
    void replace(uint32_t from, uint32_t old_end, uint32_t new_end, size_t count,
                 const PieceRuns& with, Shift&& shift)
    {
        std::vector<Run> tail;
        if (old_end < count) tail = take_from(old_end);
        runs_.erase(starting_at(from), runs_.end());
        for (const Run& run : with.runs_) runs_.push_back(Run{run.piece + from, run.value});
        for (const Run& run : tail)
            runs_.push_back(Run{run.piece - old_end + new_end, shift(run.value)});
    }

    // Takes out the values of pieces `from` on, as runs of which the first
    // starts at `from`; until they are added again those pieces hold what
    // the piece before `from` holds.
    std::vector<Run> take_from(uint32_t from)
    {
        std::vector<Run> taken;
        const auto first = starting_at(from);
        // The run holding piece `from` may have begun before it.
        if (first == runs_.end() || first->piece != from) taken.push_back(Run{from, at(from)});
        taken.insert(taken.end(), first, runs_.end());
        runs_.erase(first, runs_.end());
        return taken;
    }

    const std::vector<Run>& runs() const { return runs_; }
    void clear() { runs_.clear(); }
    void swap(PieceRuns& other) { runs_.swap(other.runs_); }
    // Room for `n` runs; a much larger room than that is given back.
    void reserve(size_t n)
    {
        if (runs_.capacity() > 2 * n + 4096) std::vector<Run>().swap(runs_);
        runs_.reserve(n);
    }

private:
    typename std::vector<Run>::const_iterator run_of(size_t piece) const
    {
        auto after = std::upper_bound(runs_.begin(), runs_.end(), piece,
                                      [](size_t p, const Run& run) { return p < run.piece; });
        return after == runs_.begin() ? runs_.end() : after - 1;
    }
    typename std::vector<Run>::iterator starting_at(uint32_t piece)
    {
        return std::lower_bound(runs_.begin(), runs_.end(), piece,
                                [](const Run& run, uint32_t p) { return run.piece < p; });
    }

    std::vector<Run> runs_;
};

}  // namespace lumra
