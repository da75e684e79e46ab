// What one piece of work on a file may take: parsing it, laying it out and
// loading it into the editor watch the process's resident memory against the
// memory that was available when that work started, and stop past it.  This
// is what catches a text whose shape costs more than its estimate foresaw.
#pragma once

#include "document/memory_available.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>

namespace lumra {

// The reason given when a file is, or turns out to be, more than the memory holds.
inline constexpr char kTooLargeForMemory[] = "too large for the memory available";

// Bytes of the process's resident memory now, or 0 when it cannot tell.
using ResidentReader = std::uint64_t (*)();

// The share of memory one piece of work may take.
struct MemoryBudget {
    // The resident size past which the work stops; kUnknownMemory for no limit.
    std::uint64_t ceiling = kUnknownMemory;
};

// Thrown by work that cannot return a refusal when it outgrows its budget;
// a failed allocation in all but name, so that every path that survives one
// survives this too.
struct MemoryBudgetExceeded : std::bad_alloc {};

// Units of work between two reads of the resident size: a parser callback, a
// line split off, a block, span or table cell laid out each count one, so that
// a read costs little beside the work it watches.
inline constexpr std::uint64_t kStepsPerCheck = 16384;

// The least bytes allocated between two reads of the resident size, however
// low the ceiling; above it a read comes once 1/kBytesShare of the ceiling
// has been allocated, so that no step passes the ceiling by more than that.
inline constexpr std::uint64_t kLeastBytesPerCheck = std::uint64_t{1} << 20;
inline constexpr std::uint64_t kBytesShare = 64;

// The bytes this thread has taken from the C allocator (operator new's and
// md4c's among them) and for the layout's own lists so far, which only grow.
const std::uint64_t* allocated_bytes();

// Adds `bytes` to this thread's allocated_bytes: for allocations that do not
// go through malloc.
void count_allocation(std::size_t bytes);

// The resident size of this process, from /proc/self/statm.
std::uint64_t resident_memory();

// The budget of work that starts while `available` bytes are available and
// the process holds what `resident` reads; no limit when either is unknown.
MemoryBudget admit_budget(std::uint64_t available, ResidentReader resident = resident_memory);

// Counts the work done within a budget and reads the resident size once
// every kStepsPerCheck steps, or sooner when the work has allocated its
// share of the ceiling since the last read.
class BudgetWatch {
public:
    BudgetWatch() = default;
    explicit BudgetWatch(MemoryBudget budget, ResidentReader resident = resident_memory,
                         const std::uint64_t* allocated = allocated_bytes())
        : budget_(budget), resident_(resident), allocated_(allocated),
          bytes_per_check_(bytes_per_check(budget))
    {
        start_reading();
    }

    // Counts `steps` more; true when this is a read and the process holds
    // more than the budget's ceiling.
    bool exceeded(std::uint64_t steps = 1)
    {
        if (budget_.ceiling == kUnknownMemory) return false;
        if (steps < countdown_ && *allocated_ - allocated_at_read_ < bytes_per_check_) {
            countdown_ -= steps;
            return false;
        }
        start_reading();
        return resident_() > budget_.ceiling;
    }

    // exceeded(steps), thrown as MemoryBudgetExceeded.
    void check(std::uint64_t steps = 1)
    {
        if (exceeded(steps)) throw MemoryBudgetExceeded();
    }

    // Whether `bytes` more would take the process past the ceiling, read
    // only where the bytes allocated since the last read, these included,
    // reach the watch's share; an unknown resident size refuses nothing.
    bool refuses(std::uint64_t bytes)
    {
        if (budget_.ceiling == kUnknownMemory) return false;
        if (*allocated_ - allocated_at_read_ + bytes < bytes_per_check_) return false;
        start_reading();
        const std::uint64_t held = resident_();
        const bool over = held != 0 && bytes > budget_.ceiling - std::min(held, budget_.ceiling);
        refused_ = refused_ || over;
        return over;
    }

    // Whether refuses() has refused anything.
    bool refused() const { return refused_; }

private:
    static std::uint64_t bytes_per_check(MemoryBudget budget);
    // Starts counting toward the next read afresh.
    void start_reading()
    {
        countdown_ = kStepsPerCheck;
        allocated_at_read_ = *allocated_;
    }

    MemoryBudget budget_;
    ResidentReader resident_ = resident_memory;
    const std::uint64_t* allocated_ = allocated_bytes();
    std::uint64_t countdown_ = kStepsPerCheck;
    std::uint64_t allocated_at_read_ = 0;
    std::uint64_t bytes_per_check_ = kLeastBytesPerCheck;
    bool refused_ = false;
};

// While one stands, the C allocator refuses this thread's requests (malloc
// returns null) that `watch` says would pass its ceiling: for work such as
// md4c's parse, which allocates much between two calls back into the
// program.  Limits nest; the innermost holds.  Under AddressSanitizer the
// sanitizer's allocator serves and nothing is refused (supported() false).
class AllocationLimit {
public:
    explicit AllocationLimit(BudgetWatch& watch);
    ~AllocationLimit();
    AllocationLimit(const AllocationLimit&) = delete;
    AllocationLimit& operator=(const AllocationLimit&) = delete;

    static bool supported();

private:
    BudgetWatch* outer_;
};

}  // namespace lumra
