// Built as C++23 for resize_and_overwrite, which makes a 4 GiB string
// without touching its pages.
#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <string>

#include "document/markdown_parser.h"

#include "support/sanitizer.h"

namespace lumra {
namespace {

TEST(MarkdownParser, TextOf4GiBIsRefusedNotTruncated)
{
#ifdef LUMRA_UNDER_ASAN
    GTEST_SKIP() << "AddressSanitizer poisons the shadow of all 4 GiB, which takes over a minute";
#endif
    const size_t size = size_t{UINT32_MAX} + 1 + 3;  // would read as "abc" in 32 bits
    std::string text;
    try {
        text.resize_and_overwrite(size, [](char* p, size_t n) {
            p[0] = 'a';
            p[1] = 'b';
            p[2] = 'c';
            return n;
        });
    } catch (const std::bad_alloc&) {
        GTEST_SKIP() << "cannot reserve 4 GiB of address space";
    }
    Document doc;
    doc.blocks.resize(1);
    MarkdownParser parser;
    EXPECT_FALSE(parser.parse(text, doc));
    EXPECT_TRUE(doc.blocks.empty());
}

}  // namespace
}  // namespace lumra
