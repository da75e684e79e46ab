/*
 * Unit tests for the update checker's helpers: the release version constant, numeric version
 * comparison, the release-version character and length check, shell single-quoting, and finding
 * the install prefix from an executable path.
 */
#include "update/release_server.h"
#include "update/update.h"

#include <gtest/gtest.h>

#include <string>

namespace lumra {
namespace {

TEST(Version, IsTheReleaseConstant)
{
    EXPECT_STREQ(version(), "1.2.1");
    // EXPECT_EQ on two const char* values compares the pointers, so every call must return the
    // same string object.
    EXPECT_EQ(version(), version());
}

// One comparison row: version_compare(a, b) must equal expected, which is -1, 0 or 1.
struct CompareCase {
    const char* a;
    const char* b;
    int expected;
};

TEST(VersionCompare, ComparesComponentsNumerically)
{
    // These rows expect missing, empty and non-numeric components such as "x" to count as 0, a
    // "-beta" suffix to be ignored, components to compare as numbers (1.10 > 1.9), and a
    // difference in the seventh component to give 0 while one in the sixth gives 1.
    const CompareCase cases[] = {
        {"1.3.0", "1.2.1", 1},
        {"1.2.1", "1.3.0", -1},
        {"1.2.1", "1.2.1", 0},
        {"1.2", "1.2.0", 0},
        {"1.2.0", "1.2", 0},
        {"1.2.1-beta", "1.2.1", 0},
        {"1.10", "1.9", 1},
        {"2", "10", -1},
        {"1.2.3.4.5.6.7", "1.2.3.4.5.6.8", 0},
        {"1.2.3.4.5.7", "1.2.3.4.5.6", 1},
        {"", "", 0},
        {"", "0.0.1", -1},
        {"x.1", "0.1", 0},
        {"1..2", "1.0.2", 0},
        {"18446744073709551615", "1", -1},  // wraps to -1 as a signed value
    };
    for (const CompareCase& c : cases)
        EXPECT_EQ(version_compare(c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

TEST(ReleaseVersion, AcceptsOnlyShortPlainVersions)
{
    EXPECT_TRUE(is_release_version("1.3.0"));
    EXPECT_TRUE(is_release_version("1.3.0-rc.1+build~2"));
    // The length limit is exact: 64 bytes pass and 65 fail.
    EXPECT_TRUE(is_release_version(std::string(64, '9')));
    EXPECT_FALSE(is_release_version(std::string(65, '9')));
    EXPECT_FALSE(is_release_version(""));
    EXPECT_FALSE(is_release_version("1.3.0 "));
    EXPECT_FALSE(is_release_version("1.3.0\x1b[2J"));
    EXPECT_FALSE(is_release_version("1.3.0;rm"));
    EXPECT_FALSE(is_release_version("1.3/0"));
    EXPECT_FALSE(is_release_version("\xc3\xa9"));
}

TEST(ShellWord, QuotesEverythingAsOneWord)
{
    EXPECT_EQ(shell_word("/usr/bin/lumra"), "'/usr/bin/lumra'");
    EXPECT_EQ(shell_word("it's"), "'it'\\''s'");
    EXPECT_EQ(shell_word(""), "''");
    EXPECT_EQ(shell_word("$(x) `y` \"z\"\n"), "'$(x) `y` \"z\"\n'");
}

TEST(InstallPrefix, IsTheDirectoryAboveLibLumra)
{
    EXPECT_EQ(install_prefix_for("/opt/x/lib/lumra/lumra"), "/opt/x");
    EXPECT_EQ(install_prefix_for("/usr/local/lib/lumra/lumra"), "/usr/local");
    EXPECT_EQ(install_prefix_for("/o'pt x/lib/lumra/lumra"), "/o'pt x");
    EXPECT_EQ(install_prefix_for("/lib/lumra/lumra"), "");
    EXPECT_EQ(install_prefix_for("/usr/bin/lumra"), "");
    // The matched ending includes its leading slash, so "xlib/lumra" is not "/lib/lumra".
    EXPECT_EQ(install_prefix_for("/opt/xlib/lumra/lumra"), "");
    EXPECT_EQ(install_prefix_for("/opt/x/lib/lumra"), "");
    EXPECT_EQ(install_prefix_for("lumra"), "");
    EXPECT_EQ(install_prefix_for(""), "");
}

}  // namespace
}  // namespace lumra
