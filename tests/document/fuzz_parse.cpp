// libFuzzer entry: arbitrary bytes through the Markdown parser and the HTML
// block reader; well-formed UTF-8 in must give well-formed UTF-8 out.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "document/html_block.h"
#include "document/markdown_parser.h"
#include "dump.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace lumra;
    std::string text(reinterpret_cast<const char*>(data), size);
    bool valid = test::is_valid_utf8(text);

    Document doc;
    MarkdownParser parser;
    if (!parser.parse(text, doc)) {
        std::fprintf(stderr, "parse failed\n");
        std::abort();
    }
    if (valid && !test::document_is_valid_utf8(doc)) {
        std::fprintf(stderr, "ill-formed UTF-8 from the Markdown parser:\n%s", test::dump(doc).c_str());
        std::abort();
    }

    Document html;
    parse_html_block(text, html.blocks);
    if (valid && !test::document_is_valid_utf8(html)) {
        std::fprintf(stderr, "ill-formed UTF-8 from the HTML reader:\n%s", test::dump(html).c_str());
        std::abort();
    }
    return 0;
}
