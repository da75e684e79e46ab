// md4c's callbacks, building the flat Document from Markdown text.
#include "document/markdown_parser.h"

#include <md4c.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <iterator>
#include <new>
#include <tuple>

#include "document/file_read.h"
#include "document/html_block.h"
#include "document/html_internal.h"
#include "document/inline_html.h"

namespace lumra {

namespace {

constexpr const char* kReplacement = "\uFFFD";
constexpr size_t kSourceBytesPerBlock = 128;
constexpr size_t kMaxReservedBlocks = size_t{1} << 20;

// A document's links repeat a few targets, so the last ones met are kept:
// a link to one of them shares its bytes instead of copying them again.  A
// target met again outlives one new target (a second chance), so a target
// used throughout stays however many others come between.
struct RecentTargets {
    static constexpr size_t kKept = 8;
    std::array<CompactString, kKept> kept;
    std::array<bool, kKept> met_again{};
    size_t next = 0;  // the slot a new target takes, unless it was met again

    const CompactString& find_or_add(std::string_view target)
    {
        for (size_t i = 0; i < kKept; ++i) {
            if (kept[i] == target) {
                met_again[i] = true;
                return kept[i];
            }
        }
        while (met_again[next]) {
            met_again[next] = false;
            next = (next + 1) % kKept;
        }
        const size_t slot = next;
        next = (next + 1) % kKept;
        kept[slot] = target;
        return kept[slot];
    }
};

struct ParseState {
    Document* doc = nullptr;
    bool out_of_memory = false;  // an allocation failed and the parse was stopped
    BudgetWatch budget;
    bool over_budget = false;  // the process outgrew the budget and the parse was stopped
    std::vector<MD_BLOCKTYPE> block_stack;
    std::vector<bool> list_ordered;
    std::vector<int64_t> list_counter;
    int list_depth = 0;
    Block current;
    bool has_current = false;
    InlineState inline_state;
    bool in_html = false;
    std::string html;
    bool in_image = false;
    std::string image_alt;
    std::string image_src;
    bool in_table = false;
    bool in_thead = false;
    int cur_row = -1;
    int cur_cell = -1;
    unsigned table_columns = 0;  // md4c gives every row of a table this many cells
    // Images nest in md4c; only the outermost one becomes a span.
    int image_depth = 0;
    // md4c hands inline raw HTML that spans lines over one line at a time;
    // pending_html gathers one tag, comment, processing instruction, CDATA
    // section or declaration until its end has arrived.
    std::string pending_html;
    const char* pending_close = nullptr;  // the text that ends it; null for a tag
    char pending_quote = 0;               // open quotation mark of a tag
    // In verbatim text md4c reports a NUL both as MD_TEXT_NULLCHAR and as the
    // first byte of the following text.
    bool after_nullchar = false;
    RecentTargets recent_targets;
    std::string target_scratch;  // a link target with references, decoded
};

}  // namespace

// A vector of exactly from's size holding from's elements, moved out of it;
// the Document keeps no growth slack.
template <class T>
static std::vector<T> move_exact(std::vector<T>& from)
{
    // A range of known length is allocated at that length.
    return std::vector<T>(std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

template <class T>
static void fit_vector(std::vector<T>& v)
{
    if (v.capacity() != v.size()) {
        v = move_exact(v);
    }
}

static void fit_spans(std::vector<TextSpan>& spans)
{
    for (TextSpan& span : spans) {
        span.text.shrink_to_fit();
    }
    fit_vector(spans);
}

static void fit_block(Block& block)
{
    fit_spans(block.spans);
    block.lang.shrink_to_fit();
    for (TableRow& row : block.rows) {
        for (TableCell& cell : row.cells) {
            if (!cell.spans.empty()) fit_spans(cell.spans.edit());
            cell.spans.shrink_to_fit();
        }
        fit_vector(row.cells);
    }
    fit_vector(block.rows);
}

// st.current.spans is the one buffer the spans of every block are gathered
// in: it grows only to the largest block, and each block gets an exact copy.
static void reset_current(ParseState& st)
{
    std::vector<TextSpan> buffer = std::move(st.current.spans);
    buffer.clear();
    st.current = Block();
    st.current.spans = std::move(buffer);
    st.has_current = false;
}

static void flush_current(ParseState& st)
{
    if (!st.has_current) {
        return;
    }
    std::vector<TextSpan> buffer = std::move(st.current.spans);
    st.current.spans = move_exact(buffer);
    fit_block(st.current);
    st.doc->blocks.push_back(std::move(st.current));
    st.current.spans = std::move(buffer);
    reset_current(st);
}

static std::vector<TextSpan>& target_spans(ParseState& st)
{
    if (st.in_table && st.has_current && st.cur_row >= 0 && st.cur_cell >= 0 &&
        static_cast<size_t>(st.cur_row) < st.current.rows.size()) {
        TableRow& row = st.current.rows[st.cur_row];
        if (static_cast<size_t>(st.cur_cell) < row.cells.size()) {
            return row.cells[st.cur_cell].spans.edit();
        }
    }
    if (!st.has_current) {
        reset_current(st);
        st.has_current = true;
    }
    return st.current.spans;
}

static void append_text(ParseState& st, std::string_view bytes)
{
    if (st.in_image) {
        append_without_nul(st.image_alt, bytes);
        return;
    }
    std::vector<TextSpan>& spans = target_spans(st);
    if (!spans.empty() && st.inline_state.continues(spans.back())) {
        append_without_nul(spans.back().text, bytes);
        return;
    }
    // Made in place, so that no span is stamped only to be thrown away.
    TextSpan& span = spans.emplace_back();
    st.inline_state.stamp(span);
    append_without_nul(span.text, bytes);
}

static void push_image(ParseState& st, const std::string& alt, const std::string& src)
{
    target_spans(st).push_back(image_span(st.inline_state, alt, src));
}

// An attribute's value: md4c's own bytes, or decoded into `scratch` when they
// hold a reference or a NUL.
static std::string_view attr_value(const MD_ATTRIBUTE& attr, std::string& scratch)
{
    if (attr.text == nullptr || attr.size == 0) {
        return {};
    }
    const std::string_view text(attr.text, attr.size);
    if (text.find('&') == std::string_view::npos && text.find('\0') == std::string_view::npos) {
        return text;
    }
    std::string raw;
    append_without_nul(raw, text);
    scratch = html_decode_entities(raw);
    return scratch;
}

static std::string attr_to_string(const MD_ATTRIBUTE& attr)
{
    std::string scratch;
    return std::string(attr_value(attr, scratch));
}

static void sink_text(void* user, const std::string& text)
{
    append_text(*static_cast<ParseState*>(user), text);
}

static void sink_image(void* user, const std::string& alt, const std::string& src)
{
    auto& st = *static_cast<ParseState*>(user);
    if (st.in_image) {
        st.image_alt += alt;  // an img tag inside a Markdown image's label
        return;
    }
    push_image(st, alt, src);
}

static void sink_break(void* user)
{
    append_text(*static_cast<ParseState*>(user), "\n");
}

static void hand_on_html(ParseState& st, std::string_view html)
{
    InlineSink sink;
    sink.state = &st.inline_state;
    sink.user = &st;
    sink.text = sink_text;
    sink.image = sink_image;
    sink.line_break = sink_break;
    html_handle_inline_tag(html, sink);
}

static void hand_on_pending_html(ParseState& st)
{
    std::string html = std::move(st.pending_html);
    st.pending_html.clear();
    st.pending_close = nullptr;
    st.pending_quote = 0;
    hand_on_html(st, html);
}

// Called before every md4c event, so the common case stays a test inline.
static inline void handle_pending_html(ParseState& st)
{
    if (!st.pending_html.empty()) hand_on_pending_html(st);
}

// How an inline raw HTML construct ends: at `close`, searched from `body` on
// so that the opener's own bytes never end it, or for a tag (null `close`)
// at its first ">" outside quotes.  Quotes count only in tags.
struct RawHtmlEnd {
    const char* close = nullptr;
    size_t body = 1;
};

static bool opens_raw_html(std::string_view piece, RawHtmlEnd& end)
{
    if (piece.starts_with("<!--")) {
        end = {"-->", 2};
    } else if (piece.starts_with("<![CDATA[")) {
        end = {"]]>", 9};
    } else if (piece.starts_with("<?")) {
        end = {"?>", 2};
    } else if (piece.size() >= 3 && piece.starts_with("<!") && is_ascii_letter(piece[2])) {
        end = {">", 2};
    } else if (piece.size() >= 2 && piece[0] == '<' && (piece[1] == '/' || is_ascii_letter(piece[1]))) {
        end = {nullptr, 1};
    } else {
        return false;
    }
    return true;
}

// Gathers one piece of inline HTML and hands the construct on once its end
// has arrived; a piece that opens no construct, or holds a whole one, is
// handed on by itself.
static void on_inline_html(ParseState& st, std::string_view piece)
{
    size_t from = 0;
    const bool first = st.pending_html.empty();
    if (first) {
        RawHtmlEnd end;
        if (!opens_raw_html(piece, end)) {
            append_without_nul(st.pending_html, piece);
            handle_pending_html(st);
            return;
        }
        st.pending_close = end.close;
        from = end.body;
    }
    bool complete = st.pending_close == nullptr
                        ? find_tag_end(piece, from, st.pending_quote) != std::string_view::npos
                        : piece.find(st.pending_close, from) != std::string_view::npos;
    // Most tags arrive whole, and need no copy unless a NUL must be replaced.
    if (first && complete && piece.find('\0') == std::string_view::npos) {
        st.pending_close = nullptr;
        st.pending_quote = 0;
        hand_on_html(st, piece);
        return;
    }
    append_without_nul(st.pending_html, piece);
    if (complete) {
        handle_pending_html(st);
    }
}

static void append_entity(ParseState& st, std::string_view ref)
{
    static const char* const kNames[][2] = {
        {"&lt;", "<"},           {"&gt;", ">"},           {"&amp;", "&"},
        {"&quot;", "\""},        {"&apos;", "'"},         {"&nbsp;", "\u00A0"},
        {"&copy;", "\u00A9"},    {"&reg;", "\u00AE"},     {"&trade;", "\u2122"},
        {"&hellip;", "\u2026"},  {"&mdash;", "\u2014"},   {"&ndash;", "\u2013"},
    };
    for (const auto& entry : kNames) {
        if (ref == entry[0]) {
            append_text(st, entry[1]);
            return;
        }
    }
    std::string decoded;
    if (ref.size() >= 4 && ref.substr(0, 2) == "&#" && ref.back() == ';' &&
        append_numeric_reference(ref.substr(1, ref.size() - 2), decoded)) {
        append_text(st, decoded);
        return;
    }
    append_text(st, ref);
}

static void open_block(ParseState& st, BlockType type)
{
    flush_current(st);
    st.current.type = type;
    st.has_current = true;
}

static void enter_list(ParseState& st, MD_BLOCKTYPE type, void* detail)
{
    ++st.list_depth;
    st.list_ordered.push_back(type == MD_BLOCK_OL);
    unsigned start = type == MD_BLOCK_OL ? static_cast<MD_BLOCK_OL_DETAIL*>(detail)->start : 1;
    st.list_counter.push_back(std::min<int64_t>(start, INT_MAX) - 1);
}

static void enter_item(ParseState& st)
{
    open_block(st, BlockType::ListItem);
    st.current.list_level = st.list_depth;
    if (!st.list_ordered.empty()) {
        st.current.ordered = st.list_ordered.back();
        if (st.current.ordered) {
            st.current.number = next_list_number(st.list_counter.back());
        }
    }
}

static void enter_code(ParseState& st, const MD_BLOCK_CODE_DETAIL& detail)
{
    open_block(st, BlockType::CodeBlock);
    if (detail.lang.text != nullptr && detail.lang.size > 0) {
        append_without_nul(st.current.lang, std::string_view(detail.lang.text, detail.lang.size));
    }
}

// Paragraphs of quotes and list items join the open block.
static void enter_paragraph(ParseState& st)
{
    if (st.in_table) {
        return;
    }
    if (st.has_current && (st.current.type == BlockType::Quote || st.current.type == BlockType::ListItem)) {
        if (!st.current.spans.empty()) {
            TextSpan separator;
            separator.text = "\n\n";
            st.current.spans.push_back(std::move(separator));
        }
        return;
    }
    open_block(st, BlockType::Paragraph);
}

static bool table_open(const ParseState& st)
{
    return st.in_table && st.has_current && st.current.type == BlockType::Table;
}

static void enter_table_part(ParseState& st, MD_BLOCKTYPE type, void* detail)
{
    switch (type) {
    case MD_BLOCK_TABLE: {
        open_block(st, BlockType::Table);
        const auto& table = *static_cast<MD_BLOCK_TABLE_DETAIL*>(detail);
        // Rows and cells are made at their final count, not grown by doubling.
        st.current.rows.reserve(size_t{table.head_row_count} + table.body_row_count);
        st.table_columns = table.col_count;
        st.in_table = true;
        st.in_thead = false;
        st.cur_row = -1;
        st.cur_cell = -1;
        break;
    }
    case MD_BLOCK_THEAD:
    case MD_BLOCK_TBODY:
        st.in_thead = type == MD_BLOCK_THEAD;
        break;
    case MD_BLOCK_TR:
        if (table_open(st)) {
            TableRow row;
            row.header = st.in_thead;
            row.cells.reserve(st.table_columns);
            st.current.rows.push_back(std::move(row));
            st.cur_row = static_cast<int>(st.current.rows.size() - 1);
            st.cur_cell = -1;
        }
        break;
    default:  // MD_BLOCK_TH, MD_BLOCK_TD
        if (table_open(st) && st.cur_row >= 0 && static_cast<size_t>(st.cur_row) < st.current.rows.size()) {
            std::vector<TableCell>& cells = st.current.rows[st.cur_row].cells;
            cells.emplace_back();
            st.cur_cell = static_cast<int>(cells.size() - 1);
        }
        break;
    }
}

static int on_enter_block(MD_BLOCKTYPE type, void* detail, void* user)
{
    auto& st = *static_cast<ParseState*>(user);
    handle_pending_html(st);
    st.after_nullchar = false;
    st.block_stack.push_back(type);
    switch (type) {
    case MD_BLOCK_QUOTE:
        open_block(st, BlockType::Quote);
        break;
    case MD_BLOCK_UL:
    case MD_BLOCK_OL:
        enter_list(st, type, detail);
        break;
    case MD_BLOCK_LI:
        enter_item(st);
        break;
    case MD_BLOCK_HR: {
        flush_current(st);
        Block rule;
        rule.type = BlockType::Rule;
        st.doc->blocks.push_back(std::move(rule));
        break;
    }
    case MD_BLOCK_H: {
        unsigned level = static_cast<MD_BLOCK_H_DETAIL*>(detail)->level;
        open_block(st, level >= 1 && level <= 5 ? static_cast<BlockType>(level) : BlockType::Heading6);
        break;
    }
    case MD_BLOCK_CODE:
        enter_code(st, *static_cast<MD_BLOCK_CODE_DETAIL*>(detail));
        break;
    case MD_BLOCK_HTML:
        flush_current(st);
        st.in_html = true;
        st.html.clear();
        break;
    case MD_BLOCK_P:
        enter_paragraph(st);
        break;
    case MD_BLOCK_TABLE:
    case MD_BLOCK_THEAD:
    case MD_BLOCK_TBODY:
    case MD_BLOCK_TR:
    case MD_BLOCK_TH:
    case MD_BLOCK_TD:
        enter_table_part(st, type, detail);
        break;
    default:
        break;
    }
    return 0;
}

static bool inside_text_container(const ParseState& st)
{
    for (MD_BLOCKTYPE t : st.block_stack) {
        if (t == MD_BLOCK_QUOTE || t == MD_BLOCK_LI || t == MD_BLOCK_TH || t == MD_BLOCK_TD) {
            return true;
        }
    }
    return false;
}

static int on_leave_block(MD_BLOCKTYPE type, void* /*detail*/, void* user)
{
    auto& st = *static_cast<ParseState*>(user);
    handle_pending_html(st);
    st.after_nullchar = false;
    if (!st.block_stack.empty()) {
        st.block_stack.pop_back();
    }
    switch (type) {
    case MD_BLOCK_QUOTE:
    case MD_BLOCK_LI:
    case MD_BLOCK_H:
    case MD_BLOCK_CODE:
        flush_current(st);
        break;
    case MD_BLOCK_UL:
    case MD_BLOCK_OL:
        --st.list_depth;
        if (!st.list_ordered.empty()) {
            st.list_ordered.pop_back();
        }
        if (!st.list_counter.empty()) {
            st.list_counter.pop_back();
        }
        break;
    case MD_BLOCK_HTML: {
        const size_t first = st.doc->blocks.size();
        parse_html_block(st.html, st.doc->blocks);
        for (size_t i = first; i < st.doc->blocks.size(); ++i) {
            fit_block(st.doc->blocks[i]);
        }
        st.in_html = false;
        st.html.clear();
        break;
    }
    case MD_BLOCK_P:
        if (!inside_text_container(st)) {
            flush_current(st);
        }
        break;
    case MD_BLOCK_TABLE:
        st.in_table = false;
        st.cur_row = -1;
        st.cur_cell = -1;
        flush_current(st);
        break;
    case MD_BLOCK_THEAD:
    case MD_BLOCK_TBODY:
        st.in_thead = false;
        break;
    case MD_BLOCK_TR:
        st.cur_row = -1;
        st.cur_cell = -1;
        break;
    case MD_BLOCK_TH:
    case MD_BLOCK_TD:
        st.cur_cell = -1;
        break;
    default:
        break;
    }
    return 0;
}

static int on_enter_span(MD_SPANTYPE type, void* detail, void* user)
{
    auto& st = *static_cast<ParseState*>(user);
    handle_pending_html(st);
    st.after_nullchar = false;
    InlineState& s = st.inline_state;
    switch (type) {
    case MD_SPAN_EM:
        ++s.italic;
        break;
    case MD_SPAN_STRONG:
        ++s.bold;
        break;
    case MD_SPAN_CODE:
        ++s.code;
        break;
    case MD_SPAN_DEL:
        ++s.strike;
        break;
    case MD_SPAN_A: {
        const std::string_view target =
            attr_value(static_cast<MD_SPAN_A_DETAIL*>(detail)->href, st.target_scratch);
        if (target.empty()) {
            s.push_link(CompactString());
        } else {
            s.push_link(st.recent_targets.find_or_add(target));
        }
        break;
    }
    case MD_SPAN_IMG:
        if (st.image_depth++ == 0) {
            st.in_image = true;
            st.image_alt.clear();
            st.image_src = attr_to_string(static_cast<MD_SPAN_IMG_DETAIL*>(detail)->src);
        }
        break;
    default:
        break;
    }
    return 0;
}

static void drop_one(int& counter)
{
    if (counter > 0) {
        --counter;
    }
}

static int on_leave_span(MD_SPANTYPE type, void* /*detail*/, void* user)
{
    auto& st = *static_cast<ParseState*>(user);
    handle_pending_html(st);
    st.after_nullchar = false;
    InlineState& s = st.inline_state;
    switch (type) {
    case MD_SPAN_EM:
        drop_one(s.italic);
        break;
    case MD_SPAN_STRONG:
        drop_one(s.bold);
        break;
    case MD_SPAN_CODE:
        drop_one(s.code);
        break;
    case MD_SPAN_DEL:
        drop_one(s.strike);
        break;
    case MD_SPAN_A:
        s.pop_link();
        break;
    case MD_SPAN_IMG:
        if (st.image_depth > 0 && --st.image_depth == 0) {
            st.in_image = false;
            push_image(st, st.image_alt, st.image_src);
            st.image_alt.clear();
            st.image_src.clear();
        }
        break;
    default:
        break;
    }
    return 0;
}

static int on_text(MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size, void* user)
{
    auto& st = *static_cast<ParseState*>(user);
    std::string_view bytes(text, size);
    if (type == MD_TEXT_NULLCHAR) {
        handle_pending_html(st);
        st.after_nullchar = true;
        if (st.in_html) {
            st.html += kReplacement;
        } else {
            append_text(st, kReplacement);
        }
        return 0;
    }
    if (st.after_nullchar && !bytes.empty() && bytes[0] == '\0') {
        bytes.remove_prefix(1);
    }
    st.after_nullchar = false;
    if (st.in_html) {
        append_without_nul(st.html, bytes);
        return 0;
    }
    if (type == MD_TEXT_HTML) {
        on_inline_html(st, bytes);
        return 0;
    }
    handle_pending_html(st);
    switch (type) {
    case MD_TEXT_BR:
        append_text(st, "\n");
        break;
    case MD_TEXT_SOFTBR:
        append_text(st, " ");
        break;
    case MD_TEXT_ENTITY:
        append_entity(st, bytes);
        break;
    default:
        append_text(st, bytes);
        break;
    }
    return 0;
}

// md4c is C, so no exception may unwind through it: a failed allocation in a
// callback stops the parse, and the parse reports it.
template <auto Callback>
struct Guarded;

template <typename... Args, int (*Callback)(Args...)>
struct Guarded<Callback> {
    static int call(Args... args)
    {
        auto& st = *static_cast<ParseState*>(std::get<sizeof...(Args) - 1>(std::tie(args...)));
        if (st.budget.exceeded()) {
            st.over_budget = true;
            return -1;
        }
        try {
            return Callback(args...);
        } catch (const std::bad_alloc&) {
            st.out_of_memory = true;
            return -1;
        }
    }
};

// The parse proper; false when md4c or an allocation fails.
static bool parse_text(const std::string& text, Document& doc, ParseState& st)
{
    // Ordinary documents have a block per 150 to 250 source bytes; capacity
    // reserved beyond the blocks made is never written, so it costs no pages.
    doc.blocks.reserve(std::min(text.size() / kSourceBytesPerBlock, kMaxReservedBlocks));
    st.doc = &doc;
    MD_PARSER parser = {};
    parser.abi_version = 0;
    parser.flags = MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH | MD_FLAG_TASKLISTS;
    parser.enter_block = Guarded<on_enter_block>::call;
    parser.leave_block = Guarded<on_leave_block>::call;
    parser.enter_span = Guarded<on_enter_span>::call;
    parser.leave_span = Guarded<on_leave_span>::call;
    parser.text = Guarded<on_text>::call;
    int rc = 0;
    {
        // md4c's first pass over the whole text allocates before any call back.
        const AllocationLimit limit(st.budget);
        rc = md_parse(text.data(), static_cast<MD_SIZE>(text.size()), &parser, &st);
        if (st.budget.refused()) st.over_budget = true;
    }
    if (st.out_of_memory || st.over_budget) return false;
    handle_pending_html(st);
    flush_current(st);
    return rc == 0;
}

bool MarkdownParser::parse(const std::string& text, Document& doc, std::string* error,
                           MemoryBudget budget)
{
    doc.blocks.clear();
    // md4c takes a 32-bit size; a longer text must not be parsed as a prefix.
    if (text.size() > UINT32_MAX) {
        if (error) *error = "too long for the Markdown parser";
        return false;
    }
    ParseState st;
    st.budget = BudgetWatch(budget);
    bool ok = false;
    try {
        ok = parse_text(text, doc, st);
    } catch (const std::bad_alloc&) {
        st.out_of_memory = true;
    }
    if (st.out_of_memory || st.over_budget) {
        // What was made so far goes too, since memory is what is short.
        std::vector<Block>().swap(doc.blocks);
        if (error) *error = st.over_budget ? kTooLargeForMemory : kOutOfMemory;
        return false;
    }
    if (!ok && error) *error = "the Markdown parser failed";
    return ok;
}

bool MarkdownParser::parse_file(const std::string& path, Document& doc, std::string* error)
{
    std::string text, reason;
    MemoryBudget budget;
    if (!read_regular_file(path, &text, error ? error : &reason, Admission{}, &budget)) {
        return false;
    }
    return parse(text, doc, error, budget);
}

}  // namespace lumra
