// Fitting and rendering text with SDL3_ttf, with the library's special
// values kept out of reach: a length of 0 or a maximum width of 0 never
// reaches a call that would read them as "up to the NUL" or "no limit".
// Widths and sizes are measured through TextSizeCache (text_cache.h).
#pragma once

#include <SDL3/SDL.h>
#include <SDL3_ttf/SDL_ttf.h>

#include "document/utf8.h"
#include "render/measuring_font.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lumra {

// Number of bytes of `text` that fit in `max_width` pixels; 0 for a width of
// 0 or less, no bytes, no font or a failed measure.
size_t fit_bytes(TTF_Font* font, std::string_view text, int max_width);

// TTF_GetStringSize of `text` in `font` in the normal style, taken from
// `twin`, the font's measuring twin; false when the twin declines (the text
// is not shaped left to right, say) or has been distrusted.  The twin's first
// answers are also measured with the library, as LineFitter does, for texts
// of up to kWholeMeasureBytes: on words of millions of characters the
// library's pen overflows, and the twin's width is the true one.
bool size_with_twin(MeasuringFont& twin, TTF_Font* font, std::string_view text, int* w, int* h);

// Renders `text` in `color` with the `style` bits, leaving the font in the
// normal style; null when nothing could be rendered.
SDL_Surface* render_text(TTF_Font* font, std::string_view text, int style, SDL_Color color);

// Cuts one long text into lines from its start onwards.  fit() gives exactly
// what fit_bytes() gives for the whole rest of the text, but shapes only a
// prefix a little longer than the answer, so cutting a text of n bytes into
// lines costs O(n) instead of O(n^2) in time and in the library's memory.
//
// Shaping the prefix alone matches shaping the whole rest up to the answer
// because the prefix is shaped with the script the library would guess for
// the whole rest, and it reaches well past the first character that does not
// fit, beyond the reach of a font's contextual rules.
//
// Right-to-left text is measured from its far end, so a prefix's glyphs sit
// shifted by the width of the text it leaves out.  The program's faces
// advance every glyph by whole pixels, which the shift keeps, except the
// spaces the shaper makes up for characters they lack (thin, en, em and the
// like), whose fractions add up.  Such a prefix is therefore shaped with
// those left-out spaces appended, each kind as many times modulo 64 (one
// pixel in 26.6 units), beyond the reach of contextual rules.  A space
// followed by marks that hold a variation selector is not made up, as the
// shaper does not normalize such a character; when the prefix ends between
// the space and its selector, it makes that space up, and the spaces
// appended make up for it too.
//
// Given a MeasuringFont twin of `font`, left-to-right text is shaped with it
// instead, in chunks of many lines: a line is answered from the chunk where
// the shaping may be broken at its start, and the size of its part is read
// off the same shaping where it may be broken at its end.  A measuring
// font's first answers are also measured with the library; should the two
// ever differ, the measuring font is distrusted and the library alone
// measures from then on.
class LineFitter {
public:
    LineFitter(TTF_Font* font, std::string_view text, MeasuringFont* measuring = nullptr)
        : font_(font), text_(text), measuring_(measuring)
    {
    }

    // fit_bytes(font, text.substr(offset), max_width).  Offsets must not
    // decrease from one call to the next and must lie on the starts of
    // characters, as the previous answers and next_char_boundary give them.
    size_t fit(size_t offset, int max_width);

    // Whether the text's width from TTF_GetStringSize exceeds `max_width`
    // (at least 1); left-to-right text that does not fit is not measured
    // whole, as its width grows with every glyph.
    bool wider_than(int max_width);

    // TTF_GetStringSize of the part the last fit() answered, when the
    // measuring font gave it; false otherwise.
    bool part_size(int* w, int* h) const;

private:
    // The ISO 15924 tag the library would guess for the text from `offset`
    // on; 0 when it holds no character of a specific script.
    uint32_t script_from(size_t offset);

    // The prefix of the rest at `offset` that fit() shapes for right-to-left
    // text: rest[0, end) and the made-up spaces after it.
    std::string_view shaped_prefix(size_t offset, size_t end);

    // fit_bytes of the rest at `offset` in `script` by the measuring font,
    // from the chunk shaped last where it serves; false when the measuring
    // font cannot answer.
    bool fit_measured(size_t offset, int max_width, uint32_t script, size_t* n);
    // Shapes a chunk from `offset` on, grown until the answer lies well
    // within it.
    bool shape_chunk(size_t offset, int max_width, uint32_t script, size_t* n);
    std::string_view chunk() const { return text_.substr(chunk_start_, chunk_end_ - chunk_start_); }
    // Whether an answer ending at `answer_end` lies beyond the reach of the
    // chunk's end.
    bool within_chunk(size_t answer_end);
    // Whether the library shapes rest[0, n) at `offset` in `script` when
    // it measures the part on its own.
    bool part_shaped_in(size_t offset, size_t n, uint32_t script);
    // Checks the measuring font's answer at `offset` against the library's.
    bool agrees(size_t offset, uint32_t script, int max_width, size_t n);

    TTF_Font* font_;
    std::string_view text_;
    MeasuringFont* measuring_;
    // The text the measuring font shaped last: [chunk_start_, chunk_end_).
    size_t chunk_start_ = 0;
    size_t chunk_end_ = 0;
    uint32_t chunk_script_ = 0;
    bool chunked_ = true;  // chunks of many lines, or one line's prefix
    size_t empty_answer_bytes_ = 0;
    bool part_known_ = false;
    int part_w_ = 0;
    int part_h_ = 0;
    // Where each kind of made-up space stands in the text, once needed.
    void find_made_up_spaces();
    std::vector<std::vector<size_t>> made_up_spaces_;
    // Spaces of those kinds that are not made up, as a variation selector
    // follows among their marks, in text order.
    struct SpaceBeforeSelector {
        size_t at = 0;
        size_t selector = 0;
        int kind = 0;
    };
    std::vector<SpaceBeforeSelector> spaces_before_selectors_;
    bool spaces_found_ = false;
    std::string shaped_;
    size_t last_answer_ = 0;
    // The first character of a specific script at or after scanned_from_
    // (npos: none up to the end), and its script.
    size_t scanned_from_ = 0;
    size_t script_at_ = 0;
    uint32_t script_ = 0;
    bool scanned_ = false;
};

// Texts up to this many bytes are measured whole: one measure of them costs
// little, and the callers keep their exact width.
constexpr size_t kWholeMeasureBytes = size_t{64} << 10;

}  // namespace lumra
