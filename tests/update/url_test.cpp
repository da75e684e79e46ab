/*
 * Table-driven tests of resolve_reference and is_https_url. Resolution is checked against the
 * standard RFC 3986 examples and against redirect-like references from a manifest URL; the scheme
 * check against accepted and rejected forms.
 */
#include "update/url.h"

#include <gtest/gtest.h>

#include <string>

namespace lumra {
namespace {

struct ResolveCase {
    const char* reference;
    const char* target;
};

// The examples of RFC 3986 section 5.4 against its base URI.
TEST(ResolveReference, FollowsTheStandardExamples)
{
    // In the abnormal cases a .. above the root is dropped, and dot segments after ? or # stay as
    // written, since only the path is normalised. A reference with its own scheme, such as http:g,
    // is kept as it stands.
    const ResolveCase cases[] = {
        // Normal examples.
        {"g:h", "g:h"},
        {"g", "http://a/b/c/g"},
        {"./g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},
        {"//g", "http://g"},
        {"?y", "http://a/b/c/d;p?y"},
        {"g?y", "http://a/b/c/g?y"},
        {"#s", "http://a/b/c/d;p?q#s"},
        {"g#s", "http://a/b/c/g#s"},
        {"g?y#s", "http://a/b/c/g?y#s"},
        {";x", "http://a/b/c/;x"},
        {"g;x", "http://a/b/c/g;x"},
        {"g;x?y#s", "http://a/b/c/g;x?y#s"},
        {"", "http://a/b/c/d;p?q"},
        {".", "http://a/b/c/"},
        {"./", "http://a/b/c/"},
        {"..", "http://a/b/"},
        {"../", "http://a/b/"},
        {"../g", "http://a/b/g"},
        {"../..", "http://a/"},
        {"../../", "http://a/"},
        {"../../g", "http://a/g"},
        // Abnormal examples.
        {"../../../g", "http://a/g"},
        {"../../../../g", "http://a/g"},
        {"/./g", "http://a/g"},
        {"/../g", "http://a/g"},
        {"g.", "http://a/b/c/g."},
        {".g", "http://a/b/c/.g"},
        {"g..", "http://a/b/c/g.."},
        {"..g", "http://a/b/c/..g"},
        {"./../g", "http://a/b/g"},
        {"./g/.", "http://a/b/c/g/"},
        {"g/./h", "http://a/b/c/g/h"},
        {"g/../h", "http://a/b/c/h"},
        {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
        {"g;x=1/../y", "http://a/b/c/y"},
        {"g?y/./x", "http://a/b/c/g?y/./x"},
        {"g?y/../x", "http://a/b/c/g?y/../x"},
        {"g#s/./x", "http://a/b/c/g#s/./x"},
        {"g#s/../x", "http://a/b/c/g#s/../x"},
        {"http:g", "http:g"},
    };
    for (const ResolveCase& c : cases)
        EXPECT_EQ(resolve_reference("http://a/b/c/d;p?q", c.reference), c.target) << c.reference;
}

TEST(ResolveReference, HandlesRedirectShapedReferences)
{
    // The base carries the query ?v=1: a path reference drops it, ?v=2 replaces it, and a
    // network-path reference keeps only the base's https scheme. A full URL is still normalised,
    // so /a/./b/../c becomes /a/c.
    const ResolveCase cases[] = {
        {"m2.json", "https://h.example/releases/m2.json"},
        {"/final/m.json", "https://h.example/final/m.json"},
        {"//mirror.example/m.json", "https://mirror.example/m.json"},
        {"https://other.example/a/./b/../c", "https://other.example/a/c"},
        {"?v=2", "https://h.example/releases/manifest.json?v=2"},
    };
    for (const ResolveCase& c : cases)
        EXPECT_EQ(resolve_reference("https://h.example/releases/manifest.json?v=1", c.reference),
                  c.target)
            << c.reference;
    EXPECT_EQ(resolve_reference("https://h.example", "m.json"), "https://h.example/m.json")
        << "a base without a path resolves below the root";
}

TEST(IsHttpsUrl, AcceptsOnlyHttpsWithAHost)
{
    EXPECT_TRUE(is_https_url("https://h.example/m.json"));
    EXPECT_TRUE(is_https_url("HTTPS://h.example"));
    for (const char* url : {"http://h.example/m.json", "ftp://h.example/m.json", "https:m.json",
                            "https:///m.json", "m.json", "httpsx://h.example/", ""})
        EXPECT_FALSE(is_https_url(url)) << url;
}

}  // namespace
}  // namespace lumra
