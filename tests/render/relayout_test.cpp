// A new document shown at the width of the last layout is laid out only
// where it differs from the old one; the result must equal a whole layout of
// the new document, record for record.
#include "tests/render/layout_records.h"
#include "tests/render/render_fixture.h"

#include <random>
#include <type_traits>

namespace lumra::test {
namespace {

constexpr int kWidth = 520;

class RelayoutTest : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        ASSERT_TRUE(fresh.init(headless.renderer(), font_dir(), 18.0f));
    }
    void TearDown() override
    {
        fresh.release_textures();
        RenderTest::TearDown();
    }

    // Shows `before`, then `after` at the same width, and compares that
    // layout with a whole layout of `after`.
    void expect_same_as_fresh(const Document& before, const Document& after,
                              const std::string& what)
    {
        r.set_document(std::make_shared<const Document>(before));
        r.layout(kWidth);
        show_on_both(r, fresh, after, kWidth);
        expect_same(what);
    }

    // Shows `d` at `width` on `partly`, which lays out only what differs
    // from what it showed, and on `whole`.
    static void show_on_both(Renderer& partly, Renderer& whole, const Document& d, int width)
    {
        auto shown = std::make_shared<const Document>(d);
        partly.set_document(shown);
        partly.layout(width);
        whole.set_document(shown);
        whole.layout(width);
    }

    // The first record where r differs from fresh.
    void expect_same(const std::string& what) { expect_same(r, fresh, what); }
    static void expect_same(const Renderer& partly, const Renderer& whole, const std::string& what)
    {
        const std::vector<std::string> got = records(partly);
        const std::vector<std::string> want = records(whole);
        for (size_t i = 0; i < std::min(got.size(), want.size()); ++i)
            ASSERT_EQ(got[i], want[i]) << what;
        ASSERT_EQ(got.size(), want.size()) << what;
    }

    Renderer fresh;
};

std::string words(std::mt19937& rng, int n)
{
    static const char* const kWords[] = {"alpha", "be", "gamma", "delta-epsilon", "zeta", "eta",
                                         "theta", "iota", "kappa", "lambda", "mu", "omicron"};
    std::string s;
    for (int i = 0; i < n; ++i) {
        if (i > 0) s += ' ';
        s += kWords[rng() % std::size(kWords)];
    }
    return s;
}

// One block of any kind, often several lines high at kWidth.
Block random_block(std::mt19937& rng)
{
    const int n = 1 + static_cast<int>(rng() % 40);
    switch (rng() % 11) {
    case 0: return text_block(static_cast<BlockType>(1 + rng() % 6), {span(words(rng, 1 + n % 8))});
    case 1: return list_item(words(rng, n), 1 + static_cast<int>(rng() % 3), rng() % 2 == 0,
                             static_cast<int>(rng() % 120));
    case 2: return code_block("int x = 1;\n// " + words(rng, 3) + "\nreturn \"s\";\n", "c");
    case 3: return text_block(BlockType::Quote, {span(words(rng, n))});
    case 4: {
        Block b;
        b.type = BlockType::Rule;
        return b;
    }
    case 5: {
        std::vector<TableRow> rows = {row({"head", words(rng, 2)}, true)};
        for (int i = 0; i < 1 + n % 3; ++i) rows.push_back(row({words(rng, 1), words(rng, n % 9)}));
        return table(std::move(rows));
    }
    case 6: return text_block(BlockType::Paragraph, {span(words(rng, n))}, Align::Center);
    case 7: {
        TextSpan marked = span(words(rng, 2));
        marked.mark = true;
        return text_block(BlockType::Paragraph,
                          {span(words(rng, n)), code_span("code()"), marked, span(words(rng, 3))});
    }
    case 8: return list_item("", 1);
    default: return paragraph(words(rng, n));
    }
}

Document random_document(std::mt19937& rng, size_t blocks)
{
    Document d;
    for (size_t i = 0; i < blocks; ++i) d.blocks.push_back(random_block(rng));
    return d;
}

// One edit at `at`: new text (another height), another type, or blocks
// inserted or removed.
std::string edit(std::mt19937& rng, Document& d, size_t at)
{
    std::vector<Block>& b = d.blocks;
    at = std::min(at, b.size() - 1);
    switch (rng() % 6) {
    case 0:
        b[at].spans = {span(words(rng, 1 + static_cast<int>(rng() % 60)))};
        return "new text";
    case 1:
        b[at].type = b[at].type == BlockType::Paragraph ? BlockType::Heading2 : BlockType::Paragraph;
        return "new type";
    case 2:
        b[at] = random_block(rng);
        return "new block";
    case 3:
        b.insert(b.begin() + static_cast<long>(at), random_block(rng));
        b.insert(b.begin() + static_cast<long>(at), random_block(rng));
        return "two blocks inserted";
    case 4:
        if (b.size() > 2) {
            b.erase(b.begin() + static_cast<long>(at),
                    b.begin() + static_cast<long>(std::min(b.size() - 1, at + 2)));
            return "blocks removed";
        }
        b.push_back(random_block(rng));
        return "block appended";
    default:
        b[at].spans.push_back(span("x"));
        return "one word more";
    }
}

