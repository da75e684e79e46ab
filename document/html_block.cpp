// The HTML block reader: a forgiving single-pass scanner over one raw HTML
// block, and the builder that turns what it finds into blocks.
#include <climits>
#include <initializer_list>

#include "document/html_block.h"
#include "document/html_internal.h"
#include "document/inline_html.h"

namespace lumra {

namespace {

// Tag names handed whole to html_handle_inline_tag, so they style or feed the current text and
// never end the block; names here without a kind in kInlineTags, such as "sup" or "time", are
// consumed there with no effect rather than reaching dispatch's final flush.
constexpr std::string_view kInline[] = {
    "b",    "strong", "i",   "em",    "u",    "ins",  "s",     "strike", "del",  "code", "kbd",
    "samp", "tt",     "var", "mark",  "sub",  "sup",  "small", "big",    "a",    "span", "font",
    "q",    "cite",   "abbr", "dfn",  "img",  "wbr",  "time",  "bdi",    "bdo",
};

bool is_inline_tag(const std::string& name)
{
    for (std::string_view n : kInline) {
        if (name == n) {
            return true;
        }
    }
    return false;
}

// True also for empty text; flush uses it to drop whitespace-only spans from the end of a block.
bool is_blank(const TextSpan& span)
{
    for (char c : span.text) {
        if (!is_html_space(c)) {
            return false;
        }
    }
    return true;
}

// State of one parse_html_block call: the block being filled (current, valid only while
// has_current), a table assembled apart from it, and the stacks opened by alignment, quote and
// list tags. Text goes to the open table cell when there is one, else to current, which push_span
// creates on demand.
class HtmlBuilder {
public:
    std::vector<Block>* out = nullptr;
    InlineState inline_state;
    Block current;
    bool has_current = false;
    // Alignments pushed by div, figure and center; the top one is what new blocks inherit.
    std::vector<Align> align_stack;
    int32_t quote_depth = 0;
    // Parallel stacks with one entry per open list: whether it is ordered, and its counter, seeded
    // with the start attribute minus one.
    std::vector<bool> list_ordered;
    std::vector<int64_t> list_counter;
    int32_t list_depth = 0;
    bool table_open = false;
    bool in_thead = false;
    Block table;
    bool in_table = false;
    int32_t cur_row = -1;
    int32_t cur_cell = -1;

    explicit HtmlBuilder(std::vector<Block>& blocks) : out(&blocks) {}

    Align inherited_align() const { return align_stack.empty() ? Align::Left : align_stack.back(); }

    bool table_active() const { return table_open && in_table; }

    TableCell* current_cell()
    {
        if (!table_active() || cur_row < 0 || cur_cell < 0 ||
            static_cast<size_t>(cur_row) >= table.rows.size()) {
            return nullptr;
        }
        TableRow& row = table.rows[cur_row];
        if (static_cast<size_t>(cur_cell) >= row.cells.size()) {
            return nullptr;
        }
        return &row.cells[cur_cell];
    }

    // Where the next span would land, read-only, so add_text can see how it ends; null when
    // neither a cell nor a block is open.
    const std::vector<TextSpan>* text_target()
    {
        if (TableCell* cell = current_cell()) {
            return &cell->spans.view();
        }
        return has_current ? &current.spans : nullptr;
    }

