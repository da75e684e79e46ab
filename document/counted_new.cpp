// The program's operator new, which counts the bytes each thread allocates
// for the memory budget's watch.  Only the one form is replaced: the array
// and nothrow forms come here, and the standard deletes free what
// malloc returned.  It lives alone in its file, so that a program with an
// operator new of its own (a sanitizer's, a test's) links without this one.
#include "document/memory_budget.h"

#include <cstdlib>
#include <new>

void* operator new(std::size_t bytes)
{
    for (;;) {
        if (void* p = std::malloc(bytes == 0 ? 1 : bytes)) {
            lumra::count_allocation(bytes);
            return p;
        }
        const std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}
