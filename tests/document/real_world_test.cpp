// Every Markdown file the machine's packages ship goes through the parser.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "document/markdown_parser.h"
#include "dump.h"

namespace lumra {
namespace {

// 16 << 20 is 16 MiB; larger files are skipped rather than parsed.
constexpr uintmax_t kMaxFileBytes = 16u << 20;
constexpr int kMaxFiles = 5000;

// Reads the whole file as bytes; a file that fails to open yields an empty string.
std::string slurp(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(RealWorld, ParsesEveryMarkdownFileUnderUsrShareDoc)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    // The error_code overloads keep filesystem failures from throwing, and unreadable
    // subdirectories are skipped.
    fs::recursive_directory_iterator it("/usr/share/doc", fs::directory_options::skip_permission_denied, ec);
    if (ec) {
        GTEST_SKIP() << "no /usr/share/doc";
    }
    MarkdownParser parser;
    int files = 0;
    // Only parsed .md files count toward kMaxFiles; increment(ec) ends the walk on an error
    // instead of throwing.
    for (; it != fs::recursive_directory_iterator() && files < kMaxFiles; it.increment(ec)) {
        if (ec) {
            break;
        }
        const fs::path& path = it->path();
        // On an error file_size returns the largest uintmax_t, which is above the cap, so that
        // file is skipped.
        if (path.extension() != ".md" || !it->is_regular_file(ec) || it->file_size(ec) > kMaxFileBytes) {
            continue;
        }
        SCOPED_TRACE(path.string());
        Document doc;
        ASSERT_TRUE(parser.parse_file(path.string(), doc));
        std::string text = slurp(path);
        if (test::is_valid_utf8(text)) {
            EXPECT_TRUE(test::document_is_valid_utf8(doc));
        }
        // Blank input may parse to no blocks; any other input must give at least one.
        if (!text.empty() && text.find_first_not_of(" \t\r\n") != std::string::npos) {
            EXPECT_FALSE(doc.blocks.empty());
        }
        ++files;
    }
    if (files == 0) {
        GTEST_SKIP() << "no Markdown files under /usr/share/doc";
    }
    RecordProperty("files", files);
}

}  // namespace
}  // namespace lumra
