#include "render/piece_text.h"

namespace lumra {

namespace {

// Big enough that a layout needs few chunks, small enough that a short
// document does not hold much unused.
constexpr size_t kChunkBytes = size_t{256} << 10;

}  // namespace

PieceText PieceTextStore::add(std::string_view text)
{
    if (text.empty()) return {};
    if (text.size() <= PieceText::kInline) return PieceText::holding(text);
    return put(text, false);
}

PieceText PieceTextStore::add_hidden(std::string_view text)
{
    return put(text, true);
}

PieceText PieceTextStore::add_copy(const PieceText& t)
{
    if (t.is_inline()) return t;
    const std::string_view hidden = t.hidden();
    return hidden.data() ? add_hidden(hidden) : add(t.view());
}

PieceText PieceTextStore::put(std::string_view text, bool hidden)
{
    const bool long_header = hidden || text.size() >= PieceText::kLong;
    const size_t header = long_header ? 1 + sizeof(uint32_t) : 1;
    char* at = room(header + text.size());
    if (long_header) {
        at[0] = static_cast<char>(hidden ? PieceText::kHidden : PieceText::kLong);
        const auto n = static_cast<uint32_t>(text.size());
        std::memcpy(at + 1, &n, sizeof n);
    } else {
        at[0] = static_cast<char>(text.size());
    }
    if (!text.empty()) std::memcpy(at + header, text.data(), text.size());
    if (!hidden) bytes_ += text.size();
    return PieceText::pointing_to(at);
}

char* PieceTextStore::room(size_t n)
{
    // Every copy starts at an even address, which tells it from inline text.
    n += n & 1;
    if (n >= kChunkBytes / 4) {
        Chunk own{std::make_unique_for_overwrite<char[]>(n), n, n};
        char* at = own.data.get();
        // Behind the current chunk, so that its free space stays in use.
        chunks_.insert(chunks_.empty() ? chunks_.end() : chunks_.end() - 1, std::move(own));
        return at;
    }
    if (chunks_.empty() || chunks_.back().size - chunks_.back().used < n)
        chunks_.push_back(Chunk{std::make_unique_for_overwrite<char[]>(kChunkBytes), kChunkBytes, 0});
    Chunk& c = chunks_.back();
    char* at = c.data.get() + c.used;
    c.used += n;
    return at;
}

void PieceTextStore::clear()
{
    chunks_.clear();
    bytes_ = 0;
}

}  // namespace lumra
