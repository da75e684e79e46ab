// The rendered preview: lays a Document out for a width as positioned text
// pieces and shapes, draws the visible part at a scroll offset, and keeps the
// preview's one selection (anchor and caret) with its keyboard moves.
//
// All layout records hold floating-point pixels in document coordinates: x
// from the preview's left edge, y from the top of the document; the scroll
// offset is subtracted only when drawing.  The layout counts every y in
// whole pixels exactly and stores the nearest float, so past 2^24 pixels a
// stored y may be a few pixels off the y it stands for.  Pointer positions
// handed to the mouse operations are relative to the preview's top-left
// corner.
#pragma once

#include <SDL3/SDL.h>
#include <SDL3_ttf/SDL_ttf.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "document/document.h"
#include "document/memory_budget.h"
#include "document/theme.h"
#include "render/font_file.h"
#include "render/huge_page_allocator.h"
#include "render/piece_runs.h"
#include "render/piece_text.h"
#include "render/span_index.h"
#include "render/text_cache.h"
#include "render/texture_cache.h"

namespace lumra {

class Renderer {
public:
    // One laid-out text: a word, a space, a part of a broken word, a code
    // token or a list marker (empty text, never selectable).  Its texture is
    // made when it is first drawn and may be released again while it is far
    // from the view (piece_texture()); w and h are measured to be exactly
    // that texture's size.  A large document has millions of pieces, so a
    // piece stays 24 bytes: its font is an index (font_of()), its text eight
    // bytes, and the number of its laid-out line (line_of()) and its colour
    // (color_of()) are kept once per stretch of pieces that share them.
    struct TextPiece {
        float x = 0;
        float y = 0;
        int32_t w = 0;
        uint16_t h = 0;  // no texture is higher (TextSizeCache::Measure::renderable)
        uint8_t font : 4 = kNoFont;  // which of the nine fonts (font_of())
        uint8_t style : 4 = TTF_STYLE_NORMAL;  // underline / strikethrough bits the texture is drawn with
        bool joined = false;  // continues a word broken across pieces: no separator in a copy
        // Short text inline, longer text held in the Renderer's piece text
        // store while the piece is in its layout; a list marker's label is
        // kept there hidden (marker_label()).
        PieceText text;
    };
    static constexpr uint8_t kNoFont = 15;
    static constexpr size_t kFontCount = 9;

    // A styled run of text before wrapping; a run without a font is skipped.
    // Its text is a view of a span's, which the shown document holds while
    // the layout reads the run.
    struct InlineRun {
        std::string_view text;
        TTF_Font* font = nullptr;
        SDL_Color color{0, 0, 0, 0};
        bool has_bg = false;  // a box reaching 3 pixels beyond each word
        SDL_Color bg{0, 0, 0, 0};
        bool underline = false;
        bool strike = false;
    };

    struct BgBox {
        float x = 0, y = 0, w = 0, h = 0;
        SDL_Color fill{0, 0, 0, 0};
        SDL_Color border{0, 0, 0, 0};  // a 1-pixel frame
        bool filled = false;
        bool bordered = false;
    };

    // A filled vertical bar; the height is stored before the width.
    struct LeftBorder {
        float x = 0, y = 0, h = 0, w = 0;
        SDL_Color color{0, 0, 0, 0};
    };

    // A horizontal line 2 pixels high.
    struct HorizontalRuleBox {
        float x = 0, y = 0, w = 0;
        SDL_Color color{0, 0, 0, 0};
    };

    // A position in the preview's text: a byte offset into a piece's text.
    struct DocPos {
        int32_t piece = -1;  // -1 = no position
        int32_t offset = 0;
        bool operator==(const DocPos&) const = default;
    };

    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // --- State, fonts and styles -------------------------------------------

