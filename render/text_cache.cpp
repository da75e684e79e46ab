/*
 * Caches text sizes by font, style and text in an open-addressed table with linear probing, whose
 * texts lie back to back in keys_. measure() turns the font and style into a small source index
 * through source_of, hashes the text together with that index, and either returns the stored slot
 * or measures through measure_new and inserts. The table doubles before it passes half full. When
 * the entry or key-byte limit is reached it is wiped, but keeps its size and its sources; clear()
 * drops the sources too.
 */
#include "render/text_cache.h"

#include "render/text_metrics.h"

#include <cstring>

namespace lumra {

namespace {

// Past this many bytes of remembered texts the cache starts over too.
constexpr size_t kMaxKeyBytes = size_t{64} << 20;
constexpr size_t kFirstSlots = 1024;

uint64_t mix(uint64_t h)
{
    h ^= h >> 32;
    h *= 0xd6e8feb86659fd93ull;
    h ^= h >> 32;
    return h;
}

uint64_t load8(const char* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

uint32_t load4(const char* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Eight bytes at a time, the last eight read overlapping the ones before;
// texts are mostly short words, read with no call to a copy routine.
uint64_t hash_text(std::string_view text, uint16_t source)
{
    const char* p = text.data();
    const size_t n = text.size();
    // Mixing in the length and the source makes the same bytes under another font or style hash
    // apart.
    uint64_t h = 0x9e3779b97f4a7c15ull ^ (n * 0x100000001b3ull) ^ source;
    if (n >= 8) {
        // For n = 10 the loop reads bytes 0 to 7, then the final load covers bytes 2 to 9; for n =
        // 8 the loop is skipped and one load covers all eight.
        for (size_t i = 0; i + 8 < n; i += 8) h = mix(h ^ load8(p + i));
        return mix(h ^ load8(p + n - 8) ^ 0xff);
    }
    uint64_t tail = 0;
    if (n >= 4) {
        tail = load4(p) | static_cast<uint64_t>(load4(p + n - 4)) << 32;
    } else if (n > 0) {
        const auto byte = [&](size_t i) { return static_cast<uint64_t>(static_cast<unsigned char>(p[i])); };
        // For 1 to 3 bytes the first, middle and last bytes are used; for n = 1 all three are byte
        // 0.
        tail = byte(0) | byte(n / 2) << 8 | byte(n - 1) << 16;
    }
    return mix(h ^ tail ^ 0xff);
}

TextSizeCache::Measure measure_with_library(TTF_Font* font, std::string_view text, int style)
{
    TextSizeCache::Measure m;
    // The style is set only for this call and put back to normal, so callers find the font in the
    // normal style.
    if (style != TTF_STYLE_NORMAL) TTF_SetFontStyle(font, static_cast<TTF_FontStyleFlags>(style));
    m.ok = TTF_GetStringSize(font, text.data(), text.size(), &m.w, &m.h);
    if (style != TTF_STYLE_NORMAL) TTF_SetFontStyle(font, TTF_STYLE_NORMAL);
    return m;
}

uint32_t tag_of(uint64_t hash)
{
    // Setting the low bit keeps a used slot's tag non-zero, since tag 0 marks an empty slot.
    return static_cast<uint32_t>(hash >> 32) | 1u;
}

}  // namespace

uint16_t TextSizeCache::source_of(TTF_Font* font, int style)
{
    if (last_source_ < sources_.size() && sources_[last_source_].font == font &&
        sources_[last_source_].style == style)
        return last_source_;
    last_source_ = find_source(font, style);
    return last_source_;
}

uint16_t TextSizeCache::find_source(TTF_Font* font, int style)
{
    for (size_t i = 0; i < sources_.size(); ++i)
        if (sources_[i].font == font && sources_[i].style == style) return static_cast<uint16_t>(i);
    sources_.push_back(Source{font, style});
    return static_cast<uint16_t>(sources_.size() - 1);
}

bool TextSizeCache::same_key(const Slot& s, uint32_t tag, uint16_t source,
                             std::string_view text) const
{
    return s.tag == tag && s.source == source && s.key_len == text.size() &&
           std::memcmp(keys_.data() + s.key_at, text.data(), text.size()) == 0;
}

size_t TextSizeCache::find(uint64_t hash, uint16_t source, std::string_view text) const
{
    // The mask holds because the slot count starts at kFirstSlots and only doubles. The probe ends
    // because measure grows the table before it is half full.
    const size_t mask = slots_.size() - 1;
    const uint32_t tag = tag_of(hash);
    size_t i = static_cast<size_t>(hash) & mask;
    while (slots_[i].tag != 0 && !same_key(slots_[i], tag, source, text)) i = (i + 1) & mask;
    return i;
}

void TextSizeCache::grow()
{
    std::vector<Slot> old(slots_.empty() ? kFirstSlots : 2 * slots_.size());
    old.swap(slots_);
    for (const Slot& s : old) {
        if (s.tag == 0) continue;
        const std::string_view key(keys_.data() + s.key_at, s.key_len);
        // Texts keep their offsets in keys_, so only the slots are rehashed.
        slots_[find(hash_text(key, s.source), s.source, key)] = s;
    }
}

void TextSizeCache::forget_measures()
{
    // The table size and sources_ are kept; only measures and key bytes go.
    slots_.assign(slots_.size(), Slot{});
    keys_.clear();
    entries_ = 0;
}

TextSizeCache::Measure TextSizeCache::measure(TTF_Font* font, std::string_view text, int style)
{
    if (!font || text.empty()) return Measure{};
    // A text too long for a slot's offsets is measured every time.
    if (text.size() > kMaxKeyBytes) return measure_with_library(font, text, style);
    const uint16_t source = source_of(font, style);
    const uint64_t hash = hash_text(text, source);
    if (slots_.empty()) grow();
    size_t i = find(hash, source, text);
    if (slots_[i].tag != 0) return Measure{slots_[i].w, slots_[i].h, slots_[i].ok};

    const Measure m = measure_new(source, text);
    if (entries_ >= max_entries_ || keys_.size() + text.size() > kMaxKeyBytes) {
        forget_measures();
        // Wiping empties the probe chain, so the slot found earlier may no longer be the first
        // free one.
        i = find(hash, source, text);
    }
    // With 1024 slots and 512 entries, 2 × 513 = 1026 > 1024, so the table doubles to 2048 before
    // the 513th insert.
    if (2 * (entries_ + 1) > slots_.size()) {
        grow();
        i = find(hash, source, text);
    }
    Slot s;
    s.w = m.w;
    s.h = m.h;
    s.ok = m.ok;
    s.tag = tag_of(hash);
    s.source = source;
    // keys_ never passes kMaxKeyBytes, so its offsets fit in 32 bits.
    s.key_at = static_cast<uint32_t>(keys_.size());
    s.key_len = static_cast<uint32_t>(text.size());
    keys_.insert(keys_.end(), text.begin(), text.end());
    slots_[i] = s;
    ++entries_;
    return m;
}

int TextSizeCache::width(TTF_Font* font, std::string_view text)
{
    return measure(font, text, TTF_STYLE_NORMAL).width();
}

bool TextSizeCache::size(TTF_Font* font, std::string_view text, int style, int* w, int* h)
{
    const Measure m = measure(font, text, style);
    *w = m.renderable() ? m.w : 0;
    *h = m.renderable() ? m.h : 0;
    return m.renderable();
}

TextSizeCache::Measure TextSizeCache::measure_new(uint16_t source, std::string_view text)
{
    Source& s = sources_[source];
    // The twin is sought once per normal-style source, even when the lookup returns none.
    if (s.style == TTF_STYLE_NORMAL && twins_ && !s.twin_sought) {
        s.twin = twins_(twins_owner_, s.font);
        s.twin_sought = true;
    }
    Measure m;
    if (s.twin && size_with_twin(*s.twin, s.font, text, &m.w, &m.h)) {
        m.ok = true;
        return m;
    }
    return measure_with_library(s.font, text, s.style);
}

void TextSizeCache::clear()
{
    // Dropping sources_ releases every stored font pointer, which is what lets fonts be closed
    // after clear().
    sources_.clear();
    last_source_ = 0;
    slots_.clear();
    keys_.clear();
    entries_ = 0;
}

}  // namespace lumra
