#include "render/text_cache.h"

namespace lumra {

namespace {

// Past this many remembered texts the cache starts over, so that memory
// stays bounded on documents with very many distinct words.
constexpr size_t kMaxEntries = 1u << 20;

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

int TextSizeCache::width(TTF_Font* font, std::string_view text)
{
    if (!font || text.empty()) return 0;
    const Entry& e = lookup(font, text, TTF_STYLE_NORMAL);
    return e.ok ? e.w : 0;
}

bool TextSizeCache::size(TTF_Font* font, std::string_view text, int style, int* w, int* h)
{
    *w = 0;
    *h = 0;
    if (!font || text.empty()) return false;
    const Entry& e = lookup(font, text, style);
    if (!e.ok || e.w <= 0 || e.h <= 0) return false;
    *w = e.w;
    *h = e.h;
    return true;
}

void TextSizeCache::clear()
{
    tables_.clear();
    entries_ = 0;
}

}  // namespace lumra
