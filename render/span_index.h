// An index over a list of vertical extents kept in list order, so that the
// items meeting a band of y can be visited in list order without scanning
// the whole list.  Items need not be sorted by y (table cells and the header
// boxes at the front of the box list are not): each block of consecutive
// items keeps the union of their extents, and a block is looked into only
// when that union meets the band.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace lumra {

class SpanIndex {
public:
    static constexpr size_t kChunk = 64;

    // top(i) and bottom(i) give item i's extent; items are 0 to n - 1.
    template <class Top, class Bottom>
    void build(size_t n, Top top, Bottom bottom)
    {
        count_ = n;
        chunks_.clear();
        groups_.clear();
        for (size_t start = 0; start < n; start += kChunk) {
            Extent e{top(start), bottom(start)};
            for (size_t i = start + 1; i < std::min(n, start + kChunk); ++i) {
                e.top = std::min(e.top, top(i));
                e.bottom = std::max(e.bottom, bottom(i));
            }
            chunks_.push_back(e);
        }
        for (size_t start = 0; start < chunks_.size(); start += kChunk) {
            Extent e = chunks_[start];
            for (size_t c = start + 1; c < std::min(chunks_.size(), start + kChunk); ++c) {
                e.top = std::min(e.top, chunks_[c].top);
                e.bottom = std::max(e.bottom, chunks_[c].bottom);
            }
            groups_.push_back(e);
        }
    }

    size_t size() const { return count_; }

    // Calls visit(i), in increasing i, for every item of every block whose
    // extent meets [lo, hi] (both ends inclusive); the caller tests the item.
    template <class Visit>
    void for_each_near(float lo, float hi, Visit visit) const
    {
        for (size_t g = 0; g < groups_.size(); ++g) {
            if (!groups_[g].meets(lo, hi)) continue;
            const size_t c_end = std::min(chunks_.size(), (g + 1) * kChunk);
            for (size_t c = g * kChunk; c < c_end; ++c) {
                if (!chunks_[c].meets(lo, hi)) continue;
                const size_t i_end = std::min(count_, (c + 1) * kChunk);
                for (size_t i = c * kChunk; i < i_end; ++i) visit(i);
            }
        }
    }

private:
    struct Extent {
        float top;
        float bottom;
        bool meets(float lo, float hi) const { return top <= hi && lo <= bottom; }
    };
    size_t count_ = 0;
    std::vector<Extent> chunks_;
    std::vector<Extent> groups_;
};

}  // namespace lumra
