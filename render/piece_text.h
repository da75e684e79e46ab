// The text of laid-out pieces, kept in chunks that never move, so that a
// piece holds a view instead of a string of its own and a partial layout can
// keep the views of the pieces it does not lay out again.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace lumra {

class PieceTextStore {
public:
    // A copy of `text` that stays in place until clear(); empty text gives an
    // empty view that points nowhere.
    std::string_view add(std::string_view text);
    // Forgets every copy; views handed out before become invalid.
    void clear();
    // Bytes of all copies made since the last clear(), those no piece shows
    // any more included.
    size_t bytes() const { return bytes_; }

private:
    struct Chunk {
        std::unique_ptr<char[]> data;
        size_t size = 0;
        size_t used = 0;
    };
    std::vector<Chunk> chunks_;
    size_t bytes_ = 0;
};

}  // namespace lumra
