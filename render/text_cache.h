// Remembered text measurements: a layout at a new width measures the same
// words again, and SDL3_ttf's shaping is far dearer than a table look-up.
#pragma once

#include <SDL3_ttf/SDL_ttf.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace lumra {

// TTF_GetStringSize results keyed by font, style bits and text.  Fonts must
// stay open while cached: clear() before a font is closed.
class TextSizeCache {
public:
    // One measurement: what TTF_GetStringSize gave.
    struct Measure {
        int w = 0;
        int h = 0;
        bool ok = false;  // the library could measure it
        int width() const { return ok ? w : 0; }
        // It has a size and so can be rendered.
        bool renderable() const { return ok && w > 0 && h > 0; }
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

private:
    using Entry = Measure;
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    struct Table {
        TTF_Font* font = nullptr;
        int style = 0;
        std::unordered_map<std::string, Entry, Hash, std::equal_to<>> map;
    };
    const Entry& lookup(TTF_Font* font, std::string_view text, int style);

    std::vector<Table> tables_;
    size_t entries_ = 0;
};

}  // namespace lumra