    // Stores the SDL renderer and opens the nine fonts from `font_dir` (no
    // trailing separator) at `base_size` points.  True when the regular font
    // opened; the other fonts fall back when missing.
    bool init(SDL_Renderer* renderer, const std::string& font_dir, float base_size);
    // Shows `doc` (null: an empty document), which nobody changes while it is
    // shown; scrolls to the top, clears the selection and forces a new layout
    // at the next draw.  When the lists were laid out for the previous
    // document at the same width, that layout redoes only the blocks between
    // the unchanged ones at either end.
    void set_document(std::shared_ptr<const Document> doc);
    // The same for a document nobody else holds.
    void set_document(Document&& doc);
    const std::vector<Block>& blocks() const { return document->blocks; }
    // Gives back the piece textures and empties the layout lists; resets
    // line numbers and the selection.  Released textures stay cached for
    // reuse by the next layout.
    void clear_layout();
    // Destroys every texture this renderer made, cached ones included, while
    // keeping the layout; the shell calls it before destroying the SDL
    // renderer.  Textures are made again at the next draw.
    void release_textures();
    void clear_selection();
    // Positive steps scroll towards the top, 40 pixels each; never above 0.
    void scroll(float steps);
    float get_scroll_y() const { return scroll_y; }
    void set_scroll_y(float y) { scroll_y = y; }
    void set_theme(const Theme& t);

    TTF_Font* font_for_span(const Block& block, const TextSpan& span) const;
    SDL_Color color_for_block_text(BlockType type) const;
    float spacing_before(BlockType type) const;
    float spacing_after(BlockType type) const;
    InlineRun run_from_span(const Block& block, const TextSpan& span, SDL_Color color) const;

    // --- Layout ------------------------------------------------------------

    // Wraps the runs into lines no wider than `width` from (x, y), appends
    // their pieces and boxes, and returns the y below the last line.
    double layout_inline_runs(const std::vector<InlineRun>& runs, float x, double y, float width,
                              Align align);
    // Widest line without wrapping and widest single word of the runs.
    void measure_runs(const std::vector<InlineRun>& runs, float& natural, float& minimum) const;
    // Lays the document out for a preview `width` pixels wide, unless the
    // current layout was made for that width.
    void layout(int width);
    // Each lays one block out from y and returns its height.
    double layout_text_block(const Block& block, float x, double y, float width);
    double layout_code_block(const Block& block, float x, double y, float width);
    std::vector<InlineRun> build_table_cell_runs(const TableCell& cell, bool header) const;
    double layout_table(const Block& block, float x, double y, float width);

    // --- Drawing -----------------------------------------------------------

    // Draws the preview into the current viewport of `width` by `height`,
    // laying out first when needed; keeps the scroll offset in the document.
    void render(int width, int height);

    // --- Selection and copy ------------------------------------------------

    static bool pos_less(DocPos a, DocPos b);
    void normalized_selection(DocPos& start, DocPos& end) const;
    bool has_selection() const;
    int find_first_selectable() const;
    int find_last_selectable() const;
    int find_line_first_piece(int line_id) const;
    int find_line_last_piece(int line_id) const;
    // The position nearest a point in document coordinates; {-1, 0} when no
    // piece has text.
    DocPos hit_test(float x, float y) const;
    void begin_selection(float x, float y);
    void update_selection(float x, float y);
    void end_selection();
    void extend_selection_to(float x, float y);
    void select_word_at(float x, float y);
    void select_line_at(float x, float y);
    void select_all();
    // The selected text as plain UTF-8; empty without a selection.
    std::string selection_text() const;
    // What a list marker piece shows ("•" or the item number and "."); empty
    // for any other piece.
    std::string_view marker_label(const TextPiece& piece) const { return piece.text.hidden(); }
    // The font a piece was measured and is drawn with; null for kNoFont.
    TTF_Font* font_of(const TextPiece& piece) const;
    // The place of `font` among the nine fonts, kNoFont when it is none of them.
    uint8_t font_index(const TTF_Font* font) const;
    // The texture piece `index` holds while it is drawn; null while it holds none.
    SDL_Texture* piece_texture(size_t index) const;
    // The number of the laid-out line piece `index` lies on; two pieces with
    // the same number lie on the same visual line.
    int32_t line_of(size_t index) const;
    // The colour piece `index` is drawn in.
    SDL_Color color_of(size_t index) const;

    // --- Keyboard caret ----------------------------------------------------
    // Each move takes the direction (true = towards the end of the document)
    // and whether to keep the anchor and extend the selection.

