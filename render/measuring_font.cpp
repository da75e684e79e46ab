/*
 * Measures shaped text as SDL3_ttf would size it, using a second FreeType face opened from the
 * same font bytes and shaped with HarfBuzz. open() copies the twin TTF_Font's size, DPI, ascent
 * and height, and routes HarfBuzz's glyph and advance lookups through lazily filled caches.
 * shape() selects a shaping, and fit(), part_size() and glyph_range() then read that selected
 * shaping, so it must be called first. Shapings sit in a fixed ring and are reused when the same
 * text and settings return. shape() refuses while the twin's settings differ from those copied at
 * open.
 */
#include "render/measuring_font.h"

#include <hb-ft.h>

#include <algorithm>
#include <climits>
#include <cmath>

namespace lumra {

namespace {

// SDL3_ttf's rounding of 26.6 units to whole pixels.
int64_t floor_px(int64_t v)
{
    // Clearing the six fraction bits before dividing makes negative values round down too: -1
    // gives -64 / 64 = -1, and 130 gives 2.
    return (v & -64) / 64;
}

int64_t ceil_px(int64_t v)
{
    // Adding 63 first rounds up: 65 gives 2, while 64 stays 1.
    return floor_px(v + 63);
}

int clamp_to_int(int64_t v)
{
    // The value saturates rather than wraps when a 64-bit result leaves int range.
    return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX));
}

// Shapings and buffers of up to this many glyphs are kept between texts:
// enough for the chunks that long words are cut from.
constexpr size_t kKeptGlyphs = size_t{1} << 16;

// The box SDL3_ttf grows over the glyphs it measures, from the origin and
// the font's height; positions are taken relative to a pen position.
struct Bounds {
    // All four bounds start at zero, so the origin is always inside the box; part_size raises maxy
    // to the font height.
    int64_t minx = 0;
    int64_t maxx = 0;
    int64_t miny = 0;
    int64_t maxy = 0;

    template <class Glyph>
    void add(const Glyph& g, int64_t base_x, int ascent)
    {
        // This is the pixel x of the bitmap's left edge: the pen plus its offset relative to
        // base_x, floored, plus the bitmap's left bearing.
        const int64_t px = floor_px(g.pen_x + g.x_offset - base_x) + g.box->left;
        // Rows grow downward: the ascent in 26.6 units less the y offset gives the baseline row,
        // and the bitmap's top lies top rows above it.
        const int64_t py = floor_px(int64_t{ascent} * 64 - g.y_offset) - g.box->top;
        minx = std::min(minx, px);
        maxx = std::max(maxx, px + g.box->width);
        miny = std::min(miny, py);
        maxy = std::max(maxy, py + g.box->rows);
    }
    // The width with the pen ending at `pen_x` (relative), as SDL3_ttf counts it.
    int64_t width(int64_t pen_x) const { return std::max(maxx, floor_px(pen_x)) - minx; }
};

// Zero, so that a fresh page of nominal glyphs reads as not looked up.
constexpr uint32_t kNotLookedUp = 0;
// This marks a code point the parent font has no glyph for, so it is not looked up again.
constexpr uint32_t kMissing = UINT32_MAX;

// The character map SDL3_ttf picks: UCS-4 first, then the 16-bit Unicode and
// symbol maps.
void select_charmap(FT_Face face)
{
    FT_CharMap found = nullptr;
    for (int i = 0; i < face->num_charmaps && !found; ++i) {
        const FT_CharMap m = face->charmaps[i];
        // The first pass looks only for the UCS-4 map, so that map wins over any 16-bit map listed
        // before it.
        if (m->platform_id == 3 && m->encoding_id == 10) found = m;
    }
    // The second pass runs only when nothing was found and takes the first map of any listed kind.
    for (int i = 0; i < face->num_charmaps && !found; ++i) {
        const FT_CharMap m = face->charmaps[i];
        if ((m->platform_id == 3 && (m->encoding_id == 1 || m->encoding_id == 0)) ||
            (m->platform_id == 2 && m->encoding_id == 1) || m->platform_id == 0)
            found = m;
    }
    // When no listed map exists, the face keeps the map FreeType chose.
    if (found) FT_Set_Charmap(face, found);
}

}  // namespace