TEST_F(RelayoutTest, RandomEditsAtStartMiddleAndEnd)
{
    std::mt19937 rng(20240518);
    for (int trial = 0; trial < 90; ++trial) {
        const Document before = random_document(rng, 8 + rng() % 30);
        Document after = before;
        const size_t n = before.blocks.size();
        const size_t where[] = {0, n / 2, n - 1};
        const size_t at = where[trial % 3];
        const std::string what = edit(rng, after, at);
        if (trial % 4 == 0) edit(rng, after, at + 1);
        expect_same_as_fresh(before, after,
                             "trial " + std::to_string(trial) + ": " + what + " at " +
                                 std::to_string(at) + " of " + std::to_string(n));
    }
}

// Where the block holding the empty lines below the first few blocks is.
size_t find_spacer(const Document& d)
{
    for (size_t i = 0; i < d.blocks.size(); ++i)
        if (!d.blocks[i].spans.empty() && d.blocks[i].spans[0].text.size() > 1000) return i;
    return d.blocks.size();
}

TEST_F(RelayoutTest, RandomEditsAboveAndBelowWhereAFloatHoldsEveryPixel)
{
    // Past 2^24 pixels a float holds only every second pixel, past 2^25
    // every fourth, past 2^26 every eighth: the records below an edit must
    // land exactly where a whole layout puts them.  A paragraph of empty
    // lines at a large font makes the document that tall cheaply; random
    // blocks sit above and below it.
    constexpr int kTallWidth = 1600;
    Renderer partly;
    Renderer whole;
    ASSERT_TRUE(partly.init(headless.renderer(), font_dir(), 90.0f));
    ASSERT_TRUE(whole.init(headless.renderer(), font_dir(), 90.0f));
    const int line = height_of(partly.font_regular);
    ASSERT_GT(line, 0);
    std::mt19937 rng(20261216);
    for (const double tall : {16777216.0, 33554432.0, 67108864.0}) {
        Document d = random_document(rng, 6);
        // The blocks below begin a little above that height and end past it.
        d.blocks.push_back(paragraph(std::string(static_cast<size_t>((tall - 3000) / line), '\n')));
        for (Block& b : random_document(rng, 30).blocks) d.blocks.push_back(std::move(b));
        partly.set_document(std::make_shared<const Document>(d));
        partly.layout(kTallWidth);
        for (int trial = 0; trial < 30; ++trial) {
            const size_t spacer = find_spacer(d);
            const size_t n = d.blocks.size();
            const size_t below[] = {spacer + 1, (spacer + n) / 2, n - 1};
            // An edit above the empty lines moves them and everything below.
            const bool above = trial % 2 == 0 && spacer >= 2;
            const size_t at = above ? rng() % (spacer - 1) : below[trial % 3];
            const std::string what = edit(rng, d, at);
            ASSERT_LT(find_spacer(d), d.blocks.size());
            show_on_both(partly, whole, d, kTallWidth);
            ASSERT_GT(whole.content_height, tall);
            expect_same(partly, whole,
                        std::to_string(tall) + " px, trial " + std::to_string(trial) + ": " +
                            what + " at " + std::to_string(at) + " of " + std::to_string(n));
            if (HasFatalFailure()) return;
        }
    }
}

TEST_F(RelayoutTest, RecordsCarriedPastWhereAFloatHoldsEveryPixelKeepMovingExactly)
{
    // One-line paragraphs from a little above 2^24 pixels down; one-line
    // code blocks, an odd number of pixels with their spacing, inserted and
    // removed at the top carry some across and back.
    const int line = height_of(r.font_regular);
    ASSERT_EQ(height_of(r.font_code) % 2, 1) << "a one-line code block must take an odd height";
    Document d;
    d.blocks.push_back(paragraph("top"));
    d.blocks.push_back(paragraph(std::string(static_cast<size_t>(16777216 / line - 40), '\n')));
    for (int i = 0; i < 60; ++i) d.blocks.push_back(paragraph("line " + std::to_string(i)));
    r.set_document(std::make_shared<const Document>(d));
    r.layout(kWidth);
    const bool inserts[] = {true, true, false, false, true, false, true, true, false, false};
    for (size_t step = 0; step < std::size(inserts); ++step) {
        if (inserts[step])
            d.blocks.insert(d.blocks.begin(), code_block("x\n"));
        else
            d.blocks.erase(d.blocks.begin());
        show_on_both(r, fresh, d, kWidth);
        expect_same("step " + std::to_string(step));
        if (HasFatalFailure()) return;
    }
}

