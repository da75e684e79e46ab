// libFuzzer entry: a Markdown text laid out, edited and refreshed the way the
// editor's preview refresh does it, then laid out again at another width.
// Every refreshed layout must equal a whole layout of the same document made
// by a second renderer, and the same selection operations on both must give
// the same positions and the same copied text.
//
// Input: the first kControlBytes bytes steer the run (widths, the edits, the
// selection operations); the rest is the document text.
#include <SDL3/SDL.h>
#include <SDL3_ttf/SDL_ttf.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "document/markdown_parser.h"
#include "render/renderer.h"
#include "support/headless.h"
#include "tests/render/fuzz_start.h"
#include "tests/render/layout_records.h"
#include "tests/render/selection_ops.h"

namespace lumra::test {
namespace {

constexpr size_t kControlBytes = 20;
constexpr int kViewHeight = 240;

// Reads the control bytes; past the end of the input they are zero.
class Controls {
public:
    Controls(const uint8_t* data, size_t size) : data_(data), size_(std::min(size, kControlBytes)) {}
    uint8_t byte(size_t i) const { return i < size_ ? data_[i] : 0; }
    unsigned word(size_t i) const { return byte(i) | unsigned{byte(i + 1)} << 8; }

private:
    const uint8_t* data_;
    size_t size_;
};

// Texts that change the block structure when typed into a document.
constexpr std::string_view kSnippets[] = {
    "\n", "\n\n", "# ", "## ", "- ", "1. ", "> ", "```\n", "    ", "---\n", "|a|b|\n|-|-|\n|c|d|\n",
    "**", "`", "<b>", "<pre>\nx\n</pre>\n", "word ",
};

struct Edit {
    size_t at = 0;
    size_t erase = 0;
    std::string insert;
};

// One edit from four control bytes starting at `i`.
Edit edit_from(const Controls& c, size_t i, const std::string& text)
{
    Edit e;
    e.at = text.empty() ? 0 : c.word(i) % (text.size() + 1);
    const uint8_t del = c.byte(i + 2);
    e.erase = std::min<size_t>(del & 0x80 ? (del & 0x7F) * 8u : del, text.size() - e.at);
    const uint8_t ins = c.byte(i + 3);
    const size_t kind = ins & 0x1F;
    if (kind < std::size(kSnippets)) {
        e.insert = kSnippets[kind];
    } else if (!text.empty()) {
        // A piece of the document itself, as a paste would bring it.
        const size_t from = (e.at * 7 + ins) % text.size();
        e.insert = text.substr(from, std::min<size_t>((ins >> 5) * 9u + 1, text.size() - from));
    }
    return e;
}

std::string apply_edit(std::string text, const Edit& e)
{
    text.replace(e.at, e.erase, e.insert);
    return text;
}

std::shared_ptr<const Document> parse(MarkdownParser& parser, const std::string& text)
{
    Document doc;
    if (!parser.parse(text, doc)) {
        std::fprintf(stderr, "parse failed\n");
        std::abort();
    }
    return std::make_shared<const Document>(std::move(doc));
}

[[noreturn]] void fail(const char* what, const std::string& detail)
{
    std::fprintf(stderr, "%s\n%s\n", what, detail.c_str());
    std::abort();
}

void expect_same_layout(const Renderer& got, const Renderer& want, const char* what)
{
    const std::vector<std::string> a = records(got);
    const std::vector<std::string> b = records(want);
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] != b[i]) fail(what, "got  " + a[i] + "\nwant " + b[i]);
    if (a.size() != b.size())
        fail(what, "got " + std::to_string(a.size()) + " records, want " + std::to_string(b.size()));
}

// A position is empty or names a piece with text and a boundary inside it.
void expect_valid(const Renderer& r, Renderer::DocPos p, const char* what)
{
    if (p.piece == -1 && p.offset == 0) return;
    if (p.piece < 0 || static_cast<size_t>(p.piece) >= r.pieces.size())
        fail(what, "piece " + std::to_string(p.piece) + " of " + std::to_string(r.pieces.size()));
    const std::string_view text = r.pieces[static_cast<size_t>(p.piece)].text;
    if (text.empty() || p.offset < 0 || static_cast<size_t>(p.offset) > text.size())
        fail(what, "offset " + std::to_string(p.offset) + " in '" + std::string(text) + "'");
}

// A laid-out whole of `doc` at `width` in a renderer that keeps no part of
// an earlier layout.
void lay_out_whole(Renderer& r, std::shared_ptr<const Document> doc, int width)
{
    r.clear_layout();
    r.set_document(std::move(doc));
    r.layout(width);
}

// One selection or caret operation, the same on both renderers.
void select_op(Renderer& r, uint8_t op, uint8_t arg, int width)
{
    const float x = static_cast<float>((arg & 0x0F) * width) / 15.0f;
    const float y = static_cast<float>(arg >> 4) / 15.0f * (r.content_height + 20) - 10;
    apply_selection_op(r, op % kSelectionOps, x, y, op & 0x40, op & 0x80);
}