// HarfBuzz calls these on the cached font; whatever they do not answer goes
// to the parent, HarfBuzz's FreeType functions.
struct MeasuringFont::Hooks {
    static hb_bool_t nominal(hb_font_t* font, void* data, hb_codepoint_t cp, hb_codepoint_t* glyph,
                             void*)
    {
        auto* self = static_cast<MeasuringFont*>(data);
        // Code points at or above kBmpChars are not cached and go to the parent on every call.
        if (cp >= kBmpChars) return hb_font_get_nominal_glyph(hb_font_get_parent(font), cp, glyph);
        std::unique_ptr<uint32_t[]>& page = self->nominal_[cp / kNominalPage];
        // A page is allocated the first time one of its code points is asked for. make_unique
        // zero-fills it, so every slot starts as kNotLookedUp.
        if (!page) page = std::make_unique<uint32_t[]>(kNominalPage);
        uint32_t& slot = page[cp % kNominalPage];
        if (slot == kNotLookedUp) {
            hb_codepoint_t g = 0;
            // Glyphs are stored plus one so that glyph 0 is not mistaken for kNotLookedUp; glyph 0
            // is kept as 1 and returned as 0.
            slot = hb_font_get_nominal_glyph(hb_font_get_parent(font), cp, &g) ? g + 1 : kMissing;
        }
        if (slot == kMissing) return false;
        *glyph = slot - 1;
        return true;
    }

    static unsigned nominals(hb_font_t* font, void* data, unsigned count, const hb_codepoint_t* cps,
                             unsigned cp_stride, hb_codepoint_t* glyphs, unsigned glyph_stride, void*)
    {
        for (unsigned i = 0; i < count; ++i) {
            // Mapping stops at the first code point without a glyph and returns how many were
            // mapped before it.
            if (!nominal(font, data, *cps, glyphs, nullptr)) return i;
            // The strides are in bytes, so the pointers are stepped through char casts.
            cps = reinterpret_cast<const hb_codepoint_t*>(reinterpret_cast<const char*>(cps) + cp_stride);
            glyphs = reinterpret_cast<hb_codepoint_t*>(reinterpret_cast<char*>(glyphs) + glyph_stride);
        }
        return count;
    }

    static hb_position_t advance(hb_font_t* font, void* data, hb_codepoint_t glyph, void*)
    {
        auto* self = static_cast<MeasuringFont*>(data);
        // Glyph ids beyond the face's glyph count are not cached.
        if (glyph >= self->advances_.size()) return hb_font_get_glyph_h_advance(hb_font_get_parent(font), glyph);
        int32_t& slot = self->advances_[glyph];
        // INT32_MIN marks an advance not yet asked for, and open() fills every slot with it.
        if (slot == INT32_MIN) slot = hb_font_get_glyph_h_advance(hb_font_get_parent(font), glyph);
        return slot;
    }

    static void advances(hb_font_t* font, void* data, unsigned count, const hb_codepoint_t* glyphs,
                         unsigned glyph_stride, hb_position_t* out, unsigned out_stride, void*)
    {
        for (unsigned i = 0; i < count; ++i) {
            *out = advance(font, data, *glyphs, nullptr);
            glyphs = reinterpret_cast<const hb_codepoint_t*>(reinterpret_cast<const char*>(glyphs) + glyph_stride);
            out = reinterpret_cast<hb_position_t*>(reinterpret_cast<char*>(out) + out_stride);
        }
    }
};