    void add_text(const std::string& text);
    void push_span(TextSpan span);
    void flush();
    void start_block(BlockType type, Align align);
    void add_break();
    void emit_hr();
};

// Turns each run of HTML whitespace into one space and drops it at both ends, since a space is
// only written before a following character: "  a \n b  " gives "a b".
std::string collapse_space(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    bool gap = false;
    for (char c : text) {
        if (is_html_space(c)) {
            gap = true;
            continue;
        }
        if (gap && !out.empty()) {
            out += ' ';
        }
        gap = false;
        out += c;
    }
    return out;
}

// Decodes entities, collapses whitespace, then restores at most one space per edge: a leading one
// only when the target already ends in non-space text, so adjacent spans never double a space, and
// a trailing one always. With the target ending "foo", " bar\n" is stored as " bar ";
// whitespace-only text becomes a single space, and only after such text. The target is looked up
// before push_span creates a block, so text opening a block loses its leading space.
void HtmlBuilder::add_text(const std::string& text)
{
    std::string decoded = html_decode_entities(text);
    if (decoded.empty()) {
        return;
    }
    bool leading = is_html_space(decoded.front());
    bool trailing = is_html_space(decoded.back());
    std::string collapsed = collapse_space(decoded);
    const std::vector<TextSpan>* target = text_target();
    bool ends_solid = target != nullptr && !target->empty() && !target->back().text.empty() &&
                      !is_html_space(target->back().text.back());
    std::string shown;
    if (!collapsed.empty()) {
        shown = (leading && ends_solid ? " " : "") + collapsed + (trailing ? " " : "");
    } else if (ends_solid) {
        shown = " ";
    } else {
        return;
    }
    TextSpan span;
    inline_state.stamp(span);
    span.text = std::move(shown);
    push_span(std::move(span));
}

// Appends to the open cell or else to current, first creating a Paragraph, or a Quote inside
// blockquote, with the inherited alignment. A span styled like the last one is merged into it;
// same_style is false for images, so each image stays its own span.
void HtmlBuilder::push_span(TextSpan span)
{
    std::vector<TextSpan>* target = nullptr;
    if (TableCell* cell = current_cell()) {
        target = &cell->spans.edit();
    } else {
        if (!has_current) {
            current = Block();
            current.type = quote_depth > 0 ? BlockType::Quote : BlockType::Paragraph;
            current.align = inherited_align();
            has_current = true;
        }
        target = &current.spans;
    }
    if (!target->empty() && same_style(target->back(), span)) {
        target->back().text += span.text;
    } else {
        target->push_back(std::move(span));
    }
}

// Ends the current block: trailing whitespace-only text spans are dropped, and a block left with
// no spans is discarded rather than emitted. Does nothing when no block is open.
void HtmlBuilder::flush()
{
    if (!has_current) {
        return;
    }
    while (!current.spans.empty() && !current.spans.back().image && is_blank(current.spans.back())) {
        current.spans.pop_back();
    }
    if (!current.spans.empty()) {
        out->push_back(std::move(current));
    }
    current = Block();
    has_current = false;
}

// Flushing first ends any open block, so a heading or paragraph that was never closed still stands
// as its own block.
void HtmlBuilder::start_block(BlockType type, Align align)
{
    flush();
    current = Block();
    current.type = type;
    current.align = align;
    has_current = true;
}

void HtmlBuilder::add_break()
{
    TextSpan span;
    inline_state.stamp(span);
    span.text = "\n";
    push_span(std::move(span));
}

void HtmlBuilder::emit_hr()
{
    flush();
    Block rule;
    rule.type = BlockType::Rule;
    out->push_back(std::move(rule));
}

void sink_text(void* user, const std::string& text)
{
    static_cast<HtmlBuilder*>(user)->add_text(text);
}

void sink_image(void* user, const std::string& alt, const std::string& src)
{
    auto* b = static_cast<HtmlBuilder*>(user);
    b->push_span(image_span(b->inline_state, alt, src));
}

void sink_break(void* user)
{
    static_cast<HtmlBuilder*>(user)->add_break();
}

// Searches the block's lower-cased text, made once per block.
size_t find_close(const std::string& lower, const std::string& name, size_t from)
{
    if (from > lower.size()) {
        return std::string::npos;
    }
    return lower.find("</" + name, from);
}

// Prefers a "language-" class over a "lang-" one, skipping the prefix's 9 or 5 bytes and stopping
// at whitespace. The search runs on a lower-cased copy but the result is cut from the original,
// which ascii_lower keeps the same length: "hl Language-Rust" gives "Rust".
std::string lang_from_class(const std::string& value)
{
    std::string lower = ascii_lower(value);
    size_t at = lower.find("language-");
    size_t start = at == std::string::npos ? std::string::npos : at + 9;
    if (start == std::string::npos) {
        at = lower.find("lang-");
        start = at == std::string::npos ? std::string::npos : at + 5;
    }
    if (start == std::string::npos) {
        return {};
    }
    size_t end = start;
    while (end < value.size() && !is_html_space(value[end])) {
        ++end;
    }
    return value.substr(start, end - start);
}

// The align attribute wins when it names a known value. Otherwise a style mentioning text-align is
// searched for the keywords in the order center, right, left, anywhere in the style; with neither,
// the enclosing alignment stands.
Align align_from_tag(const Tag& tag, Align inherited)
{
    std::string align = ascii_lower(trim(tag.attr("align")));
    if (align == "center") {
        return Align::Center;
    }
    if (align == "right") {
        return Align::Right;
    }
    if (align == "left") {
        return Align::Left;
    }
    std::string style = ascii_lower(tag.attr("style"));
    if (style.find("text-align") != std::string::npos) {
        if (style.find("center") != std::string::npos) {
            return Align::Center;
        }
        if (style.find("right") != std::string::npos) {
            return Align::Right;
        }
        if (style.find("left") != std::string::npos) {
            return Align::Left;
        }
    }
    return inherited;
}

// lower is the lower-cased text of the whole block, aligned byte for byte.
void handle_pre(const std::string& html, const std::string& lower, size_t begin, size_t end,
                const Tag& tag, HtmlBuilder& b)
{
    std::string_view content = std::string_view(html).substr(begin, end - begin);
    std::string_view lowered = std::string_view(lower).substr(begin, end - begin);
    std::string lang = lang_from_class(tag.attr("class"));
    size_t first = 0;
    while (first < content.size() && is_html_space(content[first])) {
        ++first;
    }
    size_t gt = lowered.find('>', first);
    // A leading <code> tag is unwrapped: its class supplies the language when pre gave none, and
    // the text ends at the last </code>.
    if (lowered.substr(first, 5) == "<code" && gt != std::string_view::npos) {
        if (lang.empty()) {
            lang = lang_from_class(parse_tag(content.substr(first, gt - first + 1)).attr("class"));
        }
        content = content.substr(gt + 1);
        lowered = lowered.substr(gt + 1);
        size_t close = lowered.rfind("</code>");
        if (close != std::string_view::npos) {
            content = content.substr(0, close);
        }
    }
    if (content.substr(0, 1) == "\n") {
        content.remove_prefix(1);
    } else if (content.substr(0, 2) == "\r\n") {
        content.remove_prefix(2);
    }
    // Ends any open block so the code block follows it in order. Code keeps its whitespace:
    // entities are decoded but nothing is collapsed, and the whole text is one unstyled span.
    b.flush();
    Block code;
    code.type = BlockType::CodeBlock;
    code.lang = trim(lang);
    TextSpan span;
    span.text = html_decode_entities(std::string(content));
    code.spans.push_back(std::move(span));
    b.out->push_back(std::move(code));
}

void open_list(const Tag& tag, HtmlBuilder& b)
{
    b.flush();
    ++b.list_depth;
    b.list_ordered.push_back(tag.name == "ol");
    // A missing start means 1; a given one is clamped to int range. The counter is stored one
    // below it for open_item to pass to next_list_number.
    int64_t start = tag.has_attr("start") ? read_clamped_int(tag.attr("start"), INT_MIN, INT_MAX) : 1;
    b.list_counter.push_back(start - 1);
}

void close_list(HtmlBuilder& b)
{
    b.flush();
    if (b.list_depth > 0) {
        --b.list_depth;
        b.list_ordered.pop_back();
        b.list_counter.pop_back();
    }
}

void open_item(HtmlBuilder& b)
{
    b.flush();
    b.current = Block();
    b.current.type = BlockType::ListItem;
    b.current.align = b.inherited_align();
    // Level is the list depth but never below 1, so an li outside any list is still a level-1
    // item; only items of an ordered innermost list get a number.
    b.current.list_level = b.list_depth > 1 ? b.list_depth : 1;
    if (!b.list_ordered.empty() && b.list_ordered.back()) {
        b.current.ordered = true;
        b.current.number = next_list_number(b.list_counter.back());
    }
    b.has_current = true;
}

// Starts collecting a table apart from current; rows and cells are added to table and only reach
// out on close_table or at the end of the block.
void open_table(HtmlBuilder& b)
{
    b.flush();
    b.table_open = true;
    b.in_table = true;
    b.table = Block();
    b.table.type = BlockType::Table;
    b.cur_row = -1;
    b.cur_cell = -1;
    b.in_thead = false;
}

void close_table(HtmlBuilder& b)
{
    if (b.table_active()) {
        b.out->push_back(std::move(b.table));
    }
    b.table_open = false;
    b.in_table = false;
    b.table = Block();
    b.cur_row = -1;
    b.cur_cell = -1;
    b.in_thead = false;
}

void open_row(HtmlBuilder& b)
{
    if (!b.table_active()) {
        return;
    }
    TableRow row;
    row.header = b.in_thead;
    b.table.rows.push_back(std::move(row));
    b.cur_row = static_cast<int32_t>(b.table.rows.size() - 1);
    b.cur_cell = -1;
}

void open_cell(const Tag& tag, HtmlBuilder& b)
{
    // Cells with no open row are not created, so their text joins the current block instead.
    if (!b.table_active() || b.cur_row < 0 || static_cast<size_t>(b.cur_row) >= b.table.rows.size()) {
        return;
    }
    TableRow& row = b.table.rows[b.cur_row];
    if (tag.name == "th") {
        row.header = true;
    }
    row.cells.emplace_back();
    b.cur_cell = static_cast<int32_t>(row.cells.size() - 1);
}

bool is_block_container(const std::string& name)
{
    return is_one_of(name, {"div", "section", "article", "header", "footer", "main", "nav", "aside",
                            "figure", "figcaption", "details", "summary", "dl", "dt", "dd", "address"});
}

void handle_container(const Tag& tag, HtmlBuilder& b)
{
    b.flush();
    // Only div and figure carry alignment, pushed on opening from their own attributes or else the
    // enclosing value, and popped on closing; summary raises and lowers the bold counter,
    // saturating at INT_MAX and never going below zero. Every container tag flushes first.
    bool aligns = tag.name == "div" || tag.name == "figure";
    if (!tag.closing) {
        if (aligns) {
            b.align_stack.push_back(align_from_tag(tag, b.inherited_align()));
        } else if (tag.name == "summary") {
            b.inline_state.bold = b.inline_state.bold < INT_MAX ? b.inline_state.bold + 1 : INT_MAX;
        }
    } else if (aligns) {
        if (!b.align_stack.empty()) {
            b.align_stack.pop_back();
        }
    } else if (tag.name == "summary" && b.inline_state.bold > 0) {
        --b.inline_state.bold;
    }
}

// Tags other than the skipped elements and pre, which move the scan.
void dispatch(const Tag& tag, const std::string& tag_text, HtmlBuilder& b, InlineSink& sink)
{
    const std::string& name = tag.name;
    if (is_inline_tag(name)) {
        html_handle_inline_tag(tag_text, sink);
    } else if (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6') {
        if (tag.closing) {
            b.flush();
        } else {
            // The digit itself, 1 to 6, is cast to the BlockType of the heading.
            b.start_block(static_cast<BlockType>(name[1] - '0'), align_from_tag(tag, b.inherited_align()));
        }
    } else if (name == "p") {
        if (tag.closing) {
            b.flush();
        } else {
            b.start_block(BlockType::Paragraph, align_from_tag(tag, b.inherited_align()));
        }
    } else if (name == "br") {
        b.add_break();
    } else if (name == "hr") {
        b.emit_hr();
    } else if (name == "center") {
        b.flush();
        if (!tag.closing) {
            b.align_stack.push_back(Align::Center);
        } else if (!b.align_stack.empty()) {
            b.align_stack.pop_back();
        }
    } else if (is_block_container(name)) {
        handle_container(tag, b);
    } else if (name == "blockquote") {
        b.flush();
        if (!tag.closing) {
            ++b.quote_depth;
        } else if (b.quote_depth > 0) {
            --b.quote_depth;
        }
    } else if (name == "ul" || name == "ol") {
        tag.closing ? close_list(b) : open_list(tag, b);
    } else if (name == "li") {
        tag.closing ? b.flush() : open_item(b);
    } else if (name == "table") {
        tag.closing ? close_table(b) : open_table(b);
    } else if (name == "thead") {
        b.in_thead = !tag.closing;
    } else if (name == "tbody" || name == "tfoot") {
        b.in_thead = false;
    } else if (name == "tr") {
        // Closing a row or cell only forgets the cell, so text between cells goes to the current
        // block, and a td with no new tr joins the last row.
        tag.closing ? void(b.cur_cell = -1) : open_row(b);
    } else if (name == "th" || name == "td") {
        tag.closing ? void(b.cur_cell = -1) : open_cell(tag, b);
    } else {
        b.flush();
    }
}

// The end of the tag starting at pos: just past its first ">" outside
// quotes, or the end of the text.
size_t tag_end(const std::string& html, size_t pos)
{
    char quote = 0;
    size_t end = find_tag_end(html, pos + 1, quote);
    return end == std::string::npos ? html.size() : end;
}

// Walks the block once, left to right, handing text to the builder and tags to handle_tag, and
// skipping comments and declarations. lower_ is a lower-cased copy of the same length, made once
// so closing tags can be found without regard to case.
class Scanner {
public:
    Scanner(const std::string& html, HtmlBuilder& b)
        : html_(html), lower_(ascii_lower(html)), b_(b)
    {
        sink_.state = &b.inline_state;
        sink_.user = &b;
        sink_.text = sink_text;
        sink_.image = sink_image;
        sink_.line_break = sink_break;
    }

