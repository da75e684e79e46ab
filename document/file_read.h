// Reading a whole document file into memory, refusing what is not one or
// what the machine could not hold once parsed and shown.
#pragma once

#include "document/memory_available.h"
#include "document/memory_budget.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace lumra {

// The largest file read whole, however much memory is free: beyond it the
// structures built from it outgrow any ordinary machine.
inline constexpr std::uint64_t kMaxFileBytes = std::uint64_t{1} << 30;

// What a file is measured against before and while it is read.
struct Admission {
    MemoryReader available_memory = system_available_memory;
    // What the estimate is multiplied by: 1 but where a test stands for a
    // shape that the estimate under-counts.
    double estimate_scale = 1.0;
};

// Reads the regular file at `path` as raw bytes into *out.  Anything else
// (a directory, a FIFO, a device, a socket) is refused without waiting on it,
// and so is a file of more than kMaxFileBytes.  A file is also refused when
// the editor-mode peak estimate of it (document/peak_estimate.h; the user can
// switch to the editor at any time) exceeds `available_memory()`, asked once:
// before any byte is read when even the least estimate of its size does, with
// the reason "too large for the memory available (needs at least N GB)", N
// being that least estimate; else as soon as the estimate of the bytes read
// so far does, without reading the rest, with "... (needs about N GB)", N
// being the estimate of the whole file (the part read so far scaled to the
// file's size).  False, with *out empty and a reason in *error, when the file
// is refused or cannot be opened or read.  When `budget` is given it receives
// the budget of what is built from the file (admit_budget of the memory
// available), also when the file is refused.
bool read_regular_file(const std::string& path, std::string* out, std::string* error,
                       const Admission& admission, MemoryBudget* budget = nullptr);

// The same against `available_memory`, with no budget.
bool read_regular_file(const std::string& path, std::string* out, std::string* error,
                       MemoryReader available_memory = system_available_memory);

// Whether `reason`, as read_regular_file gives it, refuses a file for its
// size (the ceiling or the memory available) rather than failing to read it.
bool is_size_refusal(std::string_view reason);

}  // namespace lumra