std::unique_ptr<MeasuringFont> MeasuringFont::open(const void* data, size_t size, TTF_Font* twin)
{
    // A null or empty font, or a missing twin, gives null. Every later failure also returns null,
    // and the destructor frees whatever had been made by then.
    if (!data || size == 0 || !twin) return nullptr;
    std::unique_ptr<MeasuringFont> f(new MeasuringFont());
    f->twin_ = twin;
    f->points_ = TTF_GetFontSize(twin);
    int hdpi = 0;
    int vdpi = 0;
    if (f->points_ <= 0 || !TTF_GetFontDPI(twin, &hdpi, &vdpi)) return nullptr;
    f->hdpi_ = hdpi;
    f->vdpi_ = vdpi;
    if (FT_Init_FreeType(&f->library_) != 0) return nullptr;
    if (FT_New_Memory_Face(f->library_, static_cast<const FT_Byte*>(data), static_cast<FT_Long>(size), 0,
                           &f->face_) != 0 ||
        !FT_IS_SCALABLE(f->face_))
        return nullptr;
    select_charmap(f->face_);
    // The size is converted to 26.6 units; for example, 12.5 points gives 800.
    const FT_F26Dot6 points = static_cast<FT_F26Dot6>(std::lround(f->points_ * 64));
    if (FT_Set_Char_Size(f->face_, 0, points, static_cast<FT_UInt>(hdpi), static_cast<FT_UInt>(vdpi)) != 0)
        return nullptr;
    f->parent_ = hb_ft_font_create(f->face_, nullptr);
    hb_ft_font_set_load_flags(f->parent_, FT_LOAD_DEFAULT | FT_LOAD_TARGET_NORMAL);
    hb_ft_font_changed(f->parent_);
    // The sub font inherits the parent's FreeType functions. Only the four hooks set below
    // override them, with this object passed as their data.
    f->font_ = hb_font_create_sub_font(f->parent_);
    hb_font_funcs_t* funcs = hb_font_funcs_create();
    hb_font_funcs_set_nominal_glyph_func(funcs, Hooks::nominal, nullptr, nullptr);
    hb_font_funcs_set_nominal_glyphs_func(funcs, Hooks::nominals, nullptr, nullptr);
    hb_font_funcs_set_glyph_h_advance_func(funcs, Hooks::advance, nullptr, nullptr);
    hb_font_funcs_set_glyph_h_advances_func(funcs, Hooks::advances, nullptr, nullptr);
    hb_font_funcs_make_immutable(funcs);
    hb_font_set_funcs(f->font_, funcs, f.get(), nullptr);
    // The font holds its own reference to funcs, so dropping this one does not free them.
    hb_font_funcs_destroy(funcs);
    if (!f->renew_buffer()) return nullptr;
    f->ascent_ = TTF_GetFontAscent(twin);
    f->height_ = TTF_GetFontHeight(twin);
    const size_t glyphs = static_cast<size_t>(std::max<FT_Long>(f->face_->num_glyphs, 0));
    // The caches are sized by the face's glyph count. A negative count leaves them empty, so
    // advances then come from the parent and box_of finds no box.
    f->advances_.assign(glyphs, INT32_MIN);
    f->boxes_.assign(glyphs, Box{});
    return f;
}

MeasuringFont::~MeasuringFont()
{
    if (buffer_) hb_buffer_destroy(buffer_);
    if (font_) hb_font_destroy(font_);
    if (parent_) hb_font_destroy(parent_);
    if (face_) FT_Done_Face(face_);
    if (library_) FT_Done_FreeType(library_);
}

