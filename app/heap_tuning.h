// Start-up restart that lets glibc's malloc back the heap with transparent
// huge pages: a large document's heap then costs a fraction of the page
// faults, which dominate its first parse and layout on many machines.
//
// glibc reads GLIBC_TUNABLES only when a program starts, so the restarted
// process puts back the value the user started the program with at once:
// its children (browser, dialogs, download tools) never inherit the tunable.
#pragma once

#include <optional>
#include <string>

namespace lumra {

// The GLIBC_TUNABLES value that adds huge-page heap backing to `current`
// (null when unset), or nothing when `current` already sets it.
std::optional<std::string> tunables_with_huge_pages(const char* current);

// Re-executes this program with the tunable set, with the same arguments and
// process id, noting the user's own value for resume_after_heap_restart.
// Returns only when no restart happened, with the environment as it was:
// the tunable was already set or the program cannot be re-executed.
void restart_with_huge_page_heap(char** argv);

// In the process that restart_with_huge_page_heap started: gives
// GLIBC_TUNABLES back the user's value (unset when there was none), removes
// the note and returns true.  In any other process it returns false, having
// changed nothing but a stray note, which it removes.
bool resume_after_heap_restart();

}  // namespace lumra
