#include "app/heap_tuning.h"

#include <gtest/gtest.h>

namespace lumra {
namespace {

TEST(HeapTuning, AddsHugePagesToWhatIsAlreadySet)
{
    struct Case {
        const char* current;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {nullptr, "glibc.malloc.hugetlb=1"},
        {"", "glibc.malloc.hugetlb=1"},
        {"glibc.malloc.arena_max=2", "glibc.malloc.arena_max=2:glibc.malloc.hugetlb=1"},
        // Already set, also to another value by the user: no restart.
        {"glibc.malloc.hugetlb=1", std::nullopt},
        {"glibc.malloc.arena_max=2:glibc.malloc.hugetlb=0", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tunables_with_huge_pages(c.current), c.expected) << (c.current ? c.current : "null");
}

}  // namespace
}  // namespace lumra
