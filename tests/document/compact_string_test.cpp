/*
 * Tests the pointer-sized CompactString: building it from each source, copying, moving, assigning,
 * comparing, and printing, plus how the url and src fields of TextSpan behave. sample_values
 * supplies values from empty through embedded NULs to 1 MiB, and each operation runs over all of
 * them. expect_holds is the shared check that a string holds exactly one value. It compares size,
 * bytes, the trailing NUL, each conversion and the heap use. The span tests check that TextSpan
 * stays small, moves without throwing, and compares and prints by its fields.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "document/compact_string.h"
#include "document/document.h"

namespace lumra {
namespace {

using namespace std::string_literals;

// The whole object is one pointer, so the size and bytes are not stored inline.
static_assert(sizeof(CompactString) == sizeof(void*));
// A vector of spans must move, not copy, its elements when it grows.
static_assert(std::is_nothrow_move_constructible_v<TextSpan>);
static_assert(std::is_nothrow_move_assignable_v<TextSpan>);

// Besides the empty and short values, a 300-byte value has NULs at its start, middle and end, and
// the 1 MiB value tests large sizes; the NULs show that no step stops at the first NUL.
std::vector<std::string> sample_values()
{
    std::string binary(300, 'x');
    binary[0] = '\0';
    binary[150] = '\0';
    binary.back() = '\0';
    return {"", "a", "https://example.org/a/b", std::string(23, 'q'), "a\0b"s, binary,
            std::string(1 << 20, 'z')};
}

// Besides the bytes and size, the data pointer is never null and is NUL-terminated even for the
// empty value. heap_bytes is zero exactly when the value is empty.
void expect_holds(const CompactString& s, const std::string& value)
{
    EXPECT_EQ(s.empty(), value.empty());
    EXPECT_EQ(s.size(), value.size());
    ASSERT_NE(s.data(), nullptr);
    EXPECT_EQ(std::string(s.data(), s.size()), value);
    EXPECT_EQ(s.data()[s.size()], '\0');
    EXPECT_EQ(s.str(), value);
    EXPECT_EQ(std::string_view(s), value);
    EXPECT_EQ(s.heap_bytes() == 0, value.empty());
}

// Builds from std::string, string_view and C string, and assigns each of these over a string that
// already holds "old".
TEST(CompactString, HoldsEveryValueFromEverySource)
{
    expect_holds(CompactString(), "");
    for (const std::string& v : sample_values()) {
        SCOPED_TRACE(v.size());
        expect_holds(CompactString(v), v);
        expect_holds(CompactString(std::string_view(v)), v);
        CompactString assigned = "old";
        assigned = v;
        expect_holds(assigned, v);
        assigned = std::string_view(v);
        expect_holds(assigned, v);
        // The C string forms are skipped for values that contain NUL, since they would stop at the
        // first one.
        if (v.find('\0') == std::string::npos) {
            expect_holds(CompactString(v.c_str()), v);
            assigned = v.c_str();
            expect_holds(assigned, v);
        }
    }
}

TEST(CompactString, CopiesAndMovesKeepValuesApart)
{
    for (const std::string& v : sample_values()) {
        SCOPED_TRACE(v.size());
        CompactString original(v);
        CompactString copy(original);
        expect_holds(copy, v);
        // A copy shares the bytes until one of the two is given a new value.
        if (!v.empty()) {
            EXPECT_EQ(copy.data(), original.data());
        }

        CompactString assigned = "something else";
        assigned = original;
        expect_holds(assigned, v);
        original = "changed";
        expect_holds(copy, v);
        expect_holds(assigned, v);

        CompactString moved(std::move(copy));
        expect_holds(moved, v);
        // A moved-from string is checked to hold the empty value, not just some valid state.
        expect_holds(copy, "");  // NOLINT(bugprone-use-after-move)

        CompactString target = "target";
        target = std::move(moved);
        expect_holds(target, v);
        expect_holds(moved, "");  // NOLINT(bugprone-use-after-move)

        // Copy and move assignment through an alias of the target itself must leave the value in
        // place.
        CompactString& alias = target;
        target = alias;
        expect_holds(target, v);
        target = std::move(alias);
        expect_holds(target, v);
        // The view points into target's own bytes, so the new value has to be taken from them
        // before the old bytes are let go; "q…" of 23 becomes 22 q's.
        target = std::string_view(target).substr(target.empty() ? 0 : 1);
        expect_holds(target, v.empty() ? v : v.substr(1));

        target.clear();
        expect_holds(target, "");
    }
}

// Each comparison runs in both operand orders against CompactString, std::string, string_view and
// C string, and must agree with std::string's own ==.
TEST(CompactString, EqualityAgreesWithStdStringInBothOrders)
{
    struct Case {
        std::string a;
        std::string b;
    };
    const Case cases[] = {
        {"", ""},       {"", "a"},         {"a", "a"},       {"a", "b"},
        {"ab", "a"},    {"a\0b"s, "a\0b"s}, {"a\0b"s, "a\0c"s}, {"a\0"s, "a"},
        {std::string(1000, 'k'), std::string(1000, 'k')},
        {std::string(1000, 'k'), std::string(999, 'k') + "j"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.a) + " vs " + testing::PrintToString(c.b));
        const bool same = c.a == c.b;
        const CompactString a(c.a);
        const CompactString b(c.b);
        const std::string_view bv = c.b;
        EXPECT_EQ(a == b, same);
        EXPECT_EQ(b == a, same);
        EXPECT_EQ(a != b, !same);
        EXPECT_EQ(a == c.b, same);
        EXPECT_EQ(c.b == a, same);
        EXPECT_EQ(a != c.b, !same);
        EXPECT_EQ(a == bv, same);
        EXPECT_EQ(bv == a, same);
        EXPECT_EQ(bv != a, !same);
        // A C string compares only up to its first NUL. For {"a\0b", "a\0b"} the C string is "a",
        // so the result is unequal even though the std::strings are equal.
        const bool same_as_c_string = c.a == std::string_view(c.b.c_str());
        EXPECT_EQ(a == c.b.c_str(), same_as_c_string);
        EXPECT_EQ(c.b.c_str() == a, same_as_c_string);
        EXPECT_EQ(c.b.c_str() != a, !same_as_c_string);
    }
}

// TextSpan is kept within 64 bytes, and its url starts out empty.
TEST(CompactString, SpanFieldsCompareAndPrintLikeStrings)
{
    static_assert(sizeof(TextSpan) <= 64);
    TextSpan span;
    EXPECT_TRUE(span.url.empty());
    span.url = "https://example.org";
    span.src = std::string("a.png");
    EXPECT_EQ(span.url, "https://example.org");
    EXPECT_EQ("a.png", span.src);
    EXPECT_EQ(span.src, std::string("a.png"));
    // PrintToString shows the bytes without quotes, so gtest failure output prints span fields as
    // plain text. operator<< writes every byte, including an embedded NUL.
    EXPECT_EQ(testing::PrintToString(span.url), "https://example.org");
    std::ostringstream os;
    os << CompactString("a\0b"s);
    EXPECT_EQ(os.str(), "a\0b"s);

    // TextSpan equality compares its fields: a different src, or emptying url alone, makes the
    // spans unequal.
    TextSpan other = span;
    EXPECT_EQ(other, span);
    other.src = "b.png";
    EXPECT_NE(other, span);
    other.src = span.src;
    other.url = "";
    EXPECT_TRUE(other.url.empty());
    EXPECT_NE(other, span);
}

}  // namespace
}  // namespace lumra