bool MeasuringFont::twin_is_plain() const
{
    int hdpi = -1;
    int vdpi = -1;
    // The library reports the face's own weight and slant as styles, but
    // only adds those the face lacks.
    int own = 0;
    if (face_->style_flags & FT_STYLE_FLAG_BOLD) own |= TTF_STYLE_BOLD;
    if (face_->style_flags & FT_STYLE_FLAG_ITALIC) own |= TTF_STYLE_ITALIC;
    // The remaining checks compare the twin with what open() copied, so a twin that is resized,
    // re-hinted, outlined or switched to SDF afterwards makes shape() refuse.
    return (TTF_GetFontStyle(twin_) & ~own & (TTF_STYLE_BOLD | TTF_STYLE_ITALIC)) == 0 &&
           TTF_GetFontOutline(twin_) == 0 && TTF_GetFontHinting(twin_) == TTF_HINTING_NORMAL &&
           !TTF_GetFontSDF(twin_) && TTF_GetFontSize(twin_) == points_ &&
           TTF_GetFontAscent(twin_) == ascent_ && TTF_GetFontHeight(twin_) == height_ &&
           TTF_GetFontDPI(twin_, &hdpi, &vdpi) && hdpi == hdpi_ && vdpi == vdpi_;
}

const MeasuringFont::Box* MeasuringFont::box_of(uint32_t glyph)
{
    if (glyph >= boxes_.size()) return nullptr;
    Box& b = boxes_[glyph];
    if (b.loaded) return &b;
    // Glyphs load with the same flags as the HarfBuzz parent, and colour loading is added for SVG
    // faces.
    FT_Int32 flags = FT_LOAD_DEFAULT | FT_LOAD_TARGET_NORMAL;
    if (FT_HAS_SVG(face_)) flags |= FT_LOAD_COLOR;
    if (FT_Load_Glyph(face_, glyph, flags) != 0) return nullptr;
    const FT_GlyphSlot slot = face_->glyph;
    b.left = slot->bitmap_left;
    b.top = slot->bitmap_top;
    b.rows = static_cast<int>(slot->bitmap.rows);
    b.width = static_cast<int>(slot->bitmap.width);
    // When the slot carries no bitmap box, the outline metrics are used, rounded outward: a
    // bearing of 70 and a width of 500 in 26.6 units give left 1 and right ceil_px(570) = 9.
    if (b.left == 0 && b.top == 0 && b.rows == 0 && b.width == 0) {
        const FT_Glyph_Metrics& m = slot->metrics;
        const int minx = clamp_to_int(floor_px(static_cast<int32_t>(m.horiBearingX)));
        const int maxx = clamp_to_int(ceil_px(static_cast<int32_t>(m.horiBearingX + m.width)));
        const int maxy = clamp_to_int(floor_px(static_cast<int32_t>(m.horiBearingY)));
        // The bottom edge is the top less the rounded-up height.
        const int miny = maxy - clamp_to_int(ceil_px(static_cast<int32_t>(m.height)));
        b.left = minx;
        b.top = maxy;
        b.rows = maxy - miny;
        b.width = maxx - minx;
    }
    b.loaded = true;
    return &b;
}

bool MeasuringFont::shape(std::string_view text, uint32_t script)
{
    current_ = nullptr;
    // A refusal leaves current_ null, so fit and part_size fail until a later shape succeeds.
    if (!trusted_ || !twin_is_plain() || text.size() > static_cast<size_t>(INT_MAX)) return false;
    const Settings settings{script, TTF_GetFontDirection(twin_), TTF_GetFontKerning(twin_)};
    for (const Shaping& cached : shapings_) {
        // A cached shaping with the same text and settings is reused, and this includes failed
        // ones.
        if (cached.settings == settings && cached.text == text) {
            current_ = &cached;
            return cached.ok;
        }
    }
    Shaping& slot = shapings_[next_shaping_];
    // Slots are overwritten in turn, oldest first.
    next_shaping_ = (next_shaping_ + 1) % std::size(shapings_);
    // A whole word of millions of glyphs is rarely shaped twice.
    if (slot.glyphs.capacity() > kKeptGlyphs) forget(slot);
    slot.text.assign(text);
    slot.settings = settings;
    slot.ok = shape_anew(text, settings, slot);
    current_ = &slot;
    return slot.ok;
}

