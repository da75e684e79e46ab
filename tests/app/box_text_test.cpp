// Message box texts broken into lines that fit a narrow screen.
#include "app/box_text.h"
#include "app/save/save.h"
#include "app/shell_rules.h"
#include "app/unsaved_prompt.h"
#include "support/desktop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumra {
namespace {

using test::lines_of;

struct BoxCase {
    const char* what;
    std::string text;
    std::size_t width;
    std::string lines;
};

// Each case gives the input, the width and the expected lines joined by line feeds, so a whole
// layout is checked at once; the last case shows a width of 0 still places one character per line.
TEST(BoxText, BreaksAtSpacesAndLongWordsAfterASlash)
{
    const BoxCase cases[] = {
        {"a short question stays", "Save them before closing?", 70, "Save them before closing?"},
        {"the space at a break goes", "aaa bbb ccc ddd", 7, "aaa bbb\nccc ddd"},
        {"a word as long as the line fits", "abcdefg hi", 7, "abcdefg\nhi"},
        {"line feeds and empty lines stay", "a\n\nb\n", 7, "a\n\nb\n"},
        {"spaces inside a line stay", "a  b", 7, "a  b"},
        {"an indent stays", "  ab", 7, "  ab"},
        {"a run of spaces at a break goes", "ab   cd", 3, "ab\ncd"},
        {"a long path stands on lines of its own, broken after a slash", "see /aaa/bbbbb/cc/d.md now", 10,
         "see\n/aaa/\nbbbbb/cc/\nd.md\nnow"},
        {"a segment longer than the line is broken anywhere", "/abcdefghij", 5, "/abcd\nefghi\nj"},
        {"characters are counted, not bytes", "\xc3\xa9\xc3\xa9 \xc3\xa9\xc3\xa9", 5,
         "\xc3\xa9\xc3\xa9 \xc3\xa9\xc3\xa9"},
        {"a character is never cut", "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", 3, "\xc3\xa9\xc3\xa9\xc3\xa9\n\xc3\xa9"},
        {"a width of 0 still ends", "abc", 0, "a\nb\nc"},
    };
    // The case's label is streamed with the failure so a broken row can be told apart from the
    // others.
    for (const BoxCase& c : cases) EXPECT_EQ(box_text(c.text, c.width), c.lines) << c.what;
}

// Counts UTF-8 characters by skipping continuation bytes (10xxxxxx), so a two-byte character
// counts once.
std::size_t chars_in(const std::string& line)
{
    std::size_t n = 0;
    for (unsigned char c : line) n += (c & 0xC0) == 0x80 ? 0 : 1;
    return n;
}

// A path of exactly `bytes` bytes with folders of every length and one
// segment of two-byte characters longer than a line.
std::string long_path(std::size_t bytes, const std::string& head, const std::string& tail)
{
    // The 120 two-byte characters make one 240-byte segment with no slash, then a 100-byte folder,
    // then folders of 2 to 40 bytes and 1 byte, cycling.
    std::string path = head;
    for (int i = 0; i < 120; ++i) path += "\xc3\xa9";
    path += "/" + std::string(100, 'x') + "/";
    for (int i = 1; path.size() + tail.size() < bytes; ++i) path += std::string(1 + i % 40, 'd') + "/";
    // Cutting to the exact size may leave a trailing slash; it becomes 'e' so the tail's leading
    // slash never makes a double slash.
    path.resize(bytes - tail.size());
    if (path.back() == '/') path.back() = 'e';
    return path + tail;
}

// The lines of `lines` from the first that begins `path` on, joined until
// they hold it, must give it back and nothing else but `after`.
void expect_path_on_own_lines(const std::vector<std::string>& lines, const std::string& path, const std::string& after)
{
    // Skips empty lines and lines that are not a prefix of the path; rfind at 0 is a starts-with
    // test.
    std::size_t i = 0;
    while (i < lines.size() && (lines[i].empty() || path.rfind(lines[i], 0) != 0)) ++i;
    ASSERT_LT(i, lines.size()) << "no line begins the path";
    std::string joined;
    // Every piece before the last must end at a slash or fill a whole line. The joined text must
    // equal the path plus `after` exactly, so the path's last line holds only `after` besides it.
    for (; i < lines.size() && joined.size() < path.size(); ++i) {
        joined += lines[i];
        if (joined.size() < path.size()) {
            EXPECT_TRUE(lines[i].back() == '/' || chars_in(lines[i]) == kBoxLineMax) << lines[i];
        }
    }
    EXPECT_EQ(joined, path + after);
}

void expect_fits(const std::vector<std::string>& lines)
{
    for (const std::string& line : lines) EXPECT_LE(chars_in(line), kBoxLineMax) << line;
}

TEST(BoxText, TheChangedFileBoxFitsForALongPath)
{
    const std::string path = long_path(4000, "/home/user/", "/notes.md");
    const std::string found = long_path(4000, "/srv/shared/", "/other.md");
    // Checks that long_path reached the requested size exactly, which the later checks depend on.
    ASSERT_EQ(path.size(), 4000u);
    FileRecord then;
    then.known = true;
    then.file = {true, 1, 10, {}, {}, {}, 5};
    const FileIdentity gone{};
    const FileIdentity changed{true, 1, 10, {}, {2, 0}, {2, 0}, 6};
    const FileIdentity other{true, 1, 11, {}, {}, {}, 5};
    // The found file is gone, changed in several fields, or differs in one field, so each branch
    // of the question gets the long-path checks.
    for (const FileIdentity& now : {gone, changed, other}) {
        SaveCheck check;
        check.reach = Reach::Changed;
        check.found.file = now;
        check.found_path = found;
        const std::string question = save_over_question(path, then, check);
        const std::string text = save_over_changed_text(question);
        // The question's last 200 bytes show which of the three cases failed.
        SCOPED_TRACE(question.substr(question.size() - 200));
        const std::vector<std::string> lines = lines_of(text);
        expect_fits(lines);
        expect_path_on_own_lines(lines, path, "");
        // The found path is followed by a comma on its final line.
        expect_path_on_own_lines(lines, found, ",");
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines.back(), "Save this tab's text there anyway?");
        EXPECT_EQ(lines[lines.size() - 2], "");
    }
}

TEST(BoxText, TheUnsavedChangesBoxFitsForALongPath)
{
    const std::string path = long_path(4000, "/home/user/", "/" + std::string(250, 'n') + ".md");
    // The box is checked both for the title derived from the path and for the full 4000-byte path.
    for (const std::string& title : {title_from_path(path), path}) {
        SCOPED_TRACE(title.size());
        const std::vector<std::string> lines = lines_of(unsaved_changes_text(title));
        expect_fits(lines);
        // The title is quoted in the text, so the quotes count as part of what must stand on its
        // own lines.
        expect_path_on_own_lines(lines, "\"" + title + "\"", "");
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[lines.size() - 3], "has unsaved changes.");
        EXPECT_EQ(lines[lines.size() - 2], "");
        EXPECT_EQ(lines.back(), "Save them before closing?");
    }
}

}  // namespace
}  // namespace lumra
