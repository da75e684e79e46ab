// Remembered text measurements: a layout at a new width measures the same
// words again, and SDL3_ttf's shaping is far dearer than a table look-up.
#pragma once

#include <SDL3_ttf/SDL_ttf.h>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace lumra {

class MeasuringFont;

// TTF_GetStringSize results keyed by font, style bits and text.  Fonts must
// stay open while cached: clear() before a font is closed.
class TextSizeCache {
public:
    // Past `max_entries` remembered texts the cache starts over, so that
    // memory stays bounded on documents with very many distinct words.
    explicit TextSizeCache(size_t max_entries = size_t{1} << 19) : max_entries_(max_entries) {}

    // One measurement: what TTF_GetStringSize gave.
    struct Measure {
        int w = 0;
        int h = 0;
        bool ok = false;  // the library could measure it
        int width() const { return ok ? w : 0; }
        // It has a size and so can be rendered; no renderer makes a texture
        // higher than 65535 pixels, which is what lets a piece keep its
        // height in 16 bits.
        bool renderable() const { return ok && w > 0 && h > 0 && h <= 65535; }
    };
    Measure measure(TTF_Font* font, std::string_view text, int style);

    // Pixel width of `text` in the normal style; 0 for no text, no font or a
    // failed measure.
    int width(TTF_Font* font, std::string_view text);
    // Size of `text` drawn with the underline/strikethrough `style` bits;
    // false (and 0 by 0) when it cannot be measured or has no width, which is
    // exactly when it cannot be rendered either.
    bool size(TTF_Font* font, std::string_view text, int style, int* w, int* h);
    void clear();
    size_t entries() const { return entries_; }

    // Where a font's measuring twin (measuring_font.h) is found: the cache
    // measures new texts in the normal style with it, as it gives the
    // library's sizes at a fraction of the cost, and with the library
    // where it has none or declines.
    using TwinLookup = MeasuringFont* (*)(const void* owner, TTF_Font* font);
    void set_twins(TwinLookup lookup, const void* owner)
    {
        twins_ = lookup;
        twins_owner_ = owner;
    }

private:
    // An open-addressed table of measures whose texts lie one after another
    // in keys_; a slot with tag 0 is empty.
    struct Slot {
        uint32_t tag = 0;  // high half of the hash, never 0 in a used slot
        uint32_t key_at = 0;
        uint32_t key_len = 0;
        int32_t w = 0;
        int32_t h = 0;
        uint16_t source = 0;  // index into sources_
        bool ok = false;
    };
    struct Source {
        TTF_Font* font = nullptr;
        int style = 0;
        MeasuringFont* twin = nullptr;
        bool twin_sought = false;
    };
    Measure measure_new(uint16_t source, std::string_view text);
    uint16_t source_of(TTF_Font* font, int style);
    uint16_t find_source(TTF_Font* font, int style);
    bool same_key(const Slot& s, uint32_t tag, uint16_t source, std::string_view text) const;
    // The slot that holds or would hold the text.
    size_t find(uint64_t hash, uint16_t source, std::string_view text) const;
    void grow();
    void forget_measures();

    TwinLookup twins_ = nullptr;
    const void* twins_owner_ = nullptr;
    std::vector<Source> sources_;
    uint16_t last_source_ = 0;  // the source asked for last, looked at first
    std::vector<Slot> slots_;
    std::vector<char> keys_;
    size_t max_entries_;
    size_t entries_ = 0;
};

}  // namespace lumra
