#include "render/text_metrics.h"

#include <algorithm>
#include <vector>

namespace lumra {

namespace {

// Characters past the answer that the measured prefix must still hold; a
// font's contextual rules look only a few glyphs ahead.
constexpr size_t kContextChars = 32;
// Characters of the first prefix beyond the previous answer's length.
constexpr size_t kFirstSlackChars = kContextChars + 8;
// Characters of a cluster that a prefix must hold before its context.
constexpr size_t kClusterChars = 256;
// Bytes shaped at once by the measuring font: the lines within them are
// answered from one shaping.
constexpr size_t kChunkBytes = size_t{16} << 10;

constexpr uint32_t tag(const char (&name)[5])
{
    return static_cast<uint32_t>(name[0]) << 24 | static_cast<uint32_t>(name[1]) << 16 |
           static_cast<uint32_t>(name[2]) << 8 | static_cast<uint32_t>(name[3]);
}

// From a twin's first differing answer on, the library alone measures.
void distrust_twin(MeasuringFont& twin)
{
    twin.distrust();
    SDL_Log("Text measures differ from SDL_ttf's; measuring with SDL_ttf alone");
}

// A script that does not decide the guess: Common, Inherited, Unknown, none.
bool is_neutral_script(uint32_t script)
{
    return script == 0 || script == tag("Zyyy") || script == tag("Zinh") || script == tag("Zzzz");
}

// The script of a character, 0 when it decides nothing; looked up once per
// character of the Basic Multilingual Plane.
uint32_t specific_script(uint32_t cp)
{
    if (cp < 0x80) return (cp | 0x20) >= 'a' && (cp | 0x20) <= 'z' ? tag("Latn") : 0;
    static std::vector<uint32_t> bmp;
    static std::vector<bool> known;
    if (cp > 0xFFFF) {
        const uint32_t script = TTF_GetGlyphScript(cp);
        return is_neutral_script(script) ? 0 : script;
    }
    if (bmp.empty()) {
        bmp.assign(0x10000, 0);
        known.assign(0x10000, false);
    }
    if (!known[cp]) {
        const uint32_t script = TTF_GetGlyphScript(cp);
        bmp[cp] = is_neutral_script(script) ? 0 : script;
        known[cp] = true;
    }
    return bmp[cp];
}

// Whether text guessed to be in `script` is shaped left to right: scripts
// written right to left or in no fixed direction are not.
bool shaped_left_to_right(uint32_t script)
{
    static constexpr uint32_t kNotLeftToRight[] = {
        tag("Arab"), tag("Hebr"), tag("Syrc"), tag("Thaa"), tag("Cprt"), tag("Khar"),
        tag("Phnx"), tag("Nkoo"), tag("Lydi"), tag("Avst"), tag("Armi"), tag("Phli"),
        tag("Prti"), tag("Sarb"), tag("Orkh"), tag("Samr"), tag("Mand"), tag("Merc"),
        tag("Mero"), tag("Mani"), tag("Mend"), tag("Nbat"), tag("Narb"), tag("Palm"),
        tag("Phlp"), tag("Hatr"), tag("Adlm"), tag("Rohg"), tag("Sogo"), tag("Sogd"),
        tag("Elym"), tag("Chrs"), tag("Yezi"), tag("Ougr"), tag("Gara"), tag("Hung"),
        tag("Ital"), tag("Runr"), tag("Tfng")};
    for (uint32_t t : kNotLeftToRight)
        if (t == script) return false;
    return true;
}

// Space characters that the shaper gives a width of its own (a fraction of
// the em, of the space or of a digit) when the font has no glyph for them.
constexpr uint32_t kMadeUpSpaces[] = {0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006,
                                      0x2007, 0x2008, 0x2009, 0x200A, 0x202F, 0x205F, 0x3000};
// 64 copies of one advance in 26.6 units are whole pixels.
constexpr size_t kFractionPeriod = 64;

int made_up_space_kind(uint32_t cp)
{
    for (size_t i = 0; i < std::size(kMadeUpSpaces); ++i)
        if (kMadeUpSpaces[i] == cp) return static_cast<int>(i);
    return -1;
}

bool is_variation_selector(uint32_t cp)
{
    return (cp >= 0xFE00 && cp <= 0xFE0F) || (cp >= 0xE0100 && cp <= 0xE01EF);
}

bool is_mark(uint32_t cp)
{
    const hb_unicode_general_category_t c = hb_unicode_general_category(hb_unicode_funcs_get_default(), cp);
    return c == HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK || c == HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK ||
           c == HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK;
}

// The variation selector among the marks that follow the character ending
// at `pos`, npos when there is none.  The shaper gives up normalizing a
// character with such marks, so a space it lacks is not made up there.
size_t selector_in_marks(std::string_view text, size_t pos)
{
    while (pos < text.size()) {
        const Utf8Step step = utf8_step(text, pos);
        if (!step.valid || !is_mark(step.code_point)) break;
        if (is_variation_selector(step.code_point)) return pos;
        pos += step.length;
    }
    return std::string_view::npos;
}

void append_utf8(std::string& out, uint32_t cp)
{
    if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    }
    out += static_cast<char>(0x80 | (cp & 0x3F));
}

// fit_bytes with the font's script set to `script` (0: left to the guess).
size_t fit_in_script(TTF_Font* font, std::string_view text, int max_width, uint32_t script)
{
    const uint32_t before = TTF_GetFontScript(font);
    if (script == before) return fit_bytes(font, text, max_width);
    TTF_SetFontScript(font, script);
    const size_t n = fit_bytes(font, text, max_width);
    TTF_SetFontScript(font, before);
    return n;
}

// Whether the shaper keeps `cp` in the cluster of `prev`, the character
// before it: marks, joiners, emoji modifiers and tags; a few more than it
// does, which only asks for more context.
bool continues_cluster(uint32_t cp, uint32_t prev)
{
    if (prev == 0x200D || cp == 0x200D || cp == 0x200C) return true;
    if ((cp >= 0x1F3FB && cp <= 0x1F3FF) || (cp >= 0xE0020 && cp <= 0xE007F) || cp == 0xFF9E || cp == 0xFF9F)
        return true;
    return is_mark(cp);
}

// The end of the cluster that starts at `pos`, or of its first
// kClusterChars characters.  The shaping of a cluster depends on all of it
// (its marks are reordered together), so a prefix must hold the cluster of
// an answer before its context counts; a longer cluster is a run of marks
// that no text needs, and measuring all of it at every line would cost the
// square of its length.
size_t past_cluster(std::string_view text, size_t pos)
{
    if (pos >= text.size()) return pos;
    Utf8Step step = utf8_step(text, pos);
    uint32_t prev = step.valid ? step.code_point : 0xFFFD;
    pos += step.length;
    for (size_t chars = 1; chars < kClusterChars && pos < text.size(); ++chars) {
        step = utf8_step(text, pos);
        if (!step.valid || !continues_cluster(step.code_point, prev)) break;
        prev = step.code_point;
        pos += step.length;
    }
    return pos;
}

// The byte offset `count` characters after `pos`, at most text.size().
size_t skip_chars(std::string_view text, size_t pos, size_t count)
{
    for (size_t i = 0; i < count && pos < text.size(); ++i) pos = next_char_boundary(text, pos);
    return pos;
}

// Whether a text measured up to `end` decides an answer ending at
// `answer_end` as the whole text would: the answer's cluster and the
// context after it lie before `end`.
bool settled_before(std::string_view text, size_t answer_end, size_t end)
{
    return skip_chars(text, past_cluster(text, answer_end), kContextChars) < end;
}

}  // namespace

