#include "render/piece_text.h"

#include <cstring>

namespace lumra {

namespace {

// Big enough that a layout needs few chunks, small enough that a short
// document does not hold much unused.
constexpr size_t kChunkBytes = size_t{256} << 10;

}  // namespace

std::string_view PieceTextStore::add(std::string_view text)
{
    if (text.empty()) return {};
    if (text.size() >= kChunkBytes / 4) {
        Chunk own{std::make_unique_for_overwrite<char[]>(text.size()), text.size(), text.size()};
        char* at = own.data.get();
        std::memcpy(at, text.data(), text.size());
        // Behind the current chunk, so that its free space stays in use.
        chunks_.insert(chunks_.empty() ? chunks_.end() : chunks_.end() - 1, std::move(own));
        bytes_ += text.size();
        return {at, text.size()};
    }
    if (chunks_.empty() || chunks_.back().size - chunks_.back().used < text.size())
        chunks_.push_back(Chunk{std::make_unique_for_overwrite<char[]>(kChunkBytes), kChunkBytes, 0});
    Chunk& c = chunks_.back();
    char* at = c.data.get() + c.used;
    std::memcpy(at, text.data(), text.size());
    c.used += text.size();
    bytes_ += text.size();
    return {at, text.size()};
}

void PieceTextStore::clear()
{
    chunks_.clear();
    bytes_ = 0;
}

}  // namespace lumra
