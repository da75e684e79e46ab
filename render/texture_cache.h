// Text textures shared by every piece that shows the same text in the same
// font, style and colour.  Pieces hold a reference while they keep their
// texture; textures no piece holds stay for reuse, the most recently
// released ones first, up to a bounded number.
#pragma once

#include <SDL3/SDL.h>
#include <SDL3_ttf/SDL_ttf.h>

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>

namespace lumra {

// A colour as one number, red in the highest byte, and back.
inline uint32_t pack_color(SDL_Color c)
{
    return static_cast<uint32_t>(c.r) << 24 | static_cast<uint32_t>(c.g) << 16 |
           static_cast<uint32_t>(c.b) << 8 | c.a;
}

inline SDL_Color unpack_color(uint32_t v)
{
    return SDL_Color{static_cast<Uint8>(v >> 24), static_cast<Uint8>(v >> 16),
                     static_cast<Uint8>(v >> 8), static_cast<Uint8>(v)};
}

class TextureCache {
public:
    // Unreferenced textures kept for reuse.
    static constexpr size_t kKeepUnused = 2048;

    TextureCache() = default;
    ~TextureCache() { clear(); }
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    // A referenced texture of `text` rendered in `font` with the `style` bits
    // and `color`; made on `renderer` when not cached.  Null when it cannot
    // be made.  Every non-null result must be given back with release().
    SDL_Texture* acquire(SDL_Renderer* renderer, TTF_Font* font, int style, SDL_Color color,
                         std::string_view text);
    void release(SDL_Texture* texture);
    // Destroys every texture; references still held become invalid.
    void clear();

    size_t size() const { return by_texture_.size(); }
    size_t unused() const { return idle_.size(); }

private:
    struct KeyView {
        TTF_Font* font;
        int style;
        uint32_t rgba;
        std::string_view text;
    };
    struct Key {
        TTF_Font* font;
        int style;
        uint32_t rgba;
        std::string text;
        KeyView view() const { return {font, style, rgba, text}; }
    };
    struct KeyHash {
        using is_transparent = void;
        size_t operator()(const KeyView& k) const;
        size_t operator()(const Key& k) const { return (*this)(k.view()); }
    };
    struct KeyEq {
        using is_transparent = void;
        static bool same(const KeyView& a, const KeyView& b)
        {
            return a.font == b.font && a.style == b.style && a.rgba == b.rgba && a.text == b.text;
        }
        bool operator()(const Key& a, const Key& b) const { return same(a.view(), b.view()); }
        bool operator()(const KeyView& a, const Key& b) const { return same(a, b.view()); }
        bool operator()(const Key& a, const KeyView& b) const { return same(a.view(), b); }
    };
    struct Entry {
        SDL_Texture* texture = nullptr;
        int refs = 0;
        const Key* key = nullptr;  // the map's own key of this entry
        std::list<Entry*>::iterator idle_pos;
    };
    void trim();

    std::unordered_map<Key, Entry, KeyHash, KeyEq> by_key_;  // nodes never move
    std::unordered_map<SDL_Texture*, Entry*> by_texture_;
    std::list<Entry*> idle_;  // unreferenced entries, most recently released first
};

}  // namespace lumra
