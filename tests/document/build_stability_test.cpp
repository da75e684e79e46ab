// The blocks built from varied inputs stay exactly what they were when these
// hashes were taken, however the building reuses or sizes its storage; and
// the Document the parser hands back carries no growth slack.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "document/markdown_parser.h"
#include "dump.h"
#include "random_markdown.h"

namespace lumra {
namespace {

// Parses into a fresh Document and fails the test if the parser reports failure. The returned dump
// is what gets hashed, so any change in the built blocks changes the hash.
std::string dump_of(const std::string& text)
{
    Document doc;
    MarkdownParser parser;
    EXPECT_TRUE(parser.parse(text, doc));
    return test::dump(doc);
}

// Inputs shorter than this are printed with their blocks when they differ.
constexpr size_t kShownBytes = 20000;

// The seed and piece count passed to random_markdown, and the FNV-1a hash of the dump of the
// blocks built from it.
struct Generated {
    uint32_t seed;
    int pieces;
    uint64_t hash;
};

// A mismatch means the built blocks changed. When a change in output is meant, the hashes must be
// taken again from the new dumps.
TEST(BuildStability, GeneratedInputsGiveTheKnownBlocks)
{
    const Generated cases[] = {
        {1, 60, 0xc5cb3aa5fdf6fe6eull},  {2, 60, 0x5d4fae9466103e0cull},
        {3, 60, 0x7016af8fcac676aaull},  {4, 60, 0x34a7d36d0749a0f1ull},
        {5, 60, 0x4ff20737e26c53acull},  {6, 60, 0xb93838bd54de4dcfull},
        {7, 60, 0xc0d36bfa6663cad0ull},  {8, 60, 0x125edbb9d71bab9dull},
        {9, 60, 0x447b8d7203e6111cull},  {10, 60, 0x4a555ccf47bd3ed9ull},
        {11, 60, 0x7aa26bfbbc7c9ba8ull}, {12, 60, 0xd9447208e36383c2ull},
        {13, 60, 0xc186ba3e9ad0023aull}, {14, 60, 0x91b5ff0e379e0aceull},
        {15, 60, 0xf82cd78fa3cf97e0ull}, {16, 60, 0xd41200b23c7c1a98ull},
        {17, 60, 0xd3c27a83b63ecf40ull}, {18, 60, 0xb18eb632676cb52aull},
        {19, 60, 0xbbb971b0c3477b47ull}, {20, 60, 0x1df23a26c5aa062cull},
        // md4c 0.5.3 closes a three-backtick code span that ends on a later line.
        {99, 4000, 0x7370bc21a2d747d6ull},
    };
    for (const Generated& c : cases) {
        const std::string text = test::random_markdown(c.seed, c.pieces);
        const std::string dump = dump_of(text);
        // Only inputs under kShownBytes are printed with their dump; larger ones report just the
        // seed.
        const bool shown = text.size() < kShownBytes;
        EXPECT_EQ(test::fnv1a(dump), c.hash)
            << "seed " << c.seed << "\n" << (shown ? text + "\n---\n" + dump : std::string());
    }
}

// A file name under tests/document/corpus and the FNV-1a hash of its dump.
struct CorpusFile {
    const char* name;
    uint64_t hash;
};

TEST(BuildStability, CorpusFilesGiveTheKnownBlocks)
{
    const CorpusFile cases[] = {
        {"blocks.md", 0xf6f417f8ff92bf5aull},        {"entities.md", 0xe61422f9084ec16cull},
        {"html_blocks.md", 0x9b7923ad4d3c5facull},   {"inline_html.md", 0x07c75b40bd889c45ull},
        {"inline_raw_html.md", 0xd752d0bd514d5a2full}, {"inlines.md", 0x122953b2313e5a9eull},
        {"lists.md", 0xca0ab902dd60c5b8ull},         {"nul.md", 0xcb0aed24579cd94eull},
        {"tables.md", 0xa9c7aa57b31511fcull},        {"html_attrs.html", 0xc85be60e991e8fb0ull},
        {"html_pre.html", 0x9b952de1294dd408ull},    {"html_skips.html", 0x983f6f924cced8a6ull},
        {"html_tables.html", 0xa010c7a47121b74bull},
    };
    for (const CorpusFile& c : cases) {
        const std::string path = std::string(LUMRA_SOURCE_DIR) + "/tests/document/corpus/" + c.name;
        // Binary mode passes bytes such as the NULs of nul.md and any line endings to the parser
        // unchanged.
        std::ifstream in(path, std::ios::binary);
        ASSERT_TRUE(in) << path;
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string dump = dump_of(text);
        EXPECT_EQ(test::fnv1a(dump), c.hash) << c.name << "\n---\n" << dump;
    }
}

// Parsing into a Document that already holds blocks gives what a fresh one gets.
TEST(BuildStability, ReparsingIntoAFilledDocumentEqualsAFreshParse)
{
    // The parser and the reused Document carry over from seed to seed, so each parse starts over
    // the previous seed's blocks; its result must equal that of a Document parsed fresh.
    MarkdownParser parser;
    Document reused;
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        const std::string text = test::random_markdown(seed, 40);
        Document fresh;
        ASSERT_TRUE(parser.parse(text, fresh));
        ASSERT_TRUE(parser.parse(text, reused));
        EXPECT_EQ(reused.blocks, fresh.blocks) << "seed " << seed;
    }
}

// A capacity equal to the size means the vector holds no reserved room beyond its elements; the
// block index names the failing block.
void expect_no_slack(const std::vector<TextSpan>& spans, size_t block)
{
    EXPECT_EQ(spans.capacity(), spans.size()) << "block " << block;
}

// Seed 7 with 400 pieces is asserted to give over 100 blocks, so the walk covers a large document.
// It checks every level: block spans, table rows, row cells and cell spans.
TEST(BuildStability, DocumentHoldsNoGrowthSlack)
{
    Document doc;
    MarkdownParser parser;
    ASSERT_TRUE(parser.parse(test::random_markdown(7, 400), doc));
    ASSERT_GT(doc.blocks.size(), 100u);
    for (size_t i = 0; i < doc.blocks.size(); ++i) {
        const Block& block = doc.blocks[i];
        expect_no_slack(block.spans, i);
        EXPECT_EQ(block.rows.capacity(), block.rows.size()) << "block " << i;
        for (const TableRow& row : block.rows) {
            EXPECT_EQ(row.cells.capacity(), row.cells.size()) << "block " << i;
            for (const TableCell& cell : row.cells) expect_no_slack(cell.spans, i);
        }
    }
}

}  // namespace
}  // namespace lumra