size_t fit_bytes(TTF_Font* font, std::string_view text, int max_width)
{
    if (!font || text.empty() || max_width <= 0) return 0;
    int measured = 0;
    size_t count = 0;
    if (!TTF_MeasureString(font, text.data(), text.size(), max_width, &measured, &count)) return 0;
    return count > text.size() ? text.size() : count;
}

SDL_Surface* render_text(TTF_Font* font, std::string_view text, int style, SDL_Color color)
{
    if (!font || text.empty()) return nullptr;
    if (style != TTF_STYLE_NORMAL) TTF_SetFontStyle(font, static_cast<TTF_FontStyleFlags>(style));
    SDL_Surface* s = TTF_RenderText_Blended(font, text.data(), text.size(), color);
    if (style != TTF_STYLE_NORMAL) TTF_SetFontStyle(font, TTF_STYLE_NORMAL);
    return s;
}

uint32_t LineFitter::script_from(size_t offset)
{
    // Decoding from any character start falls into step with the decoding
    // from an earlier one, so a scan stays good until its find is passed.
    if (scanned_ && offset >= scanned_from_ && offset <= script_at_) return script_;
    scanned_ = true;
    scanned_from_ = offset;
    script_at_ = std::string_view::npos;
    script_ = 0;
    for (size_t pos = offset; pos < text_.size();) {
        const Utf8Step step = utf8_step(text_, pos);
        // An ill-formed sequence is shaped as U+FFFD, which decides nothing.
        const uint32_t script = step.valid ? specific_script(step.code_point) : 0;
        if (script != 0) {
            script_at_ = pos;
            script_ = script;
            break;
        }
        pos += step.length;
    }
    return script_;
}