    void run()
    {
        while (pos_ < html_.size() && step()) {
        }
    }

private:
    // One rule of the scan; false when the rest of the text is dropped.
    bool step()
    {
        const size_t n = html_.size();
        if (html_[pos_] != '<') {
            size_t lt = html_.find('<', pos_);
            size_t end = lt == std::string::npos ? n : lt;
            b_.add_text(html_.substr(pos_, end - pos_));
            pos_ = end;
            return true;
        }
        if (html_.compare(pos_, 4, "<!--") == 0) {
            size_t close = html_.find("-->", pos_ + 4);
            pos_ = close == std::string::npos ? n : close + 3;
            return close != std::string::npos;
        }
        if (pos_ + 1 == n) {
            b_.add_text("<");
            pos_ = n;
            return true;
        }
        char next = html_[pos_ + 1];
        if (next == '!') {
            size_t gt = html_.find('>', pos_);
            pos_ = gt == std::string::npos ? n : gt + 1;
            return gt != std::string::npos;
        }
        // A "<" not starting a tag name or closing tag is literal: "a < b" yields the text "<"
        // followed by " b".
        if (!is_ascii_letter(next) && next != '/') {
            b_.add_text("<");
            ++pos_;
            return true;
        }
        size_t end = tag_end(html_, pos_);
        std::string text = html_.substr(pos_, end - pos_);
        pos_ = end;
        return handle_tag(text);
    }