bool MeasuringFont::shape_anew(std::string_view text, const Settings& settings, Shaping& out)
{
    out.glyphs.clear();
    out.length = 0;
    // A buffer dropped by an earlier failed renewal is created again here.
    if (!buffer_ && !renew_buffer()) return false;
    hb_buffer_clear_contents(buffer_);
    hb_buffer_set_language(buffer_, hb_language_from_string("", -1));
    hb_buffer_set_direction(buffer_, static_cast<hb_direction_t>(settings.direction));
    hb_buffer_set_script(buffer_, hb_script_from_iso15924_tag(settings.script));
    hb_buffer_add_utf8(buffer_, text.data(), static_cast<int>(text.size()), 0, -1);
    hb_buffer_guess_segment_properties(buffer_);
    // Kerning is switched on or off for the whole text to follow the twin's setting.
    hb_feature_t kern{HB_TAG('k', 'e', 'r', 'n'), settings.kerning ? 1u : 0u, HB_FEATURE_GLOBAL_START,
                      HB_FEATURE_GLOBAL_END};
    // The largest glyph count seen is kept for shaping_bytes. Once it passes kKeptGlyphs, the
    // buffer is replaced after copying so that its memory is returned.
    buffer_glyphs_ = std::max<size_t>(buffer_glyphs_, hb_buffer_get_length(buffer_));
    hb_shape(font_, buffer_, &kern, 1);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer_, &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer_, &count);
    buffer_glyphs_ = std::max<size_t>(buffer_glyphs_, count);
    const bool ok = copy_glyphs(info, pos, count, out);
    if (buffer_glyphs_ > kKeptGlyphs) renew_buffer();
    if (!ok) return false;
    out.length = text.size();
    return true;
}

bool MeasuringFont::copy_glyphs(const hb_glyph_info_t* info, const hb_glyph_position_t* pos, unsigned count,
                                Shaping& out)
{
    // A first glyph outside cluster 0 means glyph order does not follow byte order, as in
    // right-to-left output, and such a shaping is refused.
    if (count > 0 && info[0].cluster != 0) return false;
    std::vector<Glyph>& glyphs = out.glyphs;
    glyphs.resize(count);
    int64_t x = 0;
    for (unsigned i = 0; i < count; ++i) {
        Glyph& g = glyphs[i];
        g.box = box_of(info[i].codepoint);
        // A glyph with no box, or any vertical advance, fails the whole shaping and leaves it
        // empty.
        if (!g.box || pos[i].y_advance != 0) {
            glyphs.clear();
            return false;
        }
        // pen_x is the sum of all earlier advances, in 26.6 units.
        g.pen_x = x;
        g.cluster = info[i].cluster;
        g.advance = pos[i].x_advance;
        g.x_offset = pos[i].x_offset;
        g.y_offset = pos[i].y_offset;
        g.unsafe_to_break = (hb_glyph_info_get_glyph_flags(&info[i]) & HB_GLYPH_FLAG_UNSAFE_TO_BREAK) != 0;
        x += pos[i].x_advance;
    }
    out.end_x = x;
    return true;
}

bool MeasuringFont::renew_buffer()
{
    if (buffer_) hb_buffer_destroy(buffer_);
    buffer_ = hb_buffer_create();
    buffer_glyphs_ = 0;
    // When allocation fails, buffer_ is left null, so the next shape_anew tries again.
    if (hb_buffer_allocation_successful(buffer_)) return true;
    hb_buffer_destroy(buffer_);
    buffer_ = nullptr;
    return false;
}

void MeasuringFont::forget(Shaping& s)
{
    // Assigning an empty string would keep the old one's storage.
    Shaping none;
    std::swap(s, none);
}

void MeasuringFont::release_shapings()
{
    for (Shaping& s : shapings_) forget(s);
    next_shaping_ = 0;
    current_ = nullptr;
    renew_buffer();
}