void select_both(Renderer& got, Renderer& want, const Controls& c, size_t first, int width)
{
    for (size_t i = first; i + 1 < kControlBytes; i += 2) {
        const uint8_t op = c.byte(i);
        if (op == 0) break;
        // The mouse operations add the scroll offset and the caret scrolls by
        // the view height, so both renderers start each one from the same view.
        want.set_scroll_y(got.get_scroll_y());
        want.view_height = got.view_height;
        select_op(got, op, c.byte(i + 1), width);
        select_op(want, op, c.byte(i + 1), width);
        expect_valid(got, got.anchor, "anchor outside the layout");
        expect_valid(got, got.caret, "caret outside the layout");
        if (!(got.anchor == want.anchor) || !(got.caret == want.caret))
            fail("the selection differs from a whole layout's",
                 std::to_string(got.anchor.piece) + ":" + std::to_string(got.anchor.offset) + "-" +
                     std::to_string(got.caret.piece) + ":" + std::to_string(got.caret.offset));
    }
    if (got.selection_text() != want.selection_text())
        fail("the copied text differs from a whole layout's", got.selection_text());
}

void draw(Renderer& r, SDL_Renderer* sdl, int width)
{
    SDL_SetRenderDrawColor(sdl, 0, 0, 0, 255);
    SDL_RenderClear(sdl);
    r.render(width, kViewHeight);
}

struct Harness {
    HeadlessRenderer headless{1280, kViewHeight};
    Renderer refreshed;
    Renderer whole;
    MarkdownParser parser;
};

Harness* harness = nullptr;

}  // namespace
}  // namespace lumra::test

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    using namespace lumra::test;
    harness = new Harness;
    start_renderers(harness->headless, {&harness->refreshed, &harness->whole});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace lumra;
    using namespace lumra::test;
    const Controls c(data, size);
    const size_t skip = std::min(size, kControlBytes);
    const std::string text(reinterpret_cast<const char*>(data) + skip, size - skip);
    const uint8_t flags = c.byte(0);
    const int width = 50 + static_cast<int>(c.word(1) % 1151);
    Harness& h = *harness;
    Renderer& r = h.refreshed;
    SDL_Renderer* sdl = h.headless.renderer();

    // The tab's first document, shown and drawn, perhaps with a selection;
    // laid out whole, so that an input gives the same run whatever came before.
    lay_out_whole(r, parse(h.parser, text), width);
    if (flags & 1) draw(r, sdl, width);
    if (flags & 2) r.select_all();

    // Typing: the refresh parses the whole text again and keeps the offset.
    const Edit first = edit_from(c, 3, text);
    std::string edited = apply_edit(text, first);
    std::shared_ptr<const Document> doc = parse(h.parser, edited);
    float offset = r.get_scroll_y();
    r.set_document(doc);
    r.set_scroll_y(offset);
    r.layout(width);
    if (r.has_selection()) fail("a refreshed layout kept the selection", "");
    lay_out_whole(h.whole, doc, width);
    expect_same_layout(r, h.whole, "a refreshed layout differs from a whole layout");

    if (flags & 4) {
        const Edit second = edit_from(c, 7, edited);
        edited = apply_edit(edited, second);
        doc = parse(h.parser, edited);
        if (flags & 8) draw(r, sdl, width);
        offset = r.get_scroll_y();
        r.set_document(doc);
        r.set_scroll_y(offset);
        r.layout(width);
        lay_out_whole(h.whole, doc, width);
        expect_same_layout(r, h.whole, "a second refresh differs from a whole layout");
    }
    select_both(r, h.whole, c, 13, width);
    if (flags & 16) draw(r, sdl, width);

    // The preview resized: a new layout at another width.
    if (flags & 32) {
        const int other = 50 + static_cast<int>(c.word(11) % 1151);
        r.layout(other);
        // At the same width nothing is laid out again and the selection stays.
        if (other == width) r.clear_selection();
        if (r.has_selection()) fail("a layout at a new width kept the selection", "");
        lay_out_whole(h.whole, doc, other);
        expect_same_layout(r, h.whole, "a layout at a new width differs from a whole layout");
        select_both(r, h.whole, c, 13, other);
        if (flags & 64) draw(r, sdl, other);
        if (flags & 128) {
            // Typing goes on at the new width, somewhere else in the text.
            Edit more = edit_from(c, 7, edited);
            more.at = (more.at + edited.size() / 2) % (edited.size() + 1);
            more.erase = std::min(more.erase, edited.size() - more.at);
            doc = parse(h.parser, apply_edit(edited, more));
            r.set_document(doc);
            r.layout(other);
            lay_out_whole(h.whole, doc, other);
            expect_same_layout(r, h.whole, "a refresh at the new width differs from a whole layout");
        }
    }
    return 0;
}
