// The bytes each thread allocates, counted for the memory budget's watch,
// and the C allocator's refusal while an AllocationLimit stands.  The
// program's malloc, calloc, realloc and free pass to glibc's own; every other
// allocation (operator new, md4c's arrays) comes through them.  Under
// AddressSanitizer, whose allocator takes their place, its hooks count
// instead and nothing is refused.
#include "document/memory_budget.h"

#include <cerrno>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#define LUMRA_ALLOCATOR_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUMRA_ALLOCATOR_HOOKS 1
#endif
#endif

#ifdef LUMRA_ALLOCATOR_HOOKS
#include <sanitizer/allocator_interface.h>
#endif

namespace lumra {

namespace {

// Constant-initialised, so that the allocator can count into them before any
// initialisation has run.
constinit thread_local std::uint64_t t_allocated = 0;
constinit thread_local BudgetWatch* t_limit = nullptr;
// Set while the limit reads the resident size, so that nothing it does is checked again.
constinit thread_local bool t_checking = false;

#ifdef LUMRA_ALLOCATOR_HOOKS
void count_hooked(const volatile void*, std::size_t bytes) { t_allocated += bytes; }
void ignore_free(const volatile void*) {}
[[maybe_unused]] const int kHooked = __sanitizer_install_malloc_and_free_hooks(count_hooked, ignore_free);
#else
// Whether this thread's limit refuses `bytes` more, counting them when not.
bool refuse_allocation(std::size_t bytes)
{
    if (t_limit && !t_checking) {
        t_checking = true;
        const bool refused = t_limit->refuses(bytes);
        t_checking = false;
        if (refused) {
            errno = ENOMEM;
            return true;
        }
    }
    t_allocated += bytes;
    return false;
}
#endif

}  // namespace

const std::uint64_t* allocated_bytes() { return &t_allocated; }

void count_allocation(std::size_t bytes) { t_allocated += bytes; }

AllocationLimit::AllocationLimit(BudgetWatch& watch) : outer_(t_limit) { t_limit = &watch; }

AllocationLimit::~AllocationLimit() { t_limit = outer_; }

bool AllocationLimit::supported()
{
#ifdef LUMRA_ALLOCATOR_HOOKS
    return false;
#else
    return true;
#endif
}

}  // namespace lumra

#ifndef LUMRA_ALLOCATOR_HOOKS
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void __libc_free(void*);

void* malloc(std::size_t bytes)
{
    return lumra::refuse_allocation(bytes) ? nullptr : __libc_malloc(bytes);
}

void* calloc(std::size_t count, std::size_t size)
{
    std::size_t bytes = 0;
    if (__builtin_mul_overflow(count, size, &bytes)) bytes = SIZE_MAX;
    return lumra::refuse_allocation(bytes) ? nullptr : __libc_calloc(count, size);
}

void* realloc(void* block, std::size_t bytes)
{
    // A refused growth leaves the block as it was, as a failed realloc must.
    return lumra::refuse_allocation(bytes) ? nullptr : __libc_realloc(block, bytes);
}

void free(void* block) { __libc_free(block); }
}
#endif
