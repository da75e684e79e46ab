// A font file mapped into memory: the shaper loads glyphs again and again,
// and reading them from a mapping costs no system call each time.
#pragma once

#include <SDL3_ttf/SDL_ttf.h>

#include <cstddef>
#include <memory>
#include <string>

#include "render/measuring_font.h"

namespace lumra {

class FontFile {
public:
    FontFile() = default;
    ~FontFile();
    FontFile(const FontFile&) = delete;
    FontFile& operator=(const FontFile&) = delete;

    // Maps the file at `path`, unmapping what was mapped before; false when
    // it cannot be mapped (open() then reads the file itself).
    bool map(const std::string& path);
    // A font of `points` read from the mapping, or from the file when it is
    // not mapped; null when it cannot be opened.  Every font opened must be
    // closed before this object is destroyed or mapped again.
    TTF_Font* open(float points) const;
    // A measuring twin of `font`, which was opened from this file; null when
    // the file is not mapped or the twin cannot be made.  It must be
    // destroyed before this object is destroyed or mapped again.
    std::unique_ptr<MeasuringFont> open_measuring(TTF_Font* font) const;

private:
    void unmap();

    std::string path_;
    void* data_ = nullptr;
    size_t size_ = 0;
};

}  // namespace lumra
