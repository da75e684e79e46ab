/*
 * Keeps one SDL texture per font, style, colour and text, counted by the pieces that hold it.
 * acquire finds the key without copying the text, or renders and uploads a new texture. release
 * puts an entry whose count drops to zero at the front of the idle list, and trim destroys
 * textures from that list's back beyond kKeepUnused. by_key_ owns the entries; by_texture_ and
 * idle_ point into its nodes.
 */
#include "render/texture_cache.h"

#include "render/text_metrics.h"

namespace lumra {

// Key and KeyView must hash alike for the transparent lookup, which the Key overload ensures by
// hashing its view. The text's hash is mixed with the font pointer's hash, then with colour and
// style packed into one number.
size_t TextureCache::KeyHash::operator()(const KeyView& k) const
{
    size_t h = std::hash<std::string_view>{}(k.text);
    const size_t rest = static_cast<size_t>(k.rgba) << 8 | static_cast<size_t>(k.style);
    h ^= std::hash<const void*>{}(k.font) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    h ^= rest + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    return h;
}

SDL_Texture* TextureCache::acquire(SDL_Renderer* renderer, TTF_Font* font, int style,
                                   SDL_Color color, std::string_view text)
{
    const KeyView probe{font, style, pack_color(color), text};
    auto it = by_key_.find(probe);
    if (it != by_key_.end()) {
        Entry& e = it->second;
        // The old count is compared, so only an entry that sat idle is taken off idle_. Its stored
        // iterator makes that O(1), and trim can no longer destroy it.
        if (e.refs++ == 0) idle_.erase(e.idle_pos);
        return e.texture;
    }
    if (!renderer) return nullptr;
    SDL_Surface* surface = render_text(font, text, style, color);
    if (!surface) return nullptr;
    SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, surface);
    // The surface goes whether or not the upload worked.
    SDL_DestroySurface(surface);
    if (!texture) return nullptr;
    auto placed = by_key_.emplace(Key{font, style, probe.rgba, std::string(text)}, Entry{}).first;
    Entry& e = placed->second;
    e.texture = texture;
    e.refs = 1;
    // Stays valid, as the map's nodes keep their place on rehash.
    e.key = &placed->first;
    by_texture_[texture] = &e;
    return texture;
}

void TextureCache::release(SDL_Texture* texture)
{
    auto it = by_texture_.find(texture);
    if (it == by_texture_.end()) return;
    Entry& e = *it->second;
    // Unknown textures and entries already at zero are left alone, so an idle entry is never
    // listed twice.
    if (e.refs <= 0 || --e.refs > 0) return;
    idle_.push_front(&e);
    e.idle_pos = idle_.begin();
    trim();
}

void TextureCache::trim()
{
    while (idle_.size() > kKeepUnused) {
        Entry* e = idle_.back();
        idle_.pop_back();
        SDL_Texture* texture = e->texture;
        by_texture_.erase(texture);
        // The texture is read out first, because erasing the map node destroys `e` and its key.
        by_key_.erase(by_key_.find(e->key->view()));
        SDL_DestroyTexture(texture);
    }
}

void TextureCache::clear()
{
    for (auto& [key, e] : by_key_) SDL_DestroyTexture(e.texture);
    idle_.clear();
    by_texture_.clear();
    by_key_.clear();
}

}  // namespace lumra
