#include "app/heap_tuning.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace lumra {

namespace {

constexpr const char* kHugePages = "glibc.malloc.hugetlb=1";

}  // namespace

std::optional<std::string> tunables_with_huge_pages(const char* current)
{
    if (!current || !*current) return std::string(kHugePages);
    if (std::strstr(current, "glibc.malloc.hugetlb=")) return std::nullopt;
    return std::string(current) + ":" + kHugePages;
}

void restart_with_huge_page_heap(char** argv)
{
    const std::optional<std::string> tunables = tunables_with_huge_pages(getenv("GLIBC_TUNABLES"));
    if (!tunables) return;
    if (setenv("GLIBC_TUNABLES", tunables->c_str(), 1) != 0) return;
    execv("/proc/self/exe", argv);
}

}  // namespace lumra
