// What building one file may take: parsing it, laying it out and loading it
// into the editor watch the process's resident memory against the memory
// that was available when the file was admitted, and stop past it.  This is
// what catches a text whose shape costs more than its estimate foresaw.
#pragma once

#include "document/memory_available.h"

#include <cstdint>
#include <new>

namespace lumra {

// The reason given when a file is, or turns out to be, more than the memory holds.
inline constexpr char kTooLargeForMemory[] = "too large for the memory available";

// Bytes of the process's resident memory now, or 0 when it cannot tell.
using ResidentReader = std::uint64_t (*)();

// A file's share of memory, fixed when it is admitted.
struct MemoryBudget {
    // The resident size past which building the file stops; kUnknownMemory for no limit.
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

// The resident size of this process, from /proc/self/statm.
std::uint64_t resident_memory();

// The budget of a file admitted while `available` bytes were available and the
// process held what `resident` reads; no limit when either is unknown.
MemoryBudget admit_budget(std::uint64_t available, ResidentReader resident = resident_memory);

// Counts the work done within a budget and reads the resident size once every
// kStepsPerCheck steps.
class BudgetWatch {
public:
    BudgetWatch() = default;
    explicit BudgetWatch(MemoryBudget budget, ResidentReader resident = resident_memory)
        : budget_(budget), resident_(resident)
    {
    }

    // Counts `steps` more; true when this is a read and the process holds
    // more than the budget's ceiling.
    bool exceeded(std::uint64_t steps = 1)
    {
        if (budget_.ceiling == kUnknownMemory) return false;
        if (steps < countdown_) {
            countdown_ -= steps;
            return false;
        }
        countdown_ = kStepsPerCheck;
        return resident_() > budget_.ceiling;
    }

    // exceeded(steps), thrown as MemoryBudgetExceeded.
    void check(std::uint64_t steps = 1)
    {
        if (exceeded(steps)) throw MemoryBudgetExceeded();
    }

private:
    MemoryBudget budget_;
    ResidentReader resident_ = resident_memory;
    std::uint64_t countdown_ = kStepsPerCheck;
};

}  // namespace lumra
