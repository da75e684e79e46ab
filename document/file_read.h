// Reading a whole document file into memory, refusing what is not one or
// what the machine could not hold once parsed and shown.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lumra {

// The largest file read whole, however much memory is free: beyond it the
// structures built from it outgrow any ordinary machine.
inline constexpr std::uint64_t kMaxFileBytes = std::uint64_t{1} << 30;

// Peak memory per byte of file, opened in editor mode and edited once, as
// bench/peak_memory.sh measured it: at most 351 (a letter or a "-" alone on
// each line, 10 to 15 MB), 20 for prose and 79 for tables, so 420 leaves a
// fifth over the worst.
inline constexpr std::uint64_t kPeakBytesPerFileByte = 420;

// Bytes of memory the machine can still give without swapping or killing,
// or UINT64_MAX when it cannot tell.
using MemoryReader = std::uint64_t (*)();

// MemAvailable of /proc/meminfo, else what sysinfo reports free (free and
// buffer memory); UINT64_MAX when neither can be read.
std::uint64_t system_available_memory();

// The MemAvailable line of a meminfo text, in bytes; `fallback` when the text
// has no such line or its value is not a count of kB.
std::uint64_t mem_available_from(std::string_view meminfo, std::uint64_t fallback);

// Reads the regular file at `path` as raw bytes into *out.  Anything else
// (a directory, a FIFO, a device, a socket) is refused without waiting on it,
// and so is a file of more than kMaxFileBytes, and before any byte is read a
// file whose size times kPeakBytesPerFileByte exceeds `available_memory()`,
// with the reason "too large for the memory available (needs about N GB)".
// False, with *out empty and a reason in *error, when the file is refused or
// cannot be opened or read.
bool read_regular_file(const std::string& path, std::string* out, std::string* error,
                       MemoryReader available_memory = system_available_memory);

}  // namespace lumra
