/*
 * Reads the resident size from /proc/self/statm, turns an available figure into a ceiling of
 * resident plus available, and sizes the bytes a BudgetWatch lets pass between reads.
 */
#include "document/memory_budget.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

namespace lumra {

std::uint64_t resident_memory()
{
    // No allocation, since it runs where memory may be short.
    const int fd = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char text[128];
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) return 0;
    // "SIZE RESIDENT SHARED ...", in pages.
    ssize_t at = 0;
    while (at < n && text[at] != ' ') ++at;
    std::uint64_t pages = 0;
    // Skips the SIZE field to parse RESIDENT; a missing field gives 0 pages.
    for (++at; at < n && text[at] >= '0' && text[at] <= '9'; ++at)
        pages = pages * 10 + static_cast<std::uint64_t>(text[at] - '0');
    const long page = sysconf(_SC_PAGESIZE);
    return page > 0 ? pages * static_cast<std::uint64_t>(page) : 0;
}

MemoryBudget admit_budget(std::uint64_t available, ResidentReader resident)
{
    if (available == kUnknownMemory) return {};
    const std::uint64_t held = resident();
    // The sum must stay below kUnknownMemory, or it would read as no limit; 200 MiB held with 1
    // GiB available gives a 1.2 GiB ceiling.
    if (held == 0 || held > kUnknownMemory - 1 - available) return {};
    return {held + available};
}

std::uint64_t BudgetWatch::bytes_per_check(MemoryBudget budget)
{
    // A 1 GiB ceiling reads every 16 MiB; a 32 MiB ceiling's 512 KiB is raised to 1 MiB.
    return std::max(kLeastBytesPerCheck, budget.ceiling / kBytesShare);
}

}  // namespace lumra