    bool handle_tag(const std::string& text)
    {
        Tag tag = parse_tag(text);
        if (tag.name.empty()) {
            return true;
        }
        bool skipped = is_one_of(tag.name, {"script", "style", "head", "template", "noscript", "title"});
        // Closing tags, including those of skipped elements, and all other tags go to dispatch;
        // only an opening script, style, head, template, noscript, title or pre makes the scan
        // jump to its closing tag, its content unread as markup.
        if (tag.closing || (!skipped && tag.name != "pre")) {
            dispatch(tag, text, b_, sink_);
            return true;
        }
        size_t close = find_close(lower_, tag.name, pos_);
        if (tag.name == "pre") {
            // pre takes the text up to its closing tag, or the rest of the block when none
            // follows.
            handle_pre(html_, lower_, pos_, close == std::string::npos ? html_.size() : close, tag, b_);
        }
        // With no closing tag the rest of the block is dropped and the scan stops.
        if (close == std::string::npos) {
            return false;
        }
        size_t gt = html_.find('>', close);
        if (gt == std::string::npos) {
            return false;
        }
        pos_ = gt + 1;
        return true;
    }

    const std::string& html_;
    const std::string lower_;
    HtmlBuilder& b_;
    InlineSink sink_;
    size_t pos_ = 0;
};

}  // namespace

// An open table left at the end is emitted before the final flush, so it comes ahead of any text
// still in the current block.
void parse_html_block(const std::string& html, std::vector<Block>& blocks)
{
    if (html.empty()) {
        return;
    }
    HtmlBuilder builder(blocks);
    Scanner(html, builder).run();
    if (builder.table_active()) {
        blocks.push_back(std::move(builder.table));
    }
    builder.flush();
}

}  // namespace lumra
