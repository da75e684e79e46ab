// A font's text measurements taken from a HarfBuzz font of the program's
// own, equal to what SDL3_ttf's TTF_MeasureString and TTF_GetStringSize give
// for left-to-right text, at a fraction of the cost on long words; past the
// library's 32-bit pen (words of millions of characters) they stay right.
//
// SDL3_ttf asks HarfBuzz's FreeType functions for glyph advances through a
// cache of 256 slots keyed by glyph number: glyphs that share a slot push
// each other out, and each miss loads and hints the glyph again.  This font
// keeps every advance, character lookup and glyph box it has loaded.  It also
// says where the shaping of a text may be broken (HarfBuzz's safe-to-break),
// so that the size of a prefix can be read off the shaping of the whole.
#pragma once

#include <SDL3_ttf/SDL_ttf.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lumra {

class MeasuringFont {
public:
    // A face read from the font file `data` (which must stay in place while
    // this lives) at the size and resolution `twin` was opened at; null when
    // FreeType or HarfBuzz cannot make it.  The twin must outlive this font.
    static std::unique_ptr<MeasuringFont> open(const void* data, size_t size, TTF_Font* twin);
    ~MeasuringFont();
    MeasuringFont(const MeasuringFont&) = delete;
    MeasuringFont& operator=(const MeasuringFont&) = delete;

    // Shapes `text` as the twin would with its script set to `script`
    // (an ISO 15924 tag; 0 leaves the script to the guess).  False when the
    // twin has settings this font does not copy (style, outline, hinting,
    // size), the text is not laid out left to right, or a glyph cannot be
    // loaded, or the font is distrusted: the caller then measures with the
    // twin.
    bool shape(std::string_view text, uint32_t script);

    // Marks this font as having measured differently from its twin: it
    // shapes nothing from then on.
    void distrust() { trusted_ = false; }
    bool trusted() const { return trusted_; }

    // The measures below are those of the text shaped last from byte `from`
    // on, as if that rest were shaped on its own.  They are false when the
    // shaping may not be broken at `from` (0 can always be broken) or at the
    // end asked for.

    // TTF_MeasureString's count of bytes that fit in `max_width` pixels (at
    // least 1), in *n.
    bool fit(size_t from, int max_width, size_t* n) const;

    // TTF_GetStringSize of the `bytes` bytes at `from`.
    bool part_size(size_t from, size_t bytes, int* w, int* h) const;

    // Whether the next answer is to be checked against the twin's; true for
    // the first few answers of a font.
    bool take_check();

    // Frees the shapings kept for reuse and the shaping buffer's storage,
    // which a document's long words can grow to hundreds of megabytes; the
    // glyph tables stay.  The measures above are false until the next shape().
    void release_shapings();
    // Bytes the kept shapings and the shaping buffer hold.
    size_t shaping_bytes() const;

private:
    MeasuringFont() = default;

    // A glyph's box as SDL3_ttf keeps it: left and top bearings, width and
    // rows in whole pixels.
    struct Box {
        int left = 0;
        int top = 0;
        int width = 0;
        int rows = 0;
        bool loaded = false;
    };
    // One shaped glyph, positions in 26.6 units: the pen before it, which
    // passes 2^31 on a word of a few million characters, and where it is
    // drawn from there.  The pen never moves vertically: shape() declines
    // text that would move it.
    struct Glyph {
        const Box* box = nullptr;
        int64_t pen_x = 0;
        uint32_t cluster = 0;
        int32_t advance = 0;
        int32_t x_offset = 0;
        int32_t y_offset = 0;
        bool unsafe_to_break = false;
    };
    struct Hooks;
    // What a shaping depends on besides the text and the font.
    struct Settings {
        uint32_t script = 0;
        TTF_Direction direction = TTF_DIRECTION_INVALID;
        bool kerning = false;
        bool operator==(const Settings&) const = default;
    };

    // One shaped text; glyphs and length are those of the text whole.
    struct Shaping {
        std::string text;
        Settings settings;
        bool ok = false;
        std::vector<Glyph> glyphs;
        size_t length = 0;
        int64_t end_x = 0;  // the pen after the last glyph
    };
    // The glyphs of the current shaping from the one starting byte `from`
    // to the one starting byte `to`; false when either is no place to break.
    bool glyph_range(size_t from, size_t to, size_t* first, size_t* last) const;

    bool shape_anew(std::string_view text, const Settings& settings, Shaping& out);
    // Reads the glyphs of a shaping into `out`; false when one cannot be
    // measured.
    bool copy_glyphs(const hb_glyph_info_t* info, const hb_glyph_position_t* pos, unsigned count,
                     Shaping& out);
    // Empties a shaping, giving its storage back.
    static void forget(Shaping& s);
    // Replaces the buffer by an empty one, giving its storage back.
    bool renew_buffer();

    bool twin_is_plain() const;
    const Box* box_of(uint32_t glyph);

    TTF_Font* twin_ = nullptr;
    float points_ = 0;
    int hdpi_ = 0;
    int vdpi_ = 0;
    bool trusted_ = true;
    int checks_left_ = 16;
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
    hb_font_t* parent_ = nullptr;  // HarfBuzz's FreeType functions on face_
    hb_font_t* font_ = nullptr;    // parent_ with its look-ups cached here
    hb_buffer_t* buffer_ = nullptr;
    size_t buffer_glyphs_ = 0;  // the most the buffer has held since it was made
    int ascent_ = 0;
    int height_ = 0;
    // Glyph + 1 per BMP character, 0: not looked up; in pages made on first
    // use, as a text uses few of them.
    static constexpr size_t kBmpChars = 0x10000;
    static constexpr size_t kNominalPage = 256;
    std::unique_ptr<uint32_t[]> nominal_[kBmpChars / kNominalPage];
    std::vector<int32_t> advances_;  // per glyph, INT32_MIN: not looked up
    std::vector<Box> boxes_;         // per glyph
    // The last texts shaped, reused in turn: cutting a long word of one
    // repeated character asks for the same few texts at every line.
    Shaping shapings_[8];
    size_t next_shaping_ = 0;
    const Shaping* current_ = nullptr;
};

}  // namespace lumra