size_t MeasuringFont::shaping_bytes() const
{
    // The estimate counts the buffer's largest glyph count times its two per-glyph records, plus
    // each kept text's heap storage and glyph vector. Texts that fit in the string's inline
    // storage add nothing.
    size_t bytes = buffer_glyphs_ * (sizeof(hb_glyph_info_t) + sizeof(hb_glyph_position_t));
    const size_t inline_chars = std::string().capacity();
    for (const Shaping& s : shapings_) {
        if (s.text.capacity() > inline_chars) bytes += s.text.capacity();
        bytes += s.glyphs.capacity() * sizeof(Glyph);
    }
    return bytes;
}

bool MeasuringFont::glyph_range(size_t from, size_t to, size_t* first, size_t* last) const
{
    // This fails with no successful shaping, an empty range, or a range past the end of the text.
    if (!current_ || !current_->ok || from >= to || to > current_->length) return false;
    const std::vector<Glyph>& glyphs = current_->glyphs;
    // Clusters never decrease in left-to-right text.
    const auto starting = [&](size_t at) {
        return static_cast<size_t>(std::lower_bound(glyphs.begin(), glyphs.end(), at,
                                                    [](const Glyph& g, size_t b) { return g.cluster < b; }) -
                                   glyphs.begin());
    };
    const auto breakable = [&](size_t at, size_t index) {
        // Past the last glyph, a break exists only at the end of the text.
        if (index == glyphs.size()) return at == current_->length;
        // Otherwise a break needs a glyph that starts exactly at that byte and is not marked
        // unsafe to break; byte 0 always qualifies.
        return glyphs[index].cluster == at && (at == 0 || !glyphs[index].unsafe_to_break);
    };
    *first = starting(from);
    *last = to == current_->length ? glyphs.size() : starting(to);
    // Both ends must be breakable, so a range that cuts through a cluster fails.
    return breakable(from, *first) && breakable(to, *last);
}

bool MeasuringFont::fit(size_t from, int max_width, size_t* n) const
{
    size_t first = 0;
    size_t last = 0;
    if (!current_ || !glyph_range(from, current_->length, &first, &last)) return false;
    const std::vector<Glyph>& glyphs = current_->glyphs;
    // Widths are measured from the first glyph's pen, so a part starting mid-text is measured as
    // if drawn on its own.
    const int64_t base_x = first < glyphs.size() ? glyphs[first].pen_x : current_->end_x;
    Bounds b;
    int64_t x = 0;
    for (size_t i = first; i < last; ++i) {
        const Glyph& g = glyphs[i];
        b.add(g, base_x, ascent_);
        x += g.advance;
        // The loop stops at the first glyph that pushes the width past max_width and returns the
        // bytes before that glyph's cluster; for example, from 4 with the cluster at 10, n is 6.
        // When the first glyph is already too wide, n is 0.
        if (b.width(x) > max_width) {
            *n = g.cluster - from;
            return true;
        }
    }
    *n = current_->length - from;
    return true;
}

bool MeasuringFont::part_size(size_t from, size_t bytes, int* w, int* h) const
{
    size_t first = 0;
    size_t last = 0;
    if (!glyph_range(from, from + bytes, &first, &last)) return false;
    const std::vector<Glyph>& glyphs = current_->glyphs;
    const int64_t base_x = glyphs[first].pen_x;
    Bounds b;
    // The box always covers 0 to height_, and it grows only for glyphs reaching beyond that.
    b.maxy = height_;
    for (size_t i = first; i < last; ++i) b.add(glyphs[i], base_x, ascent_);
    // The width runs to the pen of the glyph after the part, or to the end of the text.
    const int64_t end_x = last < glyphs.size() ? glyphs[last].pen_x : current_->end_x;
    *w = clamp_to_int(b.width(end_x - base_x));
    *h = clamp_to_int(b.maxy - b.miny);
    return true;
}

bool MeasuringFont::take_check()
{
    // Each call uses one check from checks_left_, and once it reaches zero every call returns
    // false.
    if (checks_left_ == 0) return false;
    --checks_left_;
    return true;
}

}  // namespace lumra