size_t LineFitter::fit(size_t offset, int max_width)
{
    part_known_ = false;
    if (offset >= text_.size()) return 0;
    const std::string_view rest = text_.substr(offset);
    if (!font_ || max_width <= 0) return 0;
    const uint32_t script = script_from(offset);
    const bool left_to_right = shaped_left_to_right(script);
    size_t n = 0;
    if (left_to_right && fit_measured(offset, max_width, script, &n)) {
        last_answer_ = n;
        return n;
    }
    // Prefixes end on character starts, so that none of their text is cut.
    size_t end = std::min(rest.size(), last_answer_ + last_answer_ / 8);
    while (end < rest.size() && is_continuation_byte(static_cast<unsigned char>(rest[end]))) ++end;
    end = skip_chars(rest, end, kFirstSlackChars);
    while (end < rest.size()) {
        const std::string_view prefix = rest.substr(0, end);
        const std::string_view shaped = left_to_right ? prefix : shaped_prefix(offset, end);
        n = fit_in_script(font_, shaped, max_width, script);
        if (settled_before(prefix, n, prefix.size())) {
            last_answer_ = n;
            return n;
        }
        end = skip_chars(rest, end, end);
    }
    last_answer_ = fit_bytes(font_, rest, max_width);
    return last_answer_;
}

bool LineFitter::fit_measured(size_t offset, int max_width, uint32_t script, size_t* n)
{
    if (!measuring_) return false;
    bool served = false;
    if (offset >= chunk_start_ && offset < chunk_end_) {
        // A chunk left at a line in another script, or at one starting where
        // the shaping may not be broken, was shaped in vain; from then on
        // each line gets a short prefix of its own.
        if (chunk_script_ != script || !measuring_->shape(chunk(), script) ||
            !measuring_->fit(offset - chunk_start_, max_width, n))
            chunked_ = false;
        else
            served = within_chunk(offset + *n);
    }
    if (!served && !shape_chunk(offset, max_width, script, n)) return false;
    part_known_ = *n > 0 && part_shaped_in(offset, *n, script) &&
                  measuring_->part_size(offset - chunk_start_, *n, &part_w_, &part_h_);
    return !measuring_->take_check() || agrees(offset, script, max_width, *n);
}

bool LineFitter::shape_chunk(size_t offset, int max_width, uint32_t script, size_t* n)
{
    size_t line = last_answer_ + last_answer_ / 32;
    // An answer of 0 (one cluster wider than the line, as a long run of
    // combining marks makes) needed a long prefix, and likely does again.
    if (last_answer_ == 0) line = std::max(line, empty_answer_bytes_);
    size_t end = std::min(text_.size(), offset + (chunked_ ? std::max(kChunkBytes, line) : line));
    while (end < text_.size() && is_continuation_byte(static_cast<unsigned char>(text_[end]))) ++end;
    end = skip_chars(text_, end, kFirstSlackChars);
    for (bool grown = false;; grown = true) {
        chunk_start_ = offset;
        chunk_end_ = end;
        chunk_script_ = script;
        if (!measuring_->shape(chunk(), script)) {
            chunk_end_ = 0;
            return false;
        }
        measuring_->fit(0, max_width, n);
        if (within_chunk(offset + *n)) {
            if (*n == 0 && grown) empty_answer_bytes_ = end - offset;
            return true;
        }
        end = skip_chars(text_, end, end - offset);
    }
}

bool LineFitter::within_chunk(size_t answer_end)
{
    return chunk_end_ == text_.size() || settled_before(text_, answer_end, chunk_end_);
}

bool LineFitter::part_shaped_in(size_t offset, size_t n, uint32_t script)
{
    const uint32_t own = TTF_GetFontScript(font_);
    if (own != 0 || script == 0) return own == script;
    // Left to the guess, the part is shaped in the script of its first
    // character of a specific script.
    script_from(offset);
    return script_at_ < offset + n;
}