    void caret_move_char(bool forward, bool extend);
    void caret_move_word(bool forward, bool extend);
    void caret_move_line(bool down, bool extend);
    void caret_move_line_edge(bool to_end, bool extend);
    void caret_move_doc_edge(bool to_end, bool extend);
    void ensure_caret();
    void set_caret(DocPos p, bool extend);
    void scroll_to_caret();
    int caret_line_id() const;
    float caret_x() const;
    DocPos step_char(DocPos p, bool forward) const;

    // --- Fields ------------------------------------------------------------

    SDL_Renderer* sdl_renderer = nullptr;  // not owned
    TTF_Font* font_regular = nullptr;
    TTF_Font* font_bold = nullptr;
    TTF_Font* font_italic = nullptr;
    TTF_Font* font_bold_italic = nullptr;
    TTF_Font* font_h1 = nullptr;
    TTF_Font* font_h2 = nullptr;
    TTF_Font* font_h3 = nullptr;
    TTF_Font* font_h4 = nullptr;
    TTF_Font* font_code = nullptr;
    Theme theme = kLightTheme;
    // The shown document; never null.
    std::shared_ptr<const Document> document = std::make_shared<const Document>();
    // What laying the document out may take: past it, layout throws
    // MemoryBudgetExceeded.
    BudgetWatch layout_budget;
    // Where each layout, as it starts, takes layout_budget from: the budget
    // of what is available then; none keeps layout_budget as it was set.
    MemoryReader layout_memory = nullptr;
    float scroll_y = 0;
    float content_height = 0;
    int32_t layout_width = 0;
    std::vector<BgBox> bg_boxes;
    std::vector<LeftBorder> left_borders;
    std::vector<HorizontalRuleBox> rules;
    std::vector<TextPiece, HugePageAllocator<TextPiece>> pieces;
    int32_t next_line_id = 0;
    DocPos anchor;
    DocPos caret;
    bool dragging = false;
    float view_height = 0;

    // The lists describe a layout made for layout_width; a real width of 0
    // is a valid layout too, so validity is kept apart from the width.
    bool layout_valid = false;
    // Bytes the piece text store holds, text no piece shows any more included.
    size_t piece_text_bytes() const { return texts_.bytes(); }
    // Layouts made so far, whole or in part.
    uint64_t layouts_made = 0;
    // Widest texture the SDL renderer accepts (0 = unknown); wider text is
    // cut into touching pieces.
    int32_t max_texture_size = 0;
    // Pieces holding a texture before those far from the view give theirs back.
    static constexpr size_t kTextureBudget = 4096;

