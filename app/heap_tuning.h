// Start-up restart that lets glibc's malloc back the heap with transparent
// huge pages: a large document's heap then costs a fraction of the page
// faults, which dominate its first parse and layout on many machines.
#pragma once

#include <optional>
#include <string>

namespace lumra {

// The GLIBC_TUNABLES value that adds huge-page heap backing to `current`
// (null when unset), or nothing when `current` already sets it.
std::optional<std::string> tunables_with_huge_pages(const char* current);

// Re-executes this program with the tunable set, with the same arguments and
// process id.  Returns only when no restart happened: the tunable was already
// set (the restarted process) or the program cannot be re-executed.
void restart_with_huge_page_heap(char** argv);

}  // namespace lumra