bool size_with_twin(MeasuringFont& twin, TTF_Font* font, std::string_view text, int* w, int* h)
{
    if (text.empty() || !twin.shape(text, 0) || !twin.part_size(0, text.size(), w, h)) return false;
    // The library's pen overflows on words of millions of characters, so
    // only shorter ones are checked.
    if (text.size() > kWholeMeasureBytes || !twin.take_check()) return true;
    int lw = 0;
    int lh = 0;
    if (TTF_GetStringSize(font, text.data(), text.size(), &lw, &lh) && lw == *w && lh == *h)
        return true;
    distrust_twin(twin);
    return false;
}

bool LineFitter::agrees(size_t offset, uint32_t script, int max_width, size_t n)
{
    // The library's answer for the part and the context beyond it, where
    // that prefix decides the answer as it does without the measuring font;
    // else for the rest of the chunk.
    const size_t end = std::min(chunk_end_, skip_chars(text_, past_cluster(text_, offset + n), kFirstSlackChars));
    std::string_view rest = text_.substr(offset, end - offset);
    size_t answer = fit_in_script(font_, rest, max_width, script);
    if (end < chunk_end_ && !settled_before(rest, answer, rest.size())) {
        rest = text_.substr(offset, chunk_end_ - offset);
        answer = fit_in_script(font_, rest, max_width, script);
    }
    bool same = answer == n;
    if (same && part_known_) {
        int w = 0;
        int h = 0;
        same = TTF_GetStringSize(font_, rest.data(), n, &w, &h) && w == part_w_ && h == part_h_;
    }
    if (!same) {
        distrust_twin(*measuring_);
        part_known_ = false;
        chunk_end_ = 0;
    }
    return same;
}

bool LineFitter::part_size(int* w, int* h) const
{
    if (!part_known_) return false;
    *w = part_w_;
    *h = part_h_;
    return true;
}

void LineFitter::find_made_up_spaces()
{
    spaces_found_ = true;
    made_up_spaces_.assign(std::size(kMadeUpSpaces), {});
    for (size_t pos = 0; pos < text_.size();) {
        const Utf8Step step = utf8_step(text_, pos);
        const int kind = step.valid ? made_up_space_kind(step.code_point) : -1;
        if (kind >= 0) {
            const size_t selector = selector_in_marks(text_, pos + step.length);
            if (selector == std::string_view::npos)
                made_up_spaces_[static_cast<size_t>(kind)].push_back(pos);
            else
                spaces_before_selectors_.push_back(SpaceBeforeSelector{pos, selector, kind});
        }
        pos += step.length;
    }
}

std::string_view LineFitter::shaped_prefix(size_t offset, size_t end)
{
    if (!spaces_found_) find_made_up_spaces();
    const std::string_view prefix = text_.substr(offset, end);
    const size_t stop = offset + end;
    // A space whose selector lies beyond the prefix is made up in the prefix
    // alone; the marks of one space never reach another.
    const SpaceBeforeSelector* cut = nullptr;
    const auto after = std::lower_bound(spaces_before_selectors_.begin(), spaces_before_selectors_.end(), stop,
                                        [](const SpaceBeforeSelector& s, size_t at) { return s.at < at; });
    if (after != spaces_before_selectors_.begin()) {
        const SpaceBeforeSelector& last = *(after - 1);
        if (last.at >= offset && last.selector >= stop) cut = &last;
    }
    shaped_.clear();
    for (size_t kind = 0; kind < made_up_spaces_.size(); ++kind) {
        const std::vector<size_t>& at = made_up_spaces_[kind];
        size_t missing = static_cast<size_t>(at.end() - std::lower_bound(at.begin(), at.end(), stop));
        // One copy too many in the prefix is made good by a period less one.
        if (cut && cut->kind == static_cast<int>(kind)) missing += kFractionPeriod - 1;
        if (missing % kFractionPeriod == 0) continue;
        if (shaped_.empty()) shaped_.assign(prefix);
        for (size_t i = 0; i < missing % kFractionPeriod; ++i) append_utf8(shaped_, kMadeUpSpaces[kind]);
    }
    return shaped_.empty() ? prefix : std::string_view(shaped_);
}

bool LineFitter::wider_than(int max_width)
{
    if (shaped_left_to_right(script_from(0))) return fit(0, max_width) < text_.size();
    int w = 0;
    int h = 0;
    return font_ && !text_.empty() && TTF_GetStringSize(font_, text_.data(), text_.size(), &w, &h) &&
           w > max_width;
}

}  // namespace lumra
