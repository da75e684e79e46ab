#include "render/text_cache.h"

namespace lumra {

namespace {

// Past this many remembered texts the cache starts over, so that memory
// stays bounded on documents with very many distinct words.
constexpr size_t kMaxEntries = 1u << 19;

}  // namespace

const TextSizeCache::Entry& TextSizeCache::lookup(TTF_Font* font, std::string_view text, int style)
{
    Table* table = nullptr;
    for (Table& t : tables_) {
        if (t.font == font && t.style == style) {
            table = &t;
            break;
        }
    }
    if (!table) {
        tables_.push_back(Table{font, style, {}});
        table = &tables_.back();
    }
    auto it = table->map.find(text);
    if (it != table->map.end()) return it->second;
    if (entries_ >= kMaxEntries) {
        for (Table& t : tables_) t.map.clear();
        entries_ = 0;
    }
    Entry e;
    if (style != TTF_STYLE_NORMAL) TTF_SetFontStyle(font, static_cast<TTF_FontStyleFlags>(style));
    e.ok = TTF_GetStringSize(font, text.data(), text.size(), &e.w, &e.h);
    if (style != TTF_STYLE_NORMAL) TTF_SetFontStyle(font, TTF_STYLE_NORMAL);
    ++entries_;
    return table->map.emplace(std::string(text), e).first->second;
}

TextSizeCache::Measure TextSizeCache::measure(TTF_Font* font, std::string_view text, int style)
{
    if (!font || text.empty()) return Measure{};
    return lookup(font, text, style);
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

void TextSizeCache::clear()
{
    tables_.clear();
    entries_ = 0;
}

}  // namespace lumra
