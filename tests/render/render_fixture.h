// Shared set-up for the preview renderer's tests: a headless SDL renderer, a
// Renderer with the real fonts, and small builders for documents.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "document/document.h"
#include "render/renderer.h"
#include "support/headless.h"

namespace lumra::test {

// Builds a span holding only its text; every style flag and the url keep TextSpan's defaults.
inline TextSpan span(std::string text)
{
    TextSpan s;
    s.text = std::move(text);
    return s;
}

inline TextSpan code_span(std::string text)
{
    TextSpan s = span(std::move(text));
    s.code = true;
    return s;
}

// The list, table and lang fields stay at Block's defaults, so the other builders set those
// themselves after calling this one.
inline Block text_block(BlockType type, std::vector<TextSpan> spans, Align align = Align::Left)
{
    Block b;
    b.type = type;
    b.spans = std::move(spans);
    b.align = align;
    return b;
}

inline Block paragraph(std::string text)
{
    return text_block(BlockType::Paragraph, {span(std::move(text))});
}

// The level, the ordered flag and the number are stored as given and not checked, so tests can
// pass levels or numbers a parser would never produce.
inline Block list_item(std::string text, int level, bool ordered = false, int number = 0)
{
    Block b = text_block(BlockType::ListItem, {span(std::move(text))});
    b.list_level = level;
    b.ordered = ordered;
    b.number = number;
    return b;
}

inline Block code_block(std::string text, std::string lang = "")
{
    Block b = text_block(BlockType::CodeBlock, {span(std::move(text))});
    b.lang = std::move(lang);
    return b;
}

inline TableRow row(std::vector<std::string> cells, bool header = false)
{
    TableRow r;
    r.header = header;
    for (std::string& c : cells) {
        TableCell cell;
        // An empty string gives a cell with no spans at all rather than one empty span, so a table
        // can have empty cells.
        if (!c.empty()) cell.spans.push_back(span(std::move(c)));
        r.cells.push_back(std::move(cell));
    }
    return r;
}

inline Block table(std::vector<TableRow> rows)
{
    Block b;
    b.type = BlockType::Table;
    b.rows = std::move(rows);
    return b;
}

inline Document doc(std::vector<Block> blocks)
{
    Document d;
    d.blocks = std::move(blocks);
    return d;
}

// The library's size of `text`, {0, 0} when it cannot measure it.
inline std::pair<int, int> size_of(TTF_Font* font, std::string_view text)
{
    int w = 0;
    int h = 0;
    // Empty text returns {0, 0} without calling the library; when the call fails, whatever it
    // wrote into w and h is dropped.
    if (text.empty() || !TTF_GetStringSize(font, text.data(), text.size(), &w, &h)) return {0, 0};
    return {w, h};
}

inline int width_of(TTF_Font* font, std::string_view text)
{
    return size_of(font, text).first;
}

inline int height_of(TTF_Font* font)
{
    // This is the font's line height, the same for any text, which is why it takes no string.
    return TTF_GetFontHeight(font);
}

// A renderer on a headless SDL renderer of the given size.
class RenderTest : public ::testing::Test {
protected:
    // The headless renderer gets the same size as the view that draw() uses; the default is 900 by
    // 700.
    explicit RenderTest(int w = 900, int h = 700) : view_w(w), view_h(h), headless(w, h) {}

    void SetUp() override
    {
        // A failed ASSERT here stops the test before its body runs, so no test body sees a
        // renderer that was not set up.
        ASSERT_TRUE(headless.ok());
        ASSERT_TRUE(r.init(headless.renderer(), font_dir(), 18.0f));
    }

    void TearDown() override { r.release_textures(); }

    // Shows `d` laid out for the view width, without drawing.
    void show(const Document& d, int width = -1)
    {
        // The renderer is handed its own copy, so the caller's document stays usable after this
        // call.
        r.set_document(Document(d));
        // A negative width means the view width; for example, show(d) with the default fixture
        // lays out at 900.
        r.layout(width < 0 ? view_w : width);
    }

    // Draws one frame of the view.
    void draw()
    {
        // Clearing to black before rendering means any pixel that is not black afterwards was
        // drawn in this frame.
        SDL_SetRenderDrawColor(headless.renderer(), 0, 0, 0, 255);
        SDL_RenderClear(headless.renderer());
        r.render(view_w, view_h);
    }

    std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        // The texts come out in the order of r.pieces, one string per piece.
        for (const auto& p : r.pieces) out.emplace_back(p.text);
        return out;
    }

    int view_w;
    int view_h;
    HeadlessRenderer headless;
    Renderer r;
};

}  // namespace lumra::test
