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

// Gives exactly what text_width and text_size (text_metrics.h) give, keyed
// by font, style bits and text.  Fonts must stay open while cached: clear()
// before a font is closed.
class TextSizeCache {
public:
    int width(TTF_Font* font, std::string_view text);
    bool size(TTF_Font* font, std::string_view text, int style, int* w, int* h);
    void clear();
    size_t entries() const { return entries_; }

private:
    struct Entry {
        int w = 0;
        int h = 0;
        bool ok = false;  // the library could measure it
    };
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
