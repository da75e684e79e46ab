// The text of laid-out pieces: up to seven bytes inside the piece itself,
// longer ones in chunks that never move, so that a piece holds no string of
// its own and a partial layout can keep the texts of the pieces it does not
// lay out again.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <string_view>
#include <vector>

namespace lumra {

// Eight bytes: either up to kInline bytes of text with their length, or a
// pointer to a copy in a PieceTextStore that starts with its own length.
// Copies are 2-byte aligned, so the pointer's lowest bit tells the two apart.
// A hidden text (a list marker's label) is always a copy and reads as empty,
// so that only its owner asks for it.  The view of an inline text points
// into this object: it lasts as long as the object stays where it is.
class PieceText {
public:
    static constexpr size_t kInline = 7;

    PieceText() = default;

    size_t size() const;
    bool empty() const { return size() == 0; }
    const char* data() const;
    std::string_view view() const { return {data(), size()}; }
    operator std::string_view() const { return view(); }
    char operator[](size_t i) const { return data()[i]; }
    // The hidden text; empty for any other.
    std::string_view hidden() const;
    bool is_inline() const { return bytes_[kTag] & 1; }
    // The shown bytes this text keeps in a store: none when inline.
    size_t stored_size() const { return is_inline() ? 0 : size(); }

    friend bool operator==(const PieceText& a, const PieceText& b) { return a.view() == b.view(); }
    friend bool operator==(const PieceText& a, std::string_view b) { return a.view() == b; }
    friend std::ostream& operator<<(std::ostream& out, const PieceText& t) { return out << t.view(); }

private:
    friend class PieceTextStore;
    // The byte holding the pointer's lowest bits, and where inline text starts.
    static constexpr size_t kTag = std::endian::native == std::endian::little ? 0 : 7;
    static constexpr size_t kFirst = kTag == 0 ? 1 : 0;
    // Header byte values of a copy: below kLong the length itself; kLong and
    // kHidden are followed by a 32-bit length.
    static constexpr uint8_t kLong = 254;
    static constexpr uint8_t kHidden = 255;

    static PieceText pointing_to(const char* at)
    {
        PieceText t;
        std::memcpy(t.bytes_, &at, sizeof at);
        return t;
    }
    static PieceText holding(std::string_view text)
    {
        PieceText t;
        t.bytes_[kTag] = static_cast<unsigned char>(text.size() << 1 | 1);
        std::memcpy(t.bytes_ + kFirst, text.data(), text.size());
        return t;
    }
    const char* at() const
    {
        const char* at = nullptr;
        std::memcpy(&at, bytes_, sizeof at);
        return at;
    }
    uint8_t header() const { return static_cast<uint8_t>(at()[0]); }
    size_t header_size() const { return header() < kLong ? 1 : 1 + sizeof(uint32_t); }
    uint32_t long_size() const
    {
        uint32_t n = 0;
        std::memcpy(&n, at() + 1, sizeof n);
        return n;
    }
    // Kept in bytes so that a piece holding it needs no 8-byte alignment.
    alignas(4) unsigned char bytes_[sizeof(const char*)] = {};
};
static_assert(sizeof(const char*) == 8, "inline text fills the bytes of a pointer");

class PieceTextStore {
public:
    // `text` inline, or a copy that stays in place until clear(); empty text
    // gives an empty view that points nowhere.
    PieceText add(std::string_view text);
    // A copy that reads as empty and gives `text` back through hidden().
    PieceText add_hidden(std::string_view text);
    // `t` again, copied into this store when it is a copy in another.
    PieceText add_copy(const PieceText& t);
    // Forgets every copy; views handed out before become invalid.
    void clear();
    // Bytes of all shown copies made since the last clear(), those no piece
    // shows any more included.
    size_t bytes() const { return bytes_; }

private:
    PieceText put(std::string_view text, bool hidden);
    char* room(size_t n);
    struct Chunk {
        std::unique_ptr<char[]> data;
        size_t size = 0;
        size_t used = 0;
    };
    std::vector<Chunk> chunks_;
    size_t bytes_ = 0;
};

inline size_t PieceText::size() const
{
    if (is_inline()) return bytes_[kTag] >> 1;
    const char* at = this->at();
    if (!at) return 0;
    const uint8_t h = header();
    if (h < kLong) return h;
    return h == kLong ? long_size() : 0;
}

inline const char* PieceText::data() const
{
    if (is_inline()) return reinterpret_cast<const char*>(bytes_ + kFirst);
    const char* at = this->at();
    return at ? at + header_size() : nullptr;
}

inline std::string_view PieceText::hidden() const
{
    if (is_inline() || !at() || header() != kHidden) return {};
    return {at() + header_size(), long_size()};
}

}  // namespace lumra