    // The measuring twin of one of the nine fonts (measuring_font.h); null
    // for any other font or when it cannot be made.
    MeasuringFont* measuring_font(TTF_Font* font) const;

private:
    struct LineBuilder;

public:
    // Where one block's records begin in each layout list, in document order
    // (boxes in front of bg_boxes counted apart, by their own order).
    struct BlockExtent {
        double top = 0;  // y before the block's spacing
        uint32_t piece = 0, box = 0, front = 0, border = 0, rule = 0;
        int32_t line = 0;
    };

private:
    // Lays out blocks [first, last) of the document from y, appending to the
    // lists and to `extents` the start of each block; returns the y after.
    double layout_blocks(size_t first, size_t last, double y, float cw,
                         std::vector<BlockExtent>& extents);
    void finish_front_boxes();
    // Lays out only the blocks between those equal at both ends of the old
    // and the new document; false when a whole layout must be made.
    bool relayout_changed_blocks(int width, float cw);
    // Replaces the records of old blocks [first, old_last) with those of new
    // blocks [first, new_last), moving the records after them.
    void replace_blocks(size_t first, size_t old_last, size_t new_last, float cw);
    // Moves the records of old blocks old_last on, which began at `to` and
    // now begin at `end`, down by dy; `fronts` boxes are now in front of
    // bg_boxes.
    void move_below(size_t old_last, const BlockExtent& to, const BlockExtent& end,
                    uint32_t fronts, double dy);
    // The document the lists were laid out from, at laid_out_width_, with
    // one extent per block and one past the last; null when the lists
    // describe no document that a partial layout can start from.
    std::shared_ptr<const Document> laid_out_;
    int32_t laid_out_width_ = 0;
    std::vector<BlockExtent> extents_;
    // What each record's stored y lost of the whole y it stands for (nothing
    // below 2^24 pixels), per stretch of records, list by list; boxes bound
    // for the front of bg_boxes count apart, in the order they were made.
    // A partial layout moves records by their whole y, as a whole layout
    // would have placed them.
    struct LostY {
        PieceRuns<float> pieces, boxes, fronts, borders, rules;
        void clear();
        void swap(LostY& other);
    };
    LostY lost_y_;
    // `y` as the nearest float, noting what it lost as record `index` of
    // `lost`, the next record after those noted there.
    static float keep_y(double y, PieceRuns<float>& lost, size_t index);
    // The regular, bold, italic and bold italic files the nine fonts read;
    // they outlive every font opened from them.
    FontFile font_files_[4];
    // Each of the nine fonts with the file it was opened from and its
    // measuring twin, made on first use.
    struct Measuring {
        TTF_Font* font = nullptr;
        int file = 0;
        bool tried = false;
        std::unique_ptr<MeasuringFont> twin;
    };
    mutable std::vector<Measuring> measuring_;
    void close_fonts();
    void reserve_for_blocks();
    void add_list_marker(const Block& block, float x, double y);
    // Appends a piece on laid-out line `line` in `color` and returns it to be filled.
    TextPiece& add_piece(int32_t line, SDL_Color color);
    // A piece's copy of `text` in the piece text store.
    PieceText add_text(std::string_view text);
    void add_code_token(const std::string& text, SDL_Color color, TTF_Font* font, float x, double y,
                        int32_t line_id, float& cx);
    // Puts `box`, whose top is y, in front of the other boxes.
    void add_front_box(BgBox box, double y);
    void draw_selection_band(float top, float bottom);
    bool collapse_selection(bool forward, bool extend);
    // The texture of piece `index`, made or taken from the cache when it holds none.
    SDL_Texture* ensure_texture(size_t index);
    std::array<TTF_Font*, kFontCount> nine_fonts() const;
    void release_piece_textures();
    void release_far_textures(float top, float bottom);

    // While a whole document is laid out, boxes bound for the front of
    // bg_boxes are gathered here and put there once at the end.
    bool defer_front_boxes_ = false;
    std::vector<BgBox> front_boxes_;
    mutable TextSizeCache sizes_;
    // The text of every piece; a partial layout adds the text of its new
    // pieces, and the whole is copied afresh once most of it is shown by no
    // piece any more.
    PieceTextStore texts_;
    // Bytes of texts_ that pieces of the current layout show.
    size_t shown_text_bytes_ = 0;
    void compact_texts();
    // Owns every texture; pieces hold references to them.
    TextureCache textures_;
    // The line numbers and the colours (RGBA packed) of the pieces.
    PieceRuns<int32_t> lines_;
    PieceRuns<uint32_t> colours_;
    // The textures that pieces hold, by piece index; those far from the
    // view are given back once there are more than a bounded number.
    std::unordered_map<size_t, SDL_Texture*> textured_;

    // Search structures over the layout lists, made at the first search
    // after a layout; the lists are written only by the layout.
    struct LayoutIndex {
        bool valid = false;
        size_t pieces = 0, boxes = 0, borders = 0, rules = 0;
        SpanIndex piece_spans, box_spans, border_spans, rule_spans;
        // Per block of SpanIndex::kChunk pieces: the lowest and highest
        // vertical centre of its pieces with text (lowest > highest: none).
        std::vector<std::pair<float, float>> centres;
        bool lines_sorted = false;  // line numbers never decrease along pieces
    };
    mutable LayoutIndex index_;
    const LayoutIndex& ensure_index() const;
    int nearest_by_centre_y(float y) const;
    // The first or last piece with text on a line; -1 when none.
    int line_piece(int line_id, bool last) const;
};

// Millions of pieces make up a large document's layout.
static_assert(sizeof(Renderer::TextPiece) == 24);

}  // namespace lumra