TEST_F(RelayoutTest, EdgeCases)
{
    std::mt19937 rng(7);
    const Document base = random_document(rng, 12);
    struct Case {
        const char* what;
        Document after;
    };
    Document grown = base;
    grown.blocks.push_back(random_block(rng));
    Document shrunk = base;
    shrunk.blocks.pop_back();
    Document first_gone = base;
    first_gone.blocks.erase(first_gone.blocks.begin());
    Document tables = base;
    for (size_t i = 0; i < tables.blocks.size(); i += 3)
        tables.blocks[i] = table({row({"h", "i"}, true), row({"a", "b"})});
    Document single = base;
    single.blocks.resize(1);
    const Case cases[] = {
        {"the same blocks", base},      {"one block appended", grown},
        {"the last block removed", shrunk}, {"the first block removed", first_gone},
        {"tables with header rows", tables}, {"one block left", single},
        {"no block left", Document{}},
    };
    for (const Case& c : cases) {
        expect_same_as_fresh(base, c.after, c.what);
        expect_same_as_fresh(c.after, base, std::string(c.what) + ", undone");
    }
}

TEST_F(RelayoutTest, SameDocumentAgainKeepsTheLayoutButNotTheSelection)
{
    auto d = std::make_shared<const Document>(doc({paragraph("one two"), paragraph("three")}));
    r.set_document(d);
    r.layout(kWidth);
    r.select_all();
    ASSERT_TRUE(r.has_selection());
    const std::vector<std::string> before = records(r);
    r.set_document(d);
    r.layout(kWidth);
    EXPECT_FALSE(r.has_selection());
    EXPECT_EQ(records(r), before);
}

TEST_F(RelayoutTest, ANewWidthOrThemeLaysOutEverything)
{
    std::mt19937 rng(3);
    const Document d = random_document(rng, 10);
    Document after = d;
    edit(rng, after, 4);
    r.set_document(std::make_shared<const Document>(d));
    r.layout(kWidth + 40);
    r.set_document(std::make_shared<const Document>(after));
    r.layout(kWidth);
    fresh.set_document(std::make_shared<const Document>(after));
    fresh.layout(kWidth);
    expect_same("the old layout was for another width");

    Theme dark = kLightTheme;
    dark.body_text = SDL_Color{200, 10, 10, 255};
    r.set_theme(dark);
    r.set_document(std::make_shared<const Document>(d));
    r.layout(kWidth);
    fresh.set_theme(dark);
    fresh.set_document(std::make_shared<const Document>(d));
    fresh.layout(kWidth);
    expect_same("no piece keeps the old colours");
}

TEST_F(RelayoutTest, ManyEditsKeepEveryPiecesTextAndBoundTheStore)
{
    // One large block edited again and again: each partial layout adds its
    // new text, and the pieces that stay must still show theirs after the
    // store is copied afresh.
    std::mt19937 rng(11);
    Document d = random_document(rng, 6);
    const size_t big = 3;
    d.blocks.insert(d.blocks.begin() + static_cast<long>(big), paragraph(words(rng, 6000)));
    r.set_document(std::make_shared<const Document>(d));
    r.layout(kWidth);
    size_t most = 0;
    for (int i = 0; i < 60; ++i) {
        d.blocks[big] = paragraph(words(rng, 5000 + static_cast<int>(rng() % 2000)));
        r.set_document(std::make_shared<const Document>(d));
        r.layout(kWidth);
        most = std::max(most, r.piece_text_bytes());
        if (i % 10 != 9) continue;
        fresh.set_document(std::make_shared<const Document>(d));
        fresh.layout(kWidth);
        expect_same("edit " + std::to_string(i));
    }
    // Every edit adds about 45 KB; without copying afresh the store would pass 2.7 MB.
    EXPECT_LT(most, size_t{3} << 19);
}

TEST_F(RelayoutTest, TheShownDocumentCannotChangeUnderTheRenderer)
{
    static_assert(std::is_same_v<decltype(r.document), std::shared_ptr<const Document>>,
                  "the renderer reads its document only through a pointer to const");
    auto d = std::make_shared<Document>(doc({paragraph("kept words")}));
    r.set_document(d);
    // The caller lets go and builds the next document in the same place.
    d.reset();
    d = std::make_shared<Document>(doc({paragraph("other")}));
    r.layout(kWidth);
    ASSERT_EQ(r.blocks().size(), 1u);
    EXPECT_EQ(r.blocks()[0].spans[0].text, "kept words");
    ASSERT_FALSE(r.pieces.empty());
    EXPECT_EQ(r.pieces[0].text, "kept");
    draw();

    r.set_document(nullptr);
    EXPECT_TRUE(r.blocks().empty()) << "null shows an empty document";
    r.layout(kWidth);
    EXPECT_FLOAT_EQ(r.content_height, 64);
}

}  // namespace
}  // namespace lumra::test
