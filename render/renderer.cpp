// Construction, fonts, document and scroll state, and the style rules that
// turn a block and a span into a font, a colour and decorations.
#include "render/renderer.h"

#include <algorithm>
#include <array>


namespace lumra {

namespace {

// The scroll distance of one wheel step: scroll() moves scroll_y by this times the step count, so
// 3 steps up move it by 120.
constexpr float kWheelStep = 40.0f;

// The span's own colour, always fully opaque.
SDL_Color span_own_color(const TextSpan& span)
{
    return SDL_Color{span.color_r, span.color_g, span.color_b, 255};
}

// Nulls the handle after closing, so a second close of the same member does nothing; close_fonts()
// runs from both init() and the destructor.
void close_font(TTF_Font*& font)
{
    if (font) TTF_CloseFont(font);
    font = nullptr;
}

}  // namespace

// Lets sizes_ find the measuring twin of a TTF font: the owner pointer handed over is this
// Renderer, which the callback casts back to ask measuring_font().
Renderer::Renderer()
{
    sizes_.set_twins(
        [](const void* owner, TTF_Font* font) {
            return static_cast<const Renderer*>(owner)->measuring_font(font);
        },
        this);
}

// Piece textures go back to the cache before the cache is cleared, and both happen before the
// fonts they were drawn with are closed.
Renderer::~Renderer()
{
    clear_layout();
    textures_.clear();
    close_fonts();
}

// sizes_ and measuring_ are emptied before any TTF font closes, because each MeasuringFont keeps
// its twin font and must not outlive it.
void Renderer::close_fonts()
{
    sizes_.clear();
    measuring_.clear();
    close_font(font_regular);
    close_font(font_bold);
    close_font(font_italic);
    close_font(font_bold_italic);
    close_font(font_h1);
    close_font(font_h2);
    close_font(font_h3);
    close_font(font_h4);
    close_font(font_code);
}

// Starts from nothing on every call, so it can be called again with another renderer or base size.
// Only the regular font must open; the others may stay null and font_for_span() falls back. With a
// base of 16, h1 is 32, h2 24.8, h3 20.48, h4 17.6 and code 15.2, all from the bold file except
// code.
bool Renderer::init(SDL_Renderer* renderer, const std::string& font_dir, float base_size)
{
    clear_layout();
    textures_.clear();
    close_fonts();
    sdl_renderer = renderer;
    max_texture_size = 0;
    if (renderer) {
        SDL_PropertiesID props = SDL_GetRendererProperties(renderer);
        Sint64 limit = SDL_GetNumberProperty(props, SDL_PROP_RENDERER_MAX_TEXTURE_SIZE_NUMBER, 0);
        // A limit that is missing, not positive or not below INT32_MAX leaves max_texture_size at
        // 0.
        if (limit > 0 && limit < INT32_MAX) max_texture_size = static_cast<int32_t>(limit);
    }
    const std::string regular = font_dir + "/JetBrainsMonoNerdFont-Regular.ttf";
    const std::string bold = font_dir + "/JetBrainsMonoNerdFont-Bold.ttf";
    const std::string italic = font_dir + "/JetBrainsMonoNerdFont-Italic.ttf";
    const std::string bold_italic = font_dir + "/JetBrainsMonoNerdFont-BoldItalic.ttf";
    const float p = base_size;
    font_files_[0].map(regular);
    font_files_[1].map(bold);
    font_files_[2].map(italic);
    font_files_[3].map(bold_italic);
    font_regular = font_files_[0].open(p);
    font_bold = font_files_[1].open(p);
    font_italic = font_files_[2].open(p);
    font_bold_italic = font_files_[3].open(p);
    font_h1 = font_files_[1].open(p + p);
    font_h2 = font_files_[1].open(1.55f * p);
    font_h3 = font_files_[1].open(1.28f * p);
    font_h4 = font_files_[1].open(1.1f * p);
    font_code = font_files_[0].open(0.95f * p);
    // The file each of nine_fonts() was opened from, in their order.
    constexpr int kFileOf[kFontCount] = {0, 1, 2, 3, 1, 1, 1, 1, 0};
    const std::array<TTF_Font*, kFontCount> fonts = nine_fonts();
    // Only fonts that opened get an entry; its twin is made later, on first use, from the file
    // recorded here.
    for (size_t i = 0; i < kFontCount; ++i)
        if (fonts[i]) measuring_.push_back(Measuring{fonts[i], kFileOf[i], false, nullptr});
    // The other fonts' failures are not fatal: font_for_span() and run_from_span() fall back to
    // the regular font.
    if (!font_regular) {
        SDL_Log("Failed to load font '%s': %s", regular.c_str(), SDL_GetError());
        return false;
    }
    return true;
}

// The position in this array is the index stored in TextPiece::font and the order kFileOf follows,
// so both must change together.
std::array<TTF_Font*, Renderer::kFontCount> Renderer::nine_fonts() const
{
    return {font_regular, font_bold, font_italic, font_bold_italic, font_h1,
            font_h2,      font_h3,   font_h4,     font_code};
}

TTF_Font* Renderer::font_of(const TextPiece& piece) const
{
    // Any index past the nine, such as kNoFont, gives null.
    return piece.font < kFontCount ? nine_fonts()[piece.font] : nullptr;
}

// A linear search over the nine; null or a font not among them gives kNoFont.
uint8_t Renderer::font_index(const TTF_Font* font) const
{
    if (!font) return kNoFont;
    const std::array<TTF_Font*, kFontCount> fonts = nine_fonts();
    for (uint8_t i = 0; i < kFontCount; ++i)
        if (fonts[i] == font) return i;
    return kNoFont;
}

// The first request for a font opens its twin from the same file and marks it tried before the
// attempt, so a twin that fails to open stays null and is not tried again. Fonts not in measuring_
// give null.
MeasuringFont* Renderer::measuring_font(TTF_Font* font) const
{
    for (Measuring& m : measuring_) {
        if (m.font != font) continue;
        if (!m.tried) {
            m.tried = true;
            m.twin = font_files_[m.file].open_measuring(font);
        }
        return m.twin.get();
    }
    return nullptr;
}

// Shapings are released only when the document really changes; setting the same one again keeps
// them. The previous layout (laid_out_, extents_) is left in place, so relayout_changed_blocks()
// can compare the old blocks with the new.
void Renderer::set_document(std::shared_ptr<const Document> doc)
{
    // What measuring another document's long words left behind would only hold memory.
    if (doc != document)
        for (Measuring& m : measuring_)
            if (m.twin) m.twin->release_shapings();
    document = doc ? std::move(doc) : std::make_shared<const Document>();
    scroll_y = 0;
    layout_width = 0;
    layout_valid = false;
    anchor = DocPos{};
    caret = DocPos{};
    dragging = false;
}

void Renderer::set_document(Document&& doc)
{
    set_document(std::make_shared<const Document>(std::move(doc)));
}

// Piece textures are released before pieces are cleared, since textured_ is keyed by piece index.
void Renderer::clear_layout()
{
    laid_out_.reset();
    extents_.clear();
    // The textures themselves stay cached for the next layout's pieces.
    release_piece_textures();
    index_.valid = false;
    pieces.clear();
    lines_.clear();
    colours_.clear();
    lost_y_.clear();
    texts_.clear();
    shown_text_bytes_ = 0;
    bg_boxes.clear();
    left_borders.clear();
    rules.clear();
    next_line_id = 0;
    anchor = DocPos{};
    caret = DocPos{};
    dragging = false;
}

// The line and colour go into run lists that start a new run only when the value changes, so calls
// must come in piece order. Ten pieces on one line in one colour make one run in each list.
Renderer::TextPiece& Renderer::add_piece(int32_t line, SDL_Color color)
{
    const auto at = static_cast<uint32_t>(pieces.size());
    lines_.add(at, line);
    colours_.add(at, pack_color(color));
    return pieces.emplace_back();
}

int32_t Renderer::line_of(size_t index) const
{
    return index < pieces.size() ? lines_.at(index) : 0;
}

SDL_Color Renderer::color_of(size_t index) const
{
    return index < pieces.size() ? unpack_color(colours_.at(index)) : SDL_Color{0, 0, 0, 0};
}

// Only bytes kept in the store count: a 5-byte text is inline and adds 0, a 20-byte text adds 20.
PieceText Renderer::add_text(std::string_view text)
{
    const PieceText t = texts_.add(text);
    shown_text_bytes_ += t.stored_size();
    return t;
}

// Copies the text of every current piece into a new store, so copies left behind by replaced
// pieces are dropped with the old store. Inline texts are returned unchanged and hidden labels
// stay hidden.
void Renderer::compact_texts()
{
    PieceTextStore fresh;
    for (TextPiece& p : pieces) p.text = fresh.add_copy(p.text);
    std::swap(texts_, fresh);
}

// Reused as long as it stays valid and every list has the size it was built for; otherwise each
// span index and the chunk centres are rebuilt.
const Renderer::LayoutIndex& Renderer::ensure_index() const
{
    LayoutIndex& ix = index_;
    if (ix.valid && ix.pieces == pieces.size() && ix.boxes == bg_boxes.size() &&
        ix.borders == left_borders.size() && ix.rules == rules.size())
        return ix;
    ix.pieces = pieces.size();
    ix.boxes = bg_boxes.size();
    ix.borders = left_borders.size();
    ix.rules = rules.size();
    ix.piece_spans.build(
        pieces.size(), [&](size_t i) { return pieces[i].y; },
        [&](size_t i) { return pieces[i].y + static_cast<float>(pieces[i].h); });
    ix.box_spans.build(
        bg_boxes.size(), [&](size_t i) { return bg_boxes[i].y; },
        [&](size_t i) { return bg_boxes[i].y + bg_boxes[i].h; });
    ix.border_spans.build(
        left_borders.size(), [&](size_t i) { return left_borders[i].y; },
        [&](size_t i) { return left_borders[i].y + left_borders[i].h; });
    ix.rule_spans.build(
        rules.size(), [&](size_t i) { return rules[i].y; }, [&](size_t i) { return rules[i].y + 2; });
    ix.centres.clear();
    // True when the line values of the runs never decrease in piece order.
    ix.lines_sorted = std::is_sorted(
        lines_.runs().begin(), lines_.runs().end(),
        [](const auto& a, const auto& b) { return a.value < b.value; });
    for (size_t start = 0; start < pieces.size(); start += SpanIndex::kChunk) {
        // {1, 0} has its low end above its high end: it marks a chunk with no text.
        std::pair<float, float> c{1.0f, 0.0f};
        bool any = false;
        for (size_t i = start; i < std::min(pieces.size(), start + SpanIndex::kChunk); ++i) {
            const TextPiece& p = pieces[i];
            // Pieces with no shown text (list markers, whose label is hidden) do not count; a
            // piece at y 10 with height 20 has centre 20.
            if (p.text.empty()) continue;
            const float centre = p.y + static_cast<float>(p.h) / 2;
            c = any ? std::pair{std::min(c.first, centre), std::max(c.second, centre)}
                    : std::pair{centre, centre};
            any = true;
        }
        if (!any) c = {1.0f, 0.0f};
        ix.centres.push_back(c);
    }
    ix.valid = true;
    return ix;
}

// Each texture goes back to the shared cache, which keeps it for a later piece with the same text.
void Renderer::release_piece_textures()
{
    for (const auto& [index, texture] : textured_) textures_.release(texture);
    textured_.clear();
}

void Renderer::release_textures()
{
    release_piece_textures();
    textures_.clear();
}

SDL_Texture* Renderer::piece_texture(size_t index) const
{
    const auto it = textured_.find(index);
    return it == textured_.end() ? nullptr : it->second;
}

// A list marker's shown text is empty, so its hidden label is drawn instead. A failed acquire is
// not recorded, and the next call tries again.
SDL_Texture* Renderer::ensure_texture(size_t index)
{
    if (SDL_Texture* held = piece_texture(index)) return held;
    const TextPiece& piece = pieces[index];
    const std::string_view text = piece.text.empty() ? marker_label(piece) : piece.text.view();
    SDL_Texture* texture =
        textures_.acquire(sdl_renderer, font_of(piece), piece.style, color_of(index), text);
    if (texture) textured_.emplace(index, texture);
    return texture;
}

// Nothing is released until more than kTextureBudget pieces hold textures. With a view from 1000
// to 1600, the margin is 600, and pieces overlapping 400 to 2200 keep theirs.
void Renderer::release_far_textures(float top, float bottom)
{
    if (textured_.size() <= kTextureBudget) return;
    // Keep what lies within one view height of the view; the rest is taken
    // from the cache again when it comes back into view.
    const float margin = bottom - top;
    for (auto it = textured_.begin(); it != textured_.end();) {
        const TextPiece& p = pieces[it->first];
        if (p.y <= bottom + margin && top - margin <= p.y + static_cast<float>(p.h)) {
            ++it;
        } else {
            textures_.release(it->second);
            it = textured_.erase(it);
        }
    }
}

void Renderer::clear_selection()
{
    anchor = DocPos{};
    caret = DocPos{};
    dragging = false;
}

// Positive steps scroll up; scroll_y never goes below 0.
void Renderer::scroll(float steps)
{
    scroll_y = std::max(0.0f, scroll_y - kWheelStep * steps);
}

// Dropping laid_out_ makes relayout_changed_blocks() refuse, so the next layout is a whole one.
void Renderer::set_theme(const Theme& t)
{
    theme = t;
    layout_width = 0;
    layout_valid = false;
    // Colours live in the pieces, so no part of the old layout can stay.
    laid_out_.reset();
}

// Code spans win over every other style, even in headings. Headings 4 to 6 share font_h4, and a
// heading ignores bold and italic.
TTF_Font* Renderer::font_for_span(const Block& block, const TextSpan& span) const
{
    if (span.code) return font_code ? font_code : font_regular;
    TTF_Font* heading = nullptr;
    switch (block.type) {
    case BlockType::Heading1: heading = font_h1; break;
    case BlockType::Heading2: heading = font_h2; break;
    case BlockType::Heading3: heading = font_h3; break;
    case BlockType::Heading4:
    case BlockType::Heading5:
    case BlockType::Heading6: heading = font_h4; break;
    default:
        if (span.bold && span.italic) {
            if (font_bold_italic) return font_bold_italic;
            return font_bold ? font_bold : font_regular;
        }
        if (span.bold) return font_bold ? font_bold : font_regular;
        if (span.italic) return font_italic ? font_italic : font_regular;
        return font_regular;
    }
    // A heading font that failed to open falls back to font_bold, which may itself be null.
    return heading ? heading : font_bold;
}

SDL_Color Renderer::color_for_block_text(BlockType type) const
{
    switch (type) {
    case BlockType::Heading1: return theme.heading1;
    case BlockType::Heading2: return theme.heading2;
    case BlockType::Heading3: return theme.heading3;
    case BlockType::Heading4: return theme.heading4;
    case BlockType::Heading5: return theme.heading5;
    case BlockType::Heading6: return theme.heading6;
    case BlockType::CodeBlock: return theme.code_text;
    case BlockType::Quote: return theme.quote_text;
    default: return theme.body_text;
    }
}

// Heading5 and Heading6 have no case of their own here and take the default 8.
float Renderer::spacing_before(BlockType type) const
{
    switch (type) {
    case BlockType::Heading1: return 28;
    case BlockType::Heading2: return 24;
    case BlockType::Heading3: return 20;
    case BlockType::Heading4: return 16;
    case BlockType::CodeBlock:
    case BlockType::Quote: return 10;
    case BlockType::ListItem: return 2;
    case BlockType::Rule: return 16;
    case BlockType::Table: return 12;
    default: return 8;
    }
}

// Heading4 to Heading6 all take the default 6 after them.
float Renderer::spacing_after(BlockType type) const
{
    switch (type) {
    case BlockType::Heading1: return 12;
    case BlockType::Heading2: return 10;
    case BlockType::Heading3: return 8;
    case BlockType::CodeBlock:
    case BlockType::Quote: return 10;
    case BlockType::ListItem: return 2;
    case BlockType::Rule: return 16;
    case BlockType::Table: return 12;
    default: return 6;
    }
}

// Colour precedence: a code span always takes the theme's inline-code colour; otherwise the span's
// own colour, then the link colour for a URL or image, then `color`. Marking then replaces any
// background, the code one included, and resets the text to body_text unless the span has its own
// colour or a URL, so a marked image without a URL shows in body_text.
Renderer::InlineRun Renderer::run_from_span(const Block& block, const TextSpan& span,
                                            SDL_Color color) const
{
    InlineRun run;
    run.text = span.text;
    if (span.code) {
        run.font = font_code ? font_code : font_regular;
        run.color = theme.inline_code_text;
        run.has_bg = true;
        run.bg = theme.inline_code_background;
    } else {
        run.font = font_for_span(block, span);
        if (span.has_color)
            run.color = span_own_color(span);
        else if (!span.url.empty() || span.image)
            run.color = theme.link;
        else
            run.color = color;
    }
    run.underline = span.underline;
    run.strike = span.strike;
    if (span.mark) {
        run.has_bg = true;
        run.bg = theme.mark_background;
        if (!span.has_color && span.url.empty()) run.color = theme.body_text;
    }
    return run;
}

}  // namespace lumra
